// The whiteboard control as a container sees it: created by CLSID from the
// build's libSlatix.so, driven only through its dispatch interface, its events
// and what its window shows.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "Slatix/control/slatix_ids.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "platform/com/com.h"
#include "tests/server/server_process.h"
#include "tests/server/test_client.h"

namespace slatix {
namespace {

using namespace slatix_ids;

// A registry of its own for the suite, with the build's control registered in it.
class RegisteredControl : public ::testing::Environment
{
public:
    // Points SLATIX_REGISTRY_DIR at a temporary directory before the library registers itself, so
    // every registration entry lands in a store used only by this suite. A failure here stops the
    // whole suite.
    void SetUp() override
    {
        // The directory must exist before its path is exported; an invalid QTemporaryDir would
        // leave the variable pointing nowhere.
        ASSERT_TRUE(m_dir.isValid());
        ::setenv("SLATIX_REGISTRY_DIR", m_dir.path().toLocal8Bit().constData(), 1);
        m_lib = LoadServerLibrary(SLATIX_CONTROL_LIBRARY);
        ASSERT_TRUE(m_lib.handle) << m_lib.error;
        // Every ContainerTest creates the control through CoCreateInstance by CLSID, which only
        // succeeds while this registration stands.
        ASSERT_EQ(m_lib.registerServer(), S_OK);
    }
    // Static so the Registration test can unregister and re-register the very library loaded here
    // without holding the environment object.
    static ServerLibrary& Library() { return m_lib; }

private:
    // Kept as a member so the directory, and with it the registry, lives until the environment is
    // destroyed after the last test.
    QTemporaryDir m_dir;
    static inline ServerLibrary m_lib;
};

// Registered during static initialisation so that gtest runs this SetUp once before any test;
// gtest owns the object from here on.
[[maybe_unused]] const auto* const g_env = ::testing::AddGlobalTestEnvironment(new RegisteredControl);

class ContainerTest : public ::testing::Test
{
protected:
    // Each step depends on the one before: the host must exist and be shown before the control
    // window is created inside it, and the dispatch and event interfaces are queried from the
    // created control. Every step ASSERTs, so a failed step ends SetUp before a null pointer is
    // used.
    void SetUp() override
    {
        host.resize(1280, 768);
        host.show();
        ASSERT_EQ(CoCreateInstance(CLSID_Slatix, nullptr, IID_IQtControl, control.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(control->CreateControlWindow(&host, QRect(1, 1, 1278, 766), 1000), S_OK);
        dispatch = DispatchDriver(control.As<IDispatch>(IID_IDispatch));
        ASSERT_TRUE(dispatch.IsAttached());
        events = control.As<IEventSource>(IID_IEventSource);
        ASSERT_TRUE(events);
        sink = EventSink::Create();
        // The cookie from Advise is kept for Unadvise in TearDown; until then the sink receives
        // every event the control fires.
        ASSERT_EQ(events->Advise(DIID__DSlatixEvents, sink.Get(), &cookie), S_OK);
    }
    void TearDown() override
    {
        // Both calls are guarded because SetUp may have stopped early with the interface pointers
        // still null.
        if (events) events->Unadvise(cookie);
        if (control) control->DestroyControlWindow();
    }

    std::int32_t Init(std::int32_t role) { return dispatch.CallLong(DISPID_InitWhiteBoard, {Variant::Long(role)}); }
    // Reads the entity count out of the GetTotalInfo text. For "Total:0, Synchronous:0, CmdList:0,
    // AllEntityCnt:0\r\n" the label is found, 13 skips its 13 characters, mid gives "0\r\n" and
    // section cuts at the carriage return, giving 0. A missing label yields -1.
    std::int32_t EntityCount()
    {
        std::int32_t unused = 0;
        const QString info = QString::fromStdU16String(
            dispatch.CallBstr(DISPID_GetTotalInfo, {Variant::Long(0), Variant::LongRef(&unused)}));
        const qsizetype at = info.indexOf(QStringLiteral("AllEntityCnt:"));
        return at < 0 ? -1 : info.mid(at + 13).section(QLatin1Char('\r'), 0, 0).toInt();
    }
    // The board's drawing views under the container (one once initialised).
    QList<QAbstractScrollArea*> BoardViews() const
    {
        QList<QAbstractScrollArea*> views;
        for (QAbstractScrollArea* area : host.findChildren<QAbstractScrollArea*>()) {
            // Matching by the class name keeps other scroll areas under the host out of the list.
            if (area->inherits("slatix::CMainView")) views << area;
        }
        return views;
    }
    // value(0) yields nullptr when no view exists, so callers that dereference BoardView() need
    // Init to have run first.
    QAbstractScrollArea* BoardView() const { return BoardViews().value(0); }
    // Finds a toolbar button by its tooltip text, returning the first visible match or nullptr;
    // hidden buttons with the same tip are skipped.
    QAbstractButton* ToolButton(const QString& tip) const
    {
        for (QAbstractButton* b : host.findChildren<QAbstractButton*>()) {
            if (b->toolTip() == tip && b->isVisible()) return b;
        }
        return nullptr;
    }
    // Press, four intermediate moves, release. From (100, 100) to (200, 180) the moves land at
    // (125, 120), (150, 140), (175, 160) and (200, 180).
    void Drag(QPoint from, QPoint to)
    {
        QWidget* viewport = BoardView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(viewport, from + (to - from) * i / 4);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    QWidget host;
    ComPtr<IQtControl> control;
    DispatchDriver dispatch;
    ComPtr<IEventSource> events;
    ComPtr<EventSink> sink;
    std::uint32_t cookie = 0;
};

TEST_F(ContainerTest, InitialisesOnceAndReportsReadinessBeforeReturning)
{
    EXPECT_EQ(dispatch.CallLong(DISPID_IsInitOk), 0);
    int initOkEvents = 0;
    std::int32_t readyInsideEvent = -1;
    // The handler queries IsInitOk from inside the event, which proves the control is already
    // marked ready when it fires OnInitOk.
    sink->On(DISPID_OnInitOk, [&](std::span<Variant> args) {
        ++initOkEvents;
        EXPECT_EQ(args.size(), 1u);
        readyInsideEvent = dispatch.CallLong(DISPID_IsInitOk);
    });
    const std::int32_t view = Init(0);
    EXPECT_EQ(initOkEvents, 1);  // received before InitWhiteBoard returned
    EXPECT_EQ(readyInsideEvent, 1);
    EXPECT_EQ(dispatch.CallLong(DISPID_IsInitOk), 1);
    EXPECT_NE(view, 0);
    // A second Init returns the same view, fires no second OnInitOk and creates no second board
    // view.
    EXPECT_EQ(Init(1), view);
    EXPECT_EQ(initOkEvents, 1);
    EXPECT_EQ(BoardViews().size(), 1);
}

TEST_F(ContainerTest, SecondInitialisationChangesTheRole)
{
    Init(0);
    // Lets pending events run so the toolbar is shown before ToolButton filters by visibility.
    QApplication::processEvents();
    // The tooltip of the rectangle tool; the lookup fails if the text differs.
    QAbstractButton* rectangle = ToolButton(QStringLiteral("四边形"));
    ASSERT_TRUE(rectangle);
    rectangle->click();
    Drag({100, 100}, {200, 180});
    EXPECT_EQ(EntityCount(), 1);
    Init(1);  // a guest only watches
    Drag({300, 300}, {400, 380});
    // The drag as role 1 added nothing; switching back to role 0 makes the same drag add the
    // second entity.
    EXPECT_EQ(EntityCount(), 1);
    Init(0);
    Drag({300, 300}, {400, 380});
    EXPECT_EQ(EntityCount(), 2);
}

TEST_F(ContainerTest, SimpleQueriesAndUnansweredMembers)
{
    EXPECT_EQ(dispatch.CallBstr(DISPID_GetVersion), u"1.0.17");
    EXPECT_EQ(dispatch.CallLong(DISPID_IsRecording), 0);
    EXPECT_EQ(dispatch.CallLong(DISPID_testControl, {Variant::Bstr(u""), Variant::Bstr(u"")}), -1);
    // Before the board exists there is no room connection to send on.
    EXPECT_EQ(dispatch.CallLong(DISPID_testControl, {Variant::Bstr(u"exit"), Variant::Bstr(u"")}), -2);
    Init(0);
    EXPECT_EQ(dispatch.CallBstr(DISPID_GetVersion), u"1.0.17");
    EXPECT_EQ(dispatch.CallLong(DISPID_IsRecording), 0);
    EXPECT_EQ(dispatch.CallLong(DISPID_GetIsRecordStatus), 0);

    HRESULT hr = S_OK;
    // IsReconnect is not answered when invoked, yet the lower-case name below still resolves to
    // its DISPID.
    dispatch.CallLong(DISPID_IsReconnect, {}, &hr);
    EXPECT_EQ(hr, DISP_E_MEMBERNOTFOUND);
    const std::u16string name[] = {u"isreconnect"};
    DISPID id = 0;
    EXPECT_EQ(dispatch.Target()->GetIDsOfNames(name, std::span(&id, 1)), S_OK);
    EXPECT_EQ(id, DISPID_IsReconnect);

    struct Case
    {
        const char16_t* cmd;
        std::int32_t result;
    };
    // Not connected, a command has nowhere to go and says so; an empty one is
    // refused first.
    for (const Case& c : {Case{u"", -1}, Case{u"EXIT", -2}, Case{u"saveresult", -2}, Case{u"whatever", -2}}) {
        EXPECT_EQ(dispatch.CallLong(DISPID_testControl, {Variant::Bstr(c.cmd), Variant::Bstr(u"")}), c.result);
    }

    std::int32_t p = 1234;
    // The first argument (0 or 77) makes no difference to the text, and the by-reference long
    // keeps its 1234.
    const BSTR first = dispatch.CallBstr(DISPID_GetTotalInfo, {Variant::Long(0), Variant::LongRef(&p)});
    const BSTR second = dispatch.CallBstr(DISPID_GetTotalInfo, {Variant::Long(77), Variant::LongRef(&p)});
    EXPECT_EQ(first, second);
    EXPECT_EQ(p, 1234);
    EXPECT_EQ(first, u"Total:0, Synchronous:0, CmdList:0, AllEntityCnt:0\r\n");
}

TEST_F(ContainerTest, RoomEventsReachTheContainer)
{
    // Port 0 lets the server pick a free port, which Port() then reports for every connect call
    // below.
    server::test::ServerProcess roomd(SLATIX_ROOMD_PATH, {"--port", "0"});
    ASSERT_TRUE(roomd.Started());
    std::vector<std::pair<DISPID, std::vector<Variant>>> fired;
    for (DISPID id : {DISPID_OnSocketConnect, DISPID_OnSocketDisConnect, DISPID_OnUserLogin, DISPID_OnUserLogout,
                      DISPID_OnUserList, DISPID_OnRecvMessage, DISPID_OnRequestExit}) {
        // Each event is recorded with copies of its arguments, so later checks can read
        // fired.back() after the call has returned.
        sink->On(id, [&fired, id](std::span<Variant> args) {
            fired.emplace_back(id, std::vector(args.begin(), args.end()));
        });
    }
    auto firedCount = [&](DISPID id) {
        return std::count_if(fired.begin(), fired.end(), [id](const auto& f) { return f.first == id; });
    };

    // Without the board nothing connects.
    EXPECT_EQ(dispatch.CallShort(DISPID_ConnectToServer, {Variant::Bstr(u"127.0.0.1"), Variant::Long(roomd.Port()),
                                                          Variant::Bstr(u"3"), Variant::Bstr(u"Anna")}),
              0);
    Init(0);
    // Once the board exists, -1 is returned while the connection is still pending; the outcome
    // arrives as OnSocketConnect.
    EXPECT_EQ(dispatch.CallShort(DISPID_ConnectToServer, {Variant::Bstr(u"127.0.0.1"), Variant::Long(roomd.Port()),
                                                          Variant::Bstr(u"3"), Variant::Bstr(u"Anna")}),
              -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedCount(DISPID_OnSocketConnect) == 1; }));
    EXPECT_EQ(fired.front().second[0].lVal(), 0);
    EXPECT_NE(fired.front().second[1].lVal(), 0);

    // Another participant comes in, asks everybody to leave, and goes.
    QTest::qWait(200);
    server::test::TestClient other(roomd.Port());
    ASSERT_TRUE(other.Send(wire::EncodeGetUserId()));
    const auto reply = other.ReceiveCode(wire::GET_USERID);
    ASSERT_TRUE(reply);
    const std::uint32_t otherId = *wire::ParseUserIdReply(*reply);
    // The second client asks the room for an id and joins room "3" as "Bo", which the control
    // reports through OnUserLogin with that id and name.
    ASSERT_TRUE(other.Send(wire::EncodeJoin({"3", otherId, "Bo"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedCount(DISPID_OnUserLogin) == 1; }));
    EXPECT_EQ(fired.back().second[0].lVal(), std::int32_t(otherId));
    EXPECT_EQ(fired.back().second[1].bstrVal(), u"Bo");

    // Connected, a command reaches the room with its code and this board's id.
    EXPECT_EQ(dispatch.CallLong(DISPID_testControl, {Variant::Bstr(u"ReSeT"), Variant::Bstr(u"")}), 0);
    const auto command = other.ReceiveCode(wire::CC_TESTCONTROL);
    ASSERT_TRUE(command);
    const auto commandPayload = wire::CommandPayload(*command);
    ASSERT_TRUE(commandPayload && commandPayload->size() == 8u);
    EXPECT_EQ((*commandPayload)[0], 2);

    // The frame sent back carries a 32-bit 4 followed by the other client's id, and the control
    // answers it with OnRequestExit.
    wire::NetPacket exit;
    exit.WriteInt32(4);
    exit.WriteUInt32(otherId);
    ASSERT_TRUE(other.Send(wire::EncodeCommandFrame(wire::CC_TESTCONTROL, exit.Bytes())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedCount(DISPID_OnRequestExit) == 1; }));
    EXPECT_EQ(fired.back().second[0].lVal(), 1);

    other.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firedCount(DISPID_OnUserLogout) == 1; }));
    EXPECT_EQ(fired.back().second[1].bstrVal(), u"Bo");

