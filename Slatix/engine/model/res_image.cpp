/*
 * Stamp entities: a picture chosen by number from the Qt resource bitmaps and decoded from SVG
 * into a QImage. SetResImage and Serialize load the bitmap, and Create builds the outline from the
 * bounds. Draw paints nothing until Create has set m_bCreated.
 */
#include "Slatix/engine/model/res_image.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "Slatix/engine/model/attribute_table.h"

// Outside the namespace: the resource initialiser is a global function.
static void initStampResources() { Q_INIT_RESOURCE(stamps); }

namespace slatix {

namespace {
// Static libraries keep their resources only when something asks for them.
void ensureResources()
{
    // The function-local static runs Q_INIT_RESOURCE once, on the first bitmap load.
    static const bool once = [] {
        initStampResources();
        return true;
    }();
    (void)once;
}
}  // namespace

const std::vector<int>& CResImage::StampIds()
{
    static const std::vector<int> ids{401, 402, 403, 404, 405, 406};
    return ids;
}

QImage CResImage::LoadResourceBitmap(int resourceId)
{
    ensureResources();
    const QString name = QStringLiteral(":/bitmaps/%1.svg").arg(resourceId);
    // An unknown number, invalid SVG, or SVG with no default size each give a null image.
    if (!QFile::exists(name)) return {};
    QSvgRenderer renderer(name);
    if (!renderer.isValid() || renderer.defaultSize().isEmpty()) return {};
    // Rendered at the SVG's own default size onto a transparent, premultiplied ARGB image.
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    renderer.render(&painter);
    return image;
}

CResImage::CResImage()
{
    m_nType = kEntityResImage;
    m_nWidth = kWidth;
}

CResImage::CResImage(int pageId, int aux, HWND view, IEntityOwner* owner)
    : CShapeEntity(kEntityResImage, pageId, aux, view, owner)
{
    m_nWidth = kWidth;
}

void CResImage::SetResImage(int resourceId)
{
    m_nResId = resourceId;
    // Reported to the page's journal before any field changes.
    MarkChanged();
    m_Bitmap = LoadResourceBitmap(resourceId);
    // A null bitmap leaves zero-size bounds, and Draw then paints nothing.
    m_rcBounds = {0, 0, m_Bitmap.width(), m_Bitmap.height()};
    m_rcHit = m_rcBounds;
}

void CResImage::LoadAttributes() { LoadPlacementAttributes(); }

GdiPath CResImage::BuildOutline() const
{
    // The bounds sit in board space already; only the size follows the zoom.
    const double s = m_nScale > 0 ? m_nScale / 100.0 : 1.0;
    GdiPath path;
    // A scale of 0 or below counts as 100. A 64×48 bitmap at scale 150 gives a 96×72 rectangle.
    path.AddRectangle(QRectF(m_rcBounds.left, m_rcBounds.top, m_rcBounds.width() * s, m_rcBounds.height() * s));
    return path;
}

void CResImage::Create()
{
    SetOutline(BuildOutline());
    // At a zoom other than 100 % the size may end between pixels.
    KeepStoredPrecision();
    m_bCreated = 1;
}

void CResImage::Draw(QPainter& painter, int, int)
{
    if (!m_bCreated || m_Bitmap.isNull() || m_rcBounds.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    ApplyEraseClip(painter);
    painter.drawImage(QRectF(m_rcBounds.left, m_rcBounds.top, m_rcBounds.width(), m_rcBounds.height()), m_Bitmap);
    painter.restore();
}

bool CResImage::SameKindState(const CEntity& image) const
{
    const auto& stamp = static_cast<const CResImage&>(image);
    // Equal cache keys mean both images share the same data; a bitmap decoded again, even for the
    // same number, gets a new key.
    return m_nResId == stamp.m_nResId && m_Bitmap.cacheKey() == stamp.m_Bitmap.cacheKey();
}

void CResImage::CopyKindFields(const CShapeEntity& s)
{
    // A source of another kind leaves these fields untouched.
    if (auto* stamp = dynamic_cast<const CResImage*>(&s)) {
        m_nResId = stamp->m_nResId;
        m_Bitmap = stamp->m_Bitmap;
    }
}

bool CResImage::Serialize(Archive& ar, bool noData)
{
    if (!CEntity::Serialize(ar, noData)) return false;
    if (ar.IsStoring()) {
        // The first word records noData; loading reads it and discards it.
        ar.WriteI32(noData ? 1 : 0);
        ar.WriteI32(m_nResId);
        return true;
    }
    ar.ReadI32();
    MarkChanged();
    m_nResId = ar.ReadI32();
    // The bitmap is decoded again from the number rather than read from the archive.
    m_Bitmap = LoadResourceBitmap(m_nResId);
    return true;
}

}  // namespace slatix
