#pragma once
// What a board does after connecting to a room daemon: GET_USERID, the join,
// and the participant list.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "lib/wire/command_codes.h"
#include "lib/wire/room_messages.h"
#include "test_client.h"

namespace slatix::server::test {

struct JoinReplies
{
    std::uint32_t userId = 0;
    std::optional<std::string> list;  // the raw participant list; none when no reply came
};

// A missing reply fails the calling test and ends the join there.
inline JoinReplies JoinOver(TestClient& client, const std::string& room, const std::string& name)
{
    JoinReplies r;
    client.Send(wire::EncodeGetUserId());
    const auto reply = client.ReceiveCode(wire::GET_USERID);
    EXPECT_TRUE(reply);
    if (!reply) return r;
    r.userId = *wire::ParseUserIdReply(*reply);
    client.Send(wire::EncodeJoin({room, r.userId, name}));
    client.Send(wire::EncodeGetUserList(r.userId));
    const auto list = client.ReceiveCode(wire::CS_GETUSERLIST);
    EXPECT_TRUE(list);
    if (list) r.list = *wire::ParseUserListReply(*list);
    return r;
}

}  // namespace slatix::server::test