    // Connected: a second call answers 1; the statistics come from the room side.
    EXPECT_EQ(dispatch.CallShort(DISPID_ConnectToServer, {Variant::Bstr(u"127.0.0.1"), Variant::Long(roomd.Port()),
                                                          Variant::Bstr(u"3"), Variant::Bstr(u"Anna")}),
              1);
    // DisConnectServer fires no OnSocketDisConnect during the call; the connect event count stays
    // at one.
    dispatch.CallVoid(DISPID_DisConnectServer);
    EXPECT_EQ(firedCount(DISPID_OnSocketDisConnect), 0);
    EXPECT_EQ(firedCount(DISPID_OnSocketConnect), 1);
}

TEST_F(ContainerTest, FullScreenOnlyWhilePermitted)
{
    Init(0);
    QWidget* controlWindow = control->ControlWindow();
    QAbstractButton* full = ToolButton(QStringLiteral("全屏"));
    ASSERT_TRUE(full);
    QWidget* frame = BoardView()->parentWidget();

    // With full screen disabled, clicking the button leaves the frame inside the control window,
    // the button unchecked and the host shown.
    EXPECT_EQ(dispatch.CallLong(DISPID_EnableFullScreen, {Variant::Long(0)}), 0);
    full->click();
    EXPECT_EQ(frame->parentWidget(), controlWindow);
    EXPECT_FALSE(full->isChecked());
    EXPECT_TRUE(host.isVisible());

    EXPECT_EQ(dispatch.CallLong(DISPID_EnableFullScreen, {Variant::Long(1)}), 0);
    full->click();
    // Enabled, the frame becomes its own top-level window titled "FullScreen" and the host is
    // hidden; a second click puts it back.
    EXPECT_TRUE(frame->isWindow());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("FullScreen"));
    EXPECT_FALSE(host.isVisible());
    full->click();
    EXPECT_EQ(frame->parentWidget(), controlWindow);
    EXPECT_TRUE(host.isVisible());
}

