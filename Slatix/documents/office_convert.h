#pragma once
// Office files become PDF through LibreOffice running headless as a separate
// process; PDF pages become pictures through poppler, in this process.
//
// OfficeConverter owns one private LibreOffice profile folder, so a conversion
// never collides with a LibreOffice the user has open (LibreOffice refuses a
// second instance on a profile in use and would hand the job to that one). One
// conversion at a time per converter. UI thread: the asynchronous form reports
// through a signal from the event loop, the blocking form waits without one.
//
// PdfPages is a document opened for rendering; any thread, one thread at a time.

#include <QImage>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <memory>

class QProcess;

namespace Poppler {
class Document;
}

namespace slatix {

enum class ConvertStatus {
    Ok,              // the PDF is written
    MissingProgram,  // no soffice to run
    StartFailed,     // soffice is there but would not start
    TimedOut,        // killed after the time-out
    Failed,          // soffice ended without writing the PDF
    Busy,            // this converter is already converting
};

struct ConvertResult
{
    ConvertStatus status = ConvertStatus::Failed;
    QString pdfPath;  // set when status is Ok
    QString detail;   // soffice's own words when it failed
};

// How LibreOffice lays the document out in the PDF.
enum class PdfLayout {
    Pages,        // the document's own pages (slides, Word pages)
    SheetPerPage  // a spreadsheet: one page per worksheet, as large as the sheet's used area
};

class OfficeConverter : public QObject
{
    Q_OBJECT
public:
    // The profile folder is created on first use and left in place, so the
    // second conversion of a session skips LibreOffice's first-start setup.
    explicit OfficeConverter(QString profileFolder, QObject* parent = nullptr);
    ~OfficeConverter() override;
    OfficeConverter(const OfficeConverter&) = delete;
    OfficeConverter& operator=(const OfficeConverter&) = delete;

    // soffice on the PATH, or empty when there is none.
    static QString FindProgram();
    // Empty (the default): FindProgram() at each conversion.
    void SetProgram(const QString& program) { m_program = program; }
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }
    int TimeoutMs() const { return m_timeoutMs; }

    // Converts source into outFolder/<source's base name>.pdf, replacing an older
    // one, and returns when done or timed out.
    ConvertResult Convert(const QString& source, const QString& outFolder, PdfLayout layout = PdfLayout::Pages);
    // Starts the same conversion; finished() follows from the event loop, also
    // when it could not start. False (and no signal) while one is running.
    bool Start(const QString& source, const QString& outFolder, PdfLayout layout = PdfLayout::Pages);
    bool IsBusy() const { return m_process != nullptr; }
    // Stops a running conversion without a finished() signal.
    void Cancel();

signals:
    void finished(const slatix::ConvertResult& result);

private:
    ConvertResult Launch(const QString& source, const QString& outFolder, PdfLayout layout);
    ConvertResult Collect(bool timedOut);
    void KillProcess();

    QString m_profileFolder;
    QString m_program;
    int m_timeoutMs = 180000;
    QProcess* m_process = nullptr;  // owned; the running conversion
    QString m_expectedPdf;
    class QTimer* m_timer = nullptr;  // owned (child)
};

class PdfPages
{
public:
    PdfPages();
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    // False for a missing, damaged or password-locked file, or one without pages.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_doc != nullptr; }
    int PageCount() const;
    // Index from 0; an empty size when out of range.
    QSizeF PageSizePoints(int index) const;
    // zoom 1.0 is one pixel per point. A null image when out of range or failed.
    QImage RenderZoom(int index, double zoom) const;
    // The same, cut to at most `limit` pixels from the top-left corner (a huge
    // page is then rendered only as far as it is wanted).
    QImage RenderZoom(int index, double zoom, QSize limit) const;
    // The whole page scaled to exactly this many pixels.
    QImage RenderSize(int index, QSize pixels) const;

private:
    std::unique_ptr<Poppler::Document> m_doc;
};

}  // namespace slatix
