/*
 * Turns each connection into a FileSessionHandler that settles joins on the connection's strand
 * and forwards every other body, copied, to the joined room's strand, where the connection's
 * FileSession handles it. A join parses the request, refuses room 0 or a room the manager cannot
 * open, aborts the session's work in a room it leaves, and then posts Joined to the new room.
 * FileService owns the room manager and a repeating timer. After Start, the timer posts a log
 * fsync to every room's strand each interval until Stop, which cancels it and posts one last fsync
 * per room.
 */
#include "server/filed/file_service.h"

#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "server/core/log.h"
#include "server/filed/file_session.h"

namespace slatix::server {

namespace {

using namespace slatix::wire;

// Join status values besides 0 (accepted).
constexpr std::int32_t kRefusedRoomNumber = 1;
// Refusals are sent as a join reply whose two snapshot ids are 0.
constexpr std::int32_t kRoomUnavailable = 2;

// Runs on the connection's strand: joins are settled here, everything else
// goes to the strand of the board's room.
class FileSessionHandler final : public SessionHandler
{
public:
    FileSessionHandler(FileService& service, const std::shared_ptr<Peer>& peer)
        : m_service(service), m_peer(peer), m_session(std::make_shared<FileSession>(service, peer, peer->PeerId()))
    {
    }

    void OnBody(std::span<const std::uint8_t> body) override
    {
        // Expects a non-empty body, since the first byte is read before any check.
        const std::uint8_t code = body[0] & kCodeMask;
        if (code == JOIN_FILE_SERVER || code == SYNC_FILE_SERVER) {
            join(body);
            return;
        }
        // Nothing is served before a room is joined.
        if (!m_room) return;
        // The body is copied because the span does not outlive this call, while the posted handler
        // runs later. Room and session are captured as shared_ptrs so both stay alive until it
        // runs. One strand per room keeps a board's bodies in arrival order.
        asio::post(m_room->Strand(),
                   [room = m_room, session = m_session, bytes = std::vector<std::uint8_t>(body.begin(), body.end())] {
                       session->Handle(*room, bytes);
                   });
    }

    void OnClosed() override
    {
        // Abort is posted to the room's strand, where the session's uploads are worked on, rather
        // than run here.
        if (m_room) asio::post(m_room->Strand(), [session = m_session] { session->Abort(); });
        m_room.reset();
    }

private:
    void refuse(std::int32_t status)
    {
        // Nothing is sent once the connection is gone.
        if (auto peer = m_peer.lock()) peer->Deliver(MakeFrame(EncodeFileJoinReply({status, 0, 0})));
    }

    void join(std::span<const std::uint8_t> body)
    {
        const auto request = ParseFileJoin(body);
        // A malformed join is only counted; no reply goes out.
        if (!request) {
            m_service.Stats().protocolErrors++;
            return;
        }
        if (request->room == 0) {
            refuse(kRefusedRoomNumber);
            return;
        }
        std::string error;
        // Get may create the room; it returns nullptr when the room limit is reached or the room
        // cannot be opened.
        auto room = m_service.Rooms().Get(request->room, error);
        if (!room) {
            LogLine("room " + std::to_string(request->room) + " unavailable: " + error);
            refuse(kRoomUnavailable);
            return;
        }
        // Joining the same room again aborts nothing. Moving to another room aborts the work in
        // the old one on the old strand, and the session's mutex keeps the two strands from
        // overlapping.
        if (m_room && m_room != room) asio::post(m_room->Strand(), [session = m_session] { session->Abort(); });
        m_room = room;
        // Joined clears the replay position and sends the reply with the room's snapshot ids.
        asio::post(room->Strand(), [room, session = m_session] { session->Joined(*room); });
    }

    FileService& m_service;
    std::weak_ptr<Peer> m_peer;
    std::shared_ptr<FileSession> m_session;
    std::shared_ptr<FileRoom> m_room;
};

}  // namespace

// m_config is declared before m_rooms, so it is already moved in when m_rooms reads dataDir and
// the segment limit from it.
FileService::FileService(const asio::any_io_executor& executor, FileServiceConfig config, ServerStats& stats)
    : m_config(std::move(config)),
      m_stats(stats),
      m_rooms(executor, m_config.dataDir, m_config.segments.maxMessageBytes, m_config.maxRooms),
      m_syncTimer(executor)
{
}

std::vector<std::string> FileService::Load()
{
    auto problems = m_rooms.LoadAll();
    m_stats.rooms = std::int64_t(m_rooms.All().size());
    return problems;
}

void FileService::Start() { scheduleSync(); }

void FileService::scheduleSync()
{
    // An interval of zero or less disables the periodic sync, so logs are fsynced only at Stop.
    if (m_config.logSyncInterval.count() <= 0) return;
    m_syncTimer.expires_after(m_config.logSyncInterval);
    m_syncTimer.async_wait([this](const asio::error_code& ec) {
        // Cancel completes the wait with an error, which ends the chain. m_stopped catches a wait
        // that had already completed before Stop.
        if (ec || m_stopped) return;
        const auto rooms = m_rooms.All();
        m_stats.rooms = std::int64_t(rooms.size());
        // Each Sync is posted to the room's own strand because the log belongs to that strand.
        for (const auto& room : rooms) asio::post(room->Strand(), [room] { room->Log().Sync(); });
        scheduleSync();
    });
}

void FileService::Stop()
{
    m_stopped = true;
    m_syncTimer.cancel();
    // Stop only posts these syncs; it does not wait for them to run.
    for (const auto& room : m_rooms.All()) asio::post(room->Strand(), [room] { room->Log().Sync(); });
}

std::unique_ptr<SessionHandler> FileService::NewSession(const std::shared_ptr<Peer>& peer)
{
    return std::make_unique<FileSessionHandler>(*this, peer);
}

}  // namespace slatix::server
