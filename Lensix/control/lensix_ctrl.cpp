/*
 * Hosts the capture engine as a scriptable control. Its window paints a white ellipse and runs one
 * close action at most once, whether it is closed or destroyed first. The control counts its own
 * references, holds the module lock for its lifetime, and answers Invoke through a table that maps
 * each dispatch number to a lambda forwarding to the CFilterManage member. Creating the window
 * installs the window resolver, selects the microphone and ties the window's closing to a single
 * Stop of the filter manager.
 */
#include "Lensix/control/lensix_ctrl.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>

#include "Lensix/control/lensix_ids.h"
#include "platform/com/control_object.h"
#include "platform/win/prompter.h"

namespace slatix::lensix {

using namespace slatix::lensix_ids;

CLensixCtrlWindow::CLensixCtrlWindow(QWidget* parent) : QWidget(parent) {}

CLensixCtrlWindow::~CLensixCtrlWindow() { RunOnClose(); }

void CLensixCtrlWindow::RunOnClose()
{
    // std::exchange empties m_onClose before calling it, so the later of closeEvent and the
    // destructor finds nothing to run and the action happens at most once.
    if (auto run = std::exchange(m_onClose, {})) run();
}

void CLensixCtrlWindow::DrawControl(QPainter& painter, const QRect& bounds)
{
    painter.fillRect(bounds, Qt::white);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel on the right and bottom so the outline stays inside bounds; for 100 by
    // 50 bounds the ellipse rectangle is 99 by 49.
    painter.drawEllipse(bounds.adjusted(0, 0, -1, -1));
}

void CLensixCtrlWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawControl(painter, rect());
}

void CLensixCtrlWindow::closeEvent(QCloseEvent* event)
{
    RunOnClose();
    QWidget::closeEvent(event);
}

CFilterManage::Environment CLensixCtrl::DefaultEnvironment()
{
    CFilterManage::Environment env;
    // Only the mixer message is filled in here; every other member keeps the value Environment
    // gives it by default.
    env.mixerMessage = [](const std::u16string& text) {
        GetPrompter().MessageBox(nullptr, QString::fromStdU16String(text), QStringLiteral("Lensix"), MB_OK);
    };
    return env;
}

CLensixCtrl::CLensixCtrl(ModuleLock& module, CFilterManage::Environment environment)
    : m_module(module), m_events(DIID__DLensixEvents), m_FilterManage(std::move(environment))
{
    // Taken first and released last in the destructor, so the module counts as busy for the
    // control's whole life.
    m_module.Lock();
    BuildDispatchTable();
}

CLensixCtrl::~CLensixCtrl()
{
    // QPointer is null if the window is already gone; deleting a live one runs its close action,
    // and so the single Stop, before the filter manager member is destroyed.
    if (m_pWindow) delete m_pWindow.data();  // runs the stop sequence if it has not run
    m_module.Unlock();
}

HRESULT CLensixCtrl::QueryInterface(const IID& iid, void** object)
{
    return QueryControlInterface(*this, iid, DIID__DLensix, object);
}

std::uint32_t CLensixCtrl::Release()
{
    const std::uint32_t left = m_refs.Remove();
    // The destructor is private, so a count reaching zero here is the only way the control is
    // freed.
    if (left == 0) delete this;
    return left;
}

