#pragma once
// Whole frames in a room of the real room server (and, where a case needs it,
// the file server): each board is a frame inside a host window, as the control
// puts it there, and every prompt is answered by a script.

#include <gtest/gtest.h>

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "Slatix/frame/main_frame.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/support/fake_frame_owner.h"
#include "tests/server/server_process.h"

namespace slatix::testing {

// A frame with `role` (0 teacher, 1 guest) that joins room `room`.
struct RoomBoard
{
    RoomBoard(int role, std::u16string room);
    // Joined, and either synchronised or seeing the others, within five seconds.
    bool Join(std::uint16_t port, const std::u16string& name);

    FakeFrameOwner owner;
    QWidget host;
    QWidget* control = nullptr;
    CMainFrame* frame = nullptr;  // a Qt child of control
    bool created = false;

private:
    std::u16string m_room;
};

class RoomServersTest : public ::testing::Test
{
protected:
    RoomServersTest() : scope(prompter) {}
    // The room server alone, on a free port.
    bool StartServer();
    // A room whose server announces a file server.
    bool StartServersWithFiles();

    ScriptedPrompter prompter;
    ScopedPrompter scope;
    server::test::TempDir data;
    std::unique_ptr<server::test::ServerProcess> filed;
    std::unique_ptr<server::test::ServerProcess> roomd;
};

}  // namespace slatix::testing
