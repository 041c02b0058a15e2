#include "Slatix/documents/wb_office.h"

#include <QDir>
#include <QFileInfo>

#include "Slatix/documents/slide_show.h"
#include "Slatix/recording/ui/clipboard_gif.h"
#include "platform/core/tick_count.h"
#include "platform/settings/paths.h"

namespace slatix {

namespace {

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// What is left of a document name once every folder part is gone.
QString BaseName(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name == QLatin1String(".") || name == QLatin1String("..")) return {};
    return name;
}

}  // namespace

CWBOffice::CWBOffice() : m_dwWorkTick(GetTickCount())
{
    // The destructor removes the work folder with everything in it: a folder some
    // other converter (of this or another process) made with the same tick must
    // not be taken over, so the tick moves on to a free name.
    while (QFileInfo::exists(paths::WorkFolder(m_dwWorkTick))) ++m_dwWorkTick;
}

CWBOffice::~CWBOffice()
{
    // The show never outlives the whiteboard.
    StopPlayPpt();
    if (m_bDeleteWorkFolder && m_bOwnsWorkFolder) DeleteFolder(paths::WorkFolder(m_dwWorkTick));
}

QString CWBOffice::GetWorkFolder(const QString& name)
{
    QString folder = paths::WorkFolder(m_dwWorkTick);
    if (!name.isEmpty()) {
        const QString base = BaseName(name);
        folder += QStringLiteral("/Send");
        if (!base.isEmpty()) folder += QLatin1Char('/') + base;
    }
    if (CreateFolders(folder)) m_bOwnsWorkFolder = true;
    return WithSlash(folder);
}

bool CWBOffice::CreateFolders(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.isEmpty()) return false;
    return QDir().mkpath(p);
}

bool CWBOffice::DeleteFolder(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(p);
    if (p.isEmpty() || info.isSymLink() || !info.isDir()) return false;
    // QDir::removeRecursively removes links without following them.
    return QDir(p).removeRecursively();
}

int CWBOffice::SavePictureGif(const QImage* picture, const QString& path)
{
    m_strLastImage = path;
    return picture ? SaveImageGif(*picture, path) : SaveClipboardGif(path);
}

}  // namespace slatix
