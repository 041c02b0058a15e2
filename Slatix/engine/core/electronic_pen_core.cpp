/*
 * Sets up the whiteboard engine and hands its work to the helpers it owns. The constructor builds
 * each helper with a reference to the core, stores the default drawing attributes and makes the
 * board folder. Almost every public method then forwards unchanged to the one helper responsible
 * for that work, and helpers reach each other only through these forwarders and the private
 * accessors. A few methods work on the core's own state: a page's scroll from the entity list,
 * client-to-board conversion using the view's scroll, the default attribute table, and posting
 * messages to the frame window.
 */
#include "Slatix/engine/core/electronic_pen_core.h"

#include <QDir>

#include "Slatix/engine/core/core_documents.h"
#include "Slatix/engine/core/core_erase.h"
#include "Slatix/engine/core/core_input.h"
#include "Slatix/engine/core/core_pages.h"
#include "Slatix/engine/core/core_selection.h"
#include "Slatix/engine/core/core_tools.h"
#include "Slatix/engine/core/core_undo.h"
#include "platform/core/trace.h"
#include "platform/gdi/logfont.h"
#include "platform/settings/paths.h"
#include "platform/win/messages.h"

namespace slatix {

// Members are initialised in the order the header declares them, and this list follows that order.
// Each helper gets the core by reference while the core is still being built, so a helper
// constructor sees the attribute table before StoreDefaultAttributes has run. The unique_ptrs are
// destroyed in reverse order, so the eraser goes first and the pages helper last.
CElectronicPenCore::CElectronicPenCore()
    : m_pages(std::make_unique<CorePages>(*this)),
      m_undo(std::make_unique<CoreUndo>(*this)),
      m_tools(std::make_unique<CoreTools>(*this)),
      m_input(std::make_unique<CoreInput>(*this)),
      m_documents(std::make_unique<CoreDocuments>(*this)),
      m_selection(std::make_unique<CoreSelection>(*this)),
      m_eraser(std::make_unique<CoreEraser>(*this))
{
    // Runs after every helper exists. m_nScale still holds its default of 100 here, so the scale
    // attribute starts at 100.
    StoreDefaultAttributes();
    // The whiteboard folder exists from the start; a board that cannot make it
    // still draws, only without a place of its own for boards.
    QDir().mkpath(paths::BoardFolder());
}

// Defaulted here rather than in the header because destroying a unique_ptr needs the complete
// helper type, and only this file includes the helper headers.
CElectronicPenCore::~CElectronicPenCore() = default;

POINT CElectronicPenCore::PageScroll(int pageId) const
{
    // GetPage can return null for an id with no page record; the check below relies on that.
    const PageRecord* page = m_EntityList.GetPage(pageId);
    // An unknown page scrolls by {0, 0}, so callers still get a usable offset.
    return page ? POINT{page->scrollX, page->scrollY} : POINT{};
}

void CElectronicPenCore::StoreDefaultAttributes()
{
    // The defaults are written one key at a time, and calling this again resets every listed key,
    // including any colour or width the user chose.
    m_Attributes.SetColor(kAttrFillColor, 0xFFFFFF);
    m_Attributes.SetColor(kAttrPenColor, 0x0000FF);
    m_Attributes.Set(kAttrAlpha, 255);
    m_Attributes.Set(kAttrPenWidth, 2);
    m_Attributes.Set(kAttrDashStyle, 0);
    m_Attributes.SetRect(kAttrDragRect, {});
    // The font is taken from the system icon-title font with 26 as its argument, not from a value
    // stored in the table.
    m_Attributes.SetFont(kAttrFont, SystemIconTitleFont(26));
    m_Attributes.Set(kAttrLineEnd, 0);
    m_Attributes.Set(kAttrFillFlag, 0);
    m_Attributes.Set(kAttrEllipse, 0);
    m_Attributes.Set(kAttrPolygonValue, 1);
    m_Attributes.Set(kAttrUnused11, 0);
    m_Attributes.Set(kAttrRotation, 0);
    // Copies m_nScale as it is at call time, so a later call stores whatever scale the core then
    // holds rather than a fixed value.
    m_Attributes.Set(kAttrScale, m_nScale);
}

// Only writes the table; nothing is redrawn or sent, so the caller must trigger those itself.
void CElectronicPenCore::SetAttribute(int key, std::int32_t value) { m_Attributes.Set(key, value); }

POINT CElectronicPenCore::ToBoard(int x, int y) const
{
    // Without a view the scroll is zero and board space equals client space. With a scroll of
    // (100, 50), client (10, 20) maps to board (110, 70).
    const QPoint scroll = m_pView ? m_pView->ScrollPosition() : QPoint();
    return {x + scroll.x(), y + scroll.y()};
}

void CElectronicPenCore::postToFrame(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Nothing is posted without a view or with a zero frame handle, and the message is then
    // dropped silently. PostMessage queues the message and returns without waiting for the frame
    // to handle it.
    if (m_pView && m_pView->FrameHandle() != 0) PostMessage(m_pView->FrameHandle(), msg, wParam, lParam);
}

// ---- input ----
void CElectronicPenCore::OnLButtonDown(int x, int y) { m_input->OnLButtonDown(x, y); }
void CElectronicPenCore::OnMouseMove(int x, int y) { m_input->OnMouseMove(x, y); }
void CElectronicPenCore::OnLButtonUp(int x, int y) { m_input->OnLButtonUp(x, y); }
void CElectronicPenCore::OnRButtonDown(int x, int y) { m_input->OnRButtonDown(x, y); }
// std::move passes the shared pointer on without another reference count step; the core keeps no
// copy of the stroke.
void CElectronicPenCore::OnInkStroke(std::shared_ptr<InkStroke> stroke) { m_input->OnInkStroke(std::move(stroke)); }
void CElectronicPenCore::BeginShape(POINT p) { m_input->BeginShape(p); }
void CElectronicPenCore::EndShape(POINT p) { m_input->EndShape(p); }
void CElectronicPenCore::AbortUnfinished() { m_input->AbortUnfinished(); }
POINT CElectronicPenCore::PressPoint() const { return m_input->PressPoint(); }
// These queries report the input helper's drag and polygon state and keep none of their own.
bool CElectronicPenCore::PolygonInProgress() const { return m_input->PolygonInProgress(); }

// ---- tools ----
bool CElectronicPenCore::OnSetCursor(int hitCode, QPoint clientPos) { return m_tools->OnSetCursor(hitCode, clientPos); }
void CElectronicPenCore::OnTimer(unsigned id) { m_tools->OnTimer(id); }
bool CElectronicPenCore::OnToolCommand(int command) { return m_tools->OnToolCommand(command); }
void CElectronicPenCore::SetMode(int mode) { m_tools->SetMode(mode); }
void CElectronicPenCore::PickColor(int x, int y) { m_tools->PickColor(x, y); }
void CElectronicPenCore::FillAt(int x, int y) { m_tools->FillAt(x, y); }
int CElectronicPenCore::CursorResourceForMode() const { return m_tools->CursorResourceForMode(); }
void CElectronicPenCore::SelectStamp(int resourceId) { m_tools->SelectStamp(resourceId); }
void CElectronicPenCore::ShowPointer(int zoom, int x, int y, bool send) { m_tools->ShowPointer(zoom, x, y, send); }
void CElectronicPenCore::HidePointer(bool send) { m_tools->HidePointer(send); }
void CElectronicPenCore::ShowSpotlight(int x, int y) { m_tools->ShowSpotlight(x, y); }
void CElectronicPenCore::HideSpotlight() { m_tools->HideSpotlight(); }
void CElectronicPenCore::StartPlayback() { m_tools->StartPlayback(); }
void CElectronicPenCore::PlaybackStep() { m_tools->PlaybackStep(); }
int CElectronicPenCore::Mode() const { return m_tools->Mode(); }
int CElectronicPenCore::ShapeKind() const { return m_tools->ShapeKind(); }
int CElectronicPenCore::EraseKind() const { return m_tools->EraseKind(); }
bool CElectronicPenCore::InkEnabled() const { return m_tools->InkEnabled(); }
bool CElectronicPenCore::InkOutsideCanvas() const { return m_tools->InkOutsideCanvas(); }
void CElectronicPenCore::SetInkEnabled(bool enabled) { m_tools->SetInkEnabled(enabled); }
bool CElectronicPenCore::PointerShown() const { return m_tools->PointerShown(); }
// The tool queries read the tools helper's state, so Mode() and the cursor always agree with the
// last SetMode or tool command.
bool CElectronicPenCore::SpotlightShown() const { return m_tools->SpotlightShown(); }

// ---- text, pictures, web pages and board files ----
CText* CElectronicPenCore::AddText(int aux, const std::u16string& text, bool redraw, int x, int y)
{
    // Returns the helper's pointer unchanged; it observes an entity of the current page and is
    // owned by the entity list.
    return m_documents->AddText(aux, text, redraw, x, y);
}

CEntityImage* CElectronicPenCore::AddImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip,
                                           bool locked)
{
    // Logs the path before the call, so a failing load still leaves a trace of the file.
    Trace("CElectronicPenCore::AddImage, path=%s", qPrintable(path));
    return m_documents->AddImage(aux, path, atOrigin, send, showTip, locked, false);
}

