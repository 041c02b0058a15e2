/*
 * Turns office files into PDF by running soffice headless in its own process group, and turns PDF
 * pages into images through poppler. Launch prepares the output path, the private profile and the
 * process. Convert then waits for the process to end, while Start waits through the finished()
 * signal and m_timer. Both paths end in Collect, which judges the result by whether the expected
 * PDF exists. m_process being non-null marks a running conversion, and each entry point checks it
 * first. PdfPages keeps one opened document, and every render first checks the page size and the
 * pixel budget.
 */
#include "Slatix/documents/office_convert.h"

#include <poppler-qt6.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace slatix {

namespace {

// Calc's PDF export option that prints each worksheet on one page of its own size.
constexpr char kSheetPerPageFilter[] = R"(pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}})";

// Rendering larger than this is refused rather than allocated (a page size
// in a damaged PDF can be anything).
constexpr qint64 kMaxPixels = 8192LL * 8192LL;
// One side may reach 1048576 pixels, so with the default limit only kMaxPixels bounds a render.
constexpr int kMaxSide = 1 << 20;

}  // namespace

OfficeConverter::OfficeConverter(QString profileFolder, QObject* parent)
    : QObject(parent), m_profileFolder(std::move(profileFolder)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // A single-shot timer that only Start arms; its firing means the time-out passed before the
    // process ended.
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (!m_process) return;
        // Killing makes the process report its end: only this path may answer.
        m_process->disconnect(this);
        KillProcess();
        const ConvertResult result = Collect(true);
        emit finished(result);
    });
}

OfficeConverter::~OfficeConverter() { Cancel(); }

QString OfficeConverter::FindProgram() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

ConvertResult OfficeConverter::Launch(const QString& source, const QString& outFolder, PdfLayout layout)
{
    ConvertResult result;
    const QString program = m_program.isEmpty() ? FindProgram() : m_program;
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        result.status = ConvertStatus::MissingProgram;
        result.detail = QStringLiteral("soffice not found");
        return result;
    }
    const QFileInfo src(source);
    if (!src.isFile()) {
        result.detail = QStringLiteral("no such file: ") + source;
        return result;
    }
    QDir().mkpath(outFolder);
    QDir().mkpath(m_profileFolder);
    // completeBaseName drops only the last suffix, so "/in/report.v2.docx" is expected as
    // "<outFolder>/report.v2.pdf".
    m_expectedPdf = QDir(outFolder).filePath(src.completeBaseName() + QStringLiteral(".pdf"));
    // A PDF left from an earlier run must not pass for this run's output.
    QFile::remove(m_expectedPdf);

    const QString filter =
        layout == PdfLayout::SheetPerPage ? QString::fromLatin1(kSheetPerPageFilter) : QStringLiteral("pdf");
    const QStringList args = {
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profileFolder).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"),
        filter,
        QStringLiteral("--outdir"),
        outFolder,
        src.absoluteFilePath(),
    };
    m_process = new QProcess(this);
    m_process->setProgram(program);
    m_process->setArguments(args);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // soffice is a script that starts a launcher that starts the office itself: a
    // group of its own lets a time-out stop all of them.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    m_process->start();
    // This blocks for up to ten seconds. On failure the process is deleted at once, so the
    // converter is free again.
    if (!m_process->waitForStarted(10000)) {
        result.status = ConvertStatus::StartFailed;
        result.detail = m_process->errorString();
        delete m_process;
        m_process = nullptr;
        return result;
    }
    result.status = ConvertStatus::Ok;
    return result;
}

void OfficeConverter::KillProcess()
{
    if (!m_process) return;
    const qint64 pid = m_process->processId();
    // A negative pid signals the whole group, and setpgid(0, 0) made the child's pid that group's
    // id, so the launcher and the office die too.
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    m_process->kill();
    // Waits up to five seconds so that the exit is reaped before Collect reads the output.
    m_process->waitForFinished(5000);
}

ConvertResult OfficeConverter::Collect(bool timedOut)
{
    ConvertResult result;
    m_timer->stop();
    if (m_process) {
        // With merged channels this holds soffice's stdout and stderr together, and it is kept
        // whatever the status.
        result.detail = QString::fromLocal8Bit(m_process->readAll()).trimmed();
        m_process->disconnect(this);
        // deleteLater, because Collect can run inside the process's own finished signal, where an
        // immediate delete is not allowed.
        m_process->deleteLater();
        m_process = nullptr;
    }
    if (timedOut) {
        result.status = ConvertStatus::TimedOut;
        QFile::remove(m_expectedPdf);
    } else if (QFileInfo(m_expectedPdf).size() > 0) {
        result.status = ConvertStatus::Ok;
        result.pdfPath = m_expectedPdf;
    } else {
        result.status = ConvertStatus::Failed;
    }
    return result;
}

