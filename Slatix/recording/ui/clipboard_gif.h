#pragma once
// GIF files from Qt pictures: the picture on the clipboard (screen captures, web
// page snapshots) or any QImage, through the whiteboard's GIF writer. UI thread
// only (the clipboard and the message box live there).

#include <QImage>
#include <QString>

namespace slatix {

// 1 when the file was written, 0 otherwise. Transparent parts are laid on white
// (GIF87a has no transparency). A file that cannot be written shows "Write Error
// in GIF file".
int SaveImageGif(const QImage& image, const QString& path);

// The clipboard's picture as a GIF file; the clipboard is emptied once the file
// is written. Without a picture on the clipboard nothing is written and the
// clipboard is left as it is; the result is then 0.
int SaveClipboardGif(const QString& path);

}  // namespace slatix
