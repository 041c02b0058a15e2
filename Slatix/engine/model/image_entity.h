#pragma once
// A picture from a file: inserted pictures, document pages, received pictures.
// Until its file is there it shows a grey placeholder with a "downloading" note.
// Pictures larger than the canvas lock themselves and lie at the canvas' corner
// like a page background; all others are drawn on their outline, so moving,
// scaling and rotating the outline carries the picture along.

#include <QImage>
#include <QString>
#include <optional>
#include <string>

#include "Slatix/engine/model/shape_entities.h"
#include "platform/gdi/logfont.h"

namespace slatix {

class CEntityImage : public CShapeEntity
{
public:
    static constexpr int kWidth = 2;
    static constexpr int kTipFontHeight = 30;
    static constexpr QRgb kPlaceholderFill = 0xFFCACBCD;
    static constexpr QRgb kTipColor = 0x80FF0000;
    static constexpr std::u16string_view kDownloadingTip = u"正在下载.......";
    // What the transfer shows while it retries a download.
    static constexpr std::u16string_view kRetryingTip = u"正在下载......";

    // Stream form (needs a QGuiApplication for the tip's font, as the tool form does).
    CEntityImage();
    CEntityImage(int pageId, int aux, HWND view, IEntityOwner* owner);

    // Stores the path, copies the file to path + ".jpg" and decodes the copy. Empty
    // bounds become the picture's size at (0, 0); otherwise the size is put at the
    // bounds' top-left. The hit bounds equal the bounds.
    void SetImageFile(const QString& path);
    // Takes the drag rectangle, alpha, rotation and scale only; nothing once built.
    void LoadAttributes() override;
    // A rectangle outline at the bounds, scaled by scale / 100.
    void Create() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    // Never true for a locked picture.
    bool HitTest(int x, int y) override;
    bool BlendsKeptCoverage() const override { return false; }
    // With noData set the picture travels without its file bytes.
    bool Serialize(Archive& ar, bool noData = false) override;

    // Where a picture of that size is drawn on a canvas of that size when it does
    // not fit, in canvas pixels; nothing when it is drawn on its own outline.
    static std::optional<QRectF> CanvasFit(QSize picture, QSize canvas);

    const QImage& Bitmap() const { return m_Bitmap; }

    QString m_strPath;
    std::uint8_t m_bRetry = 0;
    std::u16string m_strTip{kDownloadingTip};
    LOGFONTW m_lfTip{};

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CEntityImage>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override;

private:
    // Copies the file beside itself as ".jpg" and decodes the copy (the source when
    // the copy cannot be made); the bounds stay as they are.
    void attachFile(const QString& path);
    void drawPlaceholder(QPainter& painter) const;
    // Clip that leaves out the erased region over `area` and the hit bounds.
    void clipErased(QPainter& painter, const QRectF& area) const;
    QSize canvasSize(const QPainter& painter) const;

    QImage m_Bitmap;
};

}  // namespace slatix
