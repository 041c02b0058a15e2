// Recording lessons with the real program: the host dialog, the whiteboard
// and the capture engine created by CLSID from the build's libraries, on a
// private X server with a private sound server (a 440 Hz sine as the
// microphone). Everything is driven through the widgets a teacher uses;
// files are checked with ffprobe, ffmpeg and Pillow. The countdown before each
// recording is the real one (about four seconds).
//
// The program lives in a folder of its own (see CMakeLists.txt), so its
// "Marbrin.ini" and "video" folder are this suite's alone.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "SlatixRecorder/test_dlg.h"
#include "platform/com/com.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"
#include "tests/Lensix/support/media_probe.h"
#include "tests/Lensix/support/pulse_server.h"
#include "tests/Lensix/support/x_server.h"
#include "tests/Slatix/documents/slides_pdf.h"

namespace slatix {
namespace {

using lensix::testing::ProbeFile;
using lensix::testing::RunCommand;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;

void Wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

// Runs `step` on the next modal dialog once it is open.
void OnNextModal(const std::function<void(QWidget*)>& step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            step(modal);
        }
    });
    poll->start(20);
}

QWidget* TopLevel(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName) && w->isVisible()) return w;
    }
    return nullptr;
}

// With SLATIX_DOC_SHOTS set, the screen as it is now goes there as NAME.png
// (the README's pictures are taken this way).
void DocShot(const char* name)
{
    const QString folder = qEnvironmentVariable("SLATIX_DOC_SHOTS");
    if (folder.isEmpty()) return;
    Wait(300);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + QLatin1String(name) +
                                                         QStringLiteral(".png"));
}

int RoundUpEven(int v) { return v % 2 ? v + 1 : v; }

// The red, green and blue of one pixel of a picture, read by Pillow.
std::vector<int> Pixel(const std::string& png, int x, int y)
{
    const std::string out =
        RunCommand("/usr/bin/python3 -c \"from PIL import Image; print(*Image.open('" + png +
                   "').convert('RGB').getpixel((" + std::to_string(x) + "," + std::to_string(y) + ")))\"");
    std::vector<int> rgb;
    std::istringstream in(out);
    for (int v; in >> v;) rgb.push_back(v);
    return rgb;
}

std::string Frame(const std::string& video, const std::string& png, bool last)
{
    // Half a second in rather than the very first frame, which the capture may still be filling.
    RunCommand("ffmpeg -v error -y " + std::string(last ? "-sseof -0.4 " : "-ss 0.5 ") + "-i '" + video +
               "' -frames:v 1 -update 1 '" + png + "'");
    return png;
}

class LessonRecordingTest : public ::testing::Test
{
protected:
    LessonRecordingTest() : scope(prompter) {}

    void SetUp() override
    {
        QDir(paths::VideoFolder()).removeRecursively();
        QFile::remove(paths::RecordingSettingsFile());
        dialog = std::make_unique<CtestDlg>(nullptr, dir.filePath(QStringLiteral("test.ini")));
        ASSERT_TRUE(dialog->OnInitDialog());
        dialog->show();
        Wait(300);
        board = dialog->Control().Window();
        ASSERT_TRUE(board);
    }
    void TearDown() override
    {
        dialog.reset();
        QFile::remove(paths::RecordingSettingsFile());
    }

