#pragma once
// The state of one board on the file server: its uploads in progress, the
// files it reads, its replay position and its segments on their way.
//
// Handle, Joined and Abort run on the strand of the room the board is in and
// take the session's mutex, because a board that moves to another room is
// served by a second strand while the first may still finish its work.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "lib/wire/file_messages.h"
#include "lib/wire/segment.h"
#include "server/core/file_store.h"
#include "server/core/peer.h"
#include "server/filed/file_room.h"

namespace slatix::server {

class FileService;

class FileSession
{
public:
    FileSession(FileService& service, std::weak_ptr<Peer> peer, std::uint64_t id);

    void Joined(FileRoom& room);
    void Handle(FileRoom& room, std::span<const std::uint8_t> body);
    // Forgets uploads in progress (their temporary files are removed).
    void Abort();

private:
    struct Upload
    {
        wire::FileRecord record;
        std::unique_ptr<PartFile> part;
        std::vector<bool> received;  // per 4082-byte block
        std::size_t missing = 0;
        std::uint32_t replayFrom = 0;  // snapshots: first log record not in it
    };
    struct Replay
    {
        std::uint32_t snapshotId = 0;
        std::uint32_t nextSeq = 0;
        std::uint32_t pendingTick = 0;
        std::vector<std::vector<std::uint8_t>> pending;  // segment bodies of a long record, in order
        std::size_t pendingAt = 0;
    };

    void send(std::vector<std::uint8_t> frame);
    void protocolError(const char* what);
    void startUpload(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot);
    void uploadBlock(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot);
    // A picture block for an upload this session does not hold: the upload
    // kept on disk is taken up again from that block on.
    void resumePicture(FileRoom& room, const wire::UploadBlock& block);
    std::string finishUpload(FileRoom& room, Upload& upload, bool snapshot);
    void pictureInfo(FileRoom& room, std::span<const std::uint8_t> body);
    void snapshotInfo(FileRoom& room);
    void serveBlock(FileRoom& room, std::span<const std::uint8_t> body, bool snapshot);
    void replay(FileRoom& room, std::span<const std::uint8_t> body);
    void logCommand(FileRoom& room, std::span<const std::uint8_t> body);
    void segment(FileRoom& room, std::span<const std::uint8_t> body);
    std::shared_ptr<ReadOnlyFile> reader(FileRoom& room, std::uint32_t id, bool snapshot);

    FileService& m_service;
    const std::weak_ptr<Peer> m_peer;
    const std::uint64_t m_id;

    std::mutex m_mutex;
    std::optional<Upload> m_picture;                                                    // guarded by m_mutex
    std::optional<Upload> m_snapshot;                                                   // guarded by m_mutex
    Replay m_replay;                                                                    // guarded by m_mutex
    wire::SegmentReassembler m_segments;                                                // guarded by m_mutex
    wire::SegmentCounter m_replayCounter;                                               // guarded by m_mutex
    std::map<std::pair<bool, std::uint32_t>, std::shared_ptr<ReadOnlyFile>> m_readers;  // guarded by m_mutex
};

}  // namespace slatix::server
