/*
 * Writes a GIF from a QImage or from the clipboard's image, through CClipToGif on a bitmap view of
 * opaque RGB32 pixels. Both functions return the writer's result, with 0 for nothing written.
 */
#include "Slatix/recording/ui/clipboard_gif.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include "lib/gif/clip_to_gif.h"
#include "platform/gdi/image_view.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {

QImage opaqueOnWhite(const QImage& image)
{
    // Transparent pixels are composited on white, since the writer gets RGB32 with no alpha.
    if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

}  // namespace

int SaveImageGif(const QImage& image, const QString& path)
{
    // A null image or an empty path writes nothing and returns 0.
    if (image.isNull() || path.isEmpty()) return 0;
    const QImage pixels = opaqueOnWhite(image);
    const BitmapView view = ViewOfImage(pixels);
    CClipToGif writer;
    const int written = writer.SaveBitmapGif(view, QFile::encodeName(path).toStdString());
    // Only a write error is reported to the user; other failures just return 0.
    if (!written && writer.LastResult().status == GifStatus::WriteError) {
        GetPrompter().MessageBox(nullptr,
                                 QString::fromLatin1(kGifWriteErrorText.data(), qsizetype(kGifWriteErrorText.size())),
                                 QStringLiteral("Slatix"), MB_OK);
    }
    return written;
}

int SaveClipboardGif(const QString& path)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    const QImage image = clipboard->image();
    if (image.isNull()) return 0;
    const int written = SaveImageGif(image, path);
    // The clipboard is emptied only after a successful write.
    if (written) clipboard->clear();
    return written;
}

}  // namespace slatix
