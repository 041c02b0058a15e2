#pragma once
// The remote test commands a board sends to the room and answers: save the
// statistics, reset them, leave the room, exit, and report the file receptions
// under way to the asker.
//
// Owned by CBoardSession, on its UI thread; it observes the room socket, the
// connection (for this board's id) and the statistics.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Slatix/collab/board/download_list.h"
#include "Slatix/collab/board/room_events.h"
#include "Slatix/collab/board/sock_board.h"
#include "Slatix/collab/board/traffic_stats.h"

namespace slatix {

class RoomConnection;

constexpr std::size_t kMaxStatisticsChars = 2048;

enum TestControlCode : std::int32_t {
    kTestOther = 0,
    kTestSaveResult = 1,
    kTestReset = 2,
    kTestDisconnect = 3,
    kTestExit = 4,
    kTestRecvState = 5,
};

class RemoteTestCommands
{
public:
    // `totalInfo` is the statistics text "SaveResult" writes.
    RemoteTestCommands(CSockBoard& room, const RoomConnection& connection, TrafficStats& stats,
                       const DownloadList& downloads, std::function<std::u16string()> totalInfo);

    void SetEvents(IRoomEvents* events) { m_pEvents = events; }

    // The command's code, whatever the letters' case; kTestOther when unknown.
    static int ControlCode(std::u16string_view cmd);
    // -1 for an empty command, -2 while the room connection is not connected,
    // else 0 after sending it to the room.
    std::int32_t Send(const std::u16string& cmd);
    // A command another board sent.
    void OnReceived(std::span<const std::uint8_t> payload);

private:
    void saveResult();
    void answerRecvState(std::uint32_t sender);

    CSockBoard& m_sock;
    const RoomConnection& m_connection;
    TrafficStats& m_stats;
    const DownloadList& m_downloads;
    std::function<std::u16string()> m_totalInfo;
    IRoomEvents* m_pEvents = nullptr;
};

}  // namespace slatix
