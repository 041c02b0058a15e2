/*
 * Loads a picture file into a premultiplied QImage, places it on the board and draws it either
 * stretched onto its outline or, when larger than the canvas, shrunk into the canvas' top-left
 * corner, where it locks itself. attachFile is the single way a path becomes a bitmap:
 * SetImageFile calls it and then sizes the bounds, and Serialize's load branch calls it with a
 * freshly written file or with an empty path. Create turns the bounds into the outline that Draw
 * maps the bitmap onto. Until a bitmap exists, Draw falls back to a framed placeholder with the
 * tip text.
 */
#include "Slatix/engine/model/image_entity.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPaintDevice>
#include <cstring>

#include "Slatix/engine/model/attribute_table.h"
#include "Slatix/engine/model/board_format.h"
#include "Slatix/engine/model/received_files.h"
#include "lib/archive/atomic_file.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {

QImage decode(const QString& path)
{
    // The format comes from the file's bytes, not its suffix, because attachFile decodes a copy
    // named with ".jpg" whatever the picture really is.
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // A file that cannot be decoded gives a null image, which makes Draw show the placeholder.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// A received picture goes to a name nobody uses yet, so there is nothing to
// replace atomically; a failed write removes what was written.
bool writeNewFile(const QString& name, const std::vector<std::uint8_t>& bytes)
{
    QFile file(name);
    // NewOnly makes the open fail when the name already exists, so an existing file is never
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
    const qint64 written = file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    file.close();
    // A short write or a device error counts as failure, and the partial file is deleted so no
    // truncated picture stays in the folder.
    if (written == qint64(bytes.size()) && file.error() == QFileDevice::NoError) return true;
    file.remove();
    return false;
}

}  // namespace

CEntityImage::CEntityImage() : m_lfTip(SystemIconTitleFont(kTipFontHeight))
{
    m_nType = kEntityImage;
    m_nWidth = kWidth;
}

CEntityImage::CEntityImage(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityImage, pageId, aux, view, owner), m_lfTip(SystemIconTitleFont(kTipFontHeight))
{
    m_nWidth = kWidth;
}

void CEntityImage::attachFile(const QString& path)
{
    // Marked as changed before anything is replaced, so the journal can still freeze the entity as
    // it was.
    MarkChanged();
    m_strPath = path;
    // The old bitmap is dropped first, so an empty path or a failed decode leaves a null bitmap,
    // and Draw then shows the placeholder.
    m_Bitmap = QImage();
    if (path.isEmpty()) return;
    // Decoding a private copy leaves the source free for the transfer to replace.
    const QString copy = path + QStringLiteral(".jpg");
    // QFile::copy does not overwrite an existing file, so a copy left by an earlier attach is
    // removed first.
    QFile::remove(copy);
    if (QFile::copy(path, copy)) {
        m_Bitmap = decode(copy);
    } else {
        m_Bitmap = decode(path);
    }
}

void CEntityImage::SetImageFile(const QString& path)
{
    attachFile(path);
    const int w = m_Bitmap.width();
    const int h = m_Bitmap.height();
    if (m_rcBounds.isEmpty()) {
        // With a null bitmap w and h are 0, so the bounds shrink to a point at their top-left; for
        // example bounds (50,60,300,400) and a 640x480 picture become (50,60,690,540).
        m_rcBounds = {0, 0, w, h};
    } else {
        m_rcBounds.right = m_rcBounds.left + w;
        m_rcBounds.bottom = m_rcBounds.top + h;
    }
    m_rcHit = m_rcBounds;
}

void CEntityImage::LoadAttributes() { LoadPlacementAttributes(); }

GdiPath CEntityImage::BuildOutline() const
{
    GdiPath path;
    path.AddRectangle(QRectF(m_rcBounds.left, m_rcBounds.top, m_rcBounds.width(), m_rcBounds.height()));
    // fromScale scales about the board origin, not the rectangle, so the position scales too:
    // bounds left 100 at scale 50 puts the outline's left edge at 50.
    if (m_nScale > 0 && m_nScale != 100) path.Transform(QTransform::fromScale(m_nScale / 100.0, m_nScale / 100.0));
    return path;
}

void CEntityImage::Create()
{
    SetOutline(BuildOutline());
    // A scale other than 100 % may put the corners between pixels.
    KeepStoredPrecision();
    m_bCreated = 1;
}

// Eight pixels of slack around the hit bounds make thin pictures easier to pick.
bool CEntityImage::HitTest(int x, int y) { return !m_bLocked && m_rcHit.inflated(8).contains(x, y); }

