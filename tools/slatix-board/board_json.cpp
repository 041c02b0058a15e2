/*
 * Turns a loaded board engine into a JSON object. BoardToJson walks every page that
 * core.Entities().Pages() yields, turns each entity into an object with entityToJson, and wraps
 * the pages with board-wide values taken from the engine and the read result. entityToJson writes
 * the fields every CEntity has, then adds the fields of one subclass, picked by m_nType. Small
 * helpers turn type and mode numbers into names, colours into hex strings and rectangles into
 * arrays.
 */
#include "board_json.h"

#include <QFileInfo>
#include <QJsonArray>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/shape_entities.h"
#include "Slatix/engine/model/text_entity.h"

namespace slatix {

namespace {

// QColor::name() gives "#rrggbb" in lower-case hex, so components 255, 0, 0 become "#ff0000".
QString colour(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)).name(); }

// Always four numbers, in the order left, top, right, bottom.
QJsonArray rect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// A type not listed here becomes "unknown"; the raw number still goes out under "type".
const char* kindName(int type)
{
    switch (type) {
        case kEntityPen:
            return "pencil";
        case kEntityBrush:
            return "brush";
        case kEntityColorPen:
            return "watercolor";
        case kEntityLine:
            return "line";
        case kEntityTriangle:
            return "triangle";
        case kEntityCircle:
            return "circle";
        case kEntityRectangle:
            return "rectangle";
        case kEntityMultiangle:
            return "polygon";
        case kEntityText:
            return "text";
        case kEntityImage:
            return "picture";
        case kEntityResImage:
            return "stamp";
        default:
            return "unknown";
    }
}

// A mode not listed here becomes "unknown", and the page's number is not kept.
const char* modeName(int mode)
{
    switch (mode) {
        case kPageWhiteboard:
            return "whiteboard";
        case kPageDocument:
            return "document";
        case kPageWeb:
            return "web";
        case kPageSketchpad:
            return "sketchpad";
        case kPageCamera:
            return "camera";
        default:
            return "unknown";
    }
}

// The face name is a fixed array that may have no terminator. The find stops at the first NUL or
// at the array's end, so "Arial" followed by a NUL gives length 5 and never reads past the array.
QString faceName(const LOGFONTW& lf)
{
    const auto end = std::find(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), u'\0');
    return QString::fromUtf16(lf.lfFaceName, end - std::begin(lf.lfFaceName));
}

// "points" is the outline's point count, not the points themselves. "erased" only says whether any
// erased region exists.
QJsonObject entityToJson(const CEntity& e)
{
    QJsonObject o{
        {"type", e.m_nType},
        {"kind", kindName(e.m_nType)},
        {"id", qint64(e.m_dwId)},
        {"aux", e.m_nAux},
        {"bounds", rect(e.m_rcBounds)},
        {"penColor", colour(e.m_crPen)},
        {"fillColor", colour(e.m_crFill)},
        {"alpha", e.m_nAlpha},
        {"width", e.m_nWidth},
        {"dashStyle", e.m_nDashStyle},
        {"filled", e.m_bFill != 0},
        {"locked", e.m_bLocked != 0},
        {"scale", e.m_nScale},
        {"angle", e.m_nAngle},
        {"points", e.Outline().PointCount()},
        {"erased", !e.ErasedRegion().IsEmpty()},
    };
    // Each static_cast trusts m_nType to match the entity's real class. Types without a case keep
    // only the common fields.
    switch (e.m_nType) {
        case kEntityLine:
            o["endStyle"] = static_cast<const CLine&>(e).m_nEndStyle;
            break;
        case kEntityCircle:
            o["ellipse"] = static_cast<const CCircle&>(e).m_nEllipse != 0;
            break;
        case kEntityMultiangle:
            o["polygon"] = static_cast<const CMultiangle&>(e).m_nPolygon;
            break;
        case kEntityText: {
            const auto& text = static_cast<const CText&>(e);
            o["text"] = text.QText();
            o["font"] = QJsonObject{{"height", text.m_lfFont.lfHeight},
                                    {"weight", text.m_lfFont.lfWeight},
                                    {"italic", text.m_lfFont.lfItalic != 0},
                                    {"face", faceName(text.m_lfFont)}};
            break;
        }
        case kEntityImage: {
            const auto& picture = static_cast<const CEntityImage&>(e);
            const QFileInfo file(picture.m_strPath);
            // A picture counts as embedded only when its path is non-empty and that file exists on
            // disk. "bytes" is the file's size, while "size" is the decoded bitmap's width and
            // height.
            const bool embedded = !picture.m_strPath.isEmpty() && file.exists();
            QJsonObject p{{"embedded", embedded}};
            if (embedded) {
                p["bytes"] = file.size();
                p["extension"] = file.suffix();
                p["size"] = QJsonArray{picture.Bitmap().width(), picture.Bitmap().height()};
            }
            o["picture"] = p;
            break;
        }
        case kEntityResImage:
            o["resource"] = static_cast<const CResImage&>(e).m_nResId;
            break;
        default:
            break;
    }
    return o;
}

}  // namespace

// Pages appear in the order Pages() iterates them. "complete" and "unplacedEntities" are copied
// from the read result, so a damaged file still gives JSON for what was read.
QJsonObject BoardToJson(const CElectronicPenCore& core, const BoardReadResult& read)
{
    QJsonArray pages;
    for (const auto& [id, page] : core.Entities().Pages()) {
        QJsonArray entities;
        for (const auto& e : page.entities) entities.append(entityToJson(*e));
        pages.append(QJsonObject{
            {"id", id},
            {"mode", modeName(page.mode)},
            {"name", QString::fromStdU16String(page.name)},
            {"next", page.nextPageId},
            {"previous", page.prevPageId},
            {"available", page.available},
            {"flag", page.flag},
            {"address", QString::fromStdU16String(page.address)},
            {"zoom", page.zoom},
            {"scroll", QJsonArray{page.scrollX, page.scrollY}},
            {"entities", entities},
        });
    }
    return QJsonObject{
        {"complete", read.complete},
        {"unplacedEntities", read.errors},
        {"entityCount", core.Entities().EntityCount()},
        {"currentPage", core.CurrentPageId()},
        {"highestPageId", core.MaxPageId()},
        {"background", colour(core.BackgroundColor())},
        {"pages", pages},
    };
}

}  // namespace slatix
