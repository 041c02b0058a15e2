/*
 * Serves the room protocol for each connection. RoomService makes one RoomSession per peer. The
 * session reads each body's code and either answers it directly, forwards it to the room it
 * joined, or holds it. Bodies that need a user id are queued, along with everything after them,
 * until the cluster reports ids available; resume then replays them in arrival order. Room work is
 * always posted to that room's strand with a shared_ptr copy, so the room outlives the session's
 * leave. The service also hands out user ids and picks each room's file server by hashing, so
 * every daemon picks the same one.
 */
#include "server/roomd/room_service.h"

#include <deque>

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

// What a connection may send while it waits for its user id from Redis.
constexpr std::size_t kMaxHeldBytes = 256 * 1024;

// Protocol state of one connection. The peer is kept only weakly, so replies to a closed
// connection are dropped. The user id, once nonzero, is never reset. m_room is the room last
// joined, or null.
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
    // False when no id can be had yet: the body must wait.
    bool haveUserId()
    {
        // Zero means no id. A nonzero id is asked for once and then reused, so GET_USERID and
        // JOIN_STREAM_CONTROLLER on one connection see the same value.
        if (m_userId != 0) return true;
        if (const auto id = m_service.NextUserId()) m_userId = *id;
        return m_userId != 0;
    }
    static bool needsUserId(std::span<const std::uint8_t> body);
    void waitForUserId();
    void handle(std::span<const std::uint8_t> body);
    void hold(std::span<const std::uint8_t> body);
    void resume();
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
        // Without a room the work is dropped silently. The lambda owns a copy of the room pointer,
        // so the room stays alive until the posted call runs, even if the session leaves or
        // switches rooms meanwhile.
        if (!m_room) return;
        asio::post(m_room->Strand(), [room = m_room, f = std::forward<F>(f)]() mutable { f(*room); });
    }

    RoomService& m_service;
    std::weak_ptr<Peer> m_peer;
    const std::uint64_t m_peerId;
    std::uint32_t m_userId = 0;
    std::shared_ptr<Room> m_room;
    bool m_waiting = false;                        // for a user id
    std::deque<std::vector<std::uint8_t>> m_held;  // bodies behind the wait, in order
    std::size_t m_heldBytes = 0;
};

void RoomSession::OnBody(std::span<const std::uint8_t> body)
{
    // Once waiting, every body is held, even one that needs no id, so the replay in resume keeps
    // the order the board sent them in.
    if (m_waiting) {
        hold(body);
        return;
    }
    // Without a cluster NextUserId always yields an id, so only a clustered service ever reaches
    // the wait.
    if (needsUserId(body) && !haveUserId()) {
        hold(body);
        waitForUserId();
        return;
    }
    handle(body);
}

bool RoomSession::needsUserId(std::span<const std::uint8_t> body)
{
    const std::uint8_t code = body[0] & kCodeMask;
    return code == GET_USERID || code == JOIN_STREAM_CONTROLLER;
}

void RoomSession::waitForUserId()
{
    // The flag makes OnBody hold everything until resume clears it. The cluster's callback does
    // not call resume itself: it hands resume to the peer's Post, and only while the peer still
    // exists. If the connection is gone, the held bodies are never replayed.
    m_waiting = true;
    std::weak_ptr<Peer> weak = m_peer;
    m_service.GetCluster()->WhenUserIdAvailable([weak, this] {
        if (auto p = weak.lock()) p->Post([this] { resume(); });
    });
}

void RoomSession::hold(std::span<const std::uint8_t> body)
{
    // The body that crosses the limit is counted but not kept, and the connection is dropped. For
    // example, with 250 KiB held, a 10 KiB body makes 260 KiB, which is over 256 KiB.
    m_heldBytes += body.size();
    if (m_heldBytes > kMaxHeldBytes) {
        protocolError();
        if (auto p = m_peer.lock()) p->Disconnect();
        return;
    }
    m_held.emplace_back(body.begin(), body.end());
}

void RoomSession::resume()
{
    // Bodies are taken from the front one at a time, so a body still lacking an id blocks all that
    // follow it. m_heldBytes shrinks with each body handled.
    m_waiting = false;
    while (!m_held.empty()) {
        // Another board may have taken the ids first: the body stays in front.
        if (needsUserId(m_held.front()) && !haveUserId()) {
            waitForUserId();
            return;
        }
        const auto body = std::move(m_held.front());
        m_held.pop_front();
        m_heldBytes -= body.size();
        handle(body);
    }
}

