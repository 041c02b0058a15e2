/*
 * Adds text, picture and stamp entities to the pen core's current page. Each is built the same
 * way: kAttrDragRect is set to the box the entity should take, LoadAttributes reads it and Create
 * sizes the entity. The entity then joins the page's entity list, becomes the current entity, is
 * painted onto the board image and is sent. A stamp takes two calls: beginStamp adds an uncreated
 * stamp, and endStamp places it at a given point and creates it. Pictures are centred on the view
 * unless asked to sit at the origin.
 */
#include <QPainter>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/text_entity.h"
#include "platform/core/trace.h"

namespace slatix {

namespace {
// The frame's camera strip covers the bottom of the view while the camera tab is last.
constexpr int kCameraStripHeight = 79;
// AddText's drag rectangle: the text's box before it is measured.
constexpr int kTextDragSize = 100;
}  // namespace

CText* CElectronicPenCore::AddText(int aux, const std::u16string& text, bool redraw, int x, int y)
{
    // Empty text, or no current page, adds nothing and returns null.
    if (text.empty() || !CurrentPage()) return nullptr;
    const HWND view = m_pView ? m_pView->ViewHandle() : 0;
    auto entity = std::make_unique<CText>(m_nCurPageId, aux, view, this);
    // LoadAttributes reads the box from this attribute, so it has to be set before that call.
    m_Attributes.SetRect(kAttrDragRect, {x, y, x + kTextDragSize, y + kTextDragSize});
    entity->LoadAttributes();
    entity->SetText(text);
    // Create fills m_rcHit. For example, asked for x=200 with m_rcHit.left at 206, the Move below
    // shifts the text by -6 so its hit box starts at 200.
    entity->Create();
    // Glyphs start below and right of their layout box; the visible text goes where asked.
    entity->Move(x - entity->m_rcHit.left, y - entity->m_rcHit.top);
    // The pointer is taken before ownership moves into the list. If the add fails, null is
    // returned and nothing is drawn or sent.
    CText* added = entity.get();
    if (!m_EntityList.AddEntity(m_nCurPageId, std::move(entity))) return nullptr;
    m_pCurEntity = added;
    // With no board image the text is not painted, but it is still sent and returned.
    if (!m_board.isNull()) {
        QPainter painter(&m_board);
        added->Draw(painter, kDrawNormal);
    }
    added->Send(0, false);
    // Without redraw the board image is painted but not presented.
    if (redraw) present(m_board);
    return added;
}

// Walks the pages from the last one made. The first page with no previous page decides, and it
// counts as the camera tab by mode or by name. A list with no such page gives false.
bool CElectronicPenCore::lastTabIsCamera() const
{
    // Tabs follow the top-level pages in the order they were made.
    for (auto it = m_EntityList.Pages().rbegin(); it != m_EntityList.Pages().rend(); ++it) {
        if (it->second.prevPageId != 0) continue;
        return it->second.mode == kPageCamera || it->second.name == kCameraTab;
    }
    return false;
}

// The background flag changes only two things: whether the camera strip is left out of the
// centring, and which send is made.
CEntityImage* CElectronicPenCore::addImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip,
                                           bool locked, bool background)
{
    if (!CurrentPage()) return nullptr;
    const HWND view = m_pView ? m_pView->ViewHandle() : 0;
    auto image = std::make_unique<CEntityImage>(m_nCurPageId, aux, view, this);
    image->SetImageFile(path);
    image->m_bLocked = locked ? 1 : 0;
    const int w = image->Bitmap().width();
    const int h = image->Bitmap().height();
    // With atOrigin the picture keeps its own size at (0,0).
    RECT place{0, 0, w, h};
    if (!atOrigin) {
        // With no view, the canvas size is used as the client area.
        const QSize client = m_pView ? m_pView->ClientSize() : QSize(m_nCanvasWidth, m_nCanvasHeight);
        int clientHeight = client.height();
        // For example, a 1280x800 client with the camera tab last gives a height of 721, so a
        // 400x300 picture goes to left 440, top 210.
        if (!background && lastTabIsCamera()) clientHeight -= kCameraStripHeight;
        const int left = client.width() / 2 - w / 2;
        const int top = clientHeight / 2 - h / 2;
        place = {left, top, left + w, top + h};
    }
    m_Attributes.SetRect(kAttrDragRect, place);
    image->LoadAttributes();
    image->Create();
    CEntityImage* added = image.get();
    if (!m_EntityList.AddEntity(m_nCurPageId, std::move(image))) return nullptr;
    m_pCurEntity = added;
    // During a document import nothing is painted or presented.
    if (!m_bDocumentImport && !m_board.isNull()) {
        {
            // The painter's scope closes before present, so the drawing is finished when the board
            // is shown.
            QPainter painter(&m_board);
            added->Draw(painter, kDrawNormal);
        }
        present(m_board);
    }
    const std::u16string path16 = path.toStdU16String();
    // Send takes precedence over background: a background picture added with send=true goes
    // through SendImage. With neither flag, nothing is sent.
    if (send) {
        added->Send(0, true);
        m_pLink->SendImage(added->m_dwId, m_nCurPageId, path16, showTip, place);
    } else if (background) {
        m_pLink->SendImageBK(added->m_dwId, m_nCurPageId, path16, place);
    }
    return added;
}

