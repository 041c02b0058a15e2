/*
 * Runs the document import routine from start to finish against a real board engine, a recording
 * host and a transfer link, and checks the pages, pictures, uploads and messages each kind of file
 * produces. The fixture builds a canvas under a redirected temporary folder. Import starts the
 * routine, waits in a local event loop for its finished signal, and keeps the engine's stderr
 * trace lines for picture operations. ExpectDocumentPages then compares four records of one
 * result: the page tree, the routine's picture list, the link's uploads and the traced calls.
 * These must agree in count and in order. Office inputs are made first by converting flat files
 * with ConvertWithOffice.
 */
#include "Slatix/documents/document_import.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <cstdio>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/office_convert.h"
#include "Slatix/documents/wb_office.h"
#include "lib/text/cp936.h"
#include "office_fixtures.h"
#include "platform/settings/paths.h"
#include "tests/Slatix/engine/board_test_support.h"
#include "tests/Slatix/support/tmpdir_override.h"

namespace slatix {
namespace {

using testing::PixelIs;

// The engine names the picture operation it ran in its trace; the trace has to
// be on before anything in the program asks whether it is.
const bool kTraceOn = [] {
    // This lambda runs during static initialisation of this file, so the variable is set before
    // any test builds the engine.
    qputenv("SLATIX_TRACE", "1");
    return true;
}();

// What the program writes to standard error while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        EXPECT_TRUE(m_file.open());
        // Flushing first keeps output that stdio has already buffered out of the capture file.
        std::fflush(stderr);
        // The original descriptor 2 stays in m_saved until Take puts it back; from here on, writes
        // to stderr land in the temporary file.
        m_saved = ::dup(2);
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { Take(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Only the first call restores stderr and reads the file; later calls, including the
    // destructor's, return the same stored lines. Empty lines are dropped.
    QStringList Take()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, 2);
            ::close(m_saved);
            m_saved = -1;
            // The temporary file's descriptor was duplicated onto 2, so it shares the file offset,
            // which now sits after everything written; reading must start again from 0.
            m_file.seek(0);
            m_lines = QString::fromUtf8(m_file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        return m_lines;
    }

private:
    QTemporaryFile m_file;
    // -1 means already restored, and it is the guard Take checks.
    int m_saved = -1;
    QStringList m_lines;
};

// Answers the routine's prompts and keeps what it was asked and told.
class RecordingHost : public ImportHost
{
public:
    void Message(const QString& text) override { messages << text; }
    // Each call adds one entry to dialogs and to filters, so their sizes count how many dialogs
    // were opened.
    QString ChooseFile(const QString& filter, const QString& folder) override
    {
        dialogs << folder;
        filters << filter;
        return answer;
    }
    // Kept in call order; tests read the last two pairs.
    void Progress(int done, int total) override { progress.push_back({done, total}); }

    QString answer;
    QStringList messages;
    QStringList dialogs;
    QStringList filters;
    std::vector<std::pair<int, int>> progress;
};

class DocumentImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // Applied before any object builds paths, and restored in TearDown only after those
        // objects are gone.
        m_tmp.Apply();
        m_core.SetView(&m_view);
        m_core.SetLink(&m_link);
        m_core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        m_office = std::make_unique<CWBOffice>();
        m_import = std::make_unique<DocumentImport>(m_core, *m_office, m_host);
    }
    void TearDown() override
    {
        // Reset in the reverse order of creation, because the routine was built from the office
        // object.
        m_import.reset();
        m_office.reset();
        m_tmp.Restore();
    }

    QString Path(const QString& name) const { return m_tmp.filePath(name); }

