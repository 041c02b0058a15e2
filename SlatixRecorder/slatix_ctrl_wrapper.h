#pragma once
// CSlatixctrl1: the host's wrapper of the whiteboard control. It creates the
// control by CLSID through the object layer, gives it a window inside the
// dialog, calls _DSlatix by DISPID and receives _DSlatixEvents in an event map.

#include <QRect>
#include <QString>

#include "platform/com/com.h"

class QWidget;

namespace slatix {

class CSlatixctrl1
{
public:
    CSlatixctrl1() = default;
    ~CSlatixctrl1();
    CSlatixctrl1(const CSlatixctrl1&) = delete;
    CSlatixctrl1& operator=(const CSlatixctrl1&) = delete;

    // Creates the control and its window; the event map must be filled before.
    HRESULT Create(const CLSID& clsid, QWidget* parent, const QRect& rect, int controlId);
    void Destroy();
    bool IsCreated() const { return m_dispatch.IsAttached(); }
    QWidget* Window() const;
    // Keyboard pre-translation by the control; true = it handled the message.
    bool TranslateAccelerator(const MSG& msg) const;
    EventSink& Events() { return *m_sink.Get(); }

    std::int16_t ConnectToServer(const QString& ip, std::int32_t port, const QString& roomId, const QString& user);
    void DisConnectServer();
    void SetRole(std::int32_t role);
    std::int32_t InitWhiteBoard(std::int32_t role);
    std::int32_t TestCommand(std::int32_t count, std::int32_t interval);
    std::int32_t IsInitOk();
    QString GetVersion();
    std::int32_t EnableFullScreen(std::int32_t enable);
    std::int32_t IsRecording();
    std::int32_t testControl(const QString& cmd, const QString& arg);
    QString GetTotalInfo(std::int32_t flag, std::int32_t* p);
    void DoPresentation();
    std::int32_t GetIsRecordStatus();

private:
    ComPtr<EventSink> m_sink = EventSink::Create();
    ComPtr<IQtControl> m_control;
    ComPtr<IEventSource> m_source;
    DispatchDriver m_dispatch;
    std::uint32_t m_cookie = 0;
};

}  // namespace slatix