    QAbstractButton* Button(const QString& tip) const
    {
        for (auto* b : board->findChildren<QAbstractButton*>()) {
            if (b->toolTip() == tip) return b;
        }
        return nullptr;
    }
    QAbstractScrollArea* View() const { return board->findChild<QAbstractScrollArea*>(); }
    std::int32_t Flag() { return dialog->Control().GetIsRecordStatus(); }
    // The state a key asked for; a loaded machine may take a moment to get there.
    std::int32_t FlagAfterKey(std::int32_t want)
    {
        for (int i = 0; i < 50 && Flag() != want; ++i) Wait(100);
        return Flag();
    }
    void Key(Qt::Key key)
    {
        QTest::keyClick(board, key);
        Wait(100);
    }
    void Click(QAbstractButton* button)
    {
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        Wait(200);
    }
    std::vector<QString> Messages() const
    {
        std::vector<QString> out;
        for (const auto& s : prompter.shown) {
            if (s.kind == QStringLiteral("MessageBox")) out.push_back(s.text);
        }
        return out;
    }
    // The parameter dialog, through its own buttons.
    void ChooseRegionMode(int mode, int fixedWidth = 0, int fixedHeight = 0)
    {
        const char* ids[] = {"233", "232", "234"};
        OnNextModal([=](QWidget* params) {
            if (mode == 0) {
                OnNextModal([=](QWidget* fixed) {
                    fixed->findChild<QLineEdit*>(QStringLiteral("1731"))->setText(QString::number(fixedWidth));
                    fixed->findChild<QLineEdit*>(QStringLiteral("1732"))->setText(QString::number(fixedHeight));
                    fixed->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
                    QTimer::singleShot(50,
                                       [params] { params->findChild<QPushButton*>(QStringLiteral("IDOK"))->click(); });
                });
            }
            params->findChild<QRadioButton*>(QString::fromLatin1(ids[mode]))->click();
            if (mode != 0) params->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
        });
        Click(Button(QStringLiteral("参数设置")));
    }
    // Waits until the recording is a file ffprobe can read.
    lensix::testing::Probe Finished(const QString& path)
    {
        lensix::testing::Probe probe;
        for (int i = 0; i < 50 && !probe.ok; ++i) {
            Wait(100);
            probe = ProbeFile(path.toStdString());
        }
        return probe;
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope;
    std::unique_ptr<CtestDlg> dialog;
    QWidget* board = nullptr;
};

TEST_F(LessonRecordingTest, WholeBoardRecordingPausesResumesAndHoldsWhatWasDrawn)
{
    // A wide pen, so the shape drawn during the recording is a solid block.
    QComboBox* width = board->findChildren<QComboBox*>().value(0);
    ASSERT_TRUE(width);
    width->setCurrentIndex(width->count() - 1);
    emit width->activated(width->count() - 1);

    const QString path = dir.filePath(QStringLiteral("lesson.wmv"));
    prompter.fileAnswers.push_back(path);
    QElapsedTimer running;
    Click(Button(QStringLiteral("录制")));  // save dialog, then the countdown, then the start
    running.start();
    ASSERT_EQ(prompter.Kinds(), std::vector<QString>{QStringLiteral("SaveFile")});
    ASSERT_EQ(Flag(), 1);

    Wait(1500);
    // The pencil's ink collects what the mouse does on the board.
    QWidget* ink = View()->viewport();
    const QPoint origin(0, 0);
    QTest::mousePress(ink, Qt::LeftButton, {}, origin + QPoint(300, 200));
    for (int y = 200; y <= 300; y += 8) {
        QTest::mouseMove(ink, origin + QPoint(400, y));
        QTest::mouseMove(ink, origin + QPoint(300, y + 4));
    }
    QTest::mouseRelease(ink, Qt::LeftButton, {}, origin + QPoint(300, 300));
    Wait(1500);
    DocShot("recording-board");

    // While recording the host refuses to close.
    EXPECT_FALSE(dialog->close());
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("正在录制，请先停止录像！")});

    Key(Qt::Key_Space);
    double seconds = running.elapsed() / 1000.0;
    EXPECT_EQ(FlagAfterKey(0), 0);
    EXPECT_TRUE(TopLevel("CControlRecDlg"));
    Wait(1500);
    Key(Qt::Key_Space);
    running.restart();
    EXPECT_EQ(FlagAfterKey(1), 1);
    EXPECT_FALSE(TopLevel("CControlRecDlg"));
    Wait(1500);
    Key(Qt::Key_F9);
    seconds += running.elapsed() / 1000.0;
    EXPECT_EQ(FlagAfterKey(0), 0);
    EXPECT_TRUE(dialog->isVisible());

    const auto probe = Finished(path);
    ASSERT_TRUE(probe.ok);
    const int video = probe.StreamOf("video");
    const int audio = probe.StreamOf("audio");
    EXPECT_EQ(probe.Stream(video, "codec_name"), "wmv2");
    EXPECT_EQ(probe.Stream(audio, "codec_name"), "wmav2");
    EXPECT_EQ(probe.Stream(audio, "sample_rate"), "32000");
    EXPECT_EQ(probe.Stream(audio, "channels"), "2");
    EXPECT_NEAR(probe.Number("format.duration"), seconds, 1.0);

    // The board as recorded: white where the block goes at first, the block at the end.
    // The board alone is recorded, not the frame's bars around it.
    EXPECT_EQ(probe.Stream(video, "width"), std::to_string(RoundUpEven(View()->width())));
    EXPECT_EQ(probe.Stream(video, "height"), std::to_string(RoundUpEven(View()->height())));
    const QPoint probeAt = View()->viewport()->mapTo(View(), QPoint(350, 250));
    const std::vector<int> before =
        Pixel(Frame(path.toStdString(), dir.filePath("first.png").toStdString(), false), probeAt.x(), probeAt.y());
    const std::vector<int> after =
        Pixel(Frame(path.toStdString(), dir.filePath("last.png").toStdString(), true), probeAt.x(), probeAt.y());
    ASSERT_EQ(before.size(), 3u);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_GT(before[0] + before[1] + before[2], 3 * 200);
    EXPECT_LT(after[0] + after[1] + after[2], 3 * 100);
}

