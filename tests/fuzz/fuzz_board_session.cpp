// The board's receive entry as the room connection drives it: a byte stream cut
// into frames, every body handed to CBoardSession::OnPacket with a real engine
// behind it (segments, drawing commands, entities, pages, test commands). What
// the board took in must store and read back unchanged.

#include "fuzz_session.h"

using namespace slatix;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartBoardProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FeedSession({data, size},
                      [](CBoardSession& session, std::span<const std::uint8_t> body) { session.OnPacket(body); });
    return 0;
}
