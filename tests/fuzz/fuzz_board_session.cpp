// The board's receive entry as the room connection drives it: a byte stream cut
// into frames, every body handed to CBoardSession::OnPacket with a real engine
// behind it (segments, drawing commands, entities, pages, test commands). What
// the board took in must store and read back unchanged.

#include <QCoreApplication>

#include "Slatix/collab/board/board_session.h"
#include "fuzz_board.h"
#include "lib/wire/frame.h"

using namespace slatix;

namespace {
// The room connection's own bound on a frame.
constexpr std::size_t kMaxRemainder = std::size_t(1) << 20;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartBoardProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ClearScratch();
    CElectronicPenCore core;
    fuzz::InitBoard(core);
    {
        // The view's part: socket notifications and timers go to the session.
        CBoardSession* live = nullptr;
        MessageWindow window(
            nullptr, [&](UINT msg, WPARAM w, LPARAM l) { return LRESULT(live && live->OnViewMessage(msg, w, l)); });
        CBoardSession session(core, window.Handle());
        live = &session;
        core.SetLink(&session);
        wire::FrameAssembler frames(kMaxRemainder);
        frames.Feed(std::span(data, size), [&](std::span<const std::uint8_t> body) { session.OnPacket(body); });
        // What the session posted to its window, delivered before both go.
        QCoreApplication::sendPostedEvents();
        core.SetLink(nullptr);
    }
    fuzz::CheckRoomBoardStores(core);
    return 0;
}
