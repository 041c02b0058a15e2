#include "server/roomd/room_service.h"

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"

namespace slatix::server {

namespace {

using namespace slatix::wire;

// Codes only the server sends; a board that sends them is not relayed.
bool isServerOnly(std::uint8_t code)
{
    return code == SC_USERLOGOUT || code == SC_SYNCHRONOUS || code == FILE_SERVER_INFO || code == REQUEST_RESYNC;
}

class RoomSession final : public SessionHandler
{
public:
    RoomSession(RoomService& service, const std::shared_ptr<Peer>& peer)
        : m_service(service), m_peer(peer), m_peerId(peer->PeerId())
    {
    }

    void OnBody(std::span<const std::uint8_t> body) override;
    void OnClosed() override { leave(); }

private:
    std::uint32_t userId()
    {
        if (m_userId == 0) m_userId = m_service.NextUserId();
        return m_userId;
    }
    void reply(std::vector<std::uint8_t> frame)
    {
        if (auto p = m_peer.lock()) p->Deliver(MakeFrame(std::move(frame)));
    }
    void join(std::span<const std::uint8_t> body);
    void leave();
    void relay(std::span<const std::uint8_t> body);
    void deliverAddressed(std::span<const std::uint8_t> body);
    void protocolError() { m_service.Stats().protocolErrors++; }

    template <class F>
    void inRoom(F&& f)
    {
        if (!m_room) return;
        asio::post(m_room->Strand(), [room = m_room, f = std::forward<F>(f)]() mutable { f(*room); });
    }

    RoomService& m_service;
    std::weak_ptr<Peer> m_peer;
    const std::uint64_t m_peerId;
    std::uint32_t m_userId = 0;
    std::shared_ptr<Room> m_room;
};

void RoomSession::OnBody(std::span<const std::uint8_t> body)
{
    const std::uint8_t code = body[0] & kCodeMask;
    switch (code) {
        case GET_USERID:
            reply(EncodeUserIdReply(userId()));
            return;
        case JOIN_STREAM_CONTROLLER:
            join(body);
            return;
        case CS_GETUSERLIST:
            if (m_room) {
                inRoom([peerId = m_peerId](Room& room) { room.SendUserList(peerId); });
            } else {
                reply(EncodeUserListReply({}));
            }
            return;
        case CC_PING: {
            // Returned unchanged: the sender measures its round trip with it.
            reply(EncodeFrame(body));
            if (const auto ping = ParsePing(body)) {
                inRoom([peerId = m_peerId, ready = ping->ready != 0, teacher = ping->teacher != 0](Room& room) {
                    room.UpdatePing(peerId, ready, teacher);
                });
            }
            return;
        }
        case GET_FILE_SERVER:
            if (!m_service.Config().fileServerHost.empty())
                reply(EncodeFileServerInfo({m_service.Config().fileServerPort, m_service.Config().fileServerHost}));
            return;
        case CC_USERDATA:
            deliverAddressed(body);
            return;
        case CS_SYNCHRONOUS:
            inRoom([peerId = m_peerId](Room& room) { room.AskForSync(peerId); });
            return;
        default:
            if (isServerOnly(code)) {
                protocolError();
                return;
            }
            relay(body);
            return;
    }
}

void RoomSession::join(std::span<const std::uint8_t> body)
{
    auto parsed = ParseJoin(body);
    if (!parsed || parsed->roomId.empty() || parsed->roomId.size() > m_service.Config().maxRoomIdBytes) {
        protocolError();
        return;
    }
    auto peer = m_peer.lock();
    if (!peer) return;
    // The id the board claims is ignored: it is the one this connection was
    // given, or a fresh one for a board that skipped GET_USERID.
    RoomMember member{peer, userId(), std::move(parsed->userName)};
    if (member.name.size() > m_service.Config().maxNameBytes) member.name.resize(m_service.Config().maxNameBytes);

    auto room = m_service.Rooms().Acquire(parsed->roomId);
    if (m_room && m_room != room) leave();
    m_room = room;
    asio::post(room->Strand(), [room, member = std::move(member), rooms = &m_service.Rooms()]() mutable {
        room->Join(std::move(member));
        rooms->JoinDone(*room);
    });
}

void RoomSession::leave()
{
    if (!m_room) return;
    auto room = std::move(m_room);
    m_room.reset();
    asio::post(room->Strand(), [room, peerId = m_peerId, rooms = &m_service.Rooms()] {
        room->Leave(peerId);
        rooms->ReleaseIfEmpty(room);
    });
}

void RoomSession::relay(std::span<const std::uint8_t> body)
{
    if (!m_room) return;
    // Encoded once for the whole room. The forwarded mark is the server's to
    // set: a relayed body never carries it.
    std::vector<std::uint8_t> frame = EncodeFrame(body);
    frame[kFrameHeaderSize] &= kCodeMask;
    inRoom([peerId = m_peerId, frame = MakeFrame(std::move(frame))](Room& room) { room.Relay(peerId, frame); });
}

void RoomSession::deliverAddressed(std::span<const std::uint8_t> body)
{
    const auto addressed = ParseAddressed(body);
    if (!addressed) {
        protocolError();
        return;
    }
    std::vector<std::uint8_t> inner(addressed->innerFrame.begin(), addressed->innerFrame.end());
    inner[kFrameHeaderSize] |= kForwardedMark;
    inRoom([target = addressed->target, frame = MakeFrame(std::move(inner))](Room& room) {
        room.DeliverTo(target, frame);
    });
}

}  // namespace

RoomService::RoomService(asio::any_io_executor executor, RoomServiceConfig config, ServerStats& stats)
    : m_config(std::move(config)), m_stats(stats), m_rooms(std::move(executor), stats)
{
}

std::unique_ptr<SessionHandler> RoomService::NewSession(const std::shared_ptr<Peer>& peer)
{
    return std::make_unique<RoomSession>(*this, peer);
}

std::uint32_t RoomService::NextUserId()
{
    std::uint32_t id = m_nextUserId++;
    while (id == 0) id = m_nextUserId++;
    return id;
}

}  // namespace slatix::server
