// Recording from the frame's own widgets with a capture control that records
// what it is asked: the record and pause buttons, Space and F9 from the host,
// the guards and their messages, the region command with its bar, and the
// parameter and fixed-region dialogs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Slatix/documents/office_convert.h"
#include "Slatix/documents/slide_show.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/countdown_dlg.h"
#include "Slatix/recording/ui/fixed_region_dlg.h"
#include "Slatix/recording/ui/param_set_dlg.h"
#include "Slatix/recording/ui/pause_overlay.h"
#include "Slatix/recording/ui/recording_clock.h"
#include "Slatix/recording/ui/recording_front.h"
#include "Slatix/recording/ui/region_selector.h"
#include "platform/settings/paths.h"
#include "platform/settings/profile.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/documents/slides_pdf.h"

namespace slatix {
namespace {

// Replaces the capture control by appending one line per call to the test's calls vector, so tests
// compare whole call sequences; every method returns 0 except evcInitSound and evcStart, which
// return the static initSound and start so a case can make either one fail.
class FakeCapture : public ICaptureControl
{
public:
    explicit FakeCapture(std::vector<std::string>& calls) : m_calls(calls) {}
    std::int32_t evcSetVideoFps(std::int32_t d) override { return log("SetVideoFps " + std::to_string(d)); }
    std::int32_t evcInitSound(std::int32_t) override
    {
        log("InitSound");
        return initSound;
    }
    std::int32_t evcStart(const QString& path, HWND window, std::int32_t l, std::int32_t t, std::int32_t w,
                          std::int32_t h) override
    {
        // Kept so a test can check which window was captured; the logged line shows only "view"
        // for a non-null window or "0" for none, followed by the four numbers.
        lastWindow = window;
        log("Start " + path.toStdString() + " " + (window ? "view" : "0") + " " + std::to_string(l) + " " +
            std::to_string(t) + " " + std::to_string(w) + " " + std::to_string(h));
        return start;
    }
    std::int32_t evcSetAudioMixMode(std::int32_t m) override { return log("MixMode " + std::to_string(m)); }
    std::int32_t evcSetAudioDeNoiseMode(std::int32_t m) override { return log("DeNoise " + std::to_string(m)); }
    std::int32_t evcRun(std::int32_t) override { return log("Run"); }
    std::int32_t evcPause(std::int32_t) override { return log("Pause"); }
    std::int32_t evcResume(std::int32_t) override { return log("Resume"); }
    std::int32_t evcStop(std::int32_t) override { return log("Stop"); }
    std::int32_t evcCaptureAVConfig(std::int32_t w) override { return log("AVConfig " + std::to_string(w)); }
    std::int32_t evcSetFileFormat(std::int32_t f) override { return log("FileFormat " + std::to_string(f)); }

    // Static members outlive each test, so the fixture constructor and each table case set them
    // back to 0.
    static inline std::int32_t initSound = 0;
    static inline std::int32_t start = 0;
    static inline HWND lastWindow = 0;

private:
    std::int32_t log(const std::string& call)
    {
        m_calls.push_back(call);
        return 0;
    }
    std::vector<std::string>& m_calls;
};

// The frame's owner, with full screen initially on; recording must turn it off, and every way of
// ending must turn it back on.
class Owner : public IFrameOwner
{
public:
    bool IsUiOn() const override { return true; }
    bool IsFullScreenEnabled() const override { return fullScreen; }
    void SetFullScreenEnabled(bool enable) override { fullScreen = enable; }
    void OnFrameInitOk() override {}
    QWidget* ControlWindow() const override { return window; }
    bool fullScreen = true;
    QWidget* window = nullptr;
};

class FrameRecordingTest : public ::testing::Test
{
protected:
    // The capture factory and clock are installed before Create because the frame consults the
    // factory when it is built, as the null-factory test shows through its disabled button; zero
    // countdown seconds let a start run through without waiting.
    FrameRecordingTest() : scope(prompter)
    {
        FakeCapture::initSound = 0;
        FakeCapture::start = 0;
        SetCaptureFactoryForTesting([this](QWidget*) { return std::make_unique<FakeCapture>(calls); });
        SetRecordingClockForTesting([this] { return now; });
        CMyTransDlg::SetSecondsForTesting(0);
        host.setWindowTitle(QStringLiteral("Corvela"));
        host.resize(1280, 768);
        control = new QWidget(&host);
        control->setGeometry(0, 0, 1280, 768);
        owner.window = control;
        frame = new CMainFrame(owner);
        frame->Create(control, control->rect());
        host.show();
        Pump();
        // Parameters go to a file in the temporary directory, and calls made while the frame was
        // built are discarded so each test sees only its own.
        Front().Context().settingsFile = dir.filePath(QStringLiteral("Marbrin.ini"));
        calls.clear();
    }
    ~FrameRecordingTest() override
    {
        // The frame goes first, while the hooks still point at this fixture's calls and clock; the
        // hooks are then cleared and the countdown is put back to 3 seconds for whatever runs
        // next.
        delete frame;
        SetCaptureFactoryForTesting({});
        SetRecordingClockForTesting({});
        CMyTransDlg::SetSecondsForTesting(3);
    }

