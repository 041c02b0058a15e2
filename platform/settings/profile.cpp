/*
 * Reads and writes INI files with no cache: every call loads and decodes the whole file. Decode
 * picks the encoding, ReadLines splits the text into lines, and SectionOf and KeyOf classify
 * single lines. Lookup scans those lines for a value. WritePrivateProfileString edits the line
 * list and saves it through QSaveFile, so lines it does not touch survive apart from their
 * encoding and line endings.
 */
#include "platform/settings/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>
#include <string_view>

#include "lib/text/cp936.h"

namespace slatix {
namespace {

QString Decode(const QByteArray& bytes)
{
    // For a UTF-16LE byte-order mark, the remaining bytes are taken two at a time, and an odd last
    // byte is dropped.
    if (bytes.startsWith("\xFF\xFE")) {
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Bytes that are not valid UTF-8 are decoded again, from the start, as code page 936.
    if (!utf8.hasError()) return text;
    return QString::fromStdU16String(
        wire::Cp936ToUtf16(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = Decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A file ending in a newline would otherwise yield an empty last line. A missing or unreadable
    // file gives no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> SectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const qsizetype end = t.indexOf(QLatin1Char(']'));
    // A header missing its ']' takes the rest of the line as the name, so "[Video" still names
    // Video.
    return (end < 0 ? t.mid(1) : t.mid(1, end - 1)).trimmed();
}

// The key of a "key=value" line (value in *value), or nothing.
std::optional<QString> KeyOf(const QString& line, QString* value = nullptr)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) return std::nullopt;
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq < 0) return std::nullopt;
    if (value) *value = t.mid(eq + 1).trimmed();
    return t.left(eq).trimmed();
}

bool Same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<QString> Lookup(const QString& section, const QString& key, const QString& path)
{
    bool inSection = false;
    // Every header resets inSection, so a section that appears twice is searched in both places,
    // and the first matching key in file order wins.
    for (const QString& line : ReadLines(path)) {
        if (const auto s = SectionOf(line)) {
            inSection = Same(*s, section.trimmed());
            continue;
        }
        if (!inSection) continue;
        QString value;
        const auto k = KeyOf(line, &value);
        if (k && Same(*k, key.trimmed())) {
            if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

int ProfileIntFromText(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i + 1 < t.size() && t[i] == QLatin1Char('0') &&
        (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Unsigned arithmetic wraps like the system's 32-bit result instead of overflowing.
    std::uint32_t value = 0;
    // Digits are read until the first character that is not a digit of the base: "12abc" gives 12,
    // "0x1F" gives 31, and "0x" alone gives 0. Non-ASCII digits also stop the scan.
    for (; i < t.size(); ++i) {
        const int digit = QChar(t[i]).digitValue();
        int d = digit;
        if (base == 16 && d < 0) {
            const char16_t c = t[i].toLower().unicode();
            if (c >= u'a' && c <= u'f') d = 10 + (c - u'a');
        }
        if (d < 0 || d >= base || t[i].unicode() > 0x7F) break;
        value = value * std::uint32_t(base) + std::uint32_t(d);
    }
    // Negation and overflow both wrap modulo 2^32: "4294967297" reads as 1, and "-1" becomes
    // 0xFFFFFFFF, which casts to -1.
    if (negative) value = 0u - value;
    return static_cast<int>(value);
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& defaultValue, int size,
                                const QString& path)
{
    // A size of 128 keeps at most 127 characters, and a size of 0 or 1 gives an empty string. The
    // default is cut to the same length.
    const int limit = std::max(0, size - 1);
    const auto value = Lookup(section, key, path);
    return (value ? *value : defaultValue).left(limit);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int defaultValue, const QString& path)
{
    const auto value = Lookup(section, key, path);
    // A key present with an empty value still gives the default, while a value with no leading
    // digits gives 0.
    if (!value || value->isEmpty()) return defaultValue;
    return ProfileIntFromText(*value);
}

bool WritePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& path)
{
    QStringList lines = ReadLines(path);
    const QString wantSection = section.trimmed();
    qsizetype sectionStart = -1;  // index of the "[section]" line
    qsizetype sectionEnd = -1;    // one past its last line
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto s = SectionOf(lines[i])) {
            // Only the first section with the wanted name is edited. It ends at the next header of
            // any name, or at the end of the file.
            if (sectionStart >= 0 && sectionEnd < 0) sectionEnd = i;
            if (sectionStart < 0 && Same(*s, wantSection)) sectionStart = i;
        }
    }
    if (sectionStart >= 0 && sectionEnd < 0) sectionEnd = lines.size();

    if (!key) {
        if (sectionStart < 0) return true;
        // Removing a section takes its header and every line up to the next header, comments and
        // blank lines included.
        lines.erase(lines.begin() + sectionStart, lines.begin() + sectionEnd);
    } else {
        const QString newLine = value ? key->trimmed() + QLatin1Char('=') + *value : QString();
        if (sectionStart < 0) {
            if (!value) return true;
            lines << QLatin1Char('[') + wantSection + QLatin1Char(']') << newLine;
        } else {
            qsizetype found = -1;
            qsizetype lastEntry = sectionStart;
            for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
                if (const auto k = KeyOf(lines[i])) {
                    lastEntry = i;
                    if (found < 0 && Same(*k, key->trimmed())) found = i;
                }
            }
            if (found >= 0) {
                if (value) {
                    lines[found] = newLine;
                } else {
                    lines.removeAt(found);
                }
            } else if (value) {
                // A new key goes right after the last key line of the section, or right after the
                // header when the section has no keys. Trailing comments and blank lines therefore
                // stay below it.
                lines.insert(lastEntry + 1, newLine);
            } else {
                return true;
            }
        }
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file as it
    // was. Lines are saved as UTF-8 without a byte-order mark, each ending in CRLF.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray bytes;
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    file.write(bytes);
    return file.commit();
}

}  // namespace slatix
