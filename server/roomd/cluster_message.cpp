/*
 * Turns cluster bus messages and member hash entries into little-endian byte strings and back.
 * Encoding appends fields in order with putU32 and putU64; parsing walks the bytes with Reader, a
 * cursor whose reads check the remaining length first and leave the position unchanged on failure.
 * A message is a header of kind, origin and room id, then a body chosen by kind; fixed-size bodies
 * must end exactly, while Join's name and the frames of Relay and Addressed take all remaining
 * bytes.
 */
#include "server/roomd/cluster_message.h"

#include "lib/wire/frame.h"

namespace slatix::server {

namespace {

// Least significant byte first: 0x01020304 is written as 04 03 02 01.
void putU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

void putU64(std::string& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

class Reader
{
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool u8(std::uint8_t& v)
    {
        // A failed read leaves m_pos where it was.
        if (m_pos + 1 > m_bytes.size()) return false;
        v = m_bytes[m_pos++];
        return true;
    }
    bool u32(std::uint32_t& v)
    {
        if (m_pos + 4 > m_bytes.size()) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(m_bytes[m_pos + std::size_t(i)]) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool u64(std::uint64_t& v)
    {
        if (m_pos + 8 > m_bytes.size()) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= std::uint64_t(m_bytes[m_pos + std::size_t(i)]) << (8 * i);
        m_pos += 8;
        return true;
    }
    bool text(std::size_t n, std::string& v)
    {
        if (m_pos + n > m_bytes.size()) return false;
        v.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
        m_pos += n;
        return true;
    }
    // Takes everything left, so atEnd holds afterwards; the span is empty if nothing remained.
    std::span<const std::uint8_t> rest()
    {
        auto r = m_bytes.subspan(m_pos);
        m_pos = m_bytes.size();
        return r;
    }
    bool atEnd() const { return m_pos == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

// True only for exactly one complete frame within maxFrameBody: a truncated frame or trailing
// bytes both fail.
bool isOneFrame(std::span<const std::uint8_t> bytes, std::size_t maxFrameBody)
{
    const auto parsed = wire::ParseFrame(bytes, std::uint32_t(maxFrameBody));
    return parsed.status == wire::FrameStatus::Complete && parsed.frameSize == bytes.size();
}

}  // namespace

std::string EncodeClusterMessage(const ClusterMessage& m)
{
    std::string out;
    out.reserve(16 + m.roomId.size() + m.name.size() + m.frame.size());
    out.push_back(char(m.kind));
    putU64(out, m.origin);
    out.push_back(char(std::uint8_t(m.roomId.size())));
    out.append(m.roomId, 0, 255);
    // Each body written here is the one ParseClusterMessage reads for the same kind.
    switch (m.kind) {
        case ClusterKind::Relay:
            out.append(reinterpret_cast<const char*>(m.frame.data()), m.frame.size());
            break;
        case ClusterKind::Join:
            putU32(out, m.userId);
            out.push_back(char(m.flags));
            out += m.name;
            break;
        case ClusterKind::Leave:
            putU32(out, m.userId);
            break;
        case ClusterKind::Addressed:
            putU32(out, m.userId);
            out.append(reinterpret_cast<const char*>(m.frame.data()), m.frame.size());
            break;
        case ClusterKind::State:
            putU32(out, m.userId);
            out.push_back(char(m.flags));
            break;
        case ClusterKind::SyncAsk:
            putU32(out, m.userId);
            putU32(out, m.asker);
            break;
    }
    return out;
}

std::optional<ClusterMessage> ParseClusterMessage(std::span<const std::uint8_t> bytes, std::size_t maxFrameBody)
{
    Reader r(bytes);
    ClusterMessage m;
    std::uint8_t kind = 0;
    std::uint8_t roomLength = 0;
    // A room id of length zero is refused, as is any header cut short.
    if (!r.u8(kind) || !r.u64(m.origin) || !r.u8(roomLength) || roomLength == 0 || !r.text(roomLength, m.roomId))
        return std::nullopt;
    // Any byte is cast here; a value outside the six kinds matches no case and ends at the final
    // nullopt.
    m.kind = ClusterKind(kind);
    switch (m.kind) {
        case ClusterKind::Relay: {
            const auto frame = r.rest();
            if (!isOneFrame(frame, maxFrameBody)) return std::nullopt;
            m.frame.assign(frame.begin(), frame.end());
            return m;
        }
        case ClusterKind::Join: {
            if (!r.u32(m.userId) || !r.u8(m.flags)) return std::nullopt;
            // The name is the rest of the message and may be empty.
            const auto name = r.rest();
            m.name.assign(name.begin(), name.end());
            return m;
        }
        case ClusterKind::Leave:
            // For room "ab" a Leave is 1 + 8 + 1 + 2 + 4 = 16 bytes; a 17th byte makes atEnd false
            // and the message is refused.
            if (!r.u32(m.userId) || !r.atEnd()) return std::nullopt;
            return m;
        case ClusterKind::Addressed: {
            if (!r.u32(m.userId)) return std::nullopt;
            const auto frame = r.rest();
            if (!isOneFrame(frame, maxFrameBody)) return std::nullopt;
            m.frame.assign(frame.begin(), frame.end());
            return m;
        }
        case ClusterKind::State:
            if (!r.u32(m.userId) || !r.u8(m.flags) || !r.atEnd()) return std::nullopt;
            return m;
        case ClusterKind::SyncAsk:
            if (!r.u32(m.userId) || !r.u32(m.asker) || !r.atEnd()) return std::nullopt;
            return m;
    }
    return std::nullopt;
}

std::string EncodeMemberEntry(const MemberEntry& e)
{
    std::string out;
    putU64(out, e.node);
    out.push_back(char(e.flags));
    out += e.name;
    return out;
}

std::optional<MemberEntry> ParseMemberEntry(std::string_view bytes)
{
    Reader r(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    MemberEntry e;
    // Node and flags are required; the name is whatever follows, possibly empty.
    if (!r.u64(e.node) || !r.u8(e.flags)) return std::nullopt;
    const auto name = r.rest();
    e.name.assign(name.begin(), name.end());
    return e;
}

}  // namespace slatix::server
