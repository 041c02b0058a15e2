#pragma once
// CSlatixCtrl: the whiteboard as a control. A container creates it by CLSID,
// lets it make its window inside its own, calls InitWhiteBoard once and then
// drives it through _DSlatix by DISPID; room events come back through
// _DSlatixEvents to every advised sink. The control owns the frame from
// InitWhiteBoard until its window goes. UI thread only (apartment model).

#include <QPointer>
#include <memory>

#include "Slatix/frame/frame_owner.h"
#include "platform/com/com.h"

namespace slatix {

class CMainFrame;
class CSlatixCtrlWindow;
class ContainerRoomEvents;

class CSlatixCtrl final : public IDispatch, public IEventSource, public IQtControl, public IFrameOwner
{
public:
    explicit CSlatixCtrl(ModuleLock& module);

    // IUnknown
    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override;
    // IDispatch
    HRESULT GetIDsOfNames(std::span<const std::u16string> names, std::span<DISPID> ids) override;
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result,
                   unsigned* argError) override;
    // IEventSource
    HRESULT Advise(const IID& source, IDispatch* sink, std::uint32_t* cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;
    // IQtControl
    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) override;
    QWidget* ControlWindow() override;
    HRESULT DestroyControlWindow() override;
    HRESULT TranslateAccelerator(const MSG& msg) override;
    void Draw(QPainter& painter, const QRect& bounds) override;
    // IFrameOwner
    bool IsUiOn() const override { return m_bUI; }
    bool IsFullScreenEnabled() const override { return m_bEnableFullScreen != 0; }
    void SetFullScreenEnabled(bool enable) override { m_bEnableFullScreen = enable ? 1 : 0; }
    void OnFrameInitOk() override;
    QWidget* ControlWindow() const override;

    // _DSlatix, by name.
    std::int16_t ConnectToServer(const BSTR& ip, std::int32_t port, const BSTR& roomId, const BSTR& userName);
    void DisConnectServer();
    void SetRole(std::int32_t role);
    std::int32_t InitWhiteBoard(std::int32_t role);
    std::int32_t TestCommand(std::int32_t count, std::int32_t interval);
    std::int32_t IsInitOk() const { return m_bInitOk; }
    BSTR GetVersion() const;
    std::int32_t EnableFullScreen(std::int32_t enable);
    std::int32_t IsRecording() const { return 0; }
    std::int32_t testControl(const BSTR& cmd, const BSTR& arg);
    BSTR GetTotalInfo(std::int32_t flag, std::int32_t* p);
    void DoPresentation() { DisConnectServer(); }
    std::int32_t GetIsRecordStatus() const;
    void AboutBox();

    // The remote-control code a command text stands for (0 for any other text).
    static int ControlCode(const BSTR& cmd);
    CMainFrame* Frame() const { return m_pMainFrame; }
    void FireEvent(DISPID id, const std::vector<Variant>& args) const { m_events.Fire(id, args); }

private:
    ~CSlatixCtrl() override;
    void buildDispatchTable();
    void onWindowDestroyed();

    RefCount m_refs;
    ModuleLock& m_module;
    DispatchTable m_table;
    EventSource m_events;
    QPointer<CSlatixCtrlWindow> m_pWindow;  // the container's widget owns it

    // In the order the control declares them.
    CMainFrame* m_pMainFrame = nullptr;  // a Qt child of the control window
    std::int32_t m_bEnableFullScreen = 1;
    bool m_bGdiStarted = false;  // stands for the GDI+ token: held while the window exists
    std::int32_t m_bInitOk = 0;
    bool m_bUI = true;
    // Turns the room connection's news into this control's events.
    std::unique_ptr<ContainerRoomEvents> m_pRoomEvents;
};

}  // namespace slatix
