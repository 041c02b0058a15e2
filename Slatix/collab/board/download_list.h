#pragma once
// The pictures this board still needs from the file server, in their two
// stages: pictures whose file must still be asked for (entity id and how many
// times it was asked), and files under way (what "RecvState" reports).
//
// Owned by CBoardSession. The UI thread enters pictures as they arrive and the
// download worker takes them, so each stage has its own lock. Pictures are
// handed out as copies. Files under way are shared records: their blocks and
// buffer belong to the UI thread; the download worker only takes them out of
// the list, puts them back and counts their tries, under the list's lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Slatix/collab/board/transfer_blocks.h"

namespace slatix {

// A picture whose file must be asked for. The name is the one its entity
// carries, for reports only: the file server names the file itself.
struct PictureRequest
{
    std::uint32_t entityId = 0;
    std::int32_t tries = 1;
    std::u16string name;
};

class DownloadList
{
public:
    // Every arrival is entered, also a picture already waiting: each one is a
    // request of its own.
    void AddPicture(PictureRequest request);
    std::vector<PictureRequest> Pictures() const;
    // The picture is waiting to be asked for, or its file is under way.
    bool IsWaiting(std::uint32_t entityId) const;
    // Removes and returns up to `count` of the oldest pictures.
    std::vector<PictureRequest> TakePictures(std::size_t count);

    // False, and nothing added, when a file with that id is already under way.
    bool AddReceive(std::shared_ptr<ReceiveRecord> record);
    std::size_t ReceiveCount() const;
    // The listed record with that id (UI thread: its transfer fields are the
    // UI thread's).
    std::shared_ptr<ReceiveRecord> FindReceive(std::uint32_t fileId) const;
    // The download worker's choice: the first record `prefer` accepts, else
    // (when `fallback`) the first record; nothing when the list is empty or
    // nothing qualifies.
    std::shared_ptr<ReceiveRecord> PickReceive(const std::function<bool(const ReceiveRecord&)>& prefer,
                                               bool fallback) const;
    // Takes the record out of the list; false when it is no longer there.
    bool RemoveReceive(const std::shared_ptr<ReceiveRecord>& record);
    // Counts one more try for a record taken out and lists it again at the end
    // while its tries stay below `maxTries`; false when it was dropped.
    bool RequeueReceive(const std::shared_ptr<ReceiveRecord>& record, std::int32_t maxTries);

    // The "RecvState" answer: one line per file under way, then one per picture
    // still waiting (its name, size and blocks 0, its tries). Empty when nothing
    // is missing. UI thread.
    std::u16string StateText() const;

private:
    mutable std::mutex m_picturesLock;
    std::vector<PictureRequest> m_syncFileList;  // guarded by m_picturesLock
    mutable std::mutex m_receivesLock;
    std::vector<std::shared_ptr<ReceiveRecord>> m_recvList;  // guarded by m_receivesLock
};

}  // namespace slatix
