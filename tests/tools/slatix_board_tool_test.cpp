/*
 * Runs the built slatix-board tool as a headless child process against a board saved by the
 * fixture, and checks what it prints, writes and exits with. The fixture's board has a filled
 * rectangle, a text and an embedded blue picture on its first page, then a document page that is
 * current, with a tinted background. Pictures the tool writes are decoded by Pillow in a separate
 * python3 process, so colours and sizes are checked by an independent reader. Exit status 1 marks
 * bad files and 2 marks bad usage, and each message is matched on standard error.
 */
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include "lib/archive/atomic_file.h"
#include "tests/Slatix/engine/board_test_support.h"
#include "tests/tools/tool_run.h"

namespace slatix {
namespace {

using testing::ToolRun;

// The tool as a script would run it: no display, no received-files override.
ToolRun RunTool(const QStringList& args) { return testing::RunProgram(QStringLiteral(SLATIX_BOARD_EXE), args, true); }

// Pillow's view of a picture: format, header, size and the RGB values at points.
QJsonObject Pillow(const QString& path, const std::vector<QPoint>& points)
{
    // With -c, sys.argv[1] is the picture and the remaining arguments are x, y pairs in order.
    // 'head' is the first six bytes as text, which is how the GIF test sees the signature.
    static const char script[] =
        "import json, sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "rgb = im.convert('RGB')\n"
        "pts = [(int(a), int(b)) for a, b in zip(sys.argv[2::2], sys.argv[3::2])]\n"
        "head = open(sys.argv[1], 'rb').read(6).decode('latin-1')\n"
        "print(json.dumps({'format': im.format, 'head': head, 'size': list(im.size),\n"
        "                  'pixels': [list(rgb.getpixel(p)) for p in pts]}))\n";
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script), path};
    for (const QPoint& p : points) args << QString::number(p.x()) << QString::number(p.y());
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    // EXPECT rather than ASSERT, so a timeout lets the caller run on. Unparsable output then gives
    // an empty object, and every later comparison fails.
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Compact JSON text, so a mismatch prints readably.
std::string Text(const QJsonValue& v)
{
    // Meant for arrays and objects only. Any other value goes through toObject() and prints as {}.
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString()
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
}
// Gives the same compact "[r,g,b]" text as a Pillow pixel array, so the two compare as strings.
std::string Rgb(QColor c) { return Text(QJsonArray{c.red(), c.green(), c.blue()}); }

class BoardToolTest : public ::testing::Test
{
protected:
    BoardToolTest()
    {
        core.SetView(&view);
        // At the default zoom these settings render as a 1195 x 1280 picture, as the render test
        // expects.
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
        // Fill settings must be in place before the shape is drawn. 160 is reported as "#00a000".
        core.MutableAttributes().Set(kAttrFillFlag, 1);
        core.MutableAttributes().SetColor(kAttrFillColor, RGB(0, 160, 0));
        // Info expects bounds [100,100,300,200], so the last move is at the button-up point and
        // the final preview ends there.
        core.OnToolCommand(ID_QUADRILATERAL);
        // The preview acts on every second move; the shape keeps the last preview's geometry.
        core.OnLButtonDown(100, 100);
        core.OnMouseMove(150, 130);
        core.OnMouseMove(250, 180);
        core.OnMouseMove(300, 200);
        core.OnLButtonUp(300, 200);
        core.AddText(0, u"课堂笔记", false, 100, 400);
        photo = testing::WritePicture(scratch.Path("photo.png"), {100, 60}, Qt::blue);
        // The 100 x 60 picture then covers 500…600 by 500…560, which is where render samples (550,
        // 530).
        core.AddImage(0, photo, true, false, false, false)->Move(500, 500);
        // This second page becomes current, which is why info reports currentPage 2.
        core.NewPage(0, u"lesson.pdf", kPageDocument, true, false);
        // Info reports this colour as "#faf0c8", and it shows on page 1's render, so it belongs to
        // the board rather than to this page.
        core.SetBackground(RGB(250, 240, 200), false);
        board = scratch.Path("lesson.ep");
        // Saves the board. All later tests read only the saved file, through the tool.
        EXPECT_TRUE(core.OpenOrSave(board, false, false, false, false));
    }