CEntityImage* CElectronicPenCore::AddImageBK(int aux, const QString& path, bool atOrigin, bool send, bool showTip,
                                             bool locked)
{
    Trace("CElectronicPenCore::AddImageBK,path=%s", qPrintable(path));
    // Uses the same helper method as AddImage; only the last argument, true here, tells the two
    // apart.
    return m_documents->AddImage(aux, path, atOrigin, send, showTip, locked, true);
}

bool CElectronicPenCore::OpenWebPage(const std::u16string& address) { return m_documents->OpenWebPage(address); }
bool CElectronicPenCore::AnnotateWebPage() { return m_documents->AnnotateWebPage(); }

bool CElectronicPenCore::OpenOrSave(const QString& path, bool load, bool upload, bool noData, bool skip)
{
    // All flags pass through unchanged; checking the file and the empty-path case happen in the
    // documents helper.
    return m_documents->OpenOrSave(path, load, upload, noData, skip);
}

void CElectronicPenCore::SetDocumentImport(bool importing) { m_documents->SetDocumentImport(importing); }

// ---- undo ----
void CElectronicPenCore::PushUndoSnapshot() { m_undo->Push(); }
void CElectronicPenCore::Undo() { m_undo->Undo(); }
void CElectronicPenCore::Redo() { m_undo->Redo(); }
// Routed through the undo helper rather than written straight into the entity list.
void CElectronicPenCore::RestorePage(const CEntityList::Snapshot& list) { m_undo->RestorePage(list); }
std::size_t CElectronicPenCore::UndoDepth(int pageId) const { return m_undo->UndoDepth(pageId); }
std::size_t CElectronicPenCore::RedoDepth(int pageId) const { return m_undo->RedoDepth(pageId); }
// The public name differs from the helper's HeldEntities; both report entity copies held by the
// page's history.
std::size_t CElectronicPenCore::UndoHeldEntities(int pageId) const { return m_undo->HeldEntities(pageId); }

