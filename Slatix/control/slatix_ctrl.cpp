/*
 * Implements the whiteboard control's object side. The constructor builds a dispatch table that
 * maps each DISPID to a member, and Invoke sends container calls through it. ContainerRoomEvents
 * turns the room session's callbacks into events fired to the advised sinks. InitWhiteBoard
 * creates the frame inside the control window, making a default window first if there is none, and
 * most methods return a default until that frame exists. The frame is dropped by
 * onWindowDestroyed, which runs from the window's destructor whether the container destroys the
 * window or the control is released.
 */
#include "Slatix/control/slatix_ctrl.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/control/control_window.h"
#include "Slatix/control/slatix_ids.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/main_frame.h"
#include "platform/com/control_object.h"
#include "platform/settings/paths.h"
#include "platform/settings/settings.h"

namespace slatix {

using namespace slatix_ids;

// Holds a reference to the control, which owns this object through m_pRoomEvents. Unsigned ids and
// the socket are cast to 32-bit signed values for VT_I4 arguments, so a user id above 2147483647
// reaches a sink as a negative number.
class ContainerRoomEvents final : public IRoomEvents
{
public:
    explicit ContainerRoomEvents(const CSlatixCtrl& control) : m_control(control) {}
    void OnSocketConnect(int error, net::SOCKET socket) override
    {
        m_control.FireEvent(DISPID_OnSocketConnect, {Variant::Long(error), Variant::Long(std::int32_t(socket))});
    }
    void OnSocketDisConnect() override { m_control.FireEvent(DISPID_OnSocketDisConnect, {}); }
    void OnUserLogin(std::uint32_t userId, const std::u16string& name) override
    {
        m_control.FireEvent(DISPID_OnUserLogin, {Variant::Long(std::int32_t(userId)), Variant::Bstr(name)});
    }
    void OnUserLogout(std::uint32_t userId, const std::u16string& name) override
    {
        m_control.FireEvent(DISPID_OnUserLogout, {Variant::Long(std::int32_t(userId)), Variant::Bstr(name)});
    }
    void OnUserList(const std::u16string& list, int count) override
    {
        m_control.FireEvent(DISPID_OnUserList, {Variant::Bstr(list), Variant::Long(count)});
    }
    void OnRecvMessage(std::uint32_t userId, const std::u16string& name, const std::u16string& text) override
    {
        m_control.FireEvent(DISPID_OnRecvMessage,
                            {Variant::Long(std::int32_t(userId)), Variant::Bstr(name), Variant::Bstr(text)});
    }
    void OnRequestExit(int exit) override { m_control.FireEvent(DISPID_OnRequestExit, {Variant::Long(exit)}); }

private:
    const CSlatixCtrl& m_control;
};

namespace {
constexpr int kTestSide = 30;
constexpr int kTestStep = 4;
constexpr int kTestRight = 1023;
constexpr int kTestBottom = 768;
}  // namespace

CSlatixCtrl::CSlatixCtrl(ModuleLock& module) : m_module(module), m_events(DIID__DSlatixEvents)
{
    // The lock is released only by the destructor, so the library stays loaded while this object
    // lives.
    m_module.Lock();
    buildDispatchTable();
    // Sockets need no start-up here; the random generator is seeded once per process.
    static std::once_flag seeded;
    // std::call_once seeds the generator for the first control in the process only, however many
    // are created.
    std::call_once(seeded, [] { std::srand(unsigned(std::time(nullptr))); });
    m_bEnableFullScreen = 1;
    m_pMainFrame = nullptr;
    m_bUI = ReadUiSetting(paths::ControlSettingsFile());
    m_pRoomEvents = std::make_unique<ContainerRoomEvents>(*this);
}

CSlatixCtrl::~CSlatixCtrl()
{
    if (m_pWindow) {
        // The callback is cleared before the window is deleted, so the window's destructor cannot
        // call back into this object as it is being destroyed; onWindowDestroyed is run directly
        // instead.
        m_pWindow->SetOnDestroy({});
        onWindowDestroyed();
        delete m_pWindow.data();
    }
    m_module.Unlock();
}

HRESULT CSlatixCtrl::QueryInterface(const IID& iid, void** object)
{
    return QueryControlInterface(*this, iid, DIID__DSlatix, object);
}

std::uint32_t CSlatixCtrl::Release()
{
    const std::uint32_t left = m_refs.Remove();
    // The object deletes itself when the last reference goes; the destructor is private, so this
    // is the only way it ends.
    if (left == 0) delete this;
    return left;
}

void CSlatixCtrl::buildDispatchTable()
{
    using A = std::span<Variant>;
    // Each entry pairs a DISPID and a name with argument types, a result type and a lambda that
    // reads the Variant span by position and wraps the member's result; members with no result
    // return an empty Variant.
    m_table.Add(DISPID_AboutBox, u"AboutBox", {}, VT_EMPTY, [this](A) {
        AboutBox();
        return Variant();
    });
    m_table.Add(DISPID_ConnectToServer, u"ConnectToServer", {VT_BSTR, VT_I4, VT_BSTR, VT_BSTR}, VT_I2, [this](A a) {
        return Variant::Short(ConnectToServer(a[0].bstrVal(), a[1].lVal(), a[2].bstrVal(), a[3].bstrVal()));
    });
    m_table.Add(DISPID_DisConnectServer, u"DisConnectServer", {}, VT_EMPTY, [this](A) {
        DisConnectServer();
        return Variant();
    });
    m_table.Add(DISPID_SetRole, u"SetRole", {VT_I4}, VT_EMPTY, [this](A a) {
        SetRole(a[0].lVal());
        return Variant();
    });
    m_table.Add(DISPID_InitWhiteBoard, u"InitWhiteBoard", {VT_I4}, VT_I4,
                [this](A a) { return Variant::Long(InitWhiteBoard(a[0].lVal())); });
    m_table.Add(DISPID_TestCommand, u"TestCommand", {VT_I4, VT_I4}, VT_I4,
                [this](A a) { return Variant::Long(TestCommand(a[0].lVal(), a[1].lVal())); });
    m_table.Add(DISPID_IsInitOk, u"IsInitOk", {}, VT_I4, [this](A) { return Variant::Long(IsInitOk()); });
    m_table.Add(DISPID_GetVersion, u"GetVersion", {}, VT_BSTR, [this](A) { return Variant::Bstr(GetVersion()); });
    m_table.Add(DISPID_EnableFullScreen, u"EnableFullScreen", {VT_I4}, VT_I4,
                [this](A a) { return Variant::Long(EnableFullScreen(a[0].lVal())); });
    m_table.Add(DISPID_IsRecording, u"IsRecording", {}, VT_I4, [this](A) { return Variant::Long(IsRecording()); });
    m_table.Add(DISPID_testControl, u"testControl", {VT_BSTR, VT_BSTR}, VT_I4,
                [this](A a) { return Variant::Long(testControl(a[0].bstrVal(), a[1].bstrVal())); });
    // VT_BYREF | VT_I4 makes the second argument a pointer, passed on through plVal; GetTotalInfo
    // ignores both arguments.
    m_table.Add(DISPID_GetTotalInfo, u"GetTotalInfo", {VT_I4, VT_BYREF | VT_I4}, VT_BSTR,
                [this](A a) { return Variant::Bstr(GetTotalInfo(a[0].lVal(), a[1].plVal())); });
    // Declared by the type library, not answered by the control.
    m_table.Declare(DISPID_IsReconnect, u"IsReconnect");
    m_table.Add(DISPID_DoPresentation, u"DoPresentation", {}, VT_EMPTY, [this](A) {
        DoPresentation();
        return Variant();
    });
    m_table.Add(DISPID_GetIsRecordStatus, u"GetIsRecordStatus", {}, VT_I4,
                [this](A) { return Variant::Long(GetIsRecordStatus()); });
}

HRESULT CSlatixCtrl::GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids)
{
    return m_table.GetIDsOfNames(names, ids);
}

