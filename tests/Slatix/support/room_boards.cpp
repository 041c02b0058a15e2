/*
 * Builds boards, each a frame in a host window that joins a room over loopback, and starts the
 * room and file server processes they join; Join needs the port of a started roomd.
 */
#include "tests/Slatix/support/room_boards.h"

#include <QTest>
#include <utility>
#include <vector>

#include "Slatix/collab/board/board_session.h"

namespace slatix::testing {

RoomBoard::RoomBoard(int role, std::u16string room) : m_room(std::move(room))
{
    host.resize(1024, 700);
    control = new QWidget(&host);
    control->setGeometry(0, 0, 1024, 700);
    // Set before the frame is built, so ControlWindow returns the control from the start.
    owner.window = control;
    frame = new CMainFrame(owner);
    created = frame->Create(control, control->rect());
    frame->SetRole(role);
    host.show();
}

bool RoomBoard::Join(std::uint16_t port, const std::u16string& name)
{
    CBoardSession& s = *frame->Session();
    s.ConnectToServer(u"127.0.0.1", port, m_room, name);
    return QTest::qWaitFor([&] { return s.IsJoined() && (s.IsSynchronised() || !s.Participants().empty()); }, 5000);
}

bool RoomServersTest::StartServer()
{
    // Port 0 lets the server pick a free port, read back through Port().
    roomd = std::make_unique<server::test::ServerProcess>(SLATIX_ROOMD_PATH, std::vector<std::string>{"--port", "0"});
    return roomd->Started();
}

bool RoomServersTest::StartServersWithFiles()
{
    filed = std::make_unique<server::test::ServerProcess>(
        SLATIX_FILED_PATH, std::vector<std::string>{"--port", "0", "--data", data.Path()});
    // The file server starts first because the room server's --file-server argument needs its
    // port.
    if (!filed->Started()) return false;
    roomd = std::make_unique<server::test::ServerProcess>(
        SLATIX_ROOMD_PATH,
        std::vector<std::string>{"--port", "0", "--file-server", "127.0.0.1:" + std::to_string(filed->Port())});
    return roomd->Started();
}

}  // namespace slatix::testing
