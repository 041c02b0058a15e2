#pragma once
// Where picture bytes that arrive inside board files are written:
// paths::RecvFolder(), created when missing.

#include <QString>

namespace slatix {

QString ReceivedFilesFolder();

// Letters and digits of `ext` (a leading dot and anything after a separator
// dropped), at most kMaxExtensionLength of them; "jpg" when none are left. The
// result is safe inside a file name.
QString SafePictureExtension(const QString& ext);

// A name "<number>.<ext>" in `folder` that does not exist yet; empty when none
// was found after a few tries.
QString FreshNumberedFileName(const QString& folder, const QString& ext);

}  // namespace slatix
