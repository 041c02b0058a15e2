// `slatix-board pdf`: lesson notes read back with poppler, the PDF renderer the
// tool does not use.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include "tests/Slatix/engine/board_test_support.h"
#include "tests/tools/tool_run.h"

namespace slatix {
namespace {

using ToolResult = testing::ToolRun;

ToolResult Execute(const QString& program, const QStringList& args)
{
    return testing::RunProgram(program, args, false);
}

ToolResult Tool(const QStringList& args) { return testing::RunProgram(QStringLiteral(SLATIX_BOARD_EXE), args, true); }

// pdfinfo's page count and every page's size in points.
struct PdfInfo
{
    int pages = 0;
    QStringList sizes;
};
PdfInfo ReadPdfInfo(const QString& pdf)
{
    PdfInfo info;
    // With -f 1 -l 1000, pdfinfo prints a "Page N size:" line for each of up to 1000 pages,
    // besides its "Pages:" total.
    const ToolResult run = Execute(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                               QStringLiteral("-l"), QStringLiteral("1000"), pdf});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(run.out);
    const auto pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption).match(text);
    if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
    auto sizes =
        QRegularExpression(QStringLiteral("^Page\\s+\\d+ size:\\s+(.*) pts"), QRegularExpression::MultilineOption)
            .globalMatch(text);
    while (sizes.hasNext()) info.sizes << sizes.next().captured(1);
    return info;
}

// Poppler's rendering at 72 dpi, where one PDF point is one board pixel.
std::vector<QImage> RenderPages(const QString& pdf, const QString& prefix)
{
    const ToolResult run = Execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf, prefix});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    std::vector<QImage> pages;
    // pdftoppm writes prefix-1.png, prefix-2.png and so on; loading stops at the first number with
    // no readable image.
    for (int i = 1;; ++i) {
        QImage page(QStringLiteral("%1-%2.png").arg(prefix).arg(i));
        if (page.isNull()) break;
        pages.push_back(page);
    }
    return pages;
}

::testing::AssertionResult Near(const QImage& page, QPoint at, QColor want)
{
    const QColor got = page.pixelColor(at);
    // Compares the largest per-channel difference and ignores alpha. For example, got (215, 3, 0)
    // against kRed (220, 0, 0) gives 5, which is within the tolerance of 8.
    const int diff = std::max(
        {std::abs(got.red() - want.red()), std::abs(got.green() - want.green()), std::abs(got.blue() - want.blue())});
    if (diff <= 8) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") " << got.name().toStdString()
                                         << ", expected " << want.name().toStdString();
}

const QColor kPaper(250, 240, 200);
const QColor kGreen(0, 160, 0);
const QColor kRed(220, 0, 0);

class BoardPdfTest : public ::testing::Test
{
protected:
    BoardPdfTest()
    {
        core.SetView(&view);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        // The paper colour is the background that the probes outside every drawing expect.
        core.SetBackground(RGB(kPaper.red(), kPaper.green(), kPaper.blue()), false);
        // Filled quadrilaterals are set up once here, before any drag, so each Rectangle call
        // fills its area with its colour.
        core.MutableAttributes().Set(kAttrFillFlag, 1);
        core.OnToolCommand(ID_QUADRILATERAL);

        core.NewPage(0, {}, kPageWhiteboard, false, false);
        Rectangle({100, 100}, {300, 200}, kGreen);

        // A document page as the import leaves it: the page's picture locked at the
        // top-left, the teacher's mark drawn over it, then viewed at 150 %.
        core.NewPage(0, u"lesson.pdf", kPageDocument, false, false);
        const int document = core.CurrentPageId();
        core.AddImage(0, testing::WritePicture(scratch.Path("page1.png"), {600, 800}, Qt::yellow), true, false, false,
                      true);
        Rectangle({200, 300}, {400, 450}, kRed);
        // The canvas is set up again at 150 % only after the red mark, so the mark was drawn at
        // the board's own scale.
        core.InitCanvas(kCanvasWidth * 3 / 2, kCanvasHeight * 3 / 2, 0, 150);
        core.Entities().GetPage(document)->zoom = 150;
        // Third page: a sub-page of the document, with a blue 400 × 300 picture added by
        // AddImageBK.
        core.NewSubPage(0, {}, document, kPageDocument, false, false);
        core.AddImageBK(0, testing::WritePicture(scratch.Path("page2.png"), {400, 300}, Qt::blue), true, false, false,
                        true);

        board = scratch.Path("lesson.ep");
        // The saved file is the input for every test in this suite.
        EXPECT_TRUE(core.OpenOrSave(board, false, false, false, false));
    }

