// The view's text box and text dialog, and the board file commands.

#include <QScrollBar>

#include "Slatix/engine/model/board_format.h"
#include "Slatix/engine/view/draw_edit.h"
#include "Slatix/engine/view/edit_dlg.h"
#include "Slatix/engine/view/main_view.h"
#include "platform/gdi/logfont.h"
#include "platform/win/prompter.h"

namespace slatix {

void CMainView::createTextWidgets()
{
    m_pDrawEdit = new CDrawEdit(viewport());
    // The commit maps the dialog's global top-left into the viewport and adds the scroll offset,
    // which gives a board point: the dialog at viewport (100, 50) with scroll (0, 400) places the
    // text at (100, 450).
    m_pEditDlg = new CEditDlg(this, [this](const std::u16string& text, QPoint globalTopLeft) {
        const QPoint board = viewport()->mapFromGlobal(globalTopLeft) + ScrollPosition();
        m_EleCore.AddText(0, text, true, board.x(), board.y());
    });
}

void CMainView::commitTextBox()
{
    // Does nothing when there is no box or no text; TakeText hands the text over at the box's
    // board position.
    if (!m_pDrawEdit || !m_pDrawEdit->HasText()) return;
    const QPoint board = m_pDrawEdit->pos() + ScrollPosition();
    m_EleCore.AddText(0, m_pDrawEdit->TakeText(), true, board.x(), board.y());
}

void CMainView::ShowTextEdit(bool show)
{
    if (!m_pDrawEdit) return;
    // Typed text is committed before the box hides or reopens, so switching loses nothing.
    commitTextBox();
    if (!show) {
        m_pDrawEdit->hide();
        return;
    }
    // The box opens where the text tool's click was.
    const POINT click = m_EleCore.PressPoint();
    // PressPoint is in board coordinates; subtracting the scroll gives the box's viewport
    // position.
    const QPoint client = QPoint(click.x, click.y) - ScrollPosition();
    const CAttributeTable& attrs = m_EleCore.Attributes();
    // The given default is used when no pen colour is stored. The COLORREF channels are split out
    // into a QColor.
    const COLORREF c = attrs.GetColor(kAttrPenColor, 0x0000FF);
    m_pDrawEdit->ShowAt(client, LogFontToQFont(attrs.GetFont(kAttrFont)),
                        QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

void CMainView::OnOpenBoard()
{
    // Only the teacher may open a board file; saving has no such check. Both commands use
    // OpenOrSave and differ in its first two flags.
    if (!m_EleCore.IsTeacher()) return;
    FileDialogRequest request;
    request.filter = QString::fromLatin1(board_format::kFileFilter);
    request.defaultExtension = QString::fromLatin1(board_format::kDefaultExtension);
    request.title = QStringLiteral("打开白板文档");
    if (const auto path = GetPrompter().OpenFile(this, request)) m_EleCore.OpenOrSave(*path, true, true, false, false);
}

void CMainView::OnSaveBoard()
{
    // Runs before the save dialog opens, so nothing still in progress remains when the file is
    // written.
    m_EleCore.AbortUnfinished();
    FileDialogRequest request;
    request.filter = QString::fromLatin1(board_format::kFileFilter);
    request.defaultExtension = QString::fromLatin1(board_format::kDefaultExtension);
    request.title = QStringLiteral("保存为白板文档");
    if (const auto path = GetPrompter().SaveFile(this, request))
        m_EleCore.OpenOrSave(*path, false, false, false, false);
}

}  // namespace slatix
