#pragma once
// What the file connection's dispatcher hands to the picture transfer: the
// replies that concern picture uploads and downloads, and the state of the
// connection. UI thread.

#include <cstdint>
#include <span>

namespace slatix {

class IFileTransferReplies
{
public:
    virtual ~IFileTransferReplies() = default;
    virtual void OnFileReply(std::span<const std::uint8_t> body) = 0;  // codes 0x72, 0x74, 0x34, 0x73
    virtual void OnFileConnectionChanged(bool joined) = 0;             // true once the join was accepted
};

}  // namespace slatix