TEST_F(ContainerTest, KeyFilterKeepsAltF4AndEscape)
{
    // Before Init there is no frame, so even Alt+F4 is passed on with S_FALSE.
    EXPECT_EQ(control->TranslateAccelerator(MSG{0, kMsgSysKeyDown, WPARAM(VK_F4), 0, nullptr}),
              S_FALSE);  // no frame yet
    Init(0);
    EXPECT_EQ(control->TranslateAccelerator(MSG{0, kMsgSysKeyDown, WPARAM(VK_F4), 0, nullptr}), S_OK);
    EXPECT_EQ(control->TranslateAccelerator(MSG{0, WM_KEYDOWN, WPARAM(VK_ESCAPE), 0, nullptr}), S_OK);
    EXPECT_EQ(control->TranslateAccelerator(MSG{0, WM_KEYDOWN, WPARAM('A'), 0, nullptr}), S_FALSE);
    // Return aimed at the board view is not consumed; only Alt+F4 and Escape return S_OK.
    EXPECT_EQ(control->TranslateAccelerator(MSG{0, WM_KEYDOWN, WPARAM(VK_RETURN), 0, BoardView()}), S_FALSE);
}

TEST_F(ContainerTest, LoadTestDrawsRowsOfRectanglesSteppingFourPixels)
{
    // Without a board the load test returns 0, and with a count of 0 it draws nothing.
    EXPECT_EQ(dispatch.CallLong(DISPID_TestCommand, {Variant::Long(5), Variant::Long(0)}), 0);  // no board yet
    Init(0);
    EXPECT_EQ(dispatch.CallLong(DISPID_TestCommand, {Variant::Long(0), Variant::Long(10)}), 0);
    EXPECT_EQ(EntityCount(), 0);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dispatch.CallLong(DISPID_TestCommand, {Variant::Long(300), Variant::Long(10)}), 0);
    // Ten milliseconds per rectangle gives at least 300 × 10 = 3000 ms, so the call must block
    // until every rectangle is drawn.
    EXPECT_GE(clock.elapsed(), 300 * 10);
    EXPECT_EQ(EntityCount(), 300);
    // Lets the view repaint before its viewport is grabbed.
    QApplication::processEvents();

    const QImage board = BoardView()->viewport()->grab().toImage();
    // Looks for a strongly red pixel in the 3×3 block around a point, so a line off by one pixel
    // still counts.
    auto redNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QRgb c = board.pixel(x + dx, y + dy);
                if (qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90) return true;
            }
        }
        return false;
    };
    // The first row runs from (0, 0) to the rectangle at x 996, whose right edge
    // passed 1023; the second row starts 4 pixels lower at x 4 and its fiftieth
    // rectangle ends at x 230.
    EXPECT_TRUE(redNear(15, 1));
    EXPECT_TRUE(redNear(1026, 15));
    EXPECT_FALSE(redNear(1031, 15));
    // With x stepping by 4 from 0 to 996 the first row holds 250 rectangles; the remaining 50 form
    // the second row, the fiftieth at 4 + 49 × 4 = 200.
    EXPECT_TRUE(redNear(20, 34));
    EXPECT_TRUE(redNear(230, 34));
    EXPECT_FALSE(redNear(236, 34));
    EXPECT_FALSE(redNear(600, 34));
    EXPECT_FALSE(redNear(20, 40));
}

