#pragma once
// Private-profile (INI) files with the system's semantics: section and key
// names compare without regard to case, values are trimmed and lose one pair
// of enclosing quotes, integers are read from their leading digits (decimal,
// or hex after "0x", with an optional sign), a missing file, section or key
// gives the default, and a write creates the file, keeping every other line.
//
// Files are read as UTF-8 (a byte-order mark is skipped), as UTF-16LE when they
// start with its mark, and as code page 936 when they are not valid UTF-8, so
// files written on the original system read as they did there. Writes are UTF-8.
// Each call reads the file afresh; none keeps it open.

#include <QString>
#include <optional>

namespace slatix {

// At most size − 1 characters of the value (size ≥ 1), the default when missing.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue, int size,
                                const QString& path);
int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path);

// No key: the whole section goes. No value: the key goes. False when the file
// cannot be written.
bool WritePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& path);

// The integer the leading characters of text spell, 0 when they spell none.
int ProfileIntFromText(const QString& text);

}  // namespace slatix