    static void Pump()
    {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    CRecordingFront& Front() { return *frame->Recording(); }
    CSubBar* Bar() { return frame->TopBar()->SubBar(); }
    void Click(int id)
    {
        QTest::mouseClick(frame->TopBar()->Button(id), Qt::LeftButton);
        Pump();
    }
    // A key as the host forwards it to the drawing view.
    void Key(int vk)
    {
        // SendMessage is synchronous, so the view handles the key before Pump delivers whatever it
        // posted in turn.
        SendMessage(frame->View()->Handle(), kMsgHostKey, WM_KEYDOWN, LPARAM(vk));
        Pump();
    }
    // Collects only message boxes, formatted as "caption|text" so one comparison checks both; file
    // dialogs are left out.
    std::vector<QString> Messages() const
    {
        std::vector<QString> out;
        for (const auto& s : prompter.shown) {
            if (s.kind == QStringLiteral("MessageBox")) out.push_back(s.caption + QLatin1Char('|') + s.text);
        }
        return out;
    }
    bool FullScreenButtonsEnabled() const
    {
        return frame->TopBar()->Button(ID_FULLSCREEN)->isEnabled() &&
               frame->TopBar()->Button(ID_FULLSCREEN_ALL)->isEnabled();
    }

    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ScopedPrompter scope;
    std::vector<std::string> calls;
    std::int64_t now = 1000;
    Owner owner;
    QWidget host;
    QWidget* control = nullptr;
    CMainFrame* frame = nullptr;
};

TEST_F(FrameRecordingTest, WholeBoardRecordingPausesResumesAndStopsInTheControlsOrder)
{
    EXPECT_TRUE(Bar()->Button(ID_REC_RECORD)->isEnabled());
    EXPECT_EQ(Bar()->Button(ID_REC_RECORD)->toolTip(), QStringLiteral("录制"));
    const QString path = dir.filePath(QStringLiteral("lesson.wmv"));
    prompter.fileAnswers.push_back(path);
    Click(ID_REC_RECORD);

    // The record button opens only the save dialog; no guard message came before it.
    ASSERT_EQ(prompter.Kinds(), std::vector<QString>{QStringLiteral("SaveFile")});
    const FileDialogRequest& request = prompter.shown[0].request;
    EXPECT_EQ(request.filter, QStringLiteral("*.wmv|*.wmv||"));
    EXPECT_EQ(request.defaultExtension, QStringLiteral(".wmv"));
    EXPECT_EQ(request.title, QStringLiteral("保存录像文件"));
    // The trailing slash makes the dialog open in the video folder with an empty file name.
    EXPECT_EQ(request.initialName, paths::VideoFolder() + QLatin1Char('/'));
    // For the whole board, the view's window is captured with a zero rectangle; the mix and noise
    // modes are set after Start but before Run.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"InitSound", "FileFormat 0", "Start " + path.toStdString() + " view 0 0 0 0",
                                        "MixMode 2", "DeNoise 0", "Run"}));
    // While recording, full screen is switched off and its buttons disabled, the pause button is
    // shown and the settings button hidden.
    EXPECT_EQ(frame->RecordingFlag(), 1);
    EXPECT_FALSE(owner.fullScreen);
    EXPECT_FALSE(FullScreenButtonsEnabled());
    EXPECT_TRUE(Bar()->Button(ID_REC_PAUSE)->isVisible());
    EXPECT_FALSE(Bar()->Button(ID_REC_SETTINGS)->isVisible());
    EXPECT_EQ(Bar()->Button(ID_REC_RECORD)->toolTip(), QStringLiteral("停止录制"));