TEST(Registration, WritesAndRemovesTheControlsIdentity)
{
    // The store already holds what the environment's registration wrote into the temporary
    // directory.
    RegistryStore& store = Registry();
    const std::string clsid = "HKCR\\CLSID\\{DF24682E-4D10-4C64-9784-5CDDFFEB2B80}";
    EXPECT_EQ(store.GetString(clsid), "Slatix Control");
    EXPECT_EQ(store.GetString(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(store.GetString(clsid + "\\ProgID"), kProgId);
    EXPECT_EQ(store.GetString(clsid + "\\MiscStatus\\1"), "131473");
    EXPECT_EQ(store.GetString(clsid + "\\TypeLib"), "{2CC77FB1-E3F4-44C3-AAA4-C7A92FA84096}");
    EXPECT_TRUE(store.KeyExists(clsid + "\\Control"));
    EXPECT_EQ(store.GetString("HKCR\\SLATIX.SlatixCtrl.1\\CLSID"), "{DF24682E-4D10-4C64-9784-5CDDFFEB2B80}");
    EXPECT_EQ(store.GetString("HKCR\\SLATIX.SlatixPropPage.1\\CLSID"), "{CC1896F8-79DE-4DA8-84CC-2E0A1F8C1B60}");
    EXPECT_EQ(store.GetString("HKCR\\TypeLib\\{2CC77FB1-E3F4-44C3-AAA4-C7A92FA84096}\\1.0"), "Slatix ActiveX 控件模块");
    EXPECT_EQ(store.GetString("HKCR\\Interface\\{CC1BD555-AAAE-420E-AB0E-44E3DDFD88CD}"), "_DSlatix");

    ServerLibrary& lib = RegisteredControl::Library();
    // After unregistering, the CLSID, ProgID and type library keys are gone and creating the
    // control reports the class as not registered.
    ASSERT_EQ(lib.unregisterServer(), S_OK);
    EXPECT_FALSE(store.KeyExists(clsid));
    EXPECT_FALSE(store.KeyExists("HKCR\\SLATIX.SlatixCtrl.1"));
    EXPECT_FALSE(store.KeyExists("HKCR\\TypeLib\\{2CC77FB1-E3F4-44C3-AAA4-C7A92FA84096}"));
    ComPtr<IUnknown> none;
    EXPECT_EQ(CoCreateInstance(CLSID_Slatix, nullptr, IID_IUnknown, none.ReleaseAndGetAddressOf()),
              REGDB_E_CLASSNOTREG);

    // A store that cannot be written fails at the type library.
    QTemporaryDir dir;
    const QString blocked = dir.filePath(QStringLiteral("file"));
    // A regular file is created where a directory is needed, so a registry path below it cannot be
    // created.
    QFile(blocked).open(QIODevice::WriteOnly);
    // Holds the directory set by the environment so it can be restored after the blocked attempt.
    const std::string previous = ::getenv("SLATIX_REGISTRY_DIR");
    ::setenv("SLATIX_REGISTRY_DIR", (blocked + QStringLiteral("/sub")).toLocal8Bit().constData(), 1);
    EXPECT_EQ(lib.registerServer(), SELFREG_E_TYPELIB);
    ::setenv("SLATIX_REGISTRY_DIR", previous.c_str(), 1);
    // Registers again in the restored store so the class is available to any test that runs after
    // this one.
    ASSERT_EQ(lib.registerServer(), S_OK);
}

}  // namespace
}  // namespace slatix
