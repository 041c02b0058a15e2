#pragma once
// One board's room side without its window: an engine, a message window that
// hands the socket notifications and timers to the session, and a recorder of
// the container's events.

#include <memory>
#include <vector>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "room_events_recorder.h"

namespace slatix::test {

class TestBoard
{
public:
    TestBoard()
        : window(nullptr,
                 [this](UINT msg, WPARAM w, LPARAM l) {
                     if (msg == kMsgRoomConnected) connectNotes.push_back(int(w));
                     return LRESULT(session && session->OnViewMessage(msg, w, l));
                 }),
          session(std::make_unique<CBoardSession>(core, window.Handle()))
    {
        session->SetEvents(&events);
        core.SetLink(session.get());
    }
    ~TestBoard() { core.SetLink(nullptr); }

    // Feeds a whole frame's body to the receive entry.
    void Receive(const std::vector<std::uint8_t>& frame) { session->OnPacket(std::span(frame).subspan(4)); }

    CElectronicPenCore core;
    std::vector<int> connectNotes;  // wParam of every WM_USER + 1, in order
    MessageWindow window;
    RoomEventsRecorder events;
    std::unique_ptr<CBoardSession> session;
};

inline std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file under way with its first `blocksIn` blocks received.
inline std::shared_ptr<ReceiveRecord> ReceivingFile(std::uint32_t id, std::u16string path, std::uint32_t size,
                                                    std::uint32_t blocksIn, std::int32_t tries)
{
    auto record = std::make_shared<ReceiveRecord>();
    record->Reset(id, size);
    record->path = std::move(path);
    record->tries = tries;
    const std::vector<std::uint8_t> block(ReceiveRecord::kBlockSize);
    for (std::uint32_t i = 0; i < blocksIn; ++i) record->OnBlock(i * ReceiveRecord::kBlockSize, block);
    return record;
}

}  // namespace slatix::test