void CLensixCtrl::BuildDispatchTable()
{
    using A = std::span<Variant>;
    auto none = [] { return Variant(); };
    // Every lambda captures the manager by reference; it is a member of this control, so it lives
    // as long as the table that calls into it.
    CFilterManage& fm = m_FilterManage;
    m_table.Add(DISPID_ABOUTBOX, u"AboutBox", {}, VT_EMPTY, [this, none](A) {
        AboutBox();
        return none();
    });
    // Window handles arrive as 32-bit longs and pass through uint32 before HWND, so they are
    // zero-extended: -1 becomes 0xFFFFFFFF.
    m_table.Add(DISPID_evcStart, u"evcStart", {VT_BSTR, VT_I4, VT_I4, VT_I4, VT_I4, VT_I4}, VT_I4, [&fm](A a) {
        return Variant::Long(fm.Start(a[0].bstrVal(), HWND(std::uint32_t(a[1].lVal())), a[2].lVal(), a[3].lVal(),
                                      a[4].lVal(), a[5].lVal()));
    });
    // The declared argument is accepted and ignored; evcPause, evcResume, evcRun and evcInitSound
    // do the same with theirs.
    m_table.Add(DISPID_evcStop, u"evcStop", {VT_I4}, VT_I4, [&fm](A) {
        fm.Stop();
        return Variant::Long(0);
    });
    m_table.Add(DISPID_evcIsRecording, u"evcIsRecording", {}, VT_I4,
                [&fm](A) { return Variant::Long(fm.IsRecording()); });
    m_table.Add(DISPID_GetVersion, u"GetVersion", {}, VT_BSTR, [](A) { return Variant::Bstr(kVersion); });
    m_table.Add(DISPID_evcPause, u"evcPause", {VT_I4}, VT_I4, [&fm](A) {
        fm.Pause();
        return Variant::Long(0);
    });
    m_table.Add(DISPID_evcResume, u"evcResume", {VT_I4}, VT_I4, [&fm](A) {
        fm.Resume();
        return Variant::Long(0);
    });
    m_table.Add(DISPID_evcRun, u"evcRun", {VT_I4}, VT_I4, [&fm](A) { return Variant::Long(fm.RunGraph()); });
    m_table.Add(DISPID_evcInitSound, u"evcInitSound", {VT_I4}, VT_I4,
                [&fm](A) { return Variant::Long(fm.InitSound()); });
    m_table.Add(DISPID_evcSetRecordWindow, u"evcSetRecordWindow", {VT_I4}, VT_I4,
                [&fm](A a) { return Variant::Long(fm.SetRecordWindow(HWND(std::uint32_t(a[0].lVal())))); });
    m_table.Add(DISPID_evcSetVideoFps, u"evcSetVideoFps", {VT_I4}, VT_EMPTY, [&fm, none](A a) {
        fm.SetFrameDuration(a[0].lVal());
        return none();
    });
    // The string in the first slot is accepted but unused; only the owner handle in the second
    // slot is read.
    m_table.Add(DISPID_evcStartCaptureVideo, u"evcStartCaptureVideo", {VT_BSTR, VT_I4}, VT_I4, [&fm](A a) {
        return Variant::Long(std::int32_t(fm.StartCaptureVideo(HWND(std::uint32_t(a[1].lVal())))));
    });
    m_table.Add(DISPID_evcHandleGraphEvent, u"evcHandleGraphEvent", {}, VT_EMPTY, [&fm, none](A) {
        fm.HandleGraphEvent();
        return none();
    });
    m_table.Add(DISPID_evcCloseVideoCapture, u"evcCloseVideoCapture", {}, VT_EMPTY, [&fm, none](A) {
        fm.CloseVideoCapture();
        return none();
    });
    m_table.Add(DISPID_evcNotifyVideoOwnerMessage, u"evcNotifyVideoOwnerMessage", {VT_I4, VT_I4, VT_I4, VT_I4},
                VT_EMPTY, [&fm, none](A a) {
                    // WPARAM passes through uint32 and is zero-extended, while LPARAM comes
                    // straight from the signed long and keeps its sign, so -1 arrives as
                    // 0xFFFFFFFF and -1 respectively.
                    fm.NotifyVideoOwnerMessage(HWND(std::uint32_t(a[0].lVal())), UINT(a[1].lVal()),
                                               WPARAM(std::uint32_t(a[2].lVal())), LPARAM(a[3].lVal()));
                    return none();
                });
    m_table.Add(DISPID_evcResizeVideoWindow, u"evcResizeVideoWindow", {}, VT_EMPTY, [&fm, none](A) {
        fm.ResizeVideoWindow();
        return none();
    });
    m_table.Add(DISPID_evcCaptureVideoPause, u"evcCaptureVideoPause", {}, VT_EMPTY, [&fm, none](A) {
        fm.CaptureVideoPause();
        return none();
    });
    m_table.Add(DISPID_evcCaptureVideoResume, u"evcCaptureVideoResume", {}, VT_EMPTY, [&fm, none](A) {
        fm.CaptureVideoResume();
        return none();
    });
    m_table.Add(DISPID_evcCaptureAVConfig, u"evcCaptureAVConfig", {VT_I4}, VT_EMPTY, [&fm, none](A a) {
        fm.CaptureAVConfig(a[0].lVal());
        return none();
    });
    m_table.Add(DISPID_evcCaptureImageSaveBitMap, u"evcCaptureImageSaveBitMap", {VT_BSTR}, VT_EMPTY, [&fm, none](A a) {
        fm.CaptureImageSaveBitMap(a[0].bstrVal());
        return none();
    });
    // The recording always takes the default microphone, plain.
    m_table.Add(DISPID_evcSetAudioMixMode, u"evcSetAudioMixMode", {VT_I4}, VT_EMPTY, [none](A) { return none(); });
    m_table.Add(DISPID_evcSetAudioDeNoiseMode, u"evcSetAudioDeNoiseMode", {VT_I4}, VT_EMPTY,
                [none](A) { return none(); });
    // 0 .wmv (the default), 1 .mp4 (H.264 + AAC); taken by the next evcStart.
    m_table.Add(DISPID_evcSetFileFormat, u"evcSetFileFormat", {VT_I4}, VT_I4,
                [&fm](A a) { return Variant::Long(fm.SetFileFormat(a[0].lVal())); });
}

