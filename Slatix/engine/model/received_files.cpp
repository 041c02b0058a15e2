/*
 * Picks where and under which name picture bytes received in board files are written. It supplies
 * the receive folder, an extension cut down to letters and digits, and a random numbered name that
 * is not yet taken in that folder.
 */
#include "Slatix/engine/model/received_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "Slatix/engine/model/board_format.h"
#include "platform/settings/paths.h"

namespace slatix {

QString ReceivedFilesFolder()
{
    const QString folder = paths::RecvFolder();
    QDir().mkpath(folder);
    return folder;
}

QString SafePictureExtension(const QString& ext)
{
    QString tail = ext;
    // Only what follows the last '/' or '\' is kept, so "../x/p.ng" becomes "p.ng" and then "png".
    const qsizetype cut = std::max(tail.lastIndexOf(u'/'), tail.lastIndexOf(u'\\'));
    if (cut >= 0) tail = tail.mid(cut + 1);
    QString safe;
    for (QChar c : tail) {
        // The length is checked before each append, so at most kMaxExtensionLength characters
        // remain.
        if (safe.size() >= qsizetype(board_format::kMaxExtensionLength)) break;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) safe += c;
    }
    return safe.isEmpty() ? QStringLiteral("jpg") : safe;
}

QString FreshNumberedFileName(const QString& folder, const QString& ext)
{
    // Numbers as wide as the run-time's random numbers were, but many more of them,
    // and never over an existing file.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const quint32 n = QRandomGenerator::global()->bounded(1u << 30);
        const QString name = QStringLiteral("%1/%2.%3").arg(folder).arg(n).arg(ext);
        // A name is also rejected when the same name with ".jpg" appended exists. After 64 taken
        // names the result is empty.
        if (!QFileInfo::exists(name) && !QFileInfo::exists(name + QStringLiteral(".jpg"))) return name;
    }
    return {};
}

}  // namespace slatix
