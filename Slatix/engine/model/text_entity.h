#pragma once
// Typed text: glyph outlines of the text in the entity's LOGFONTW, filled with the
// pen colour. The outline is what moves, scales and rotates; the text and font
// travel with it so the glyphs can be rebuilt sharp after reading.

#include <string>

#include "Slatix/engine/model/shape_entities.h"
#include "platform/gdi/logfont.h"

namespace slatix {

class CText : public CShapeEntity
{
public:
    static constexpr int kFontHeight = 40;

    // Stream form: text and font come from the archive.
    CText();
    // Needs a QGuiApplication (the icon-title font).
    CText(int pageId, int aux, HWND view, IEntityOwner* owner);

    // Takes the drag rectangle, alpha, width, dash style, colours, rotation, font (key 6)
    // and scale; nothing once the text is built.
    void LoadAttributes() override;
    // Glyph outline at the bounds' top-left, at the entity's scale.
    void Create() override;
    void Draw(QPainter& painter, int mode, int unused = 0) override;
    bool Serialize(Archive& ar, bool noData = false) override;
    // Whole pixels as the writer cuts them, then the glyphs rebuilt on them exactly
    // as a board reading the text does, so both hold the same glyph points.
    void KeepStoredPrecision() override;

    // Stores the text; the bounds' right and bottom follow its measured size.
    void SetText(std::u16string text);
    QString QText() const { return QString::fromStdU16String(m_strText); }

    std::u16string m_strText;
    LOGFONTW m_lfFont{};

protected:
    // Glyphs are filled, never stroked.
    double PenReach() const override { return 0; }
    std::unique_ptr<CShapeEntity> MakeEmpty() const override { return std::make_unique<CText>(); }
    void CopyKindFields(const CShapeEntity& s) override;
    bool SameKindState(const CEntity& image) const override;
    GdiPath BuildOutline() const override;

private:
    // The outline read from a file carries whole pixels only; rebuild the glyphs
    // and put them where the stored outline says (moved, scaled or rotated).
    void rebuildReadOutline();
};

}  // namespace slatix
