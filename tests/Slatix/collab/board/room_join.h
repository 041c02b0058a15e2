#pragma once
// Test boards in a room of a real room daemon: joining it and chatting.

#include <QTest>
#include <cstdint>
#include <string>

#include "lib/wire/byte_stream.h"
#include "lib/wire/command_codes.h"
#include "session_fixture.h"

namespace slatix::test {

inline bool Join(TestBoard& board, std::uint16_t port, const std::u16string& name)
{
    board.session->ConnectToServer(u"127.0.0.1", std::int32_t(port), u"7", name);
    // Joined and listed: alone in the room (synchronised) or with the others named.
    return QTest::qWaitFor(
        [&] {
            return board.session->IsJoined() && (board.session->IsSynchronised() || board.events.Count("list") > 0);
        },
        5000);
}

// A chat message from `from` naming `toId`; a long one goes out in segments.
inline void SendChat(TestBoard& from, std::uint32_t toId, const std::string& text)
{
    wire::NetPacket chat;
    chat.WriteUInt32(toId);
    chat.WriteBlob(Bytes(text));
    from.session->SendCommandTo(wire::CC_MESSAGE, chat.Bytes(), 0);
}

}  // namespace slatix::test