    // The quadrilateral tool's drag: its preview acts on every second move.
    void Rectangle(QPoint from, QPoint to, QColor fill)
    {
        // Pen and fill share the colour so that the outline does not differ from the inside.
        const COLORREF c = RGB(fill.red(), fill.green(), fill.blue());
        core.MutableAttributes().SetColor(kAttrFillColor, c);
        core.MutableAttributes().SetColor(kAttrPenColor, c);
        // For example, from (100, 100) to (300, 200), the moves go to (150, 125), (250, 175) and
        // (300, 200).
        const QPoint mid1 = from + (to - from) / 4, mid2 = from + (to - from) * 3 / 4;
        core.OnLButtonDown(from.x(), from.y());
        core.OnMouseMove(mid1.x(), mid1.y());
        core.OnMouseMove(mid2.x(), mid2.y());
        core.OnMouseMove(to.x(), to.y());
        core.OnLButtonUp(to.x(), to.y());
    }

    testing::ScratchFolder scratch;
    testing::RecordingView view;
    CElectronicPenCore core;
    QString board;
};

TEST_F(BoardPdfTest, EveryPageAtTheBoardsSizeWithDrawingsOverTheImportedPictures)
{
    const QString pdf = scratch.Path("notes.pdf");
    const ToolResult run = Tool({QStringLiteral("pdf"), board, QStringLiteral("-o"), pdf});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    const PdfInfo info = ReadPdfInfo(pdf);
    EXPECT_EQ(info.pages, 3);
    // Every page, including the one viewed at 150 %, has the same size in points.
    EXPECT_EQ(info.sizes, QStringList(3, QStringLiteral("1195 x 1280")));

    const std::vector<QImage> pages = RenderPages(pdf, scratch.Path("page"));
    ASSERT_EQ(pages.size(), 3u);
    // At 72 dpi, this checks that the point size matches the board canvas in pixels.
    for (const QImage& page : pages) EXPECT_EQ(page.size(), QSize(kCanvasWidth, kCanvasHeight));

    // (200, 150) is inside the green block; (600, 600) is outside all drawings.
    EXPECT_TRUE(Near(pages[0], {200, 150}, kGreen));
    EXPECT_TRUE(Near(pages[0], {600, 600}, kPaper));

    // The page was shown at 150 %; the notes are at the board's own size, so the
    // mark sits where it was drawn and the picture keeps its 600 × 800.
    EXPECT_TRUE(Near(pages[1], {220, 320}, kRed)) << "the mark over the picture";
    // The mark covers (200, 300) to (400, 450) and the picture covers (0, 0) to (600, 800). So
    // (220, 320) and this point lie inside the mark, the next two lie inside the picture only, and
    // (700, 900) lies outside both.
    EXPECT_TRUE(Near(pages[1], {380, 440}, kRed));
    EXPECT_TRUE(Near(pages[1], {100, 700}, Qt::yellow)) << "the imported picture under the mark";
    EXPECT_TRUE(Near(pages[1], {590, 790}, Qt::yellow));
    EXPECT_TRUE(Near(pages[1], {700, 900}, kPaper));

    // (50, 50) lies in the blue 400 × 300 picture; (500, 400) lies past it.
    EXPECT_TRUE(Near(pages[2], {50, 50}, Qt::blue));
    EXPECT_TRUE(Near(pages[2], {500, 400}, kPaper));
}

TEST_F(BoardPdfTest, BadInputOrOutputGivesAClearErrorAndLeavesTheOldNotesAlone)
{
    // Arbitrary bytes under a board name, for the not-a-board case.
    QFile foreign(scratch.Path("foreign.ep"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("these are not the board's bytes");
    foreign.close();
    CElectronicPenCore empty;
    const QString emptyBoard = scratch.Path("empty.ep");
    // A core saved without ever calling NewPage, for the no-pages case.
    ASSERT_TRUE(empty.OpenOrSave(emptyBoard, false, false, false, false));

    const QString notes = scratch.Path("notes.pdf");
    struct Case
    {
        const char* name;
        QString input;
        QString output;
        const char* says;
    };
    const Case cases[] = {
        {"missing board", scratch.Path("gone.ep"), notes, "cannot read"},
        {"not a board", foreign.fileName(), notes, "is not a whiteboard file"},
        {"board without pages", emptyBoard, notes, "has no pages"},
        {"output folder missing", board, scratch.Path("no/such/folder/notes.pdf"), "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile old(notes);
        // The old notes are rewritten before each case so that every case starts from the same
        // file.
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("last week's notes");
        old.close();
        // Taken after the notes are written, so any file the tool leaves in the folder shows up as
        // a difference.
        const QStringList before = QDir(scratch.Path({})).entryList(QDir::Files);

        const ToolResult run = Tool({QStringLiteral("pdf"), c.input, QStringLiteral("-o"), c.output});
        // Each case must fail with status 1, name the problem on stderr, keep the old notes byte
        // for byte and add no file.
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("last week's notes"));
        old.close();
        EXPECT_EQ(QDir(scratch.Path({})).entryList(QDir::Files), before) << "no file left behind";
    }
}

}  // namespace
}  // namespace slatix
