#include "Slatix/documents/document_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/wb_office.h"
#include "Slatix/engine/core/board_view.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/image_entity.h"
#include "platform/core/trace.h"
#include "platform/settings/paths.h"
#include "platform/win/messages.h"

namespace slatix {

namespace {

// The board's limit on the highest page id.
constexpr int kHighestPageId = 250;
// The picture tool: what the board is set to while page pictures go in.
constexpr int kModePictureTool = kModeSketchpad;

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

bool SameContent(const QString& a, const QString& b)
{
    QFile one(a);
    QFile two(b);
    if (one.size() != two.size() || !one.open(QIODevice::ReadOnly) || !two.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 kChunk = 1 << 16;
    while (!one.atEnd()) {
        if (one.read(kChunk) != two.read(kChunk)) return false;
    }
    return two.atEnd();
}

// The board's own copy of a chosen file in `folder`: the file of that name when
// it holds the same bytes, otherwise a copy under the first name (name,
// name_2, name_3 ...) nobody holds. A copy never replaces a file: the pictures
// on this board and on other boards of the program read theirs long after they
// were put on the page (the upload to the room, saving), and boards of other
// processes use the same folder. Empty when the folder cannot be written.
QString BoardCopy(const QFileInfo& source, const QString& folder)
{
    const QString base = source.completeBaseName();
    const QString ext = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
    constexpr int kMaxNames = 1000;
    for (int n = 1; n <= kMaxNames; ++n) {
        const QString name = n == 1 ? source.fileName() : QStringLiteral("%1_%2%3").arg(base).arg(n).arg(ext);
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).absoluteFilePath() == source.absoluteFilePath()) return path;
        if (QFileInfo::exists(path)) {
            if (SameContent(path, source.absoluteFilePath())) return path;
            continue;
        }
        // The name is taken first, so that a board of another process copying
        // at the same moment moves on to the next one.
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path)) continue;
            return {};
        }
        claim.close();
        if (CWBOffice::CopyKeepingTime(source.absoluteFilePath(), path)) return path;
        QFile::remove(path);
        return {};
    }
    return {};
}

}  // namespace

DocumentImport::DocumentImport(CElectronicPenCore& core, CWBOffice& office, ImportHost& host, QObject* parent)
    : QObject(parent), m_core(core), m_office(office), m_host(host)
{
}

QString DocumentImport::PictureFilter()
{
    return QStringLiteral("All picture files|*.gif;*.jpg;*.jpeg;*.png;*.bmp;||");
}

QString DocumentImport::DocumentFilter()
{
    return QStringLiteral(
        "All available "
        "files|*.ppt;*.pptx;*.pot;*.pps;*.doc;*.docx;*.xls;*.xlsx;*.pdf;*.txt;*.bat;*.ini;*.h;*.cpp;*.gsp; "
        "\t\t\t\t\t|Powerpoint file(*.ppt,*.pptx,*.pot;*.pps)|*.ppt;*.pptx;*.pot;*.pps; |Word "
        "File(*.doc,*.docx)|*.doc;*.docx;|Excel File(*.xls,*.xlsx)|*.xls;*.xlsx; \t\t\t\t\t|PDF "
        "File(*.pdf)|*.pdf;|Text "
        "files(*.txt,*.bat,*.ini,*.h,*.cpp)|*.txt;*.bat;*.ini;*.h;*.cpp\t\t\t\t\t|Geometer  File(*.gsp)|*.gsp;||");
}

void DocumentImport::Run(bool picturesOnly)
{
    if (m_busy) return;
    if (m_core.MaxPageId() > kHighestPageId) {
        m_host.Message(Text("已经超出了最大页码"));
        return;
    }
    if (!m_core.IsTeacher() || (picturesOnly && !m_core.HasPages())) return;
    m_core.AbortUnfinished();
    QString folder;
    if (picturesOnly) folder = m_lastFolder.isEmpty() ? paths::PictureFolder() : m_lastFolder;
    const QString path = m_host.ChooseFile(picturesOnly ? PictureFilter() : DocumentFilter(), folder);
    if (path.isEmpty()) return;
    Import(path);
}

