// The screen-capture tool and the camera page through the real frame: buttons,
// modal tool, the capture control created by CLSID (served here by the real
// control with the capture engine's test camera), tabs and pictures on the board.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "Lensix/control/filter_manage.h"
#include "Lensix/control/lensix_ctrl.h"
#include "Lensix/control/lensix_ids.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/recording/ui/catch_screen_dlg.h"
#include "platform/com/com.h"
#include "platform/win/prompter.h"
#include "tests/Lensix/camera/fake_camera.h"
#include "tests/Slatix/frame/frame_fixture.h"

namespace slatix {
namespace {

// A registry of the suite's own, empty: the capture control is only the one
// the camera tests serve in-process, whatever this machine has registered.
class EmptyRegistry : public ::testing::Environment
{
public:
    // Overwrites SLATIX_REGISTRY_DIR before any test runs. The temporary directory lives as long
    // as this environment object.
    void SetUp() override { ::setenv("SLATIX_REGISTRY_DIR", m_dir.path().toLocal8Bit().constData(), 1); }

private:
    QTemporaryDir m_dir;
};
// Registered during static initialisation; googletest takes ownership of the environment.
[[maybe_unused]] const auto* const g_registry = ::testing::AddGlobalTestEnvironment(new EmptyRegistry);

// Serves the capture control's CLSID with the real control whose camera is the
// capture engine's test camera and which has no screen or sound to reach.
class TestCameraLensix final : public IClassFactory
{
public:
    // The camera state is shared with the fixture, so tests can watch counters such as framesRead.
    explicit TestCameraLensix(std::shared_ptr<lensix::testing::FakeCameraState> camera) : m_camera(std::move(camera)) {}
    // Only IUnknown and IClassFactory are answered, and both with this same object.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The counts are fixed and nothing is freed: the factory lives as a CameraTest member and is
    // revoked in its TearDown.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    // Each control gets an environment with no screen (the grab fails with E_FAIL and a message),
    // no microphone, empty statistics, and a camera factory that makes a FakeCamera over the
    // shared state each time it is called. The result of the control's own query is what the
    // caller gets.
    HRESULT CreateInstance(IUnknown*, const IID& iid, void** object) override
    {
        lensix::CFilterManage::Environment env;
        env.screen = [](std::unique_ptr<lensix::ScreenGrabber>&, std::string& error) {
            error = "no screen in this test";
            return E_FAIL;
        };
        env.microphone = [] { return std::unique_ptr<lensix::AudioCaptureDevice>(); };
        env.statistics = {};
        env.camera = [s = m_camera] { return std::make_unique<lensix::testing::FakeCamera>(s); };
        auto* control = new lensix::CLensixCtrl(m_module, env);
        const HRESULT hr = control->QueryInterface(iid, object);
        control->Release();
        return hr;
    }
    HRESULT LockServer(bool) override { return S_OK; }

private:
    ModuleLock m_module;
    std::shared_ptr<lensix::testing::FakeCameraState> m_camera;
};

// The frame, created flag, Core(), prompter, Pump and TabTexts come from FrameFixture.
class CaptureTest : public testing::FrameFixture
{
protected:
    // Runs the event loop until `done` holds or about two seconds pass.
    template <class Pred>
    static bool PumpUntil(Pred done)
    {
        // Up to 200 rounds of event processing with a 10 ms sleep each. The final check counts a
        // condition met during the last round.
        for (int i = 0; i < 200 && !done(); ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        return done();
    }
    QString CurrentTabText() const
    {
        CWBTabCtrl* tabs = frame->WhiteboardTabs();
        return tabs->TabAt(tabs->Current()).text;
    }
    // Collects every image entity on the current page; with no page, the list is empty.
    std::vector<CEntityImage*> Pictures()
    {
        std::vector<CEntityImage*> found;
        PageRecord* page = Core().CurrentPage();
        if (!page) return found;
        for (auto& e : page->entities) {
            if (auto* image = dynamic_cast<CEntityImage*>(e.get())) found.push_back(image);
        }
        return found;
    }
    // Clicks the top-bar button for that command id, as a user would.
    void Click(int id) { frame->TopBar()->Button(id)->click(); }
};

// Pillow's reading of a GIF: "format mode width height".
QString PillowDescription(const QString& path)
{
    // Runs python3 with Pillow on the file and waits up to 30 seconds. If python3 or Pillow is
    // missing, the output is empty and the comparison fails.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                 "print(im.format, im.mode, im.size[0], im.size[1])"),
                  path});
    python.waitForFinished(30000);
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST_F(CaptureTest, ADrawnAndWidenedRectangleOfTheFrozenScreenBecomesAGifPictureOnThePage)
{
    ASSERT_TRUE(created);
    CImageButton* button = frame->TopBar()->Button(ID_SCREEN_CAPTURE);
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("屏幕捕捉"));
    const int modeBefore = Core().Mode();
    const bool inkBefore = Core().InkEnabled();