// Worked case: picture 2000x1000 on canvas 1000x800 gives dw 1000, dh 200; since dh is not larger,
// fitWidth takes ratio 0.5 and returns (0,0,1000,500), keeping the 2:1 aspect. When one side
// exactly equals the canvas and the other is larger, none of the strict comparisons match and the
// result is nullopt.
std::optional<QRectF> CEntityImage::CanvasFit(QSize picture, QSize canvas)
{
    const float w = float(picture.width()), h = float(picture.height());
    const float cw = float(canvas.width()), ch = float(canvas.height());
    const float dw = w - cw, dh = h - ch;
    // The ratio first, then the rest, all in single precision.
    const auto fitWidth = [&] {
        const float ratio = dw / w;
        return QRectF(0, 0, cw, h - h * ratio);
    };
    const auto fitHeight = [&] {
        const float ratio = dh / h;
        return QRectF(0, 0, w - w * ratio, ch);
    };
    if (w > cw && h > ch) {
        // Equal excess in both directions fits the width, which keeps the aspect too.
        return dh > dw ? fitHeight() : fitWidth();
    }
    if (w > cw && h < ch) return fitWidth();
    if (w < cw && h > ch) return fitHeight();
    return std::nullopt;
}

QSize CEntityImage::canvasSize(const QPainter& painter) const
{
    // The owner's canvas size wins when it is known, so a picture drawn into an export image is
    // fitted to the same canvas as on screen.
    if (m_pOwner) {
        const QSize size = m_pOwner->CanvasSize();
        if (size.isValid() && !size.isEmpty()) return size;
    }
    const QPaintDevice* device = painter.device();
    return device ? QSize(device->width(), device->height()) : QSize();
}

void CEntityImage::clipErased(QPainter& painter, const QRectF& area) const
{
    if (ErasedRegion().IsEmpty()) return;
    const RECT h = m_rcHit.inflated(4);
    QPainterPath all;
    all.addRect(area.united(QRectF(h.left, h.top, h.width(), h.height())).adjusted(-2, -2, 2, 2));
    // IntersectClip keeps any clip the caller already set, such as a band's rows. The 2-pixel
    // margin and the inflated hit bounds keep antialiased edges inside the clip.
    painter.setClipPath(all.subtracted(ErasedRegion().ToPath()), Qt::IntersectClip);
}

void CEntityImage::Draw(QPainter& painter, int, int)
{
    // An entity with neither bounds nor outline has never been placed, so nothing is drawn, not
    // even the placeholder.
    if (m_rcBounds.isNull() && Outline().IsEmpty()) return;
    if (m_strPath.isEmpty() || m_Bitmap.isNull()) {
        drawPlaceholder(painter);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (const auto fitted = CanvasFit(m_Bitmap.size(), canvasSize(painter))) {
        // Drawing a picture that does not fit locks it, and HitTest then ignores it, like a page
        // background.
        m_bLocked = 1;
        clipErased(painter, *fitted);
        painter.drawImage(*fitted, m_Bitmap);
    } else if (Outline().PointCount() >= 4) {
        // Upper-left, upper-right and lower-left corners of the rectangle outline.
        const auto& pts = Outline().Points();
        const QPointF tl(pts[0].x, pts[0].y), tr(pts[1].x, pts[1].y), bl(pts[3].x, pts[3].y);
        const double w = m_Bitmap.width(), h = m_Bitmap.height();
        // The affine map sends image (0,0) to tl, (w,0) to tr and (0,h) to bl, so the picture
        // follows any move, scale or rotation of the outline; for example, a 100-pixel-wide image
        // on a 200-pixel-wide unrotated outline gets m11 = 2.
        const QTransform onOutline((tr.x() - tl.x()) / w, (tr.y() - tl.y()) / w, (bl.x() - tl.x()) / h,
                                   (bl.y() - tl.y()) / h, tl.x(), tl.y());
        clipErased(painter, OutlinePainterPath().boundingRect());
        // Combined with the painter's current transform, so a view's zoom or scroll still applies.
        painter.setTransform(onOutline, true);
        painter.drawImage(QPointF(0, 0), m_Bitmap);
    }
    painter.restore();
}

void CEntityImage::drawPlaceholder(QPainter& painter) const
{
    const RECT b = m_rcBounds;
    // The inner rectangle is inset by one pixel on each side, so bounds 2 pixels or narrower would
    // leave nothing to draw.
    if (b.width() <= 2 || b.height() <= 2) return;
    painter.save();
    clipErased(painter, QRectF(b.left, b.top, b.width(), b.height()));
    // Frame and diagonals on whole pixels; only the note is smoothed.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QRectF inner(b.left + 1, b.top + 1, b.width() - 2, b.height() - 2);
    painter.fillRect(inner, QColor::fromRgba(kPlaceholderFill));
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inner);
    painter.drawLine(QPointF(b.left + 1, b.top + 1), QPointF(b.right - 1, b.bottom - 1));
    painter.drawLine(QPointF(b.left + 1, b.bottom - 1), QPointF(b.right - 1, b.top + 1));
    const QString tip = QString::fromStdU16String(m_strTip);
    const QSizeF size = MeasureText(tip, m_lfTip);
    // Centres the tip's measured size on the bounds' midpoint.
    const QPointF at(b.left + float(b.right - b.left) / 2 - size.width() / 2,
                     b.top + float(b.bottom - b.top) / 2 - size.height() / 2);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(TextOutline(tip, m_lfTip, at), QColor::fromRgba(kTipColor));
    painter.restore();
}

