#pragma once
// Whole boards to and from the whiteboard document layout (docs/board-format.md).
// UI thread only, like the engine it reads into.

#include <QString>
#include <string>

#include "lib/archive/archive.h"

namespace slatix {

class CElectronicPenCore;

struct BoardReadResult
{
    bool complete = false;  // the document read to its terminating 0 without damage
    int pages = 0;          // page records read
    int entities = 0;       // entities read and added
    int errors = 0;         // entities read that no page took (unknown page, duplicate id)
};

// One operation for both directions, chosen by the archive's direction.
// Storing: header, page records (increasing id) and every finished entity, page by
// page, bottom to top. With noData pictures carry no file bytes; with skip the
// entities of document pages that are not available are left out and the page
// flag bytes are written as 0.
// Loading (into a core whose pages were cleared): pages are made through the
// engine with sending off, entities added to the pages their bodies name; damage
// ends the reading and keeps what came before it; then the header's current page,
// highest page id and background apply. Never throws.
BoardReadResult BoardSerialize(CElectronicPenCore& core, Archive& ar, bool noData, bool skip);

// The document as bytes (what OpenOrSave writes).
std::vector<std::uint8_t> SaveBoardToBytes(CElectronicPenCore& core, bool noData, bool skip);

// True when the file starts with the format name and id, compared exactly.
bool IsBoardFile(const QString& path);
bool IsBoardData(std::span<const std::uint8_t> leadingBytes);

}  // namespace slatix
