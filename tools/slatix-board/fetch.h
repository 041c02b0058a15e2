#pragma once
// `slatix-board fetch`: a board that joins a room as a guest, catches up the
// way every board does, and saves what it got, pictures inside.

#include <QStringList>

namespace slatix {

// args: HOST:PORT ROOM -o FILE.ep [--name N] [--timeout S]. Exit status 0 when
// the board and every picture on it arrived, 1 otherwise (what is missing on
// stderr), 2 for wrong usage.
int FetchBoard(const QStringList& args);

}  // namespace slatix
