/*
 * Builds the board session and routes the notify window's messages into it. The constructor
 * creates the room socket and the file socket, then gives each part of the session references to
 * them and to the shared core, statistics, participants and downloads. `OnViewMessage` turns
 * socket, packet and timer messages into calls on those parts. `SetEvents` hands one event sink to
 * every part that reports to the container.
 */
#include "Slatix/collab/board/board_messages.h"
#include "Slatix/collab/board/board_session.h"
#include "lib/text/cp936.h"
#include "lib/wire/room_messages.h"

namespace slatix {

// Members are built in declaration order, so this list works only if the two sockets are declared
// before the parts that take references to them.
CBoardSession::CBoardSession(CElectronicPenCore& core, HWND notifyWnd)
    : m_core(core),
      m_pSock(std::make_unique<CSockBoard>(false, notifyWnd, this)),
      m_pFileSock(std::make_unique<CSockBoard>(true, notifyWnd, this)),
      m_room(*m_pSock, *m_pFileSock, notifyWnd, core, m_participants, m_stats),
      m_drawing(core, m_stats, m_downloads),
      m_sync(*m_pSock, m_room, m_participants, core, m_downloads, notifyWnd),
      m_fileLink(*m_pFileSock, m_room, core, m_downloads, notifyWnd,
                 [this](std::span<const std::uint8_t> body) { Dispatch(body); }),
      m_tests(*m_pSock, m_room, m_stats, m_downloads, [this] { return GetTotalInfo(); })
{
    m_stats.Reset();
    // The file socket's bodies and its closing go to the file link instead of `OnPacket`. The
    // destructor clears both callbacks.
    m_pFileSock->SetReceiver([this](std::span<const std::uint8_t> body) { m_fileLink.OnBody(body); },
                             [this] { m_fileLink.OnClosed(); });
}

// The socket outlives the link it reports to.
CBoardSession::~CBoardSession() { m_pFileSock->SetReceiver({}, {}); }

void CBoardSession::SetEvents(IRoomEvents* events)
{
    // The same sink, which may be null, is stored by the session and each of the three parts.
    m_pEvents = events;
    m_participants.SetEvents(events);
    m_room.SetEvents(events);
    m_tests.SetEvents(events);
}

bool CBoardSession::OnViewMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
        case kMsgRoomConnected:
            OnSockConnect(int(wParam), SOCKET(lParam));
            return true;
        case kMsgRoomClosed:
            OnSockDisconnect(int(wParam), SOCKET(lParam));
            return true;
        case kMsgPacket:
            // The body pointer arrives in lParam and its length in wParam. `OnPacket` reads the
            // bytes before this call returns.
            OnPacket({reinterpret_cast<const std::uint8_t*>(std::uintptr_t(lParam)), std::size_t(wParam)});
            return true;
        case kMsgFileConnected:
            m_fileLink.OnConnected(int(wParam));
            return true;
        case WM_TIMER:
            if (wParam == kTimerKeepAlive) {
                m_room.OnKeepAliveTimer();
                return true;
            }
            if (wParam == kTimerReconnect) {
                m_room.OnReconnectTimer();
                return true;
            }
            // Other timer ids are offered to the file link first, then to synchronisation. The
            // result is false when neither of them claims the id.
            return m_fileLink.OnTimer(UINT(wParam)) || m_sync.OnTimer(UINT(wParam));
        default:
            return false;
    }
}

void CBoardSession::onMessage(std::span<const std::uint8_t> payload)
{
    PayloadReader in(payload);
    const std::int32_t sender = in.i32();
    // The sender id is followed by a text blob in code page 936, which is converted to UTF-16
    // below.
    const std::vector<std::uint8_t> text = in.blob();
    // The sender's name is taken from the participant list rather than from the message.
    const std::u16string name = m_participants.NameOf(std::uint32_t(sender));
    const std::u16string message = wire::Cp936ToUtf16({reinterpret_cast<const char*>(text.data()), text.size()});
    // The event fires only when a sink has been set.
    if (m_pEvents) m_pEvents->OnRecvMessage(std::uint32_t(sender), name, message);
}

}  // namespace slatix