    QRect chosen;
    QImage frozen;
    // The capture tool is modal, so clicking its button does not return until the tool ends. The
    // interaction is queued on a zero timer so it runs inside the tool's own event loop.
    QTimer::singleShot(0, [&] {
        CCatchScreenDlg* tool = frame->CatchScreenDialog();
        ASSERT_NE(tool, nullptr);
        frozen = tool->FrozenPicture();
        QTest::mousePress(tool, Qt::LeftButton, {}, QPoint(200, 150));
        QTest::mouseMove(tool, QPoint(300, 230));
        QTest::mouseRelease(tool, Qt::LeftButton, {}, QPoint(300, 230));
        // Shift+Right widens the dragged selection. The RECT is turned into a QRect through its
        // width and height.
        QTest::keyClick(tool, Qt::Key_Right, Qt::ShiftModifier);
        const RECT r = tool->Selection();
        chosen = QRect(r.left, r.top, r.width(), r.height());
        // A double click inside the selection ends the tool and writes the picture.
        QTest::mouseDClick(tool, Qt::LeftButton, {}, QPoint(250, 200));
    });
    Click(ID_SCREEN_CAPTURE);

    EXPECT_EQ(chosen, QRect(204, 154, 97, 76));
    const QString gif = frame->Office()->LastImagePath();
    // A second capture within the same second gets a file of its own: the first
    // picture's file (which its upload reads) stays as it was.
    QTimer::singleShot(0, [&] {
        CCatchScreenDlg* tool = frame->CatchScreenDialog();
        ASSERT_NE(tool, nullptr);
        QTest::mousePress(tool, Qt::LeftButton, {}, QPoint(400, 300));
        QTest::mouseMove(tool, QPoint(434, 324));
        QTest::mouseRelease(tool, Qt::LeftButton, {}, QPoint(434, 324));
        QTest::mouseDClick(tool, Qt::LeftButton, {}, QPoint(410, 310));
    });
    Click(ID_SCREEN_CAPTURE);
    const QString second = frame->Office()->LastImagePath();
    ASSERT_TRUE(QFile::exists(gif)) << gif.toStdString();
    // The file name is fourteen digits followed by .gif.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{14}\\.gif$")).match(gif).hasMatch()) << gif.toStdString();
    EXPECT_EQ(PillowDescription(gif), QStringLiteral("GIF P 97 76"));
    // The picture is that part of the frozen screen (a palette of one colour per
    // pixel value the cut holds, so a sample pixel comes back as it was).
    const QImage written = QImage(gif).convertToFormat(QImage::Format_RGB32);
    const QImage cut = frozen.copy(chosen).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(written.pixel(48, 38), cut.pixel(48, 38));

    // The first picture keeps its selection size and file path. The tool leaves the core's mode
    // and ink state as they were.
    const std::vector<CEntityImage*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->Bitmap().size(), QSize(97, 76));
    EXPECT_EQ(pictures[0]->m_strPath, gif);
    EXPECT_EQ(Core().Mode(), modeBefore);
    EXPECT_EQ(Core().InkEnabled(), inkBefore);

    EXPECT_NE(second, gif);
    EXPECT_EQ(QImageReader(second).size(), QSize(30, 20));
    EXPECT_EQ(QImageReader(gif).size(), QSize(97, 76));
}