    // 20 s in, Space pauses: overlay, flag 0; Space again 10 s later resumes.
    calls.clear();
    // Started at 1000, paused at 1020, resumed at 1030; at 1031 the clock reads 31 s minus 10 s
    // paused, shown as 0:00:21.
    now = 1020;
    Key(VK_SPACE);
    EXPECT_EQ(frame->RecordingFlag(), 0);
    ASSERT_TRUE(Front().Context().pauseOverlay);
    EXPECT_EQ(Front().Context().pauseOverlay->Text(), QStringLiteral("录制暂停"));
    EXPECT_EQ(Bar()->Button(ID_REC_PAUSE)->toolTip(), QStringLiteral("继续录制"));
    now = 1030;
    Key(VK_SPACE);
    EXPECT_EQ(frame->RecordingFlag(), 1);
    EXPECT_FALSE(Front().Context().pauseOverlay);
    now = 1031;
    // The elapsed timer is fired by hand instead of waiting for a real one.
    SendMessage(Front().BoardRecorder()->Handle(), WM_TIMER, CBoardRecorder::kTimerElapsed, 0);
    EXPECT_EQ(Bar()->TimeText()->text(), QStringLiteral("0:00:21"));

    Key(VK_F9);
    // Since the clear, pausing, resuming and stopping are the only calls; there is no second Run.
    EXPECT_EQ(calls, (std::vector<std::string>{"Pause", "Resume", "Stop"}));
    EXPECT_EQ(frame->RecordingFlag(), 0);
    EXPECT_TRUE(owner.fullScreen);
    EXPECT_TRUE(FullScreenButtonsEnabled());
    EXPECT_FALSE(Bar()->Button(ID_REC_PAUSE)->isVisible());
    EXPECT_TRUE(Bar()->Button(ID_REC_SETTINGS)->isVisible());
    EXPECT_EQ(Bar()->Button(ID_REC_RECORD)->toolTip(), QStringLiteral("录制"));
    // The next recording starts where the last was saved.
    EXPECT_EQ(Front().BoardRecorder()->LastFolder(), dir.path());
}

