#pragma once
// The top bar (dialog 221): the main tool bar CXBar with the recording bar
// CSubBar in its 900-pixel place on the first row; the web bar CWebBar and
// the button bar CBtnBar on the second. Every button sends WM_COMMAND with its
// id to the frame window (combos with CBN_SELCHANGE); the recording bar's own
// record, pause and settings buttons stay with the bar.

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <map>
#include <memory>

#include "Slatix/widgets/color_button.h"
#include "Slatix/widgets/image_button.h"
#include "Slatix/widgets/line_combo.h"
#include "platform/win/messages.h"

namespace slatix {

// A bar that routes its buttons to the frame.
class CCommandBar : public QWidget
{
public:
    CCommandBar(Look look, HWND frame, QWidget* parent);
    CImageButton* Button(int id) const;
    Look BarLook() const { return m_look; }

protected:
    // A face-only button (faceEdge pixels) or, with a caption, a captioned one.
    CImageButton* AddButton(int id, ImageList list, int faceEdge, const QString& tip, const QString& caption = {});
    void SendCommand(int id, int notify) const;
    void paintEvent(QPaintEvent* event) override;

    Look m_look;
    HWND m_hFrame;
    std::map<int, CImageButton*> m_buttons;
};

// Sub tool bar (dialog 104): colour, font, pen width, dash style and line ends,
// the hand and zoom buttons, then the recording controls.
class CSubBar : public CCommandBar
{
public:
    CSubBar(Look look, HWND frame, QWidget* parent);
    CColorButton* ColorSwatch() const { return m_pColor; }
    CFlatComboBox* WidthCombo() const { return m_pWidth; }
    CFlatComboBox* DashCombo() const { return m_pDash; }
    CFlatComboBox* LineEndCombo() const { return m_pLineEnd; }
    void SetZoomButtons(bool canZoomIn, bool canZoomOut);
    // The elapsed time of a whole-board recording.
    QLabel* TimeText() const { return m_pTime; }

private:
    CColorButton* m_pColor = nullptr;
    CFlatComboBox* m_pWidth = nullptr;
    CFlatComboBox* m_pDash = nullptr;
    CFlatComboBox* m_pLineEnd = nullptr;
    QLabel* m_pTime = nullptr;
};

// Main tool bar (resource 128): captioned buttons, then the recording bar.
class CXBar : public CCommandBar
{
public:
    static constexpr int kRecordingPlace = 900;
    CXBar(Look look, HWND frame, QWidget* parent);
    ~CXBar() override;
    CSubBar* SubBar() const { return m_pSubBar; }
    HWND Handle() const;
    // kMsgRecordingState: 0 disables, 1 enables "全屏" and "所有人全屏".
    void OnRecordingState(bool enable);

private:
    CSubBar* m_pSubBar = nullptr;
    std::unique_ptr<MessageWindow> m_pWindow;
};

// Web address bar (dialog 105).
class CWebBar : public CCommandBar
{
public:
    CWebBar(Look look, HWND frame, QWidget* parent);
    QComboBox* AddressBox() const { return m_pAddress; }

private:
    QComboBox* m_pAddress = nullptr;
};

// Button bar (dialog 356): save, export as PDF, open, print and about.
class CBtnBar : public CCommandBar
{
public:
    CBtnBar(Look look, HWND frame, QWidget* parent);
};

class CComplexToolBar : public QWidget
{
public:
    CComplexToolBar(Look look, HWND frame, QWidget* parent);
    CXBar* MainBar() const { return m_pXBar; }
    CSubBar* SubBar() const { return m_pXBar->SubBar(); }
    CWebBar* WebBar() const { return m_pWebBar; }
    CBtnBar* ButtonBar() const { return m_pBtnBar; }
    // The button with that id on any of the bars.
    CImageButton* Button(int id) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    CXBar* m_pXBar;
    CWebBar* m_pWebBar;
    CBtnBar* m_pBtnBar;
};

}  // namespace slatix
