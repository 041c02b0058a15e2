/*
 * Holds tool settings in a map from int key to a value that is an int32, a RECT or a LOGFONTW.
 * Each setter replaces whatever was stored under the key, type included. Each getter returns its
 * fallback, or a zero-initialised RECT or LOGFONTW, when the key is absent or holds another type.
 * Colours are stored as int32 and cast back, so GetInt can read a colour key too.
 */
#pragma once
// The current tool settings from which a new entity takes its look, by key.

#include <cstdint>
#include <map>
#include <variant>

#include "lib/core/wintypes.h"
#include "platform/gdi/logfont.h"

namespace slatix {

// The map accepts any int, not only these keys.
enum AttributeKey : int {
    kAttrFillColor = 0,
    kAttrPenColor = 1,
    kAttrAlpha = 2,
    kAttrPenWidth = 3,
    kAttrDashStyle = 4,
    kAttrDragRect = 5,
    kAttrFont = 6,
    kAttrLineEnd = 7,
    kAttrFillFlag = 8,
    kAttrEllipse = 9,
    kAttrPolygonValue = 10,
    kAttrUnused11 = 11,
    kAttrRotation = 12,
    kAttrResourcePicture = 20,
    kAttrScale = 23,
};

class CAttributeTable
{
public:
    using Value = std::variant<std::int32_t, RECT, LOGFONTW>;

    void Set(int key, std::int32_t v) { m_values[key] = v; }
    void SetColor(int key, COLORREF c) { m_values[key] = static_cast<std::int32_t>(c); }
    void SetRect(int key, const RECT& r) { m_values[key] = r; }
    void SetFont(int key, const LOGFONTW& f) { m_values[key] = f; }
    bool Has(int key) const { return m_values.count(key) != 0; }

    // After SetRect(kAttrDragRect, r), a call to GetInt(kAttrDragRect, 7) returns 7 because the
    // stored type differs.
    std::int32_t GetInt(int key, std::int32_t fallback = 0) const
    {
        auto it = m_values.find(key);
        if (it == m_values.end()) return fallback;
        if (auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
        return fallback;
    }
    COLORREF GetColor(int key, COLORREF fallback = 0) const
    {
        return static_cast<COLORREF>(GetInt(key, static_cast<std::int32_t>(fallback)));
    }
    RECT GetRect(int key) const
    {
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            if (auto* v = std::get_if<RECT>(&it->second)) return *v;
        }
        return {};
    }
    LOGFONTW GetFont(int key) const
    {
        auto it = m_values.find(key);
        if (it != m_values.end()) {
            if (auto* v = std::get_if<LOGFONTW>(&it->second)) return *v;
        }
        return {};
    }

private:
    // Only one value is kept per key, and a later Set of any kind overwrites it.
    std::map<int, Value> m_values;
};

}  // namespace slatix