TEST_F(FrameRecordingTest, StartsThatEndEarlyRecordNothingAndLeaveTheBarIdle)
{
    // Each case arranges one reason a start ends early, then lists the capture calls and message
    // boxes it expects.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> calls;
        std::vector<QString> messages;
    };
    const QString path = dir.filePath(QStringLiteral("x.wmv"));
    // Guest role: nothing is called at all; camera tab: a message and no calls; no sound:
    // InitSound fails and Stop follows; save cancelled: no answer is queued, so only InitSound;
    // start refused: Stop follows Start; countdown cancelled: Stop comes with no FileFormat or
    // Start, so the countdown runs before them.
    const Case cases[] = {
        {"guest", [this] { frame->Core().SetRole(1); }, {}, {}},
        {"camera page",
         [this] { frame->WhiteboardTabs()->AddTab(QString::fromUtf16(kCameraTab), 41); },
         {},
         {QStringLiteral("提示|请停止摄像拍照功能方能录制视频!")}},
        {"no sound input",
         [] { FakeCapture::initSound = -1; },
         {"InitSound", "Stop"},
         {QStringLiteral("提示|请检查你的麦克风或声卡设置!")}},
        {"save cancelled", [] {}, {"InitSound"}, {}},
        {"start refused",
         [this, path] {
             FakeCapture::start = -1;
             prompter.fileAnswers.push_back(path);
         },
         {"InitSound", "FileFormat 0", "Start " + path.toStdString() + " view 0 0 0 0", "Stop"},
         {QStringLiteral("提示|录制无法开始，请检查保存位置是否可写!")}},
        {"countdown cancelled",
         [this, path] {
             CMyTransDlg::SetSecondsForTesting(3);
             prompter.fileAnswers.push_back(path);
             // Click blocks inside the countdown's modal loop, so this timer fires there and
             // presses Escape on the countdown 50 ms in; if no modal widget is up, it does
             // nothing.
             QTimer::singleShot(50, [] {
                 if (QWidget* countdown = QApplication::activeModalWidget()) {
                     QTest::keyClick(countdown, Qt::Key_Escape);
                 }
             });
         },
         {"InitSound", "Stop"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same state: role 0, both fake results 0, no countdown, and no
        // prompts, answers or calls.
        frame->Core().SetRole(0);
        FakeCapture::initSound = 0;
        FakeCapture::start = 0;
        CMyTransDlg::SetSecondsForTesting(0);
        prompter.shown.clear();
        prompter.fileAnswers.clear();
        calls.clear();
        c.arrange();
        Pump();
        Click(ID_REC_RECORD);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(Messages(), c.messages);
        EXPECT_EQ(frame->RecordingFlag(), 0);
        EXPECT_TRUE(owner.fullScreen);
        EXPECT_TRUE(FullScreenButtonsEnabled());
        EXPECT_FALSE(Front().BoardRecorder()->IsRecording());
        EXPECT_TRUE(Bar()->Button(ID_REC_SETTINGS)->isVisible());
        EXPECT_FALSE(Bar()->Button(ID_REC_PAUSE)->isVisible());
        // FindText returns 0 when the tab is absent; removing the camera tab keeps it from
        // blocking the cases after it.
        if (int tab = frame->WhiteboardTabs()->FindText(QString::fromUtf16(kCameraTab))) {
            frame->WhiteboardTabs()->RemoveTab(tab);
        }
    }
}

TEST_F(FrameRecordingTest, WithoutTheCaptureControlTheRecordButtonIsDisabledAndF9DoesNothing)
{
    // A factory that returns no control; it stays in place until the destructor clears it.
    SetCaptureFactoryForTesting([](QWidget*) { return std::unique_ptr<ICaptureControl>(); });
    {
        QWidget place;
        // Built under a local widget, so it is destroyed together with place at the end of the
        // block.
        auto* second = new CMainFrame(owner);  // a Qt child of place
        second->Create(&place, QRect(0, 0, 1280, 768));
        EXPECT_FALSE(second->TopBar()->SubBar()->Button(ID_REC_RECORD)->isEnabled());
        SendMessage(second->View()->Handle(), kMsgHostKey, WM_KEYDOWN, LPARAM(VK_F9));
        Pump();
        // Without a control, F9 neither starts anything nor shows a message.
        EXPECT_TRUE(prompter.shown.empty());
        EXPECT_EQ(second->RecordingFlag(), 0);
    }
    // Once the second frame is gone, the global is pointed back at the fixture's frame.
    g_pFrame = frame;
}

TEST_F(FrameRecordingTest, RegionAndCameraCommandsAreRefusedWhileRecordingOrPaused)
{
    prompter.fileAnswers.push_back(dir.filePath(QStringLiteral("a.wmv")));
    Click(ID_REC_RECORD);
    ASSERT_EQ(frame->RecordingFlag(), 1);
    // Refused while recording; after the Space below pauses, the camera and PPT commands are
    // refused with the flag at 0, so the guards also cover the paused state.
    Click(ID_REGION_RECORD);
    Key(VK_SPACE);
    ASSERT_EQ(frame->RecordingFlag(), 0);
    SendMessage(frame->Handle(), WM_COMMAND, MakeCommand(ID_CAMERA, BN_CLICKED), 0);
    Click(ID_PPT_RECORD);
    EXPECT_EQ(Messages(), (std::vector<QString>{QStringLiteral("提示|正在录制中，停止后方可进行屏幕录制!"),
                                                QStringLiteral("提示|停止视频录制方可启动摄像拍照功能!"),
                                                QStringLiteral("提示|正在录制中，停止后方可打开PPT进行录制!")}));
    // The refusals leave no slide show, no region bar and the host still visible.
    EXPECT_FALSE(frame->Office()->SlideShow());
    EXPECT_TRUE(host.isVisible());
    EXPECT_FALSE(Front().RegionBar());
    Key(VK_F9);  // stops from the paused state
    EXPECT_FALSE(Front().Context().pauseOverlay);
    EXPECT_EQ(calls.back(), "Stop");
}

TEST_F(FrameRecordingTest, FullScreenRegionRecordsTheScreenFromItsOwnBarAndEscBringsTheHostBack)
{
    // Screen region 2 is the value the parameter dialog stores for its full-screen choice, so no
    // selection step runs.
    Front().Context().settings.screenRegion = 2;
    Click(ID_REGION_RECORD);
    Pump();
    EXPECT_FALSE(host.isVisible());
    CScreenRecordControlDlg* bar = Front().RegionBar();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(Front().RegionFrame());
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The region is the whole primary screen as an inclusive rectangle: a 1920 x 1080 screen gives
    // {0, 0, 1919, 1079}.
    EXPECT_EQ(Front().Context().region, (RECT{0, 0, screen.width() - 1, screen.height() - 1}));
    // The bar sits 2 px from the right edge and 20 px from the top; with a 1920 px screen and a
    // 200 px bar, that is x = 1718.
    EXPECT_EQ(bar->pos(), QPoint(screen.width() - bar->width() - 2, 20));
    EXPECT_EQ(bar->TimeText(), QStringLiteral("0:00:00"));
    EXPECT_EQ(bar->RecordButton()->toolTip(), QStringLiteral("录制"));

    const QString path = dir.filePath(QStringLiteral("screen.wmv"));
    prompter.fileAnswers.push_back(path);
    QTest::mouseClick(bar->RecordButton(), Qt::LeftButton);
    Pump();
    EXPECT_EQ(prompter.shown.back().request.initialName, paths::VideoFolder() + QLatin1Char('/'));
    // For a region, the window is null ("0") and the last two numbers are the screen width − 1 and
    // height − 1.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"InitSound", "FileFormat 0",
                                        "Start " + path.toStdString() + " 0 0 0 " + std::to_string(screen.width() - 1) +
                                            " " + std::to_string(screen.height() - 1),
                                        "MixMode 2", "DeNoise 0", "Run"}));
    EXPECT_EQ(frame->RecordingFlag(), 1);
    EXPECT_EQ(Front().Context().regionActive, 1);

    // Paused from 20 s to 30 s: the region bar counts one second more as paused.
    now = 1020;
    Key(VK_SPACE);
    EXPECT_EQ(frame->RecordingFlag(), 0);
    ASSERT_TRUE(Front().Context().pauseOverlay);
    now = 1030;
    // The region bar takes Space itself to resume, unlike the host keys that reach the recorder
    // through the view.
    QTest::keyClick(bar, Qt::Key_Space);
    Pump();
    EXPECT_EQ(frame->RecordingFlag(), 1);
    now = 1031;
    // These are the same times as in the whole-board test: paused at 1020, resumed at 1030, read
    // at 1031; the region bar shows 0:00:20 where the board clock showed 0:00:21.
    bar->OnTimer();
    EXPECT_EQ(bar->TimeText(), QStringLiteral("0:00:20"));

    calls.clear();
    // Escape forwarded by the host stops the region recording, removes its bar and frame, and
    // shows the host again.
    SendMessage(frame->View()->Handle(), kMsgHostEscape, 0, 0);
    Pump();
    EXPECT_EQ(calls, std::vector<std::string>{"Stop"});
    EXPECT_EQ(frame->RecordingFlag(), 0);
    EXPECT_FALSE(Front().RegionBar());
    EXPECT_FALSE(Front().RegionFrame());
    EXPECT_TRUE(host.isVisible());
}