    // The routine on a chosen file, through to its end.
    bool Import(const QString& path)
    {
        // Referring to kTraceOn ties every run to the initialiser above that switched the trace
        // on.
        EXPECT_TRUE(kTraceOn);
        // Created before the routine starts so that every trace line from this run is caught.
        StderrCapture capture;
        std::optional<bool> ok;
        QEventLoop loop;
        // Connected before Import is called, because a refused file can emit finished from inside
        // Import itself.
        const auto c = QObject::connect(m_import.get(), &DocumentImport::finished, &loop, [&](bool r) {
            ok = r;
            loop.quit();
        });
        m_import->Import(path);
        // If finished has already fired, the loop is skipped. Otherwise it waits at most 300000
        // ms, which is five minutes, so a stalled conversion fails the test instead of hanging it.
        if (!ok) {
            QTimer::singleShot(300000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QObject::disconnect(c);
        // Cleared on every run, so the list holds only this Import's calls.
        m_pictureCalls.clear();
        for (const QString& line : capture.Take()) {
            // The prefix matches both the AddImage and the AddImageBK trace lines.
            if (line.startsWith(QStringLiteral("CElectronicPenCore::AddImage"))) m_pictureCalls << line;
        }
        EXPECT_TRUE(ok.has_value()) << "the routine did not finish";
        EXPECT_FALSE(m_import->IsBusy());
        // A run that timed out counts as a failure.
        return ok.value_or(false);
    }

    // The one picture on a page.
    const CEntityImage* PictureOn(int pageId) const
    {
        // Every entity on the page is counted, and the last one is returned after the cast. The
        // result is nullptr when the page is missing or the last entity is not an image; any count
        // other than 1 also adds a failure.
        const CEntityImage* found = nullptr;
        int count = 0;
        const PageRecord* page = m_core.Entities().GetPage(pageId);
        if (!page) return nullptr;
        for (const auto& entity : page->entities) {
            ++count;
            found = dynamic_cast<const CEntityImage*>(entity.get());
        }
        EXPECT_EQ(count, 1) << "page " << pageId;
        return found;
    }

    // The sub-pages of a document page, in order.
    std::vector<int> SubPages(int docPageId) const
    {
        std::vector<int> ids;
        for (const auto& [id, page] : m_core.Entities().Pages()) {
            // A sub-page has a non-zero prevPageId and the document page as its root. The order is
            // the iteration order of Pages(), which the checks treat as page order.
            if (page.prevPageId != 0 && m_core.GetRootPage(id) == docPageId) ids.push_back(id);
        }
        return ids;
    }

    // Expects each picture locked at the top-left, the first handed to the transfer
    // as a page's picture and the others as background uploads.
    void ExpectDocumentPages(const QString& name, int pages, QSize pictureSize)
    {
        const int doc = m_import->DocumentPageId();
        ASSERT_NE(doc, 0);
        const PageRecord* record = m_core.Entities().GetPage(doc);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mode, kPageDocument);
        EXPECT_EQ(record->prevPageId, 0);
        EXPECT_EQ(QString::fromStdU16String(record->name), name);
        // The document page comes first, then its sub-pages, so index k lines up with
        // Pictures()[k], uploads[k] and m_pictureCalls[k].
        std::vector<int> ids = {doc};
        const std::vector<int> subs = SubPages(doc);
        ids.insert(ids.end(), subs.begin(), subs.end());
        ASSERT_EQ(int(ids.size()), pages);
        ASSERT_EQ(m_import->Pictures().size(), pages);
        ASSERT_EQ(int(m_link.uploads.size()), pages);
        ASSERT_EQ(int(m_pictureCalls.size()), pages) << m_pictureCalls.join(u'\n').toStdString();
        for (int k = 0; k < pages; ++k) {
            const CEntityImage* picture = PictureOn(ids[std::size_t(k)]);
            ASSERT_NE(picture, nullptr) << k;
            EXPECT_TRUE(picture->m_bLocked) << k;
            EXPECT_EQ(picture->m_rcBounds.left, 0) << k;
            EXPECT_EQ(picture->m_rcBounds.top, 0) << k;
            EXPECT_EQ(QSize(picture->m_rcBounds.right, picture->m_rcBounds.bottom), pictureSize) << k;
            // Sent at once, so both operations hand the file over the same way.
            const auto& upload = m_link.uploads[std::size_t(k)];
            EXPECT_FALSE(upload.background) << k;
            EXPECT_EQ(upload.page, ids[std::size_t(k)]) << k;
            // The two trace formats differ by the space after the comma, and the match is exact.
            // For example, with three pages the expected calls are one AddImage followed by two
            // AddImageBK.
            const QString call = k == 0 ? QStringLiteral("CElectronicPenCore::AddImage, path=")
                                        : QStringLiteral("CElectronicPenCore::AddImageBK,path=");
            EXPECT_EQ(m_pictureCalls.value(k), call + m_import->Pictures()[k]);
            EXPECT_EQ(QString::fromStdU16String(upload.path), m_import->Pictures()[k]) << k;
        }
    }

    testing::TmpDirOverride m_tmp;
    testing::ScratchFolder m_recv;
    testing::FramedView m_view;
    testing::TransferLink m_link;
    CElectronicPenCore m_core;
    RecordingHost m_host;
    std::unique_ptr<CWBOffice> m_office;
    std::unique_ptr<DocumentImport> m_import;
    // The engine's picture operations of the last Import, as traced.
    QStringList m_pictureCalls;
};

TEST_F(DocumentImportTest, PresentationSlidesBecomeLockedJpegPagesInOrder)
{
    const QString flat = Path(QStringLiteral("three.fodp"));
    ASSERT_TRUE(testing::WriteFlatPresentation(flat, 3));
    const QString pptx = testing::ConvertWithOffice(flat, QStringLiteral("pptx"), Path(QStringLiteral("maker")));
    ASSERT_FALSE(pptx.isEmpty());
    const int mode = m_core.Mode();

    ASSERT_TRUE(Import(pptx));
    EXPECT_TRUE(m_host.messages.isEmpty()) << m_host.messages.join(u'|').toStdString();
    // The same flat slide measures 720 x 540 points; at 96 pixels an inch, which is 1/0.75 of a
    // point, that gives 960 x 720.
    ExpectDocumentPages(QStringLiteral("three.pptx"), 3, QSize(960, 720));
    const QString folder = m_office->GetWorkFolder(QStringLiteral("three.pptx"));
    for (int k = 1; k <= 3; ++k) {
        // The name is the work folder, then the open tick, an underscore and the 1-based page
        // index: with tick 5, the second slide is "5_2.jpg".
        const QString expected = folder + QStringLiteral("%1_%2.jpg").arg(m_office->OpenTick()).arg(k);
        EXPECT_EQ(m_import->Pictures()[k - 1], expected);
        EXPECT_EQ(QImageReader(expected).format(), "jpeg") << k;
    }
    // The box 1 inch from the slide's corner, at 96 pixels an inch.
    const QImage slide(m_import->Pictures()[2]);
    // The box runs from 96 to 288 pixels. So 100 and 280 fall inside it, 88 falls before it, and x
    // 300 lies past its right edge.
    EXPECT_TRUE(PixelIs(slide, 100, 100, Qt::red));
    EXPECT_TRUE(PixelIs(slide, 280, 280, Qt::red));
    EXPECT_TRUE(PixelIs(slide, 88, 88, Qt::white));
    EXPECT_TRUE(PixelIs(slide, 300, 200, Qt::white));

    // Progress ends with a full count, (3, 3), followed by a (0, 0) reset.
    EXPECT_EQ(m_host.progress.back(), std::make_pair(0, 0));
    EXPECT_EQ(m_host.progress[m_host.progress.size() - 2], std::make_pair(3, 3));
    EXPECT_EQ(m_core.Mode(), mode);
    // The frame is told to show the document's page, and the working copy is gone.
    bool shown = false;
    for (const auto& p : m_view.Delivered()) {
        // A select-page message carrying the document page id in w and 1 in l counts as showing
        // the page.
        shown = shown || (p.msg == kMsgSelectPage && int(p.w) == m_import->DocumentPageId() && p.l == 1);
    }
    EXPECT_TRUE(shown);
    EXPECT_FALSE(QFile::exists(m_office->WorkingCopyPath()));
}

TEST_F(DocumentImportTest, WorkbookGivesOnePagePerSheetThroughAnXlsCopy)
{
    const QString flat = Path(QStringLiteral("book.fods"));
    ASSERT_TRUE(testing::WriteFlatSpreadsheet(
        flat, {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"), QStringLiteral("Four")}));
    const QString xlsx = testing::ConvertWithOffice(flat, QStringLiteral("xlsx"), Path(QStringLiteral("maker")));
    ASSERT_FALSE(xlsx.isEmpty());

    ASSERT_TRUE(Import(xlsx));
    // The workbook is converted through a copy saved in the older xls format.
    EXPECT_EQ(QFileInfo(m_office->WorkingCopyPath()).fileName(), QStringLiteral("book-copy.xls"));
    // A small sheet is one landscape tile with 100 pixels more each way: wider than the board.
    ExpectDocumentPages(QStringLiteral("book.xlsx"), 4, QSize(1300, 900));
    // All four pictures are oversize, yet exactly one message is shown for the whole workbook.
    EXPECT_EQ(m_host.messages, QStringList{QStringLiteral("图片尺寸大于白板区域，将无法完整显示")});
    for (const QString& picture : m_import->Pictures()) EXPECT_TRUE(picture.endsWith(QStringLiteral(".gif")));
}

TEST_F(DocumentImportTest, WordPagesAreGifsWithTheirMarginAtScreenResolution)
{
    const QString flat = Path(QStringLiteral("letter.fodt"));
    ASSERT_TRUE(testing::WriteFlatTextDocument(flat, 2));
    const QString docx = testing::ConvertWithOffice(flat, QStringLiteral("docx"), Path(QStringLiteral("maker")));
    ASSERT_FALSE(docx.isEmpty());

    ASSERT_TRUE(Import(docx));
    // A letter page at 96 pixels an inch, 30 pixels of margin left and top.
    ExpectDocumentPages(QStringLiteral("letter.docx"), 2, QSize(846, 1086));
    EXPECT_EQ(QImageReader(m_import->Pictures()[1]).format(), "gif");
    const QImage page(m_import->Pictures()[1]);
    // The red paragraph starts at the text area's corner, 1 inch in and 4 inches down.
    EXPECT_TRUE(PixelIs(page, 30 + 100, 30 + 390, Qt::red));
    EXPECT_TRUE(PixelIs(page, 30 + 700, 30 + 480, Qt::red));
    EXPECT_TRUE(PixelIs(page, 30 + 90, 30 + 390, Qt::white));
    // Row 30 + 378 lies just above the paragraph's top edge at 390.
    EXPECT_TRUE(PixelIs(page, 30 + 100, 30 + 378, Qt::white));
    // x 10 falls inside the left margin, so it has to stay white.
    EXPECT_TRUE(PixelIs(page, 10, 500, Qt::white));
}

TEST_F(DocumentImportTest, PdfPagesAreGifsAtOneHundredThirtyPercent)
{
    const QString pdf = Path(QStringLiteral("notes.pdf"));
    ASSERT_TRUE(testing::WritePdf(pdf, 2));
    ASSERT_TRUE(Import(pdf));
    // 612 x 792 points at 1.3 is 795.6 x 1029.6, truncated to 795 x 1029.
    ExpectDocumentPages(QStringLiteral("notes.pdf"), 2, QSize(795, 1029));
    const QImage page(m_import->Pictures()[1]);
    EXPECT_EQ(QImageReader(m_import->Pictures()[1]).format(), "gif");
    // 72 points at 130 % is 93.6 pixels: the box starts there.
    EXPECT_TRUE(PixelIs(page, 96, 96, Qt::red));
    EXPECT_TRUE(PixelIs(page, 277, 277, Qt::red));
    // 91 falls before 93.6, so it lies outside the box.
    EXPECT_TRUE(PixelIs(page, 91, 91, Qt::white));
}

// Lines of black pixels with white above and below: how many text lines a page shows.
int TextRows(const QImage& page)
{
    // A new row is counted each time an inked scan line follows a blank one, and a pixel with grey
    // below 128 counts as ink. For example, a page with 30 separated lines gives 30.
    int rows = 0;
    bool inRow = false;
    for (int y = 0; y < page.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < page.width() && !ink; ++x) ink = qGray(page.pixel(x, y)) < 128;
        if (ink && !inRow) ++rows;
        inRow = ink;
    }
    return rows;
}

TEST_F(DocumentImportTest, TextPagesHoldThirtyLinesInEitherEncoding)
{
    QByteArray utf8;
    // There are 61 numbered lines, each mixing a CJK character with ASCII, so a wrong decoding
    // would draw different glyphs.
    for (int i = 1; i <= 61; ++i) utf8 += QStringLiteral("第%1行 line\n").arg(i).toUtf8();
    const std::u16string wide = QString::fromUtf8(utf8).toStdU16String();
    const std::string gbk = wire::Utf16ToCp936(wide);
    // The CP936 bytes must differ from the UTF-8 bytes, or the second file would test nothing new.
    ASSERT_NE(QByteArray::fromStdString(gbk), utf8);

    QList<QImage> firstPages;
    for (const auto& [name, bytes] : {std::pair{QStringLiteral("utf8.txt"), utf8},
                                      std::pair{QStringLiteral("gbk.txt"), QByteArray::fromStdString(gbk)}}) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Uploads left from the first file are dropped before the second file is imported.
        m_link.uploads.clear();
        ASSERT_TRUE(Import(file.fileName())) << name.toStdString();
        ASSERT_EQ(m_import->Pictures().size(), 3);
        // 61 lines at 30 a page fill two pages and leave 1 line for the third.
        const int rows[] = {30, 30, 1};
        for (int k = 0; k < 3; ++k) {
            const QImage page(m_import->Pictures()[k]);
            EXPECT_EQ(page.width(), 800) << name.toStdString() << k;
            EXPECT_EQ(TextRows(page), rows[k]) << name.toStdString() << k;
            QList<QRgb> colours;
            for (int y = 0; y < page.height(); y += 3) {
                for (int x = 0; x < page.width(); x += 3) {
                    // Setting the alpha byte makes the same colour at different alpha count only
                    // once; sampling every third pixel keeps the scan short.
                    if (!colours.contains(page.pixel(x, y) | 0xff000000)) colours << (page.pixel(x, y) | 0xff000000);
                }
            }
            EXPECT_LE(colours.size(), 2) << "one-bit picture";
        }
        // Both pages are converted to one format so the comparison looks only at pixels.
        firstPages << QImage(m_import->Pictures()[0]).convertToFormat(QImage::Format_RGB32);
    }
    // Decoded alike, the two files draw the same characters.
    EXPECT_EQ(firstPages[0], firstPages[1]);
}

TEST_F(DocumentImportTest, ChangedDocumentOpenedAgainLosesItsOldPictures)
{
    const QString text = Path(QStringLiteral("lesson.txt"));
    const auto write = [&](const QByteArray& bytes, const QDateTime& when) {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.setFileTime(when, QFileDevice::FileModificationTime);
    };
    // The time is set an hour back and the later version a minute after it, so the two versions
    // differ in both content and modification time.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-3600);
    write("one\n", first);
    ASSERT_TRUE(Import(text));
    const QString old = m_import->Pictures().value(0);
    ASSERT_TRUE(QFile::exists(old));

    // The same file unchanged keeps its pictures; changed, the old ones go.
    ASSERT_TRUE(Import(text));
    EXPECT_TRUE(QFile::exists(old));
    write("two\n", first.addSecs(60));
    ASSERT_TRUE(Import(text));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(m_import->Pictures().value(0)));
}

TEST_F(DocumentImportTest, RefusalsShowTheirMessageAndLeaveTheBoardAsItWas)
{
    // The whiteboard page with one text entity is the state that every refusal must leave
    // untouched.
    ASSERT_TRUE(m_core.NewPage(0, u"board", kPageWhiteboard, true, false));
    m_core.AddText(0, u"kept", false, 10, 10);
    const auto pagesBefore = m_core.Entities().Pages().size();

    const QString empty = Path(QStringLiteral("empty.pptx"));
    // Opening for writing creates the file with zero length.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString unknown = Path(QStringLiteral("notes.xyz"));
    const QString web = Path(QStringLiteral("page.html"));
    const QString slides = Path(QStringLiteral("slides.pptx"));
    const QString damaged = Path(QStringLiteral("damaged.pdf"));
    for (const QString& p : {unknown, web, slides, damaged}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The damaged PDF has a header and an end marker but no pages.
        f.write(p == damaged ? QByteArray("%PDF-1.4\n1 0 obj <<>>\n%%EOF\n") : QByteArray("not empty"));
    }
    const QByteArray pathVar = qgetenv("PATH");
    const struct
    {
        QString file;
        const char* message;
        // -1 is the expected result for files that are refused before any opening is tried.
        int openResult;
    } cases[] = {
        {empty, "文件大小为零，请选择其它的文件", -1},
        {unknown, "未知文件格式！", -1},
        {web, "未知文件格式！", -1},
        {slides, "请先安装 LibreOffice Impress 软件！", kOfficeNoProgram},
        {damaged, "无法打开该文档！", kOfficeNoFile},
    };
    for (const auto& c : cases) {
        m_host.messages.clear();
        // LibreOffice is missing for this run.
        qputenv("PATH", m_tmp.path().toLocal8Bit());
        EXPECT_FALSE(Import(c.file)) << c.message;
        qputenv("PATH", pathVar);
        EXPECT_EQ(m_host.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(m_import->OpenResult(), c.openResult) << c.message;
        EXPECT_EQ(m_core.Entities().Pages().size(), pagesBefore) << c.message;
        // The current page still holds only the text entity added at the start.
        EXPECT_EQ(m_core.Entities().GetPage(m_core.CurrentPageId())->entities.size(), 1u) << c.message;
        EXPECT_TRUE(m_link.uploads.empty()) << c.message;
    }
}

TEST_F(DocumentImportTest, PageLimitsAndRolesGateTheDialog)
{
    // The answer is empty, so any dialog that opens returns no file.
    m_host.answer.clear();
    ASSERT_TRUE(m_core.NewPage(0, u"board", kPageWhiteboard, true, false));
    const int current = m_core.CurrentPageId();
    const struct
    {
        int highestId;
        int role;
        bool picturesOnly;
        bool dialog;
        const char* message;
    } cases[] = {
        {251, 0, false, false, "已经超出了最大页码"},
        {251, 0, true, false, "已经超出了最大页码"},
        {250, 0, false, true, nullptr},
        {250, 0, true, true, nullptr},
        {10, 1, false, false, nullptr},
        {10, 1, true, false, nullptr},
    };
    for (const auto& c : cases) {
        m_host.dialogs.clear();
        m_host.filters.clear();
        m_host.messages.clear();
        // A highest page id of 251 is refused with a message, while 250 still opens the dialog.
        m_core.AdoptLoadedPages(c.highestId, current);
        // Role 1 opens no dialog and shows no message, for either kind of import.
        m_core.SetRole(c.role);
        m_import->Run(c.picturesOnly);
        EXPECT_EQ(m_host.dialogs.size(), c.dialog ? 1 : 0) << c.highestId << " " << c.role;
        EXPECT_EQ(m_host.messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        if (c.dialog) {
            EXPECT_EQ(m_host.filters[0],
                      c.picturesOnly ? DocumentImport::PictureFilter() : DocumentImport::DocumentFilter());
        }
    }
}

TEST_F(DocumentImportTest, PictureGoesOnTheCurrentPageUnlockedAndCentred)
{
    ASSERT_TRUE(m_core.NewPage(0, u"board", kPageWhiteboard, true, false));
    const QString png = testing::WritePicture(Path(QStringLiteral("photo.png")), QSize(200, 100), Qt::blue);
    m_host.answer = png;
    m_import->Run(true);
    // The first picture dialog starts in the program's picture folder.
    EXPECT_EQ(m_host.dialogs.value(0), paths::PictureFolder());
    const CEntityImage* picture = PictureOn(m_core.CurrentPageId());
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->m_bLocked);
    // A left edge greater than 0 shows the picture was placed away from the corner, unlike
    // document pages, which sit locked at 0, 0.
    EXPECT_GT(picture->m_rcBounds.left, 0);
    ASSERT_EQ(m_link.uploads.size(), 1u);
    EXPECT_FALSE(m_link.uploads[0].background);
    EXPECT_TRUE(m_link.uploads[0].showTip);
    // A picture adds no page; only the page created above exists.
    EXPECT_EQ(m_core.Entities().Pages().size(), 1u);
    // The next picture dialog starts where this one was found.
    m_host.answer.clear();
    m_import->Run(true);
    // The second dialog opens in the folder holding the png chosen the first time.
    EXPECT_EQ(m_host.dialogs.value(1), m_tmp.path());
}

// Boards of this program (in this process or another) keep their copies in one
// folder, and a picture's file is read long after it went on the page: a copy
// of the same name must never take the place of another picture's file.
TEST_F(DocumentImportTest, APictureCopyNeverReplacesAnotherFileOfTheSameName)
{
    ASSERT_TRUE(m_core.NewPage(0, u"board", kPageWhiteboard, true, false));
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The process id in the name keeps concurrent runs of this test from colliding in the shared
    // folder.
    const QString name = QStringLiteral("shared-%1.png").arg(QCoreApplication::applicationPid());
    const QDir board(paths::DocFolder());
    // Another board's picture of that name is there first.
    const QString other = testing::WritePicture(board.filePath(name), QSize(30, 30), Qt::green);
    const QByteArray otherBytes = bytes(other);
    QDir(m_tmp.path()).mkpath(QStringLiteral("a"));
    QDir(m_tmp.path()).mkpath(QStringLiteral("b"));
    const QString blue = testing::WritePicture(Path(QStringLiteral("a/") + name), QSize(40, 20), Qt::blue);
    const QString red = testing::WritePicture(Path(QStringLiteral("b/") + name), QSize(40, 20), Qt::red);

    // Blue, blue again, red: the second blue is the first one's copy.
    for (const QString& chosen : {blue, blue, red}) EXPECT_TRUE(Import(chosen));
    ASSERT_EQ(m_link.uploads.size(), 3u);
    const QString first = QString::fromStdU16String(m_link.uploads[0].path);
    const QString third = QString::fromStdU16String(m_link.uploads[2].path);
    // Importing the same source twice reuses the first copy's path.
    EXPECT_EQ(QString::fromStdU16String(m_link.uploads[1].path), first);
    EXPECT_NE(first, other);
    EXPECT_NE(third, first);
    // The red file's copy needs a third name, clashing with neither the blue copy nor the other
    // board's file.
    EXPECT_NE(third, other);
    for (const QString& copy : {first, third}) EXPECT_EQ(QFileInfo(copy).absolutePath(), board.absolutePath());
    EXPECT_EQ(bytes(first), bytes(blue));
    EXPECT_EQ(bytes(third), bytes(red));
    EXPECT_EQ(bytes(other), otherBytes);
    // The folder is the program's: what this case put there goes (the board decodes a copy beside each).
    for (const QString& file : {other, first, third}) {
        QFile::remove(file);
        // Each copy also has a decoded ".jpg" file beside it, which is removed as well.
        QFile::remove(file + QStringLiteral(".jpg"));
    }
}

TEST_F(DocumentImportTest, ADocumentLongerThanTheBoardStopsAtItsLastPage)
{
    ASSERT_TRUE(m_core.NewPage(0, u"board", kPageWhiteboard, true, false));
    // Starting with 247 as the highest id leaves room for only four pages before the limit.
    m_core.AdoptLoadedPages(247, m_core.CurrentPageId());
    const QString pdf = Path(QStringLiteral("long.pdf"));
    ASSERT_TRUE(testing::WritePdf(pdf, 6, 200, 100));
    EXPECT_TRUE(Import(pdf));
    // Pages 248 … 251: the board takes new pages while the highest id is 250 or less.
    const int shown = int(m_import->Pictures().size());
    EXPECT_EQ(m_core.MaxPageId(), 251);
    // Only 4 of the document's 6 pages are shown.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(m_host.messages,
              QStringList{QStringLiteral("文档页数太多，已经超出了最大页码，只能显示%1页！").arg(shown)});
    // The shown pages are the document page itself plus three sub-pages.
    EXPECT_EQ(int(SubPages(m_import->DocumentPageId()).size()), shown - 1);
}

}  // namespace
}  // namespace slatix
