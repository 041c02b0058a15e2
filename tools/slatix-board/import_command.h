#pragma once
// slatix-board import DOC -o BOARD.ep: the board's open routine without a
// display. The document becomes the same document page and sub-pages, with the
// same page pictures, names, locks and order, as when a teacher opens it in the
// program; the board is written atomically with the pictures inside.

#include <QString>

namespace slatix {

// Exit status: 0 written, 1 the document gave no pages or the board was not written.
int ImportDocument(const QString& document, const QString& output);

}  // namespace slatix