// With a selection made, two Escapes end the tool: its dialog is gone, and no file or picture is
// left.
TEST_F(CaptureTest, EscTwiceEndsTheToolWithoutAPicture)
{
    ASSERT_TRUE(created);
    QTimer::singleShot(0, [&] {
        CCatchScreenDlg* tool = frame->CatchScreenDialog();
        ASSERT_NE(tool, nullptr);
        QTest::mousePress(tool, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(tool, QPoint(180, 160));
        QTest::mouseRelease(tool, Qt::LeftButton, {}, QPoint(180, 160));
        QTest::keyClick(tool, Qt::Key_Escape);
        QTest::keyClick(tool, Qt::Key_Escape);
    });
    Click(ID_SCREEN_CAPTURE);
    EXPECT_EQ(frame->CatchScreenDialog(), nullptr);
    EXPECT_TRUE(frame->Office()->LastImagePath().isEmpty());
    EXPECT_TRUE(Pictures().empty());
}

TEST_F(CaptureTest, AScreenThatCannotBeGrabbedIsSaidPlainlyAndOpensNoTool)
{
    ASSERT_TRUE(created);
    // A grabber that returns a null image stands for a screen that cannot be read. It is reset
    // straight after the click, before any assertion can end the test, so later tests get the
    // normal grabber.
    CCatchScreenDlg::SetScreenGrabberForTesting([] { return QImage(); });
    Click(ID_SCREEN_CAPTURE);
    CCatchScreenDlg::SetScreenGrabberForTesting({});
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_TRUE(prompter.shown[0].text.contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(frame->Office()->LastImagePath().isEmpty());
    EXPECT_TRUE(Pictures().empty());
}

class CameraTest : public CaptureTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(created);
        // The frame creates the capture control by CLSID_Lensix and finds this factory. The cookie
        // is kept for the revoke in TearDown.
        ASSERT_EQ(CoRegisterClassObject(lensix_ids::CLSID_Lensix, &factory, &cookie), S_OK);
    }
    void TearDown() override
    {
        // Each picture and its .jpg companion, listed in made, are removed before the frame is
        // deleted.
        for (const QString& file : made) QFile::remove(file);
        delete frame;  // the control goes before its class does
        CoRevokeClassObject(cookie);
    }

    // Declared before factory, so the factory is built with this state: members are initialised in
    // declaration order.
    std::shared_ptr<lensix::testing::FakeCameraState> camera = std::make_shared<lensix::testing::FakeCameraState>();
    TestCameraLensix factory{camera};
    std::uint32_t cookie = 0;
    QStringList made;
};

TEST_F(CameraTest, SnapshotBecomesABitmapOnANewPhotoPageAndThePreviewFollowsTheCameraTab)
{
    CImageButton* button = frame->TopBar()->Button(ID_CAMERA);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QStringLiteral("摄像"));
    Click(ID_CAMERA);
    Pump(5);
    EXPECT_EQ(TabTexts(), QStringList({QStringLiteral("白板 1"), QStringLiteral("拍 照")}));
    EXPECT_EQ(CurrentTabText(), QStringLiteral("拍 照"));
    ASSERT_NE(Core().CurrentPage(), nullptr);
    EXPECT_EQ(Core().CurrentPage()->mode, kPageCamera);
    // A value of 2 is what a running preview reports, and 0 is what the test expects once the
    // camera tab is closed.
    EXPECT_EQ(lensix::CFilterManage::PreviewState(), 2);
    ASSERT_TRUE(PumpUntil([&] { return camera->framesRead > 0; }));

    CCaptureImageDlg* snapshot = frame->SnapshotDialog();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(snapshot->isVisible());
    // The snapshot window sits 2 pixels in from the right of the view's client area and 50 pixels
    // down, in global coordinates.
    const QPoint topRight =
        frame->View()->mapToGlobal(QPoint(frame->View()->ClientSize().width() - snapshot->width() - 2, 50));
    EXPECT_EQ(snapshot->pos(), topRight);

    // A second 摄像 keeps the one camera page and its running preview.
    Click(ID_CAMERA);
    Pump(5);
    EXPECT_EQ(TabTexts().count(QStringLiteral("拍 照")), 1);
    EXPECT_EQ(lensix::CFilterManage::PreviewState(), 2);

    // A snapshot opens a new page named 照片 1 holding one 640×480 bitmap. Its file lives in
    // CapturePictureFolder and is named with sixteen digits followed by .bmp.
    QTest::mouseClick(frame->SnapshotDialog()->SnapshotButton(), Qt::LeftButton);
    Pump(5);
    EXPECT_EQ(CurrentTabText(), QStringLiteral("照片 1"));
    const std::vector<CEntityImage*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 1u);
    const QString bmp = pictures[0]->m_strPath;
    made << bmp << bmp + QStringLiteral(".jpg");
    EXPECT_EQ(QFileInfo(bmp).absolutePath(), QFileInfo(CMainFrame::CapturePictureFolder()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/\\d{16}\\.bmp$")).match(bmp).hasMatch()) << bmp.toStdString();
    EXPECT_EQ(QFileInfo(bmp).size(), 921654);
    EXPECT_EQ(pictures[0]->Bitmap().size(), QSize(640, 480));

    // Leaving the camera page put the snapshot window away; coming back brings a new one.
    EXPECT_TRUE(PumpUntil([&] { return frame->SnapshotDialog() == nullptr; }));
    const int cameraTab = frame->WhiteboardTabs()->FindText(QStringLiteral("拍 照"));
    // SendMessage selects the tab synchronously, so the new snapshot window can be checked right
    // away.
    SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(cameraTab), 0);
    ASSERT_NE(frame->SnapshotDialog(), nullptr);
    EXPECT_TRUE(frame->SnapshotDialog()->isVisible());

    // A second snapshot, most likely within the same second: a file of its own,
    // the first picture's file untouched.
    QTest::mouseClick(frame->SnapshotDialog()->SnapshotButton(), Qt::LeftButton);
    Pump(5);
    EXPECT_EQ(CurrentTabText(), QStringLiteral("照片 2"));
    ASSERT_EQ(Pictures().size(), 1u);
    const QString second = Pictures()[0]->m_strPath;
    made << second << second + QStringLiteral(".jpg");
    EXPECT_NE(second, bmp);
    EXPECT_EQ(QFileInfo(second).size(), 921654);
    EXPECT_EQ(QFileInfo(bmp).size(), 921654);
    // Brings the camera tab back to the front before it is closed.
    SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(cameraTab), 0);

    // Closing the camera tab ends the preview, so the next 摄像 starts it again.
    SendMessage(frame->Handle(), kMsgCloseTab, WPARAM(cameraTab), 0);
    Pump(5);
    EXPECT_EQ(lensix::CFilterManage::PreviewState(), 0);
    EXPECT_TRUE(PumpUntil([&] { return frame->SnapshotDialog() == nullptr; }));
    Click(ID_CAMERA);
    Pump(5);
    EXPECT_EQ(lensix::CFilterManage::PreviewState(), 2);
    EXPECT_EQ(CurrentTabText(), QStringLiteral("拍 照"));
}