void RoomSession::handle(std::span<const std::uint8_t> body)
{
    // The code is the first body byte under kCodeMask; bits outside the mask are ignored for
    // dispatch.
    const std::uint8_t code = body[0] & kCodeMask;
    switch (code) {
        case GET_USERID:
            // m_userId is nonzero here, because both OnBody and resume pass such a body through
            // haveUserId before handle.
            reply(EncodeUserIdReply(m_userId));
            return;
        case JOIN_STREAM_CONTROLLER:
            join(body);
            return;
        case CS_GETUSERLIST:
            if (m_room) {
                inRoom([peerId = m_peerId](Room& room) { room.SendUserList(peerId); });
            } else {
                // A board outside any room gets an empty list rather than no answer.
                reply(EncodeUserListReply({}));
            }
            return;
        case CC_PING: {
            // Returned unchanged: the sender measures its round trip with it.
            reply(EncodeFrame(body));
            // Only a ping that parses updates the room's ready and teacher flags; the echo above
            // is sent either way.
            if (const auto ping = ParsePing(body)) {
                inRoom([peerId = m_peerId, ready = ping->ready != 0, teacher = ping->teacher != 0](Room& room) {
                    room.UpdatePing(peerId, ready, teacher);
                });
            }
            return;
        }
        case GET_FILE_SERVER:
            // Without a room an empty id is passed, which still yields the server when exactly one
            // is configured. No server means no reply at all.
            if (const auto* server = m_service.FileServerFor(m_room ? m_room->Id() : std::string()))
                reply(EncodeFileServerInfo({server->port, server->host}));
            return;
        case CC_USERDATA:
            deliverAddressed(body);
            return;
        case CS_SYNCHRONOUS:
            inRoom([peerId = m_peerId](Room& room) { room.AskForSync(peerId); });
            return;
        default:
            // Codes only the server may send are counted as protocol errors and dropped; any other
            // code not handled above is relayed to the room.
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
    // A join with a missing, empty or over-long room id is rejected without touching the current
    // room.
    if (!parsed || parsed->roomId.empty() || parsed->roomId.size() > m_service.Config().maxRoomIdBytes) {
        protocolError();
        return;
    }
    auto peer = m_peer.lock();
    if (!peer) return;
    // The id the board claims is ignored: it is the one this connection was
    // given, or a fresh one for a board that skipped GET_USERID.
    RoomMember member{peer, m_userId, std::move(parsed->userName)};
    if (member.name.size() > m_service.Config().maxNameBytes) member.name.resize(m_service.Config().maxNameBytes);

    // The new room is acquired before the old one is left. Rejoining the same room skips leave and
    // posts another Join for it.
    auto room = m_service.Rooms().Acquire(parsed->roomId);
    if (m_room && m_room != room) leave();
    m_room = room;
    // Join and JoinDone run back to back on the room's strand, so JoinDone sees the member already
    // added.
    asio::post(room->Strand(), [room, member = std::move(member), rooms = &m_service.Rooms()]() mutable {
        room->Join(std::move(member));
        rooms->JoinDone(*room);
    });
}

void RoomSession::leave()
{
    // m_room is cleared at once, so later bodies see no room. Leave and then ReleaseIfEmpty run
    // later on the old room's strand, so the release check sees the member gone.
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
    // Checked here as well so that a body with no room is never encoded.
    if (!m_room) return;
    // Encoded once for the whole room. The forwarded mark is the server's to
    // set: a relayed body never carries it.
    std::vector<std::uint8_t> frame = EncodeFrame(body);
    // kFrameHeaderSize indexes the code byte, the first body byte, inside the encoded frame.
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
    // The mark is set on the inner frame's code byte, the same bit relay clears on what it
    // forwards.
    inner[kFrameHeaderSize] |= kForwardedMark;
    inRoom([target = addressed->target, frame = MakeFrame(std::move(inner))](Room& room) {
        room.DeliverTo(target, frame);
    });
}

}  // namespace

RoomService::RoomService(asio::any_io_executor executor, RoomServiceConfig config, ServerStats& stats, Cluster* cluster)
    : m_config(std::move(config)), m_stats(stats), m_cluster(cluster), m_rooms(std::move(executor), stats, cluster)
{
}

std::unique_ptr<SessionHandler> RoomService::NewSession(const std::shared_ptr<Peer>& peer)
{
    // The session keeps a reference to this service, so the service must outlive every session it
    // makes.
    return std::make_unique<RoomSession>(*this, peer);
}

std::optional<std::uint32_t> RoomService::NextUserId()
{
    // With a cluster the id comes from TakeUserId, which may return nothing. Without one, an
    // atomic counter counts up from 1 and skips 0. After 4294967295 the counter wraps, yields 0,
    // which is skipped, and then 1.
    if (m_cluster) return m_cluster->TakeUserId();
    std::uint32_t id = m_nextUserId++;
    while (id == 0) id = m_nextUserId++;
    return id;
}

namespace {

std::uint64_t mix(std::uint64_t x)
{
    // Scrambles all 64 bits so that servers whose hashed names differ only a little still get
    // widely spread scores.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ull)
{
    // Each byte is xored in and then multiplied. The seed parameter lets FileServerFor chain a
    // server's name onto the room's hash.
    for (const char c : bytes) {
        h ^= std::uint8_t(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// "007" and "7" are one room to the file server, which reads a number.
std::string canonicalRoom(const std::string& roomId)
{
    // Only an all-digit id is trimmed: "007" gives "7", "000" gives "0", "" stays "", and "007a"
    // is returned unchanged, zeros and all.
    const auto first = roomId.find_first_not_of('0');
    if (first == std::string::npos) return roomId.empty() ? roomId : "0";
    for (std::size_t i = first; i < roomId.size(); ++i)
        if (roomId[i] < '0' || roomId[i] > '9') return roomId;
    return roomId.substr(first);
}

}  // namespace

const FileServerAddress* RoomService::FileServerFor(const std::string& roomId) const
{
    const auto& servers = m_config.fileServers;
    if (servers.empty()) return nullptr;
    // A single server serves every room, even for a board with no room. With several servers, an
    // empty id cannot be placed.
    if (servers.size() == 1) return &servers.front();
    if (roomId.empty()) return nullptr;
    const std::uint64_t room = fnv1a(canonicalRoom(roomId));
    const FileServerAddress* best = nullptr;
    std::uint64_t bestScore = 0;
    for (const auto& s : servers) {
        // Each server scores the room hash extended by its host:port text. The highest score wins,
        // and an exact tie keeps the earlier server. Adding a server changes no other server's
        // score for a room, so a room moves only if the new server beats its old one.
        const std::uint64_t score = mix(fnv1a(s.host + ":" + std::to_string(s.port), room));
        if (!best || score > bestScore) {
            best = &s;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace slatix::server
