// Lesson notes: the whole board written as a PDF, one PDF page per board page.

#include <QDir>
#include <QFileInfo>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_pdf.h"
#include "Slatix/frame/main_frame.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"

namespace slatix {

void CMainFrame::exportLessonNotes()
{
    CElectronicPenCore& core = Core();
    // A half-drawn shape is not part of the notes, as it is not part of a saved board.
    core.AbortUnfinished();
    const std::vector<int> order = BoardPageOrder(core.Entities());
    if (order.empty()) {
        GetPrompter().MessageBox(this, QStringLiteral("白板上没有可以导出的页面！"), QStringLiteral("提示"),
                                 MB_OK | MB_ICONINFORMATION);
        return;
    }
    FileDialogRequest request;
    request.filter = QStringLiteral("PDF (*.pdf)|*.pdf||");
    request.defaultExtension = QStringLiteral("pdf");
    request.title = QStringLiteral("导出为PDF");
    request.initialName = QDir(paths::BoardFolder()).filePath(QStringLiteral("课堂笔记.pdf"));
    const auto path = GetPrompter().SaveFile(this, request);
    if (!path) return;

    const COLORREF bg = core.BackgroundColor();
    // A see-through board shows the desktop behind it; on paper that is white.
    const QColor background =
        core.BackgroundTransparent() ? QColor(Qt::white) : QColor(GetRValue(bg), GetGValue(bg), GetBValue(bg));
    const PdfExportResult result =
        ExportBoardPdf(core.Entities(), order, background, *path, QFileInfo(*path).completeBaseName());
    if (!result.Ok()) {
        GetPrompter().MessageBox(this, QStringLiteral("导出PDF失败：%1").arg(result.detail), QStringLiteral("提示"),
                                 MB_OK | MB_ICONWARNING);
        return;
    }
    GetPrompter().MessageBox(this, QStringLiteral("已导出 %1 页到\n%2").arg(result.pages).arg(*path),
                             QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}

}  // namespace slatix