TEST_F(FrameRecordingTest, AClickWithoutDraggingChoosesAnEmptyRegionAndSaysSo)
{
    // Screen region 1 lets the user draw the region on the selector.
    Front().Context().settings.screenRegion = 1;
    Click(ID_REGION_RECORD);
    QTest::qWait(300);  // the selection appears once the host is out of sight
    CRegionSelector* selector = Front().Selector();
    ASSERT_TRUE(selector->isVisible());
    EXPECT_FALSE(host.isVisible());
    // A press and release at the same point give an empty region.
    QTest::mouseClick(selector, Qt::LeftButton, {}, QPoint(200, 200));
    Pump();
    EXPECT_FALSE(selector->isVisible());
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("屏幕录制|选取录制区域为空,请重新指定！")});
    // Masking the style with MB_ICONMASK isolates the icon bits, which must be the warning icon.
    EXPECT_EQ(prompter.shown.back().type & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_FALSE(Front().RegionBar());
    EXPECT_TRUE(host.isVisible());
    // No region bar was made, so the capture control got no call, not even Stop.
    EXPECT_TRUE(calls.empty());
}

TEST_F(FrameRecordingTest, DrawnRegionFromRightToLeftIsTheSameRegionAndEscDuringSelectionStartsNothing)
{
    Front().Context().settings.screenRegion = 1;
    Click(ID_REGION_RECORD);
    QTest::qWait(300);
    CRegionSelector* selector = Front().Selector();
    ASSERT_TRUE(selector->isVisible());
    // The region is drawn from bottom-right to top-left.
    QTest::mousePress(selector, Qt::LeftButton, {}, QPoint(500, 400));
    QTest::mouseMove(selector, QPoint(300, 250));
    QTest::mouseMove(selector, QPoint(100, 100));
    QTest::mouseRelease(selector, Qt::LeftButton, {}, QPoint(100, 100));
    Pump();
    // The corners are sorted, giving the same {100, 100, 500, 400} as a drag in the other
    // direction.
    EXPECT_EQ(Front().Context().region, (RECT{100, 100, 500, 400}));
    ASSERT_TRUE(Front().RegionBar());
    ASSERT_TRUE(Front().RegionFrame());
    // The outline reaches 8 px past each side: 100 − 8 = 92, 400 + 16 = 416 wide and 300 + 16 =
    // 316 high.
    EXPECT_EQ(Front().RegionFrame()->mask().boundingRect(), QRect(92, 92, 416, 316));

    // A second region command removes the first bar; Esc on the selection starts nothing.
    Click(ID_REGION_RECORD);
    QTest::qWait(300);
    EXPECT_FALSE(Front().RegionBar());
    EXPECT_FALSE(Front().RegionFrame());
    ASSERT_TRUE(selector->isVisible());
    QTest::keyClick(selector, Qt::Key_Escape);
    Pump();
    EXPECT_FALSE(selector->isVisible());
    EXPECT_FALSE(Front().RegionBar());
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(calls, std::vector<std::string>{"Stop"});  // the first bar's, never started
}

