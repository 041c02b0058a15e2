#pragma once
// What the targets of the board's two connections share: a byte stream cut into
// frames as a connection cuts it, every body handed to a CBoardSession with a
// real engine behind it, and the check that what the board took in stores.

#include <QCoreApplication>
#include <span>

#include "Slatix/collab/board/board_session.h"
#include "fuzz_board.h"
#include "lib/wire/frame.h"

namespace slatix::fuzz {

// Each connection's own bound on a frame.
constexpr std::size_t kMaxSessionRemainder = std::size_t(1) << 20;

// `deliver(session, body)` is the connection's entry under test.
template <typename Deliver>
void FeedSession(std::span<const std::uint8_t> bytes, Deliver deliver)
{
    ClearScratch();
    CElectronicPenCore core;
    InitBoard(core);
    {
        // The view's part: socket notifications and timers go to the session.
        CBoardSession* live = nullptr;
        MessageWindow window(
            nullptr, [&](UINT msg, WPARAM w, LPARAM l) { return LRESULT(live && live->OnViewMessage(msg, w, l)); });
        CBoardSession session(core, window.Handle());
        live = &session;
        core.SetLink(&session);
        wire::FrameAssembler frames(kMaxSessionRemainder);
        frames.Feed(bytes, [&](std::span<const std::uint8_t> body) { deliver(session, body); });
        // What the session posted to its window, delivered before both go.
        QCoreApplication::sendPostedEvents();
        core.SetLink(nullptr);
    }
    CheckRoomBoardStores(core);
}

}  // namespace slatix::fuzz
