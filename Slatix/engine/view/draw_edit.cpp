/*
 * Drives the text tool's edit box. The constructor makes it transparent and ties every text change
 * to fitLastLine, ShowAt clears and places it, and TakeText empties it. The box widens to fit the
 * typed line and grows taller at each Enter, and it never shrinks.
 */
#include "Slatix/engine/view/draw_edit.h"

#include <QKeyEvent>
#include <QTextDocument>

#include "platform/gdi/logfont.h"

namespace slatix {

CDrawEdit::CDrawEdit(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QString::number(kControlId));
    setGeometry(0, 0, kInitialWidth, kInitialHeight);
    setFrameShape(QFrame::Box);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Because the viewport does not fill its background either, the board shows through behind the
    // text.
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    hide();
    connect(this, &QPlainTextEdit::textChanged, this, &CDrawEdit::fitLastLine);
}

void CDrawEdit::ShowAt(QPoint clientPos, const QFont& font, QColor color)
{
    clear();
    move(clientPos);
    setFont(font);
    // QColor::name gives #rrggbb, so the colour's alpha is dropped.
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; }").arg(color.name()));
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    moveCursor(QTextCursor::End);
}

std::u16string CDrawEdit::TakeText()
{
    QString text = toPlainText();
    // toPlainText separates lines with \n alone.
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    clear();
    return text.toStdU16String();
}

void CDrawEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        event->ignore();  // the view's shortcuts
        return;
    }
    switch (event->key()) {
        case Qt::Key_Escape:
            clear();
            hide();
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Room for the new line first, so the text never scrolls out of sight.
            resize(width(), height() + kLineStep);
            break;
        default:
            break;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CDrawEdit::fitLastLine()
{
    const QString text = toPlainText();
    // With no newline, lastIndexOf gives -1, so the whole text is taken.
    const QString lastLine = text.mid(text.lastIndexOf(u'\n') + 1);
    const QSizeF measured = MeasureText(lastLine, SystemIconTitleFont(kMeasureFontHeight));
    const int margins = 2 * (frameWidth() + int(document()->documentMargin())) + cursorWidth() + 8;
    // The measured width is capped at kMeasureWidth. For example, a frame width of 1, a margin of
    // 4 and a cursor width of 1 give margins of 2 × (1 + 4) + 1 + 8 = 19.
    const int wanted = std::min(int(measured.width()), kMeasureWidth) + margins;
    // The box only widens, so clearing or deleting text leaves it at its current size.
    if (wanted > width()) resize(wanted, height());
}

}  // namespace slatix
