#pragma once
// A pencil stroke taken by the ink overlay. The stroke stays in the overlay's ink
// (in board-space ink units); the entity's outline holds the same smoothed curve
// in board pixels from the moment it is made, so files and messages carry it.

#include <memory>

#include "Slatix/engine/model/entity.h"

namespace slatix {

class InkStroke;

class CEntityInkPen : public CEntity
{
public:
    // `stroke` is in client-space ink; `scroll` is the view's scroll position in
    // pixels when the stroke was taken, which moves it into board space.
    CEntityInkPen(int pageId, HWND view, IEntityOwner* owner, std::shared_ptr<InkStroke> stroke, QPoint scroll);
    ~CEntityInkPen() override;

    void LoadAttributes() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    bool HitTest(int x, int y) override;
    void Move(int, int) override {}
    void Rotate(int degrees) override;
    std::unique_ptr<CEntity> Clone() const override;
    void InkMove(int dx, int dy, int curX, int curY, int prevX, int prevY) override;
    void InkTransform(float m11, float m12, float m21, float m22, float dx, float dy, int flags) override;
    void InkBounds(RECT& out) override;
    void InkTransformAbout(float m11, float m12, float m21, float m22, float dx, float dy, int flags) override;
    void InkScale(int percent) override;
    void ApplyScale(int percent) override { InkScale(percent); }

    const std::shared_ptr<InkStroke>& Stroke() const { return m_pStroke; }
    // The same change in pixel space to the stroke, the outline and the erased region.
    void ApplyPixelTransform(const QTransform& pixels);

    std::shared_ptr<InkStroke> m_pStroke;
    int m_nInkId = 0;
    POINT m_ptScroll{};

protected:
    bool SameKindState(const CEntity& image) const override;

private:
    void rebuildOutlineFromStroke();
};

}  // namespace slatix
