#pragma once
// What the board targets share: a Qt application on the offscreen platform, a
// scratch folder for what a board writes while reading (received pictures,
// statistics), and the check that whatever a board took in can be stored and
// read back unchanged.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/file/board_file.h"
#include "platform/win/prompter.h"

namespace slatix::fuzz {

// Names the broken property before stopping, so a kept input explains itself.
inline void Check(bool ok, const char* property)
{
    if (ok) return;
    std::fprintf(stderr, "fuzz: %s does not hold\n", property);
    std::abort();
}

inline ScriptedPrompter*& Prompts()
{
    static ScriptedPrompter* prompter = nullptr;
    return prompter;
}

inline std::string& ScratchFolder()
{
    static std::string folder;
    return folder;
}

// Once per process, from LLVMFuzzerInitialize.
inline void StartBoardProcess(int* argc, char*** argv)
{
    std::string pattern =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm/slatix-fuzz-XXXXXX" : "/tmp/slatix-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    ScratchFolder() = pattern;
    std::atexit([] { std::filesystem::remove_all(ScratchFolder()); });
    ::setenv("SLATIX_RECV_DIR", (pattern + "/Recv").c_str(), 1);
    ::setenv("SLATIX_DATA_HOME", (pattern + "/data").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Damaged input makes Qt warn about every bad coordinate and picture.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QApplication app(*argc, *argv);
    // A message box the input brings up is answered at once, never waited on.
    static ScriptedPrompter prompter;
    static ScopedPrompter scope(prompter);
    Prompts() = &prompter;
}

// Empties the scratch folder between inputs, so that no input sees the files
// of another and the folder does not grow through a run.
inline void ClearScratch()
{
    for (const auto& entry : std::filesystem::directory_iterator(ScratchFolder())) {
        std::filesystem::remove_all(entry.path());
    }
    std::filesystem::create_directories(ScratchFolder() + "/Recv");
    if (Prompts()) Prompts()->shown.clear();
}

// A board without a view or bitmaps: every new page would otherwise allocate
// two full-size canvases, and reading is what is under test.
inline void InitBoard(CElectronicPenCore& core)
{
    core.SetUiOn(false);
    core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
}

inline BoardReadResult Load(CElectronicPenCore& core, std::span<const std::uint8_t> bytes)
{
    InitBoard(core);
    Archive ar = Archive::ForLoading(bytes);
    return BoardSerialize(core, ar, false, false);
}

// A board that a document made must save to a document that reads back whole,
// with the same pages and entities, and saves again to the same bytes.
inline void CheckStoresAndReadsBack(CElectronicPenCore& core)
{
    const std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);
    CElectronicPenCore again;
    const BoardReadResult result = Load(again, saved);
    Check(result.complete, "the saved board reads back whole");
    Check(result.errors == 0, "every saved entity finds its page again");
    Check(again.Entities().PageCount() == core.Entities().PageCount(), "the pages read back");
    Check(again.Entities().EntityCount() == core.Entities().EntityCount(), "the entities read back");
    Check(SaveBoardToBytes(again, false, false) == saved, "the board read back saves to the same bytes");
}

// A board that the room made may hold pages of kinds a document does not
// restore (sketchpad, camera, unknown modes): those are left out with their
// entities. The rest must read back whole, and from then on hold as above.
inline void CheckRoomBoardStores(CElectronicPenCore& core)
{
    CElectronicPenCore stored;
    Check(Load(stored, SaveBoardToBytes(core, false, false)).complete, "the saved board reads back whole");
    Check(stored.Entities().PageCount() <= core.Entities().PageCount(), "reading back makes no pages");
    CheckStoresAndReadsBack(stored);
}

}  // namespace slatix::fuzz
