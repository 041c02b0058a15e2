#pragma once
// The drawing-tool bar (dialog 103), docked on the left: the fifteen drawing
// tools as one group of which one is pressed (the pencil at first), the colour
// button in the place of ID_COLOR, the common tools and the picture drawers of
// bar.ini. Buttons send WM_COMMAND to the frame; the colour button posts
// kMsgChooseColor (1 for its upper, pen half; 0 for the fill half).

#include <QButtonGroup>
#include <QWidget>
#include <map>

#include "Slatix/widgets/color_button.h"
#include "Slatix/widgets/image_button.h"
#include "platform/win/messages.h"

namespace slatix {

struct PictureDrawer
{
    int commandId = 0;     // 1902, 1903, …
    QString name;          // the sub-folder of Data/bar
    QStringList pictures;  // picture files in it, sorted by name
};

class CDialogToolBar : public QWidget
{
    Q_OBJECT
public:
    // barFolder: the Data/bar folder; barIni: its bar.ini.
    CDialogToolBar(Look look, HWND frame, const QString& barFolder, const QString& barIni, QWidget* parent);

    CImageButton* Button(int id) const;
    CColorButton* ColorButton() const { return m_pColor; }
    const std::vector<PictureDrawer>& Drawers() const { return m_drawers; }
    // Shows the tool pressed (nothing else happens).
    void SetPressed(int toolId);
    int PressedTool() const;
    QSize sizeHint() const override;

signals:
    // A picture was chosen from a drawer.
    void pictureChosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CImageButton* addButton(int id, ImageList list, const QString& tip);
    void openDrawer(const PictureDrawer& drawer, QWidget* anchor);

    Look m_look;
    HWND m_hFrame;
    QButtonGroup* m_pGroup;
    CColorButton* m_pColor = nullptr;
    std::map<int, CImageButton*> m_buttons;
    std::vector<PictureDrawer> m_drawers;
};

// The picture files of a drawer folder (png, jpg, jpeg, bmp, gif, svg), sorted.
QStringList DrawerPictures(const QString& folder);

}  // namespace slatix
