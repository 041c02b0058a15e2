/*
 * Builds every folder and settings-file path from three roots. The first is the folder of the
 * loaded library, found through dladdr. The second is the folder of the running executable, read
 * from /proc/self/exe. The third is a per-user data root chosen from environment variables. Most
 * functions only join paths, but DocFolder and RuntimeFolder also create their folder, and
 * StatisticsFile probes the disk for a free name.
 */
#include "platform/settings/paths.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace slatix::paths {
namespace {

// An unset variable and one set to an empty string both give a null string, which every caller
// treats as not set.
QString EnvFolder(const char* name)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString() : QString::fromLocal8Bit(value);
}

QString Join(const QString& folder, const QString& name) { return QDir(folder).filePath(name); }

}  // namespace

QString ModuleFolder()
{
    Dl_info info{};
    // The address of this very function locates the shared object it was linked into. A failed
    // lookup or a relative file name falls back to the program folder.
    if (::dladdr(reinterpret_cast<const void*>(&ModuleFolder), &info) != 0 && info.dli_fname &&
        info.dli_fname[0] == '/') {
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    }
    return ProgramFolder();
}

QString ProgramFolder()
{
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.symLinkTarget();
    // When the /proc link cannot be read, the current working folder stands in.
    return target.isEmpty() ? QDir::currentPath() : QFileInfo(target).absolutePath();
}

QString DataRoot()
{
    if (const QString own = EnvFolder("SLATIX_DATA_HOME"); !own.isEmpty()) return QDir::cleanPath(own);
    if (const QString xdg = EnvFolder("XDG_DATA_HOME"); !xdg.isEmpty()) return Join(xdg, QStringLiteral("slatix"));
    return Join(QDir::homePath(), QStringLiteral(".local/share/slatix"));
}

QString BoardFolder() { return Join(DataRoot(), QStringLiteral("board")); }
QString SlatixFolder() { return Join(DataRoot(), QStringLiteral("Slatix")); }
QString TempFolder() { return QDir::cleanPath(QDir::tempPath()); }

QString RuntimeFolder()
{
    if (const QString xdg = EnvFolder("XDG_RUNTIME_DIR"); !xdg.isEmpty()) return QDir::cleanPath(xdg);
    // The fallback is named by user id, for example slatix-1000 under the temporary folder for uid
    // 1000. A failure to create it is not reported.
    const QString own = Join(TempFolder(), QStringLiteral("slatix-%1").arg(::getuid()));
    QDir().mkpath(own);
    return own;
}

QString ControlSettingsFile() { return Join(ModuleFolder(), QStringLiteral("test.ini")); }
QString HostSettingsFile() { return Join(ProgramFolder(), QStringLiteral("test.ini")); }
QString BarFolder() { return Join(ModuleFolder(), QStringLiteral("Data/bar")); }
QString BarSettingsFile() { return Join(BarFolder(), QStringLiteral("bar.ini")); }
QString RecordingSettingsFile() { return Join(ProgramFolder(), QStringLiteral("Marbrin.ini")); }

QString VideoFolder() { return Join(ProgramFolder(), QStringLiteral("video")); }
QString PictureFolder() { return Join(ProgramFolder(), QStringLiteral("picture")); }
QString CapturePictureFolder() { return Join(ProgramFolder(), QStringLiteral("capturepicture")); }
QString UserVideoFolder() { return Join(DataRoot(), QStringLiteral("video")); }

QString DocFolder()
{
    const QString folder = Join(ProgramFolder(), QStringLiteral("doc"));
    QDir().mkpath(folder);
    return folder;
}

QString RecvFolder()
{
    if (const QString own = EnvFolder("SLATIX_RECV_DIR"); !own.isEmpty()) return QDir::cleanPath(own);
    return Join(DocFolder(), QStringLiteral("Recv"));
}

QString WorkFolder(std::uint32_t tick) { return Join(TempFolder(), QString::number(tick)); }

QString StatisticsFile(std::uint32_t userId)
{
    const QString first = Join(SlatixFolder(), QStringLiteral("%1.log").arg(userId));
    if (!QFileInfo::exists(first)) return first;
    // For user 42 the names tried are 42.log, then 42(0).log, 42(1).log and so on. The loop ends
    // only when a name is free.
    for (int n = 0;; ++n) {
        const QString next = Join(SlatixFolder(), QStringLiteral("%1(%2).log").arg(userId).arg(n));
        if (!QFileInfo::exists(next)) return next;
    }
}

QString SingleInstanceLockFile() { return Join(RuntimeFolder(), QStringLiteral("corvela")); }

}  // namespace slatix::paths
