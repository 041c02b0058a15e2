#pragma once
// The pictures this board still needs from the file server, in their two
// stages: pictures whose file must still be asked for (entity id and how many
// times it was asked), and files under way (what "RecvState" reports).
//
// Owned by CBoardSession. The UI thread enters pictures as they arrive and the
// download worker takes them, so each stage has its own lock and hands out
// copies, never references into the list.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace slatix {

// A picture whose file must be asked for. The name is the one its entity
// carries, for reports only: the file server names the file itself.
struct PictureRequest
{
    std::uint32_t entityId = 0;
    std::int32_t tries = 1;
    std::u16string name;
};

// One file being received.
struct FileReceiveState
{
    std::uint32_t fileId = 0;
    std::u16string path;
    std::int64_t fileSize = 0;
    std::int64_t position = 0;
    std::int32_t blockSize = 1;
    std::int32_t blockCount = 0;
    std::int32_t tries = 0;
};

class DownloadList
{
public:
    // Every arrival is entered, also a picture already waiting: each one is a
    // request of its own.
    void AddPicture(PictureRequest request);
    std::vector<PictureRequest> Pictures() const;

    // False, and nothing added, when a file with that id is already under way.
    bool AddReceive(FileReceiveState record);
    std::vector<FileReceiveState> Receives() const;

    // The "RecvState" answer: one line per file under way, then one per picture
    // still waiting (its name, size and blocks 0, its tries). Empty when nothing
    // is missing.
    std::u16string StateText() const;

private:
    mutable std::mutex m_picturesLock;
    std::vector<PictureRequest> m_syncFileList;
    mutable std::mutex m_receivesLock;
    std::vector<FileReceiveState> m_recvList;
};

}  // namespace slatix