// ---- pages ----
bool CElectronicPenCore::NewPage(int requestedId, const std::u16string& name, int mode, bool flag, bool send)
{
    // Id limits such as kMaxPageId are applied inside the pages helper, not here.
    return m_pages->NewPage(requestedId, name, mode, flag, send);
}

bool CElectronicPenCore::NewSubPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag,
                                    bool send)
{
    return m_pages->NewSubPage(requestedId, name, parentId, mode, flag, send);
}

void CElectronicPenCore::RemovePage(int pageId, bool send) { m_pages->RemovePage(pageId, send); }
void CElectronicPenCore::ClearPage(int pageId, int code, bool send) { m_pages->ClearPage(pageId, code, send); }
void CElectronicPenCore::SetPageAvailable(bool notify, int value, int pageId)
{
    m_pages->SetPageAvailable(notify, value, pageId);
}
bool CElectronicPenCore::GotoPage(int pageId, int subPageId, bool send)
{
    return m_pages->GotoPage(pageId, subPageId, send);
}
int CElectronicPenCore::GetRootPage(int pageId) const { return m_pages->GetRootPage(pageId); }
void CElectronicPenCore::CmdNewPage() { m_pages->CmdNewPage(); }
void CElectronicPenCore::CmdNewWebPage() { m_pages->CmdNewWebPage(); }
void CElectronicPenCore::CmdClearScreen() { m_pages->CmdClearScreen(); }
// The page count comes from the pages helper rather than the entity list; HasPages relies on it.
int CElectronicPenCore::PageCount() const { return m_pages->Count(); }
int CElectronicPenCore::MaxPageId() const { return m_pages->MaxId(); }
void CElectronicPenCore::AdoptLoadedPages(int maxPageId, int currentPageId)
{
    // Only the helper's counters are updated here; the pages themselves must already be in
    // Entities().
    m_pages->AdoptLoaded(maxPageId, currentPageId);
}