// Pages are added until the board is at kMaxDocumentPages. The camera click then only warns: no
// tab, no preview, no snapshot window.
TEST_F(CameraTest, AFullBoardRefusesTheCameraPageAndStartsNoPreview)
{
    while (Core().PageCount() < kMaxDocumentPages) ASSERT_TRUE(Core().NewPage(0, {}, kPageWhiteboard, false, false));
    Pump(5);
    Click(ID_CAMERA);
    Pump(5);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("超出支持的最大文档页数！"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Slatix"));
    EXPECT_FALSE(TabTexts().contains(QStringLiteral("拍 照")));
    EXPECT_EQ(lensix::CFilterManage::PreviewState(), 0);
    EXPECT_EQ(frame->SnapshotDialog(), nullptr);
}

TEST_F(CameraTest, ASnapshotOnAFullBoardIsRefusedItsPageWithTheMessageButStillShown)
{
    // Starting two pages short, the camera page and the first photo page together fill the board
    // with no message.
    while (Core().PageCount() < kMaxDocumentPages - 2)
        ASSERT_TRUE(Core().NewPage(0, {}, kPageWhiteboard, false, false));
    Click(ID_CAMERA);
    Pump(5);
    ASSERT_EQ(CurrentTabText(), QStringLiteral("拍 照"));
    QTest::mouseClick(frame->SnapshotDialog()->SnapshotButton(), Qt::LeftButton);
    Pump(5);
    ASSERT_EQ(Core().PageCount(), kMaxDocumentPages);
    // Indexes Pictures() without checking it, relying on the first snapshot having put a picture
    // on its page.
    made << Pictures()[0]->m_strPath << Pictures()[0]->m_strPath + QStringLiteral(".jpg");
    EXPECT_TRUE(prompter.shown.empty());

    SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(frame->WhiteboardTabs()->FindText(QStringLiteral("拍 照"))),
                0);
    // With the board full, the snapshot is refused a page. A warning box appears, the camera tab
    // stays current, and the picture still appears on the current page.
    QTest::mouseClick(frame->SnapshotDialog()->SnapshotButton(), Qt::LeftButton);
    Pump(5);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("超出支持的最大文档页数！"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("Slatix"));
    EXPECT_EQ(prompter.shown[0].type, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(Core().PageCount(), kMaxDocumentPages);
    EXPECT_EQ(CurrentTabText(), QStringLiteral("拍 照"));
    ASSERT_EQ(Pictures().size(), 1u);
    made << Pictures()[0]->m_strPath << Pictures()[0]->m_strPath + QStringLiteral(".jpg");
    EXPECT_EQ(QFileInfo(Pictures()[0]->m_strPath).size(), 921654);
}

}  // namespace
}  // namespace slatix
