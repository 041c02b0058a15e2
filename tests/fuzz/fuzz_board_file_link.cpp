// The board's side of the file server as the file connection drives it: join
// replies, snapshot records and blocks (a whole board inflated and opened),
// command-log blocks replayed into a real engine, notices and picture replies.
// What the board took in must store and read back unchanged.

#include "fuzz_session.h"

using namespace slatix;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartBoardProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::FeedSession({data, size}, [](CBoardSession& session, std::span<const std::uint8_t> body) {
        session.FileLink().OnBody(body);
    });
    return 0;
}