HRESULT CSlatixCtrl::Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                            unsigned* argError)
{
    // A container may release the control from an event handler; stay alive for the call.
    const ComPtr<IDispatch> keepAlive(static_cast<IDispatch*>(this));
    return m_table.Invoke(id, flags, args, result, argError);
}

HRESULT CSlatixCtrl::Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie)
{
    return m_events.Advise(source, sink, cookie);
}

HRESULT CSlatixCtrl::Unadvise(std::uint32_t cookie) { return m_events.Unadvise(cookie); }

HRESULT CSlatixCtrl::CreateControlWindow(QWidget* parent, const QRect& rect, int controlId)
{
    // There is one window per control: a second request returns E_UNEXPECTED and leaves the
    // existing window alone.
    if (m_pWindow) return E_UNEXPECTED;
    auto* window = new CSlatixCtrlWindow(parent);
    window->setObjectName(QString::number(controlId));
    window->setGeometry(rect);
    // This callback lets a window deleted by its parent widget still clear the frame pointer and
    // the flag here.
    window->SetOnDestroy([this] { onWindowDestroyed(); });
    // QPointer turns null by itself when the widget is deleted elsewhere, so later checks of
    // m_pWindow stay valid after the container removes the window.
    m_pWindow = window;
    m_bGdiStarted = true;
    window->show();
    return S_OK;
}