CEntityImage* CElectronicPenCore::AddImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip,
                                           bool locked)
{
    Trace("CElectronicPenCore::AddImage, path=%s", qPrintable(path));
    return addImage(aux, path, atOrigin, send, showTip, locked, false);
}

CEntityImage* CElectronicPenCore::AddImageBK(int aux, const QString& path, bool atOrigin, bool send, bool showTip,
                                             bool locked)
{
    Trace("CElectronicPenCore::AddImageBK,path=%s", qPrintable(path));
    return addImage(aux, path, atOrigin, send, showTip, locked, true);
}

void CElectronicPenCore::SelectStamp(int resourceId)
{
    // Clears any half-drawn shape, selects the stamp resource, turns the ink overlay off and
    // enters draw mode.
    AbortUnfinished();
    m_Attributes.Set(kAttrResourcePicture, resourceId);
    m_nShapeKind = kEntityResImage;
    setInkEnabled(false);
    SetMode(kModeDraw);
    if (m_pView) m_pView->SetCursorResource(CursorResourceForMode());
}

void CElectronicPenCore::beginStamp()
{
    const HWND view = m_pView ? m_pView->ViewHandle() : 0;
    auto stamp = std::make_unique<CResImage>(m_nCurPageId, 0, view, this);
    stamp->SetResImage(m_Attributes.GetInt(kAttrResourcePicture, 0));
    // A resource with no bitmap adds nothing, and m_pCurEntity is left as it was.
    if (stamp->Bitmap().isNull()) return;
    // On the page from the start, unfinished (it draws nothing until the button
    // comes up), so changing tools in between removes it like any half-drawn shape.
    CEntity* added = stamp.get();
    if (m_EntityList.AddEntity(m_nCurPageId, std::move(stamp))) m_pCurEntity = added;
}

void CElectronicPenCore::endStamp(CResImage* stamp, POINT p)
{
    // A stamp that is already created is left alone, so a second call does not create it again.
    if (stamp->m_bCreated) return;
    const QSize size = stamp->Bitmap().size();
    // The stamp's top-left goes at p, and it keeps its bitmap's own size.
    m_Attributes.SetRect(kAttrDragRect, {p.x, p.y, p.x + size.width(), p.y + size.height()});
    stamp->LoadAttributes();
    stamp->Create();
    if (!m_board.isNull()) {
        QPainter painter(&m_board);
        stamp->Draw(painter, kDrawNormal);
    }
    stamp->Send(0, false);
}

}  // namespace slatix