int CElectronicPenCore::CurrentPageId() const { return m_pages->CurrentId(); }
// Looks the page up by id on every call, so the result is null when the current id names no page
// record. The pointer should not be kept across page changes.
PageRecord* CElectronicPenCore::CurrentPage() { return m_EntityList.GetPage(CurrentPageId()); }
const PageRecord* CElectronicPenCore::CurrentPage() const { return m_EntityList.GetPage(CurrentPageId()); }

// ---- selection, transforms, clipboard ----
void CElectronicPenCore::HandleDragStep(CEntity& entity, int handle, POINT from, POINT to)
{
    m_selection->HandleDragStep(entity, handle, from, to);
}
void CElectronicPenCore::RotateDrag(CEntity& entity, int handle, POINT start, POINT end, bool send)
{
    m_selection->RotateDrag(entity, handle, start, end, send);
}
void CElectronicPenCore::RotateByAngle(CEntity& entity, float value, bool send)
{
    m_selection->RotateByAngle(entity, value, send);
}
void CElectronicPenCore::LayerOperation(int operation, int pageId, std::uint32_t entityId, bool send)
{
    m_selection->LayerOperation(operation, pageId, entityId, send);
}
void CElectronicPenCore::Copy() { m_selection->Copy(); }
void CElectronicPenCore::Cut(bool send) { m_selection->Cut(send); }
void CElectronicPenCore::Paste(POINT at, int pageId, bool send) { m_selection->Paste(at, pageId, send); }
void CElectronicPenCore::DeleteSelection() { m_selection->DeleteSelection(); }
void CElectronicPenCore::Nudge(int dx, int dy) { m_selection->Nudge(dx, dy); }
void CElectronicPenCore::ToggleLockCurrent() { m_selection->ToggleLockCurrent(); }
void CElectronicPenCore::SetAllPicturesLocked(bool locked) { m_selection->SetAllPicturesLocked(locked); }
void CElectronicPenCore::DrawSelectionMarks() { m_selection->DrawSelectionMarks(); }
bool CElectronicPenCore::OnEditCommand(int command, QPoint clientPos)
{
    return m_selection->OnEditCommand(command, clientPos);
}
// Observes an entity owned by the current page; the selection helper holds only the pointer.
CEntity* CElectronicPenCore::CurrentEntity() const { return m_selection->Current(); }
const CTracker& CElectronicPenCore::Tracker() const { return m_selection->Tracker(); }
bool CElectronicPenCore::IsTracking() const { return m_selection->IsTracking(); }
bool CElectronicPenCore::HasMultiSelection() const { return m_selection->MultiActive(); }
void CElectronicPenCore::setCurrentEntity(CEntity* entity) { m_selection->SetCurrent(entity); }
// Returns a mutable reference to the same tracker that the const Tracker() exposes, so changes
// made through it show up in every reader.
CTracker& CElectronicPenCore::tracker() { return m_selection->Tracker(); }
CTracker& CElectronicPenCore::multiTracker() { return m_selection->MultiTracker(); }
// A reference into the selection helper, valid as long as the core lives, since the helper is
// destroyed only with the core.
RECT& CElectronicPenCore::multiRect() { return m_selection->MultiRect(); }
void CElectronicPenCore::setMultiActive(bool active) { m_selection->SetMultiActive(active); }
int CElectronicPenCore::hitHandle() const { return m_selection->HitHandle(); }
void CElectronicPenCore::setHitHandle(int handle) { m_selection->SetHitHandle(handle); }
void CElectronicPenCore::setTracking(bool tracking) { m_selection->SetTracking(tracking); }
bool CElectronicPenCore::hasClipboard() const { return m_selection->HasClipboard(); }
void CElectronicPenCore::setTrackerFor(const CEntity& entity) { m_selection->SetTrackerFor(entity); }
// Delegates to the selection helper, which decides whether the pointer belongs to the current
// page.
bool CElectronicPenCore::isOnCurrentPage(const CEntity* entity) const { return m_selection->IsOnCurrentPage(entity); }

// ---- erasers ----
bool CElectronicPenCore::ApplyErase(int kind, int pageId, POINT start, POINT end, const std::vector<POINT>& points,
                                    int width, bool send)
{
    // The point list is passed by reference, so it need only live for the call; the send rule is
    // applied by the eraser.
    return m_eraser->Apply(kind, pageId, start, end, points, width, send);
}

}  // namespace slatix