HRESULT CLensixCtrl::GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids)
{
    return m_table.GetIDsOfNames(names, ids);
}

HRESULT CLensixCtrl::Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                            unsigned* argError)
{
    // Holds a reference to the control for the length of the table call, so a method that drops
    // the caller's last reference does not free the object while it runs.
    const ComPtr<IDispatch> keepAlive(static_cast<IDispatch*>(this));
    return m_table.Invoke(id, flags, args, result, argError);
}

HRESULT CLensixCtrl::Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie)
{
    return m_events.Advise(source, sink, cookie);
}

HRESULT CLensixCtrl::Unadvise(std::uint32_t cookie) { return m_events.Unadvise(cookie); }

HRESULT CLensixCtrl::CreateControlWindow(QWidget* parent, const QRect& rect, int controlId)
{
    // One window at a time; once the window is deleted the QPointer turns null and a new one may
    // be created.
    if (m_pWindow) return E_UNEXPECTED;
    InstallWindowResolver();
    auto* window = new CLensixCtrlWindow(parent);
    window->setObjectName(QString::number(controlId));
    window->setGeometry(rect);
    // The action captures this; the control deletes any live window in its destructor, so the
    // action never runs after the control is gone.
    window->SetOnClose([this] { OnWindowClosed(); });
    m_pWindow = window;
    // As the control's window is created: the microphone becomes the recording input.
    SelectMicrophoneRecording();
    window->show();
    return S_OK;
}

HRESULT CLensixCtrl::DestroyControlWindow()
{
    // S_FALSE reports that there was no window; deleting one runs its close action through the
    // window's destructor.
    if (!m_pWindow) return S_FALSE;
    delete m_pWindow.data();
    return S_OK;
}

void CLensixCtrl::OnWindowClosed()
{
    // The flag makes Stop run once per control, so closing a window created later stops nothing.
    if (m_bStopped != 0) return;
    m_bStopped = 1;
    m_FilterManage.Stop();
}

// Lets the host paint the control without a window, with the same drawing the window uses.
void CLensixCtrl::Draw(QPainter& painter, const QRect& bounds) { CLensixCtrlWindow::DrawControl(painter, bounds); }

void CLensixCtrl::AboutBox()
{
    GetPrompter().MessageBox(m_pWindow,
                             QStringLiteral("Lensix Control，版本 %1").arg(QString::fromStdU16String(kVersion)),
                             QStringLiteral("关于 Lensix Control"), MB_OK | MB_ICONINFORMATION);
}

void InstallWindowResolver()
{
    SetWindowResolver([](std::uintptr_t handle) -> WindowTarget {
        QWidget* widget = WidgetFromHandle(HWND(handle));
        // Only an X11 session has native windows to read the screen through.
        if (!widget || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
        QWidget* top = widget->window();
        // The target names the top-level window's native id; with part left empty it stands for
        // the whole window.
        WindowTarget target{std::uint32_t(top->winId()), {}};
        // A window inside another (the board inside the frame) is the part of
        // the native window it covers, not the whole frame with its bars.
        if (widget != top) {
            const qreal ratio = top->devicePixelRatioF();
            const QRect part(widget->mapTo(top, QPoint(0, 0)), widget->size());
            // Logical coordinates are scaled to device pixels, right and bottom one past the last
            // pixel: at ratio 2, a widget at 10,20 sized 100 by 50 gives 20,40 to 220,140.
            target.part = {int(part.left() * ratio), int(part.top() * ratio), int((part.right() + 1) * ratio),
                           int((part.bottom() + 1) * ratio)};
        }
        return target;
    });
}

}  // namespace slatix::lensix