ConvertResult OfficeConverter::Convert(const QString& source, const QString& outFolder, PdfLayout layout)
{
    if (m_process) {
        ConvertResult busy;
        busy.status = ConvertStatus::Busy;
        return busy;
    }
    ConvertResult started = Launch(source, outFolder, layout);
    if (started.status != ConvertStatus::Ok || !m_process) {
        if (started.status == ConvertStatus::Ok) started.status = ConvertStatus::Failed;
        return started;
    }
    // Blocks the calling thread for up to m_timeoutMs (180000 by default). When the wait fails,
    // the group is killed and the result is TimedOut.
    const bool done = m_process->waitForFinished(m_timeoutMs);
    if (!done) KillProcess();
    return Collect(!done);
}

bool OfficeConverter::Start(const QString& source, const QString& outFolder, PdfLayout layout)
{
    if (m_process) return false;
    ConvertResult started = Launch(source, outFolder, layout);
    if (started.status != ConvertStatus::Ok || !m_process) {
        if (started.status == ConvertStatus::Ok) started.status = ConvertStatus::Failed;
        // Queued with a zero delay, so even an immediate failure reaches the caller through
        // finished() after Start has returned, as with a real run.
        QTimer::singleShot(0, this, [this, started] { emit finished(started); });
        return true;
    }
    // Normal end, which Collect(false) handles. The timer lambda disconnects this connection
    // before it kills the process, so only one finished() is emitted.
    connect(m_process, &QProcess::finished, this, [this] {
        const ConvertResult result = Collect(false);
        emit finished(result);
    });
    m_timer->start(m_timeoutMs);
    return true;
}

void OfficeConverter::Cancel()
{
    if (!m_process) return;
    m_process->disconnect(this);
    KillProcess();
    m_timer->stop();
    // Deleted directly rather than through Collect, so no result is built and no signal follows.
    // Any partial PDF is removed.
    delete m_process;
    m_process = nullptr;
    QFile::remove(m_expectedPdf);
}

PdfPages::PdfPages() = default;
PdfPages::~PdfPages() = default;

bool PdfPages::Open(const QString& path)
{
    m_doc = Poppler::Document::load(path);
    // A document that fails to load, is locked or has no pages leaves m_doc empty, so IsOpen()
    // stays false.
    if (!m_doc || m_doc->isLocked() || m_doc->numPages() <= 0) {
        m_doc.reset();
        return false;
    }
    m_doc->setRenderHint(Poppler::Document::Antialiasing);
    m_doc->setRenderHint(Poppler::Document::TextAntialiasing);
    return true;
}

void PdfPages::Close() { m_doc.reset(); }

int PdfPages::PageCount() const { return m_doc ? m_doc->numPages() : 0; }

QSizeF PdfPages::PageSizePoints(int index) const
{
    // Loads the page object anew on every call. A non-empty result also proves that m_doc is open,
    // which the render methods rely on.
    if (!m_doc || index < 0 || index >= m_doc->numPages()) return {};
    const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    return page ? page->pageSizeF() : QSizeF();
}

QImage PdfPages::RenderZoom(int index, double zoom) const { return RenderZoom(index, zoom, QSize(kMaxSide, kMaxSide)); }

QImage PdfPages::RenderZoom(int index, double zoom, QSize limit) const
{
    const QSizeF points = PageSizePoints(index);
    if (points.isEmpty() || !(zoom > 0.0)) return {};
    // Pixels are points times zoom, truncated. For example, 595.28 × 841.89 pt at zoom 2 gives
    // 1190 × 1683, and a smaller limit cuts this to its top-left part.
    const double w = std::min(std::floor(points.width() * zoom), double(limit.width()));
    const double h = std::min(std::floor(points.height() * zoom), double(limit.height()));
    // With the default limit, a 10000 × 10000 pixel result exceeds 8192 × 8192 and returns a null
    // image without rendering.
    if (w < 1.0 || h < 1.0 || w * h > static_cast<double>(kMaxPixels)) return {};
    const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    if (!page) return {};
    // Cropping to the truncated size keeps the picture at whole pixels of the
    // zoomed page, as poppler would otherwise round the size up.
    return page->renderToImage(72.0 * zoom, 72.0 * zoom, 0, 0, static_cast<int>(w), static_cast<int>(h));
}

QImage PdfPages::RenderSize(int index, QSize pixels) const
{
    const QSizeF points = PageSizePoints(index);
    if (points.isEmpty() || pixels.isEmpty() || static_cast<qint64>(pixels.width()) * pixels.height() > kMaxPixels)
        return {};
    const std::unique_ptr<Poppler::Page> page = m_doc->page(index);
    if (!page) return {};
    // The two axes scale separately, so the page is stretched to the exact size asked for. For
    // example, 595.28 pt wide into 1000 px gives about 120.96 dpi.
    const double xres = 72.0 * pixels.width() / points.width();
    const double yres = 72.0 * pixels.height() / points.height();
    return page->renderToImage(xres, yres, 0, 0, pixels.width(), pixels.height());
}

}  // namespace slatix