    // Members are destroyed in reverse order, so core goes before the view it was given and before
    // the folder holding its files.
    testing::ScratchFolder scratch;
    testing::RecordingView view;
    CElectronicPenCore core;
    QString photo;
    QString board;
};

TEST_F(BoardToolTest, InfoListsPagesAndEntitiesAsJsonWithoutLeavingFilesBehind)
{
    const ToolRun run = RunTool({QStringLiteral("info"), board});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QJsonParseError error{};
    const QJsonObject info = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_TRUE(info["complete"].toBool());
    EXPECT_EQ(info["currentPage"].toInt(), 2);
    // All three entities sit on the first page, and the document page has none.
    EXPECT_EQ(info["entityCount"].toInt(), 3);
    EXPECT_EQ(info["background"].toString(), QStringLiteral("#faf0c8"));
    const QJsonArray pages = info["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[1].toObject()["mode"].toString(), QStringLiteral("document"));
    EXPECT_EQ(pages[1].toObject()["name"].toString(), QStringLiteral("lesson.pdf"));
    const QJsonArray entities = pages[0].toObject()["entities"].toArray();
    ASSERT_EQ(entities.size(), 3);
    EXPECT_EQ(entities[0].toObject()["kind"].toString(), QStringLiteral("rectangle"));
    EXPECT_EQ(Text(entities[0].toObject()["bounds"]), "[100,100,300,200]");
    EXPECT_EQ(entities[0].toObject()["fillColor"].toString(), QStringLiteral("#00a000"));
    EXPECT_EQ(entities[1].toObject()["text"].toString(), QStringLiteral("课堂笔记"));
    const QJsonObject picture = entities[2].toObject()["picture"].toObject();
    EXPECT_TRUE(picture["embedded"].toBool());
    EXPECT_EQ(picture["bytes"].toInteger(), QFileInfo(photo).size());
    EXPECT_EQ(picture["extension"].toString(), QStringLiteral("png"));
    EXPECT_EQ(Text(picture["size"]), "[100,60]");
    // Embedded pictures go to a scratch folder of the tool's own: no copy of this board's
    // picture lands in the received-files folder beside the program. (Other suites create
    // that folder in parallel runs, so its mere existence proves nothing.)
    QFile source(photo);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray photoBytes = source.readAll();
    // Only files of the photo's exact size are read, and none may match it byte for byte.
    const QDir recv(QFileInfo(QStringLiteral(SLATIX_BOARD_EXE)).dir().filePath(QStringLiteral("doc/Recv")));
    for (const QFileInfo& file : recv.entryInfoList(QDir::Files)) {
        QFile f(file.filePath());
        if (f.size() == photoBytes.size() && f.open(QIODevice::ReadOnly)) {
            EXPECT_NE(f.readAll(), photoBytes) << file.filePath().toStdString();
        }
    }

    // A damaged file still shows what came before the damage.
    std::vector<std::uint8_t> bytes = testing::FileBytes(board);
    // Cutting 40 bytes from the end leaves two whole entities. The tool still exits 0, reports
    // complete false and warns on standard error.
    bytes.resize(bytes.size() - 40);
    const QString cut = scratch.Path("cut.ep");
    // WriteFileAtomically returns an empty string on success.
    ASSERT_EQ(WriteFileAtomically(cut.toStdString(), bytes), "");
    const ToolRun damaged = RunTool({QStringLiteral("info"), cut});
    ASSERT_EQ(damaged.status, 0);
    const QJsonObject partial = QJsonDocument::fromJson(damaged.out).object();
    EXPECT_FALSE(partial["complete"].toBool());
    EXPECT_EQ(partial["entityCount"].toInt(), 2);
    EXPECT_TRUE(damaged.err.contains("damaged"));
}

TEST_F(BoardToolTest, RenderDrawsAPageThatPillowReadsBack)
{
    const QString png = scratch.Path("page1.png");
    const ToolRun run = RunTool(
        {QStringLiteral("render"), board, QStringLiteral("--page"), QStringLiteral("1"), QStringLiteral("-o"), png});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // Sample points are inside the rectangle (100…300 by 100…200), the bare background, inside the
    // moved picture, and background far from every entity.
    const QJsonObject seen = Pillow(png, {{200, 150}, {50, 50}, {550, 530}, {1000, 1200}});
    EXPECT_EQ(seen["format"].toString(), QStringLiteral("PNG"));
    EXPECT_EQ(Text(seen["size"]), "[1195,1280]");
    const QJsonArray pixels = seen["pixels"].toArray();
    EXPECT_EQ(Text(pixels[0]), Rgb(QColor(0, 160, 0)));      // inside the filled rectangle
    EXPECT_EQ(Text(pixels[1]), Rgb(QColor(250, 240, 200)));  // the board's background
    EXPECT_EQ(Text(pixels[2]), Rgb(Qt::blue));               // the picture, moved to (500, 500)
    EXPECT_EQ(Text(pixels[3]), Rgb(QColor(250, 240, 200)));

    const QString half = scratch.Path("half.png");
    ASSERT_EQ(RunTool({QStringLiteral("render"), board, QStringLiteral("--page"), QStringLiteral("1"),
                       QStringLiteral("--zoom"), QStringLiteral("50"), QStringLiteral("-o"), half})
                  .status,
              0);
    const QJsonObject small = Pillow(half, {{100, 75}});
    // Zoom 50 halves both sides and rounds down: 1195 / 2 gives 597 and 1280 / 2 gives 640. (100,
    // 75) is then still inside the halved rectangle.
    EXPECT_EQ(Text(small["size"]), "[597,640]");
    EXPECT_EQ(Text(small["pixels"].toArray()[0]), Rgb(QColor(0, 160, 0)));

    const ToolRun missing = RunTool(
        {QStringLiteral("render"), board, QStringLiteral("--page"), QStringLiteral("9"), QStringLiteral("-o"), png});
    EXPECT_EQ(missing.status, 1);
    // The message lists the page numbers that do exist.
    EXPECT_TRUE(missing.err.contains("no page 9 (pages: 1, 2)")) << missing.err.toStdString();
}

TEST_F(BoardToolTest, GifWritesGif87aThatPillowDecodes)
{
    const QString in = testing::WritePicture(scratch.Path("quarters.png"), {64, 48}, Qt::red, Qt::yellow);
    const QString out = scratch.Path("quarters.gif");
    const ToolRun run = RunTool({QStringLiteral("gif"), in, QStringLiteral("-o"), out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QJsonObject seen = Pillow(out, {{5, 5}, {60, 40}});
    EXPECT_EQ(seen["format"].toString(), QStringLiteral("GIF"));
    // The tool writes the older GIF87a signature, not GIF89a.
    EXPECT_EQ(seen["head"].toString(), QStringLiteral("GIF87a"));
    EXPECT_EQ(Text(seen["size"]), "[64,48]");
    EXPECT_EQ(Text(seen["pixels"].toArray()[0]), Rgb(Qt::red));
    EXPECT_EQ(Text(seen["pixels"].toArray()[1]), Rgb(Qt::yellow));
}

TEST_F(BoardToolTest, ImportTurnsADocumentIntoLockedPagePicturesInsideTheBoard)
{
    const QString pdf = scratch.Path("worksheet.pdf");
    {
        QPdfWriter writer(pdf);
        // At 72 dpi one drawing unit is one point. The first page has a red square at 40,40 and
        // the second a blue square at 200,150, each 100 wide.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        painter.fillRect(QRectF(40, 40, 100, 100), Qt::red);
        writer.newPage();
        painter.fillRect(QRectF(200, 150, 100, 100), Qt::blue);
    }
    const QString out = scratch.Path("worksheet.ep");
    const ToolRun run = RunTool({QStringLiteral("import"), pdf, QStringLiteral("-o"), out});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();

    const ToolRun shown = RunTool({QStringLiteral("info"), out});
    ASSERT_EQ(shown.status, 0);
    const QJsonObject info = QJsonDocument::fromJson(shown.out).object();
    const QJsonArray pages = info["pages"].toArray();
    ASSERT_EQ(pages.size(), 2) << shown.out.toStdString();
    const QJsonObject doc = pages[0].toObject();
    const QJsonObject sub = pages[1].toObject();
    EXPECT_EQ(doc["mode"].toString(), QStringLiteral("document"));
    EXPECT_EQ(doc["name"].toString(), QStringLiteral("worksheet.pdf"));
    // Import links the pages both ways through next and previous, and both keep the document's
    // name.
    EXPECT_EQ(doc["next"].toInt(), sub["id"].toInt());
    EXPECT_EQ(sub["previous"].toInt(), doc["id"].toInt());
    EXPECT_EQ(sub["name"].toString(), QStringLiteral("worksheet.pdf"));
    for (const auto& page : pages) {
        const QJsonArray entities = page.toObject()["entities"].toArray();
        ASSERT_EQ(entities.size(), 1);
        const QJsonObject picture = entities[0].toObject();
        EXPECT_TRUE(picture["locked"].toBool());
        // 400 x 300 points at 130 %, at the top-left corner, the picture inside the board.
        EXPECT_EQ(Text(picture["bounds"]), "[0,0,520,390]");
        EXPECT_TRUE(picture["picture"].toObject()["embedded"].toBool());
        EXPECT_EQ(picture["picture"].toObject()["extension"].toString(), QStringLiteral("gif"));
    }

    // The second page drawn from the board alone: the blue box at 260 … 390 pixels.
    const QString png = scratch.Path("page2.png");
    // The page number is taken from info's id rather than assumed.
    const ToolRun render = RunTool({QStringLiteral("render"), out, QStringLiteral("--page"),
                                    QString::number(sub["id"].toInt()), QStringLiteral("-o"), png});
    ASSERT_EQ(render.status, 0) << render.err.toStdString();
    const QJsonObject pixels = Pillow(png, {{300, 200}, {100, 100}});
    // Blue at 200…300 points lands at 260…390 pixels, so (300, 200) is blue. (100, 100) is white
    // because the red square is on the other page.
    EXPECT_EQ(Text(pixels["pixels"].toArray()[0]), Rgb(Qt::blue));
    EXPECT_EQ(Text(pixels["pixels"].toArray()[1]), Rgb(Qt::white));

    // A document that gives no pages writes no board.
    const QString odd = scratch.Path("notes.xyz");
    ASSERT_EQ(WriteFileAtomically(odd.toStdString(), std::vector<std::uint8_t>{'h', 'i'}), "");
    const QString none = scratch.Path("none.ep");
    const ToolRun refused = RunTool({QStringLiteral("import"), odd, QStringLiteral("-o"), none});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("未知文件格式")) << refused.err.toStdString();
    // A refused import leaves no board file behind.
    EXPECT_FALSE(QFileInfo::exists(none));
}

TEST_F(BoardToolTest, WrongInputsAndUsageFail)
{
    const QString text = scratch.Path("notes.txt");
    ASSERT_EQ(WriteFileAtomically(text.toStdString(), std::vector<std::uint8_t>{'h', 'i'}), "");
    struct Case
    {
        QStringList args;
        int status;
        const char* says;
    };
    // Status 1 covers files that cannot be read or written, and status 2 covers usage errors. The
    // zoom case uses a text file as output and still fails on --zoom with status 2.
    const Case cases[] = {
        {{QStringLiteral("info"), text}, 1, "is not a whiteboard file"},
        {{QStringLiteral("info"), scratch.Path("nothing.ep")}, 1, "cannot read"},
        {{QStringLiteral("gif"), text, QStringLiteral("-o"), scratch.Path("x.gif")}, 1, "cannot read"},
        {{QStringLiteral("gif"), photo, QStringLiteral("-o"), scratch.Path("no/folder/x.gif")}, 1, "cannot write"},
        {{QStringLiteral("render"), board}, 2, "-o OUT is needed"},
        {{QStringLiteral("render"), board, QStringLiteral("--zoom"), QStringLiteral("5"), QStringLiteral("-o"), text},
         2,
         "--zoom"},
        {{QStringLiteral("paint"), board}, 2, "info, render, gif, pdf or import"},
        {{QStringLiteral("info")}, 2, "usage"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        // Tags every failure with the arguments of the case that produced it.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
    }
    // Help exits 0 and prints to standard output, unlike the usage errors.
    const ToolRun help = RunTool({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("slatix-board render"));
}

}  // namespace
}  // namespace slatix
