#pragma once
// CLensixCtrl: the capture engine as a control. The whiteboard creates it by
// CLSID as a hidden child of one of its windows and drives it only through
// _DLensix by DISPID; it fires no events. It owns the graph manager for its
// whole life. UI thread only (apartment model).

#include <QPointer>
#include <QWidget>
#include <functional>

#include "Lensix/control/filter_manage.h"
#include "platform/com/com.h"

namespace slatix::lensix {

// The control's window: white with an ellipse, as the control paints itself.
class CLensixCtrlWindow : public QWidget
{
public:
    explicit CLensixCtrlWindow(QWidget* parent);
    ~CLensixCtrlWindow() override;
    // Runs once, when the window is closed or destroyed, whichever comes first.
    void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }
    static void DrawControl(QPainter& painter, const QRect& bounds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RunOnClose();
    std::function<void()> m_onClose;
};

class CLensixCtrl final : public IDispatch, public IEventSource, public IQtControl
{
public:
    explicit CLensixCtrl(ModuleLock& module, CFilterManage::Environment environment = DefaultEnvironment());

    // The product's platform pieces, with the mixer's message shown through the prompter.
    static CFilterManage::Environment DefaultEnvironment();

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) override;
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override;
    HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) override;
    QWidget* ControlWindow() override { return m_pWindow.data(); }
    HRESULT DestroyControlWindow() override;
    HRESULT TranslateAccelerator(const MSG&) override { return S_FALSE; }
    void Draw(QPainter& painter, const QRect& bounds) override;

    CFilterManage& FilterManage() { return m_FilterManage; }
    bool Stopped() const { return m_bStopped != 0; }

private:
    ~CLensixCtrl();
    void BuildDispatchTable();
    void OnWindowClosed();
    void AboutBox();

    RefCount m_refs;
    ModuleLock& m_module;
    DispatchTable m_table;
    EventSource m_events;
    QPointer<CLensixCtrlWindow> m_pWindow;

    // In the order the control declares them.
    CFilterManage m_FilterManage;
    int m_bStopped = 0;
};

// Turns the product's window handles into X11 windows for the screen source.
void InstallWindowResolver();

}  // namespace slatix::lensix