TEST_F(FrameRecordingTest, ParameterDialogWritesTheFileAndSendsTheNewFrameRateAndFormat)
{
    // singleShot(0) fires inside the modal loop of the settings dialog that the click below opens;
    // its controls are found by their object names.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("参数设置"));
        dialog->findChild<QRadioButton*>(QStringLiteral("228"))->click();  // 30 fps
        dialog->findChild<QRadioButton*>(QStringLiteral("234"))->click();  // full screen
        dialog->findChild<QRadioButton*>(QString::number(CParamSetDlg::kFormatMp4))->click();
        dialog->findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
    });
    Click(ID_REC_SETTINGS);
    const QString ini = Front().Context().settingsFile;
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Video"), QStringLiteral("fps"), -1, ini), 3);
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Video"), QStringLiteral("format"), -1, ini), 1);
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("Region"), QStringLiteral("screenregion"), -1, ini), 2);
    // OK writes the three choices to the file in the temporary directory but sends only the frame
    // rate to the capture control; the format goes out at the next start.
    EXPECT_EQ(calls, std::vector<std::string>{"SetVideoFps 333333"});

    // The next recording asks for an .mp4 and sets the format before it starts.
    calls.clear();
    const QString path = dir.filePath(QStringLiteral("m.mp4"));
    prompter.fileAnswers.push_back(path);
    Click(ID_REC_RECORD);
    EXPECT_EQ(prompter.shown.back().request.filter, QStringLiteral("*.mp4|*.mp4||"));
    EXPECT_EQ(prompter.shown.back().request.defaultExtension, QStringLiteral(".mp4"));
    ASSERT_GE(calls.size(), 3u);
    // calls[0] is InitSound; the format is then sent before Start.
    EXPECT_EQ(calls[1], "FileFormat 1");
    EXPECT_EQ(calls[2].rfind("Start ", 0), 0u);
    // A second click stops the recording, so the test ends idle.
    Click(ID_REC_RECORD);
}