TEST_F(LessonRecordingTest, Mp4ChosenInTheParametersRecordsH264AndAac)
{
    OnNextModal([](QWidget* params) {
        params->findChild<QRadioButton*>(QStringLiteral("242"))->click();
        params->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    Click(Button(QStringLiteral("参数设置")));
    const QString path = dir.filePath(QStringLiteral("lesson.mp4"));
    prompter.fileAnswers.push_back(path);
    // The recording runs at least from the start's return to the stop key, at
    // most from the start's click to the stop's return: a loaded machine runs
    // both long (the stop finishes the file), so neither alone is the length.
    QElapsedTimer running;
    running.start();
    Click(Button(QStringLiteral("录制")));
    const double started = running.elapsed() / 1000.0;
    ASSERT_EQ(prompter.shown.back().request.filter, QStringLiteral("*.mp4|*.mp4||"));
    ASSERT_EQ(Flag(), 1);
    Wait(2500);
    const double stopping = running.elapsed() / 1000.0;
    Key(Qt::Key_F9);
    const double stopped = running.elapsed() / 1000.0;
    const auto probe = Finished(path);
    ASSERT_TRUE(probe.ok);
    EXPECT_EQ(probe.Stream(probe.StreamOf("video"), "codec_name"), "h264");
    EXPECT_EQ(probe.Stream(probe.StreamOf("audio"), "codec_name"), "aac");
    EXPECT_GE(probe.Number("format.duration"), stopping - started - 1.0);
    EXPECT_LE(probe.Number("format.duration"), stopped + 1.0);
}

TEST_F(LessonRecordingTest, RegionRecordingInEachModeRecordsExactlyTheChosenRegion)
{
    struct Case
    {
        int mode;
        RECT region;  // right and bottom inclusive
    };
    // Mode 0: 320 × 240 placed with the pointer at (400, 300), its centre.
    const Case cases[] = {
        {0, {241, 181, 560, 420}},
        {1, {100, 120, 420, 361}},
        {2, {0, 0, kScreenWidth - 1, kScreenHeight - 1}},
    };
    // For the README's picture something other than the program is on the screen.
    QLabel notes;
    if (!qEnvironmentVariableIsEmpty("SLATIX_DOC_SHOTS")) {
        notes.setText(
            QStringLiteral("<h1>第三课：三角形的面积</h1><p style='font-size:22px'>S = ½ × 底 × 高</p>"
                           "<p style='font-size:22px'>底 = 6 cm，高 = 4 cm → S = 12 cm²</p>"));
        notes.setStyleSheet(QStringLiteral("background: #fdf6e3; color: #073642; padding: 24px;"));
        notes.setGeometry(60, 60, 640, 420);
        notes.setWindowFlag(Qt::FramelessWindowHint);
        notes.show();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        prompter.shown.clear();
        ChooseRegionMode(c.mode, 320, 240);
        Click(Button(QStringLiteral("区域录制")));
        EXPECT_FALSE(dialog->isVisible());
        Wait(400);
        if (c.mode != 2) {
            QWidget* selection = TopLevel("ShiftRegionWindow");
            ASSERT_TRUE(selection);
            if (c.mode == 0) {
                QTest::mouseMove(selection, QPoint(400, 300));
                Wait(100);
                QTest::mouseRelease(selection, Qt::LeftButton, {}, QPoint(400, 300));
            } else {
                QTest::mousePress(selection, Qt::LeftButton, {}, QPoint(100, 120));
                QTest::mouseMove(selection, QPoint(420, 361));
                DocShot("recording-region-selection");
                QTest::mouseRelease(selection, Qt::LeftButton, {}, QPoint(420, 361));
            }
            Wait(300);
        }
        QWidget* marks = TopLevel("CFlashingWnd");
        QWidget* bar = TopLevel("CScreenRecordControlDlg");
        ASSERT_TRUE(marks);
        ASSERT_TRUE(bar);
        const RECT r = c.region;
        EXPECT_EQ(marks->mask().boundingRect(),
                  QRect(r.left - 8, r.top - 8, r.right - r.left + 16, r.bottom - r.top + 16));

        const QString path = dir.filePath(QStringLiteral("region%1.wmv").arg(c.mode));
        prompter.fileAnswers.push_back(path);
        auto* record = bar->findChild<QAbstractButton*>(QStringLiteral("237"));
        Click(record);
        EXPECT_EQ(Flag(), 1);
        Wait(2000);
        Click(record);
        EXPECT_EQ(Flag(), 0);
        EXPECT_FALSE(TopLevel("CScreenRecordControlDlg"));
        EXPECT_FALSE(TopLevel("CFlashingWnd"));
        EXPECT_TRUE(dialog->isVisible());

        const auto probe = Finished(path);
        ASSERT_TRUE(probe.ok);
        const int video = probe.StreamOf("video");
        const int width = RoundUpEven(RoundUpEven(r.right) - r.left);
        const int height = RoundUpEven(RoundUpEven(r.bottom) - r.top);
        EXPECT_EQ(probe.Stream(video, "width"), std::to_string(width));
        EXPECT_EQ(probe.Stream(video, "height"), std::to_string(height));
        // The green marks lie outside: none of the frame's corners is green.
        const std::string png = Frame(path.toStdString(), dir.filePath("region.png").toStdString(), true);
        for (const QPoint corner :
             {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1)}) {
            const std::vector<int> rgb = Pixel(png, corner.x(), corner.y());
            ASSERT_EQ(rgb.size(), 3u);
            EXPECT_FALSE(rgb[1] > 200 && rgb[0] < 60 && rgb[2] < 60) << corner.x() << "," << corner.y();
        }
    }
}

TEST_F(LessonRecordingTest, EscDuringSelectionStartsNothingAndBringsTheHostBack)
{
    ChooseRegionMode(1);
    Click(Button(QStringLiteral("区域录制")));
    Wait(400);
    QWidget* selection = TopLevel("ShiftRegionWindow");
    ASSERT_TRUE(selection);
    EXPECT_FALSE(dialog->isVisible());
    QTest::keyClick(selection, Qt::Key_Escape);
    Wait(200);
    EXPECT_FALSE(TopLevel("ShiftRegionWindow"));
    EXPECT_FALSE(TopLevel("CScreenRecordControlDlg"));
    EXPECT_FALSE(TopLevel("CFlashingWnd"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Flag(), 0);
}

TEST_F(LessonRecordingTest, PptRecordingRecordsTheShowWindowUntilTheShowEndsByKey)
{
    const QString slides = dir.filePath(QStringLiteral("lesson.pdf"));
    ASSERT_TRUE(testing::WriteSlidesPdf(slides, {QColor(200, 30, 30), QColor(30, 160, 60)},
                                        {QStringLiteral("第三课：三角形的面积"), QStringLiteral("S = ½ × 底 × 高")}));
    prompter.fileAnswers.push_back(slides);
    Click(Button(QStringLiteral("PPT录制")));
    EXPECT_FALSE(dialog->isVisible());
    // The show window is looked for three seconds after the show starts.
    Wait(3500);
    QWidget* show = TopLevel("CSlideShowWindow");
    QWidget* bar = TopLevel("CPptControlDlg");
    ASSERT_TRUE(show);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(show->windowTitle().contains(QStringLiteral("幻灯片放映")));
    EXPECT_EQ(show->geometry(), QRect(0, 0, 960, 720));
    EXPECT_EQ(bar->pos(), QPoint(962, 50));

    const QString path = dir.filePath(QStringLiteral("slides.wmv"));
    prompter.fileAnswers.push_back(path);
    Click(bar->findChild<QAbstractButton*>(QStringLiteral("223")));
    QElapsedTimer running;
    running.start();
    ASSERT_EQ(Flag(), 1);
    EXPECT_FALSE(dialog->close());
    Wait(1500);
    QTest::keyClick(show, Qt::Key_Right);
    Wait(1500);
    DocShot("ppt-recording");
    QTest::keyClick(show, Qt::Key_Escape);
    // The file runs until the program has handled the end of the show, which a
    // loaded machine can put off by a second: the length is taken from then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Flag() == 0; }, 10000));
    const double seconds = running.elapsed() / 1000.0;
    Wait(300);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(TopLevel("CSlideShowWindow"));
    EXPECT_FALSE(TopLevel("CPptControlDlg"));

    const auto probe = Finished(path);
    ASSERT_TRUE(probe.ok);
    const int video = probe.StreamOf("video");
    EXPECT_EQ(probe.Stream(video, "codec_name"), "wmv2");
    EXPECT_EQ(probe.Stream(video, "width"), "960");
    EXPECT_EQ(probe.Stream(video, "height"), "720");
    EXPECT_EQ(probe.Stream(probe.StreamOf("audio"), "codec_name"), "wmav2");
    EXPECT_NEAR(probe.Number("format.duration"), seconds, 1.0);
    // The first slide at the start, the second at the end: the show window, not the screen.
    const std::vector<int> first =
        Pixel(Frame(path.toStdString(), dir.filePath("first.png").toStdString(), false), 240, 500);
    const std::vector<int> last =
        Pixel(Frame(path.toStdString(), dir.filePath("last.png").toStdString(), true), 240, 500);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_NEAR(first[0], 200, 30);
    EXPECT_NEAR(first[1], 30, 30);
    EXPECT_NEAR(last[0], 30, 30);
    EXPECT_NEAR(last[1], 160, 30);
}

TEST_F(LessonRecordingTest, NoSoundInputSaysSoAndWritesNothing)
{
    lensix::testing::NoPulseServer noSound;
    Click(Button(QStringLiteral("录制")));
    // The capture engine may say first that it found no mixer; the board's message ends it.
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), QStringLiteral("请检查你的麦克风或声卡设置!"));
    const std::vector<QString> kinds = prompter.Kinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), QStringLiteral("SaveFile")), 0);
    EXPECT_EQ(Flag(), 0);
    EXPECT_TRUE(QDir(paths::VideoFolder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Button(QStringLiteral("参数设置"))->isVisible());
}

}  // namespace
}  // namespace slatix

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    // The servers come before the application, which connects to the display at once.
    slatix::lensix::testing::XvfbServer xserver;
    slatix::lensix::testing::PulseServer pulse;
    std::string error;
    if (!xserver.Start(slatix::kScreenWidth, slatix::kScreenHeight, error) || !pulse.Start(error)) {
        std::fprintf(stderr, "cannot start the test servers: %s\n", error.c_str());
        return 1;
    }
    QTemporaryDir registry;
    QTemporaryDir data;
    ::setenv("SLATIX_REGISTRY_DIR", registry.path().toLocal8Bit().constData(), 1);
    ::setenv("SLATIX_DATA_HOME", data.path().toLocal8Bit().constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    for (const char* library : {SLATIX_CONTROL_LIBRARY, LENSIX_LIBRARY}) {
        slatix::ServerLibrary lib = slatix::LoadServerLibrary(library);
        if (!lib.handle || lib.registerServer() != slatix::S_OK) {
            std::fprintf(stderr, "cannot register %s: %s\n", library, lib.error.c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
