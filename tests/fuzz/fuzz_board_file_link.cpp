// The board's side of the file server as the file connection drives it: join
// replies, snapshot records and blocks (a whole board inflated and opened),
// command-log blocks replayed into a real engine, notices and picture replies.
// What the board took in must store and read back unchanged.

#include <QCoreApplication>

#include "Slatix/collab/board/board_session.h"
#include "fuzz_board.h"
#include "lib/wire/frame.h"

using namespace slatix;

namespace {
// The file connection's own bound on a frame.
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
        CBoardSession* live = nullptr;
        MessageWindow window(
            nullptr, [&](UINT msg, WPARAM w, LPARAM l) { return LRESULT(live && live->OnViewMessage(msg, w, l)); });
        CBoardSession session(core, window.Handle());
        live = &session;
        core.SetLink(&session);
        wire::FrameAssembler frames(kMaxRemainder);
        frames.Feed(std::span(data, size),
                    [&](std::span<const std::uint8_t> body) { session.FileLink().OnBody(body); });
        QCoreApplication::sendPostedEvents();
        core.SetLink(nullptr);
    }
    fuzz::CheckRoomBoardStores(core);
    return 0;
}
