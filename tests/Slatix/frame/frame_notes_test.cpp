// "导出为PDF" on the button bar: the board's pages as lesson notes, read back with poppler.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/top_bar.h"
#include "tests/Slatix/frame/frame_fixture.h"

namespace slatix {
namespace {

// Runs a poppler command-line tool and returns its standard output as UTF-8; a run that exceeds 60
// s or exits nonzero fails the test with its error output, but the caller still gets whatever was
// printed.
QString Poppler(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

class LessonNotesTest : public testing::FrameFixture
{
protected:
    // Clears earlier prompts so index 0 is this save dialog, queues the dialog's answer (nullopt
    // cancels it) and clicks the export button.
    void Export(std::optional<QString> answer)
    {
        prompter.shown.clear();
        prompter.fileAnswers.push_back(std::move(answer));
        QTest::mouseClick(frame->TopBar()->Button(ID_BAR_EXPORT_PDF), Qt::LeftButton);
        Pump();
    }
    QTemporaryDir dir;
};

TEST_F(LessonNotesTest, TheButtonWritesEveryPageAndSaysSo)
{
    // A green square on the first page, a second page left empty.
    Core().MutableAttributes().SetColor(kAttrFillColor, RGB(0, 160, 0));
    // The fill flag makes the quadrilateral solid, so a point inside it renders green.
    Core().MutableAttributes().Set(kAttrFillFlag, 1);
    // Selects the quadrilateral tool as a button click would; the drag below then draws it from
    // (100, 100) to (200, 200).
    SendMessage(frame->Handle(), WM_COMMAND, MakeCommand(ID_QUADRILATERAL, BN_CLICKED), 0);
    Core().OnLButtonDown(100, 100);
    Core().OnMouseMove(150, 150);
    Core().OnMouseMove(199, 199);
    Core().OnMouseMove(200, 200);
    Core().OnLButtonUp(200, 200);
    Core().CmdNewPage();
    Pump();
    ASSERT_EQ(Core().Entities().PageCount(), 2);

    const QString pdf = dir.filePath(QStringLiteral("notes.pdf"));
    Export(pdf);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("SaveFile"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("导出为PDF"));
    EXPECT_EQ(prompter.shown[1].text, QStringLiteral("已导出 2 页到\n%1").arg(pdf));

    const QString info = Poppler(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+1195 x 1280 pts\\n"))))
        << info.toStdString();
    // Renders only page 1 at 72 dpi, one pixel per point; pdftoppm names the file from the prefix
    // and the page number, giving p-1.png.
    Poppler(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, dir.filePath(QStringLiteral("p"))});
    const QImage first(dir.filePath(QStringLiteral("p-1.png")));
    ASSERT_FALSE(first.isNull());
    // (150, 150) lies inside the square drawn from 100 to 200 and (300, 300) lies outside it,
    // which holds only if board pixels map one to one onto page points.
    EXPECT_EQ(first.pixelColor(150, 150), QColor(0, 160, 0));
    EXPECT_EQ(first.pixelColor(300, 300), QColor(Qt::white));
}

TEST_F(LessonNotesTest, CancelWritesNothingAndAFailureSaysWhy)
{
    Export(std::nullopt);
    EXPECT_EQ(prompter.shown.size(), 1u) << "only the file dialog";

    // A path under folders that do not exist makes the write fail; the expected message box and
    // the absent file show that the failure is reported and nothing is left behind.
    const QString unreachable = dir.filePath(QStringLiteral("no/such/folder/notes.pdf"));
    Export(unreachable);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_TRUE(prompter.shown[1].text.startsWith(QStringLiteral("导出PDF失败：")))
        << prompter.shown[1].text.toStdString();
    EXPECT_EQ(prompter.shown[1].caption, QStringLiteral("提示"));
    EXPECT_FALSE(QFile::exists(unreachable));
}

}  // namespace
}  // namespace slatix
