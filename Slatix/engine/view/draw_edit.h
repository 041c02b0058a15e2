#pragma once
// The on-board text box the text tool shows: a transparent multi-line edit that
// grows a line at every Enter and widens to fit the line being typed. Escape
// throws the text away; Ctrl combinations go on to the view. The view decides
// when the text is committed (TakeText) and where it lands.

#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <string>

namespace slatix {

class CDrawEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int kControlId = 0xE900;
    static constexpr int kLineStep = 20;
    static constexpr int kInitialWidth = 400;
    static constexpr int kInitialHeight = 70;
    // Re-measuring uses the icon-title font at this height, in a box this wide.
    static constexpr int kMeasureFontHeight = 26;
    static constexpr int kMeasureWidth = 750;

    // Created hidden at (0, 0) with the initial size; a Qt child of `parent`.
    explicit CDrawEdit(QWidget* parent);

    // Empties the box, moves it to `clientPos` keeping its size, takes the font and
    // the text colour, shows it and gives it the focus.
    void ShowAt(QPoint clientPos, const QFont& font, QColor color);
    // The typed text with CR LF line ends (as the board's files carry it); the box
    // is emptied.
    std::u16string TakeText();
    bool HasText() const { return !toPlainText().isEmpty(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitLastLine();
};

}  // namespace slatix