QWidget* CSlatixCtrl::ControlWindow() { return m_pWindow.data(); }

QWidget* CSlatixCtrl::ControlWindow() const { return m_pWindow.data(); }

HRESULT CSlatixCtrl::DestroyControlWindow()
{
    if (!m_pWindow) return S_FALSE;
    delete m_pWindow.data();  // its destructor runs onWindowDestroyed
    return S_OK;
}

void CSlatixCtrl::onWindowDestroyed()
{
    // A full-screen frame is not the window's child: it goes explicitly.
    if (m_pMainFrame && m_pMainFrame->parentWidget() != m_pWindow.data()) delete m_pMainFrame;
    m_pMainFrame = nullptr;
    m_bGdiStarted = false;
}

HRESULT CSlatixCtrl::TranslateAccelerator(const MSG& msg)
{
    // S_OK tells the container that the frame used the key; with no frame, every message goes back
    // to the container.
    return m_pMainFrame && m_pMainFrame->FilterKeys(msg) ? S_OK : S_FALSE;
}

void CSlatixCtrl::Draw(QPainter& painter, const QRect& bounds)
{
    CSlatixCtrlWindow::DrawDesignPicture(painter, bounds);
}

void CSlatixCtrl::OnFrameInitOk()
{
    // This is set when the frame reports it is ready. IsInitOk returns it, and OnInitOk goes to
    // every sink with the argument 0.
    m_bInitOk = 1;
    FireEvent(DISPID_OnInitOk, {Variant::Long(0)});
}

std::int16_t CSlatixCtrl::ConnectToServer(const BSTR& ip, std::int32_t port, const BSTR& roomId, const BSTR& userName)
{
    // The call returns 0 when there is no frame, that is, before InitWhiteBoard or after the
    // window is gone.
    if (!m_pMainFrame) return 0;
    return m_pMainFrame->Session()->ConnectToServer(ip, port, roomId, userName);
}

void CSlatixCtrl::DisConnectServer()
{
    if (m_pMainFrame) m_pMainFrame->Session()->DisConnectServer();
}

void CSlatixCtrl::SetRole(std::int32_t role)
{
    if (!m_pMainFrame) return;
    m_pMainFrame->SetRole(role);
    // The frame takes the new role before the session is told of the change.
    m_pMainFrame->Session()->OnRoleChanged();
}

