#pragma once
// A stamped picture from the module's own bitmaps, chosen by resource number.
// The bitmaps are ours, drawn as SVG in the Qt resources under ":/bitmaps/<id>.svg".

#include <QImage>
#include <vector>

#include "Slatix/engine/model/shape_entities.h"

namespace slatix {

class CResImage : public CShapeEntity
{
public:
    static constexpr int kWidth = 2;

    CResImage();
    CResImage(int pageId, int aux, HWND view, IEntityOwner* owner);

    // Decodes the bitmap; bounds and hit bounds become (0, 0, width, height).
    void SetResImage(int resourceId);
    // Takes the drag rectangle, alpha, rotation and scale; nothing once built.
    void LoadAttributes() override;
    // A rectangle at the bounds' top-left, the bitmap's size times scale / 100.
    void Create() override;
    // The bitmap stretched into the bounds; nothing before Create.
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    bool BlendsKeptCoverage() const override { return false; }
    bool Serialize(Archive& ar, bool noData = false) override;

    const QImage& Bitmap() const { return m_Bitmap; }
    int m_nResId = 0;

    // The stamps this build carries, and one of them decoded (null when unknown).
    static const std::vector<int>& StampIds();
    static QImage LoadResourceBitmap(int resourceId);

protected:
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CResImage>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override;

private:
    QImage m_Bitmap;
};

}  // namespace slatix
