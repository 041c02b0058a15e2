// Board documents as they arrive from disk or from the file server's snapshot:
// the header, page records and every kind of entity with their outlines,
// erased regions, texts and pictures. Damage ends the reading and keeps what
// came before it; whatever was kept must store and read back unchanged.

#include "fuzz_board.h"

using namespace slatix;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartBoardProcess(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ClearScratch();
    CElectronicPenCore core;
    const BoardReadResult result = fuzz::Load(core, {data, size});
    fuzz::Check(result.entities <= core.Entities().EntityCount(), "every entity counted as read is on the board");
    fuzz::CheckStoresAndReadsBack(core);
    return 0;
}