TEST_F(FrameRecordingTest, FixedRegionAcceptsUpTo1366By768)
{
    // A width, a height and the expected refusal, which is empty when the pair is accepted.
    struct Case
    {
        const char* width;
        const char* height;
        QString refused;
    };
    const Case cases[] = {
        {"1366", "768", {}},
        {"1367", "768", QStringLiteral("目前宽度定义不超过 (1366)")},
        {"1366", "769", QStringLiteral("目前高度定义不超过 (768)")},
        {"0", "768", QStringLiteral("宽度必须大于0")},
        {"640", "-1", QStringLiteral("高度必须大于0")},
    };
    RecordingContext& ctx = Front().Context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width + std::string("x") + c.height);
        // Reset to 800 x 600 before each case, so an accepted case shows the new size and a
        // refused one shows the old width kept.
        ctx.settings.fixedWidth = 800;
        ctx.settings.fixedHeight = 600;
        prompter.shown.clear();
        CFixedRegion dialog(ctx, Front().Selector(), nullptr);
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(QStringLiteral("228"))->isChecked());
        dialog.findChild<QLineEdit*>(QStringLiteral("1731"))->setText(QString::fromLatin1(c.width));
        dialog.findChild<QLineEdit*>(QStringLiteral("1732"))->setText(QString::fromLatin1(c.height));
        // accept() is called directly, so the check runs without a modal loop.
        dialog.accept();
        if (c.refused.isEmpty()) {
            // 1366 x 768 is the largest pair accepted; one pixel more in either direction is
            // refused, as are zero and negative values.
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(ctx.settings.fixedWidth, 1366);
            EXPECT_EQ(ctx.settings.fixedHeight, 768);
            EXPECT_TRUE(Messages().empty());
        } else {
            // Refusals use the caption "Note" and leave the stored width at 800.
            EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Note|") + c.refused});
            EXPECT_EQ(ctx.settings.fixedWidth, 800);
        }
    }
    // A reference size fills the edits at once.
    CFixedRegion dialog(ctx, Front().Selector(), nullptr);
    // Choosing a reference size fills the width edit and writes the height to the settings
    // immediately, before any accept.
    dialog.findChild<QRadioButton*>(QStringLiteral("230"))->click();
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("1731"))->text(), QStringLiteral("1280"));
    EXPECT_EQ(ctx.settings.fixedHeight, 720);
}

}  // namespace
}  // namespace slatix

namespace slatix {
namespace {

// Runs the recording fixture with the show window looked up without delay and a three-slide PDF
// (red, green and blue) as the presentation; the destructor restores the 3000 delay.
class FramePptTest : public FrameRecordingTest
{
protected:
    FramePptTest()
    {
        CMainFrame::SetShowSearchDelayForTesting(0);
        slides = dir.filePath(QStringLiteral("lesson.pdf"));
        testing::WriteSlidesPdf(slides, {Qt::red, Qt::green, Qt::blue});
    }
    ~FramePptTest() override { CMainFrame::SetShowSearchDelayForTesting(3000); }

    // "PPT录制" with the slides chosen in its dialog; the show window once found.
    CSlideShowWindow* StartShow()
    {
        // Queues the slides as the dialog's answer, clicks PPT recording and gives the show 50 ms
        // plus a pump to appear; returns null when no show was made.
        prompter.fileAnswers.push_back(slides);
        Click(ID_PPT_RECORD);
        QTest::qWait(50);
        Pump();
        CSlideShow* show = frame->Office()->SlideShow();
        return show ? show->Window() : nullptr;
    }
    CPptRecorder& Ppt() { return Front().Ppt(); }

    QString slides;
};

TEST_F(FramePptTest, ShowWithItsBarRecordsTheShowWindowAndEachWayOfEndingBringsTheHostBack)
{
    // Each ending runs on a fresh show within one fixture, so the loop also checks that a show can
    // start again after the previous one ended.
    enum class End { ShowEsc, BarStop, ShowEscWhilePaused };
    for (End end : {End::ShowEsc, End::BarStop, End::ShowEscWhilePaused}) {
        SCOPED_TRACE(int(end));
        calls.clear();
        prompter.shown.clear();
        CSlideShowWindow* show = StartShow();
        ASSERT_TRUE(show);
        EXPECT_FALSE(host.isVisible());
        ASSERT_EQ(prompter.Kinds(), std::vector<QString>{QStringLiteral("OpenFile")});
        EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("打开PPT文档播放"));
        // While the show runs, the recorder keeps the show window's handle and the PPT record
        // mode.
        EXPECT_EQ(Ppt().ShowWindow(), HandleOfWidget(show));
        EXPECT_EQ(Front().Context().pptRecordMode, 1);
        CPptControlDlg* bar = Ppt().Bar();
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->pos(), QPoint(960 + 2, 50));
        EXPECT_EQ(bar->RecordButton()->toolTip(), QStringLiteral("录制"));
        EXPECT_FALSE(bar->PauseButton()->isVisible());

