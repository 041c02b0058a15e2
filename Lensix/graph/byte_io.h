#pragma once
// Little-endian field access for the fixed-size structures of format blocks:
// the shared bounds-checked reader and writer. A block is sized before its
// fields are written, so a writer that runs out of room is a programming error
// the bounds check turns into a short block instead of a stray write.

#include "lib/bytes/byte_reader.h"
#include "lib/bytes/byte_writer.h"

namespace slatix::lensix {

using bytes::ByteReader;
using bytes::ByteWriter;

}  // namespace slatix::lensix