std::int32_t CSlatixCtrl::InitWhiteBoard(std::int32_t role)
{
    // Only the first call, or the first call after the window is destroyed, builds a frame; later
    // calls just set the role and return the view handle again.
    if (!m_pMainFrame) {
        if (!m_pWindow) {
            // A container that never asked for the window still gets a working board.
            CreateControlWindow(nullptr, QRect(0, 0, 1278, 766), 0);
        }
        auto* frame = new CMainFrame(*this);
        OutputDebugString(QStringLiteral("CSlatixCtrl::Create   1"));
        m_pMainFrame = frame;
        // The window learns of the frame before Create, so its paint and resize handlers already
        // see it once it becomes a child.
        m_pWindow->SetFrame(frame);
        const bool created = frame->Create(m_pWindow, m_pWindow->rect());
        // Room events are wired whenever a session exists, even when Create reported failure.
        if (frame->Session()) frame->Session()->SetEvents(m_pRoomEvents.get());
        if (!created) {
            // The container expects a handle back and treats the board as usable.
            OutputDebugString(QStringLiteral("CSlatixCtrl::Create   failed"));
        }
        OutputDebugString(QStringLiteral("CSlatixCtrl::Create   2"));
    }
    SetRole(role);
    return std::int32_t(m_pMainFrame->View()->Handle());
}

std::int32_t CSlatixCtrl::TestCommand(std::int32_t count, std::int32_t interval)
{
    if (!m_pMainFrame) return 0;
    CMainView* view = m_pMainFrame->View();
    CElectronicPenCore& core = view->Core();
    int left = 0;
    int top = 0;
    // Each rectangle takes its bounds from kAttrDragRect, is sent and is added to the current
    // page. Left moves by 4 each time: when left is 994 the box's right edge is 1024, which is
    // past 1023, so left restarts at 0 and then becomes 4, and top moves down 4. Top goes back to
    // 0 once a box's bottom passes 768.
    for (std::int32_t i = 0; i < count; ++i) {
        const RECT box{left, top, left + kTestSide, top + kTestSide};
        core.MutableAttributes().SetRect(kAttrDragRect, box);
        auto rect = std::make_unique<CRectangle>(core.CurrentPageId(), 0, view->Handle(), &core);
        rect->LoadAttributes();
        rect->Create();
        rect->Send(0, false);
        core.Entities().AddEntity(core.CurrentPageId(), std::move(rect));
        // The sleep blocks the UI thread for the given number of milliseconds per rectangle, and
        // the board is redrawn only once, after the loop.
        if (interval > 0) std::this_thread::sleep_for(std::chrono::milliseconds(interval));
        if (box.right > kTestRight) {
            left = 0;
            top += kTestStep;
        }
        if (box.bottom > kTestBottom) top = 0;
        left += kTestStep;
    }
    core.Redraw(true);
    return 0;
}

BSTR CSlatixCtrl::GetVersion() const { return kVersion; }

std::int32_t CSlatixCtrl::EnableFullScreen(std::int32_t enable)
{
    // The value is stored as given; IsFullScreenEnabled treats any value other than 0 as enabled.
    m_bEnableFullScreen = enable;
    return 0;
}

int CSlatixCtrl::ControlCode(const BSTR& cmd) { return CBoardSession::ControlCode(cmd); }

std::int32_t CSlatixCtrl::testControl(const BSTR& cmd, const BSTR&)
{
    // An empty command returns -1 and a missing frame returns -2, before the session sees the
    // text.
    if (cmd.empty()) return -1;
    if (!m_pMainFrame) return -2;
    return m_pMainFrame->Session()->TestControl(cmd);
}

BSTR CSlatixCtrl::GetTotalInfo(std::int32_t, std::int32_t*)
{
    if (!m_pMainFrame) return {};
    return m_pMainFrame->Session()->GetTotalInfo();
}

// Without a frame this returns 0, and IsRecording returns 0 in every case.
std::int32_t CSlatixCtrl::GetIsRecordStatus() const { return m_pMainFrame ? m_pMainFrame->RecordingFlag() : 0; }

void CSlatixCtrl::AboutBox()
{
    // The modal dialog is parented to the control window, or is top-level when there is none. exec
    // blocks until OK is pressed, and the layout, label and buttons belong to the dialog.
    QDialog box(m_pWindow);
    box.setWindowTitle(QStringLiteral("Slatix Control"));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(QStringLiteral("Slatix v1.0.17"), &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

}  // namespace slatix