        const QString video = dir.filePath(QStringLiteral("show.wmv"));
        prompter.fileAnswers.push_back(video);
        QTest::mouseClick(bar->RecordButton(), Qt::LeftButton);
        Pump();
        // A show recording starts with the show window and a zero rectangle and, unlike the board
        // recording, sets no mix or noise mode before Run.
        EXPECT_EQ(calls, (std::vector<std::string>{"InitSound", "FileFormat 0",
                                                   "Start " + video.toStdString() + " view 0 0 0 0", "Run"}));
        EXPECT_EQ(FakeCapture::lastWindow, HandleOfWidget(show));
        EXPECT_EQ(frame->RecordingFlag(), 1);
        EXPECT_EQ(bar->RecordButton()->toolTip(), QStringLiteral("停止录制"));
        // Space and F9 from the host belong to the other recordings, not to this one.
        Key(VK_SPACE);
        Key(VK_F9);
        // The count is still four start calls: the host's Space and F9 did nothing.
        EXPECT_EQ(calls.size(), 4u);
        QTest::keyClick(show, Qt::Key_Right);
        // Right arrow on the show moves from slide 1 to slide 2.
        EXPECT_EQ(show->CurrentSlide(), 2);

        if (end == End::ShowEscWhilePaused) {
            QTest::mouseClick(bar->PauseButton(), Qt::LeftButton);
            EXPECT_EQ(calls.back(), "Pause");
            // The host's close guard holds through the pause; no pause overlay covers the show.
            EXPECT_EQ(frame->RecordingFlag(), 1);
            EXPECT_FALSE(Front().Context().pauseOverlay);
            EXPECT_EQ(bar->PauseButton()->toolTip(), QStringLiteral("继续录制"));
        }
        if (end == End::BarStop) {
            QTest::mouseClick(bar->RecordButton(), Qt::LeftButton);
        } else {
            QTest::keyClick(show, Qt::Key_Escape);
        }
        // The ending gets 20 ms plus a pump before the checks.
        QTest::qWait(20);
        Pump();
        EXPECT_EQ(calls.back(), "Stop");
        EXPECT_EQ(frame->RecordingFlag(), 0);
        // Every ending clears the show, the bar, the window handle and the record mode, and brings
        // back the host and its button bar.
        EXPECT_FALSE(frame->Office()->SlideShow());
        EXPECT_FALSE(Ppt().Bar());
        EXPECT_EQ(Ppt().ShowWindow(), HWND(0));
        EXPECT_EQ(Front().Context().pptRecordMode, 0);
        EXPECT_TRUE(host.isVisible());
        EXPECT_TRUE(Bar()->isVisible());
    }
}

TEST_F(FramePptTest, EndedWithoutRecordingOrWithoutSlidesTheHostComesBack)
{
    CSlideShowWindow* show = StartShow();
    ASSERT_TRUE(show);
    // Closing the show before any recording still brings the host back, with the recording flag at
    // 0.
    show->close();
    QTest::qWait(20);
    Pump();
    EXPECT_FALSE(frame->Office()->SlideShow());
    EXPECT_FALSE(Ppt().Bar());
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(frame->RecordingFlag(), 0);

    // A presentation without slides ends the flow through the same notice.
    testing::WriteEmptyPdf(slides);
    prompter.shown.clear();
    // StartShow returns null because no show was made.
    EXPECT_FALSE(StartShow());
    Pump();
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("信息|你打开的文件为空PPT文档！")});
    EXPECT_FALSE(frame->Office()->SlideShow());
    EXPECT_FALSE(Ppt().Bar());
    EXPECT_TRUE(host.isVisible());

    // An Office presentation without LibreOffice to convert it.
    const QString pptx = dir.filePath(QStringLiteral("lesson.pptx"));
    // The PDF's bytes under a .pptx name; the converter's program points at a file that does not
    // exist, so the expected message asks for LibreOffice.
    QFile(slides).copy(pptx);
    frame->Office()->Converter().SetProgram(dir.filePath(QStringLiteral("no-soffice")));
    prompter.shown.clear();
    prompter.fileAnswers.push_back(pptx);
    Click(ID_PPT_RECORD);
    QTest::qWait(20);
    Pump();
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Slatix|请先安装 LibreOffice Impress 软件！")});
    EXPECT_FALSE(frame->Office()->SlideShow());
    EXPECT_TRUE(host.isVisible());

    // Cancelling the dialog changes nothing.
    prompter.shown.clear();
    // No answer is queued, so the dialog is cancelled.
    Click(ID_PPT_RECORD);
    EXPECT_TRUE(host.isVisible());
    EXPECT_FALSE(frame->Office()->SlideShow());
}

}  // namespace
}  // namespace slatix
