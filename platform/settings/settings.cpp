/*
 * Maps each settings file onto typed values through the profile reader and writer, one key per
 * call, so every key read or written opens the file again. Readers start from the defaults in the
 * header's structs, or from fixed values, and keep them for missing keys.
 */
#include "platform/settings/settings.h"

#include <cstdio>

#include "platform/settings/profile.h"

namespace slatix {
namespace {
const QString kSetting = QStringLiteral("setting");
constexpr int kTextKeySize = 128;     // up to 127 characters
constexpr int kVersionKeySize = 261;  // up to 260 characters
}  // namespace

// A missing or empty key keeps the default of 1. Otherwise the leading integer decides, so "abc",
// "0x0" and "-0" all turn the setting off, and "2" turns it on.
bool ReadUiSetting(const QString& path) { return GetPrivateProfileInt(kSetting, QStringLiteral("ui"), 1, path) != 0; }

HostSettings ReadHostSettings(const QString& path)
{
    HostSettings s;
    // Each field's own default is passed back in, so a missing key leaves the struct's value
    // unchanged.
    s.ip = GetPrivateProfileString(kSetting, QStringLiteral("ip"), s.ip, kTextKeySize, path);
    s.port = GetPrivateProfileInt(kSetting, QStringLiteral("port"), s.port, path);
    s.roomId = GetPrivateProfileString(kSetting, QStringLiteral("roomid"), s.roomId, kTextKeySize, path);
    s.interval = GetPrivateProfileInt(kSetting, QStringLiteral("interval"), s.interval, path);
    s.count = GetPrivateProfileInt(kSetting, QStringLiteral("cnt"), s.count, path);
    s.role = GetPrivateProfileInt(kSetting, QStringLiteral("role"), s.role, path);
    s.autoConnect = GetPrivateProfileInt(kSetting, QStringLiteral("auto"), s.autoConnect, path);
    return s;
}

QStringList ReadBarNames(const QString& path)
{
    const QString section = QStringLiteral("settings");
    const int count = GetPrivateProfileInt(section, QStringLiteral("cnt"), 0, path);
    QStringList names;
    // The loop is capped at 1000 lookups, and a count of 0 or less reads nothing. Blank entries
    // are skipped, so bar1=A, an empty bar2 and bar3=B give A, B.
    for (int i = 1; i <= count && i <= 1000; ++i) {
        const QString name =
            GetPrivateProfileString(section, QStringLiteral("bar%1").arg(i), QString(), 260, path).trimmed();
        if (!name.isEmpty()) names << name;
    }
    return names;
}

RecordingSettings ReadRecordingSettings(const QString& path)
{
    RecordingSettings s;
    s.fps = GetPrivateProfileInt(QStringLiteral("Video"), QStringLiteral("fps"), 0, path);
    s.format = GetPrivateProfileInt(QStringLiteral("Video"), QStringLiteral("format"), 0, path);
    s.screenRegion = GetPrivateProfileInt(QStringLiteral("Region"), QStringLiteral("screenregion"), 0, path);
    s.fixedWidth = GetPrivateProfileInt(QStringLiteral("Region"), QStringLiteral("screenfixedwidth"), 0, path);
    s.fixedHeight = GetPrivateProfileInt(QStringLiteral("Region"), QStringLiteral("screenfixedheight"), 0, path);
    s.version =
        GetPrivateProfileString(QStringLiteral("Version"), QStringLiteral("ver"), s.version, kVersionKeySize, path);
    return s;
}

bool WriteRecordingSettings(const QString& path, const RecordingSettings& s)
{
    bool ok = WritePrivateProfileString(QStringLiteral("Video"), QStringLiteral("fps"), QString::number(s.fps), path);
    // The write comes first in each && so every key is attempted even after an earlier failure.
    // Each call rewrites the whole file.
    ok =
        WritePrivateProfileString(QStringLiteral("Video"), QStringLiteral("format"), QString::number(s.format), path) &&
        ok;
    ok = WritePrivateProfileString(QStringLiteral("Region"), QStringLiteral("screenregion"),
                                   QString::number(s.screenRegion), path) &&
         ok;
    ok = WritePrivateProfileString(QStringLiteral("Region"), QStringLiteral("screenfixedwidth"),
                                   QString::number(s.fixedWidth), path) &&
         ok;
    ok = WritePrivateProfileString(QStringLiteral("Region"), QStringLiteral("screenfixedheight"),
                                   QString::number(s.fixedHeight), path) &&
         ok;
    return ok;
}

void OutputDebugString(const QString& text)
{
    // This is read once, on the first call; later changes to the environment have no effect.
    static const bool enabled =
        !qEnvironmentVariableIsEmpty("SLATIX_TRACE") || !qEnvironmentVariableIsEmpty("SLATIX_DEBUG_OUTPUT");
    if (enabled) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace slatix
