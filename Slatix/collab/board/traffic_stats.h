#pragma once
// What a board counts of the room's traffic: received commands by code,
// received entities by type (key 256 + type), operator messages by operation
// (270 + operation) and downloaded pictures. Read back as one text by
// GetTotalInfo and written by the remote "SaveResult" command.

#include <array>
#include <cstdint>
#include <string>

namespace slatix {

class TrafficStats
{
public:
    static constexpr std::size_t kRecords = 25;
    static constexpr int kEntityKeyBase = 256;
    static constexpr int kOperatorKeyBase = 270;
    static constexpr int kPictureReceived = 280;

    struct Record
    {
        int key;
        const char16_t* label;
        int count;
    };

    TrafficStats() { Reset(); }

    // All counts back to 0.
    void Reset();
    // Counts the record with that key; false when there is none.
    bool Count(int key);
    int CountOf(int key) const;

    // "Total:%d, Synchronous:%d, CmdList:%d, AllEntityCnt:%d\r\n", then one line
    // "%s[%d]:%d\r\n" (label, key, count) per record with a count, in table order.
    std::u16string Text(int synchronous, int deferred, int entities) const;

private:
    std::array<Record, kRecords> m_records{};
};

}  // namespace slatix