void DocumentImport::Import(const QString& chosen)
{
    if (m_busy) return;
    m_docPageId = 0;
    m_openResult = -1;
    m_pictures.clear();
    m_oversize = false;
    QString path = chosen;
    const QFileInfo info(path);
    if (info.exists() && info.size() == 0) {
        m_host.Message(Text("文件大小为零，请选择其它的文件"));
        emit finished(false);
        return;
    }
    m_type = CWBOffice::GetFileType(path);
    if (m_type == kDocShortcut) {
        // A link stands for what it points to: that file is the one imported.
        const int target = CWBOffice::GetFileType(path, QString(), true);
        path = target == kDocUnknown ? QString() : CWBOffice::ShortcutTarget(path);
        m_type = path.isEmpty() ? kDocUnknown : target;
    }
    if (m_type == kDocSketchpad) {
        m_host.OpenSketchpad(path);
        emit finished(true);
        return;
    }
    // Web pages and internet shortcuts have no pages to show here.
    if (m_type == kDocUnknown || m_type == kDocShortcut || m_type == kDocWebPage || m_type == kDocInternetShortcut ||
        !QFileInfo(path).isFile()) {
        m_host.Message(Text("未知文件格式！"));
        emit finished(false);
        return;
    }

    const QFileInfo source(path);
    m_lastFolder = source.absolutePath();
    // The board keeps its own copy of what it shows; where the program's folder
    // cannot be written (an installed tool) the chosen file itself is used.
    const bool picture = m_type >= kDocGif && m_type <= kDocBmp;
    QString copy;
    if (picture) {
        copy = BoardCopy(source, paths::DocFolder());
    } else {
        // A document is read once, when it is opened, into the converter's own folder.
        copy = QDir(paths::DocFolder()).filePath(source.fileName());
        if (source.absoluteFilePath() != QFileInfo(copy).absoluteFilePath() &&
            !CWBOffice::CopyKeepingTime(path, copy)) {
            copy.clear();
        }
    }
    if (copy.isEmpty()) copy = source.absoluteFilePath();

    if (picture) {
        CEntityImage* added = m_core.AddImage(0, copy, false, true, true, false);
        if (added) m_pictures.push_back(copy);
        emit finished(added != nullptr);
        return;
    }

    m_name = source.fileName().toStdU16String();
    m_busy = true;
    m_previousMode = m_core.Mode();
    m_previousInk = m_core.InkEnabled();
    m_host.SetWaitCursor(true);
    // The document is opened (and converted) before its page is made: one that
    // cannot be opened leaves the board exactly as it was.
    m_office.StartOpenDocument(copy, [this](int result) { afterOpen(result); });
}

void DocumentImport::stopImportMark()
{
    m_core.SetDocumentImport(false);
    m_host.SetWaitCursor(false);
    m_host.Progress(0, 0);
}

void DocumentImport::afterOpen(int result)
{
    m_openResult = result;
    m_pageCount = m_office.PageCount();
    if (result != kOfficeOk || m_pageCount < 1) {
        stopImportMark();
        if (result == kOfficeNoProgram) {
            m_host.Message(Text("请先安装 %1 软件！").arg(CWBOffice::ApplicationName(m_type)));
        } else {
            m_host.Message(Text("无法打开该文档！"));
        }
        m_office.CloseDocuments(kDocAll);
        finish(false);
        return;
    }
    if (m_core.MaxPageId() > kHighestPageId || !m_core.NewPage(0, m_name, kPageDocument, true, true)) {
        stopImportMark();
        m_host.Message(Text("已经超出了最大页码"));
        m_office.CloseDocuments(kDocAll);
        finish(false);
        return;
    }
    m_docPageId = m_core.CurrentPageId();
    m_core.GotoPage(m_docPageId, 0, false);
    m_core.SetDocumentImport(true);
    m_host.Progress(0, m_pageCount);
    addPage(1);
}

void DocumentImport::addPage(int page)
{
    if (page > 1) {
        // The teacher may have closed the document's tab meanwhile.
        if (m_core.Entities().GetPage(m_docPageId) == nullptr) {
            finish(true);
            return;
        }
        if (!m_core.NewSubPage(0, m_name, m_docPageId, kPageDocument, true, true)) {
            m_host.Message(Text("文档页数太多，已经超出了最大页码，只能显示%1页！").arg(page - 1));
            finish(true);
            return;
        }
        m_core.GotoPage(m_core.CurrentPageId(), 0, false);
    }
    const int converted = m_office.ConvertPage(page);
    if (converted != kOfficeOk && converted != kOfficeReused) {
        Trace("DocumentImport: page %d of %s not made (%d)", page, qPrintable(m_office.FileName()), converted);
    }
    const QString image = m_office.LastImagePath();
    // The picture tool, with the pencil's ink overlay out of the way, as when a
    // picture is inserted by hand.
    m_core.SetMode(kModePictureTool);
    m_core.SetInkEnabled(false);
    CEntityImage* added = page == 1 ? m_core.AddImage(0, image, true, true, false, true)
                                    : m_core.AddImageBK(0, image, true, true, false, true);
    m_pictures.push_back(image);
    if (added) {
        const RECT& r = added->m_rcBounds;
        if (r.right - r.left > m_core.CanvasWidth() || r.bottom - r.top > m_core.CanvasHeight()) m_oversize = true;
    }
    m_host.Progress(page, m_pageCount);
    if (page >= m_pageCount) {
        finish(true);
        return;
    }
    // One page per turn of the event loop: the window keeps answering meanwhile.
    QTimer::singleShot(0, this, [this, page] { addPage(page + 1); });
}

void DocumentImport::finish(bool ok)
{
    if (m_busy) {
        stopImportMark();
        m_core.SetMode(m_previousMode);
        m_core.SetInkEnabled(m_previousInk);
        if (ok && m_docPageId != 0) {
            if (IBoardView* view = m_core.View(); view && view->FrameHandle() != 0) {
                PostMessage(view->FrameHandle(), kMsgSelectPage, WPARAM(m_docPageId), 1);
            }
            m_office.CloseDocuments(kDocAll);
        }
        m_busy = false;
    }
    if (ok && m_oversize) m_host.Message(Text("图片尺寸大于白板区域，将无法完整显示"));
    emit finished(ok);
}

}  // namespace slatix
