/*
 * Decides, from boxes alone, which entities of a page can be left out. VisibleEntities walks the
 * footprints from the topmost down and keeps a CoveredPixels bitmap of the pixels that later
 * entities paint opaque. It drops any entity whose painted box lies off the device or wholly
 * inside that bitmap. Only entities that stay visible add their opaque box to the bitmap.
 */
#include "Slatix/engine/model/page_occlusion.h"

#include <cstdint>

namespace slatix {
namespace {

// One bit per device pixel: set once a later entity is known to paint it opaque.
class CoveredPixels
{
public:
    // Each row holds ceil(width / 64) words, so a 100-pixel-wide device gets 2 words per row;
    // every bit starts clear.
    explicit CoveredPixels(QSize device)
        : m_words((std::size_t(device.width()) + 63) / 64), m_bits(m_words * std::size_t(device.height()), 0)
    {
    }

    void Cover(const QRect& r)
    {
        for (int y = r.top(); y <= r.bottom(); ++y)
            forEachWord(y, r, [](std::uint64_t& w, std::uint64_t m) { w |= m; });
    }

    bool Covers(const QRect& r) const
    {
        bool all = true;
        // Stops after the first row that has a clear bit. Rectangles must lie inside the device,
        // which VisibleEntities ensures by intersecting them with it first.
        for (int y = r.top(); y <= r.bottom() && all; ++y) {
            forEachWord(y, r, [&all](const std::uint64_t& w, std::uint64_t m) { all = all && (w & m) == m; });
        }
        return all;
    }

private:
    template <class Word, class Fn>
    static void visit(Word* row, const QRect& r, Fn&& fn)
    {
        const int first = r.left() / 64;
        const int last = r.right() / 64;
        for (int i = first; i <= last; ++i) {
            const int from = i == first ? r.left() % 64 : 0;
            const int to = i == last ? r.right() % 64 : 63;
            // The mask keeps bits from..to of word i. A rectangle from x 10 to 70 sets bits 10–63
            // of word 0 and bits 0–6 of word 1 (pixel 70 is 64 + 6). The to == 63 case avoids
            // shifting by 64.
            const std::uint64_t high = to == 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (to + 1)) - 1;
            fn(row[i], high & ~((std::uint64_t(1) << from) - 1));
        }
    }
    template <class Fn>
    void forEachWord(int y, const QRect& r, Fn&& fn)
    {
        visit(m_bits.data() + std::size_t(y) * m_words, r, fn);
    }
    template <class Fn>
    void forEachWord(int y, const QRect& r, Fn&& fn) const
    {
        visit(m_bits.data() + std::size_t(y) * m_words, r, fn);
    }

    std::size_t m_words;
    std::vector<std::uint64_t> m_bits;
};

}  // namespace

std::vector<bool> VisibleEntities(const std::vector<EntityFootprint>& page, QSize device)
{
    std::vector<bool> visible(page.size(), true);
    // An empty device leaves every entity marked visible.
    if (device.isEmpty()) return visible;
    const QRect all(QPoint(0, 0), device);
    CoveredPixels covered(device);
    // From the top down: what an entity covers hides only what was drawn before it.
    for (std::size_t i = page.size(); i-- > 0;) {
        const EntityFootprint& f = page[i];
        // Without a painted box the entity is always kept, but its opaque box still counts as
        // cover for what lies beneath.
        if (f.painted) {
            const QRect onDevice = f.painted->intersected(all);
            if (onDevice.isEmpty() || covered.Covers(onDevice)) {
                // A dropped entity adds no cover.
                visible[i] = false;
                continue;
            }
        }
        if (f.opaque) {
            const QRect opaque = f.opaque->intersected(all);
            if (!opaque.isEmpty()) covered.Cover(opaque);
        }
    }
    return visible;
}

}  // namespace slatix