void CEntityImage::CopyKindFields(const CShapeEntity& s)
{
    // A source of another kind copies no picture fields; only the shape fields copied elsewhere
    // carry over.
    if (auto* image = dynamic_cast<const CEntityImage*>(&s)) {
        m_strPath = image->m_strPath;
        m_Bitmap = image->m_Bitmap;
        m_bRetry = image->m_bRetry;
        m_strTip = image->m_strTip;
        m_lfTip = image->m_lfTip;
    }
}

bool CEntityImage::SameKindState(const CEntity& image) const
{
    const auto& p = static_cast<const CEntityImage&>(image);
    // cacheKey matches for QImage copies that share data, so an image copied by CopyKindFields
    // compares equal without comparing pixels. The font struct is compared byte by byte.
    return m_strPath == p.m_strPath && m_Bitmap.cacheKey() == p.m_Bitmap.cacheKey() && m_bRetry == p.m_bRetry &&
           m_strTip == p.m_strTip && std::memcmp(&m_lfTip, &p.m_lfTip, sizeof m_lfTip) == 0;
}

bool CEntityImage::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    // Stored layout: base fields, retry byte, noData flag, presence byte, then, only when present,
    // the byte count, the file suffix and the raw file bytes; the load branch reads in the same
    // order.
    if (ar.IsStoring()) {
        ar.WriteU8(m_bRetry);
        ar.WriteI32(noData ? 1 : 0);
        std::optional<std::vector<std::uint8_t>> bytes;
        if (!noData && !m_strPath.isEmpty()) {
            bytes = ReadWholeFile(localPath(m_strPath), std::uint64_t(board_format::kMaxPictureBytes));
        }
        // With noData set, an empty path or no bytes returned by ReadWholeFile, only a zero
        // presence byte is written, and a reader then shows the placeholder.
        if (!bytes) {
            ar.WriteU8(0);
            return true;
        }
        ar.WriteU8(1);
        ar.WriteI32(std::int32_t(bytes->size()));
        ar.WriteString(QFileInfo(m_strPath).suffix().toStdU16String());
        ar.WriteBytes(*bytes);
        return true;
    }

    m_bRetry = ar.ReadU8();
    const std::int32_t noDataFlag = ar.ReadI32();
    const std::uint8_t present = ar.ReadU8();
    // Either flag means no bytes follow, so nothing more is read for this picture.
    if (noDataFlag != 0 || present != 1) {
        attachFile({});
        return true;
    }
    const std::int32_t size = ar.ReadI32();
    // The size is checked before the bytes are read, so a corrupt count cannot request a huge or
    // negative buffer.
    if (size < 0 || size > board_format::kMaxPictureBytes) throw ArchiveError("picture: file size out of range");
    const QString ext = SafePictureExtension(QString::fromStdU16String(ar.ReadString()));
    const std::vector<std::uint8_t> bytes = ar.ReadBytes(std::size_t(size));
    const QString name = FreshNumberedFileName(ReceivedFilesFolder(), ext);
    // The bytes have already been consumed, so returning true lets the rest of the archive load
    // and this picture shows the placeholder.
    if (name.isEmpty() || !writeNewFile(name, bytes)) {
        Trace("CEntityImage: cannot write a received picture in %s", qPrintable(ReceivedFilesFolder()));
        attachFile({});
        return true;
    }
    attachFile(name);
    return true;
}

}  // namespace slatix
