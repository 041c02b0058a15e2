#pragma once
// The whiteboard engine: pages and entities, the current tool and its mouse
// handling, the off-screen board and scratch bitmaps, and the notifications a
// change sends to the room. One per drawing view; UI thread only.
//
// The core keeps the board (entity list, bitmaps, background, links) and hands
// the work to helpers it owns, one per responsibility: CorePages (page records,
// the current page), CoreUndo (history), CoreTools (modes, tools, cursors,
// playback, spotlight, pointer), CoreInput (mouse, shapes, stamps, menus),
// CoreSelection (selection, transforms, layers, clipboard), CoreEraser
// (erasers) and CoreDocuments (text, pictures, web pages, board files).
// core_canvas.cpp draws and presents. Helpers reach each other only through
// the core, never through each other's state.

#include <QImage>
#include <functional>
#include <memory>
#include <string>

#include "Slatix/contract/contract.h"
#include "Slatix/engine/core/board_view.h"
#include "Slatix/engine/core/web_pages.h"
#include "Slatix/engine/model/attribute_table.h"
#include "Slatix/engine/model/board_link.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/entity_owner.h"
#include "Slatix/engine/model/tracker.h"

namespace slatix {

class InkOverlay;
class InkStroke;
class CText;
class CEntityImage;
class CResImage;
class CorePages;
class CoreUndo;
class CoreTools;
class CoreInput;
class CoreDocuments;
class CoreSelection;
class CoreEraser;

constexpr int kShapeFill = 13;
constexpr int kCanvasWidth = 1195;
constexpr int kCanvasHeight = 1280;
constexpr int kMaxPageId = 250;        // beyond this NewPage refuses
constexpr int kMaxPagesCommand = 251;  // the new-page command's limit on the highest id
constexpr int kMaxDocumentPages = 50;
constexpr unsigned kTimerPlayback = 100;
constexpr unsigned kPlaybackIntervalMs = 1000;
constexpr COLORREF kMarginColor = 0xAE9990;
constexpr int kSpotlightRadius = 200;
constexpr std::size_t kMaxUndoSteps = 11;

class CElectronicPenCore : public IEntityOwner
{
public:
    CElectronicPenCore();
    ~CElectronicPenCore() override;
    CElectronicPenCore(const CElectronicPenCore&) = delete;
    CElectronicPenCore& operator=(const CElectronicPenCore&) = delete;

    // Collaborators; none is owned. Without a view the core still runs (headless tools).
    void SetView(IBoardView* view) { m_pView = view; }
    void SetLink(CBoardLink* link) { m_pLink = link ? link : &m_nullLink; }
    // Observed; the installer clears it before the browsers go.
    void SetWebPages(IWebPages* web) { m_pWebPages = web; }
    IWebPages* WebPages() const { return m_pWebPages; }
    void SetOverlay(InkOverlay* overlay) { m_pOverlay = overlay; }
    IBoardView* View() const { return m_pView; }

    // IEntityOwner
    const CAttributeTable& Attributes() const override { return m_Attributes; }
    CBoardLink& Link() override { return *m_pLink; }
    InkOverlay* Overlay() override { return m_pOverlay; }
    POINT PageScroll(int pageId) const override;
    QSize CanvasSize() const override { return {m_nCanvasWidth, m_nCanvasHeight}; }

    CAttributeTable& MutableAttributes() { return m_Attributes; }
    void StoreDefaultAttributes();

    // ---- input (client coordinates) ----
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);
    // Sets the cursor for the current mode at a client point; false when none was set.
    bool OnSetCursor(int hitCode, QPoint clientPos);
    void OnTimer(unsigned id);
    // A finished pencil stroke from the ink overlay (client-space ink).
    void OnInkStroke(std::shared_ptr<InkStroke> stroke);

    // ---- tools ----
    // The tool commands of the tool bars and menus; false for an id that is not a tool.
    bool OnToolCommand(int command);
    void SetMode(int mode);
    void AbortUnfinished();
    void SetAttribute(int key, std::int32_t value);
    void PickColor(int x, int y);
    void FillAt(int x, int y);
    void BeginShape(POINT p);
    void EndShape(POINT p);
    int CursorResourceForMode() const;

    // ---- text, pictures and stamps (core_text_image.cpp) ----
    // A text entity on the current page whose hit bounds' top-left lands on (x, y)
    // (board space), drawn and sent; with redraw the window is updated. Null for
    // empty text or without a current page. The result observes the page's entity.
    CText* AddText(int aux, const std::u16string& text, bool redraw, int x, int y);
    // A picture on the current page: at the canvas origin or centred in the view,
    // locked or not. With send the entity goes out without its bytes and the file
    // is handed to the transfer (SendImage). AddImageBK, for the further pages of a
    // document, centres on the whole client area and hands the file over even
    // without send (SendImageBK).
    CEntityImage* AddImage(int aux, const QString& path, bool atOrigin, bool send, bool showTip, bool locked);
    CEntityImage* AddImageBK(int aux, const QString& path, bool atOrigin, bool send, bool showTip, bool locked);
    // The stamp tool: the next click stamps that resource picture (attribute 20).
    void SelectStamp(int resourceId);

    // ---- whiteboard files (core_board_file.cpp) ----
    // Load: checks the file ("非法电子白板文件，请重新选择" for a foreign one),
    // replaces every page with the file's, tells the frame which page is current
    // and, with upload, sends the board to the file server. Save: writes the board
    // atomically. An empty path does nothing. False when nothing was loaded or saved.
    bool OpenOrSave(const QString& path, bool load, bool upload, bool noData, bool skip);

    // ---- selection, transforms, clipboard (core_selection.cpp) ----
    // One live step of a handle drag from `from` to `to`: move (middle handle) or
    // resize. Local moves and resizes send nothing.
    void HandleDragStep(CEntity& entity, int handle, POINT from, POINT to);
    // The rotate-mode drag finished at `end`: rotation (corners), stretch and shear
    // (edges) or move (middle). With send, an operator message repeats it elsewhere.
    void RotateDrag(CEntity& entity, int handle, POINT start, POINT end, bool send);
    // Rotation by a menu angle (45, 90, 180, negative = clockwise).
    void RotateByAngle(CEntity& entity, float value, bool send);
    // Layer operations: 0 top, 1 bottom, 2 up one, 3 down one, 7 delete after cut.
    void LayerOperation(int operation, int pageId, std::uint32_t entityId, bool send);
    void Copy();
    void Cut(bool send);
    // Pastes the clipboard centred at a board point.
    void Paste(POINT at, int pageId, bool send);
    void DeleteSelection();
    void Nudge(int dx, int dy);
    void ToggleLockCurrent();
    void SetAllPicturesLocked(bool locked);
    void DrawSelectionMarks();
    // Edit, z-order, rotation and locking commands of the menus; `clientPos` is
    // where a paste lands. False for a command that is not an edit command.
    bool OnEditCommand(int command, QPoint clientPos);

    // ---- erasers (core_erase.cpp) ----
    // Applies an erase to every unlocked entity of the page; true when one changed.
    // With send and a change, the erase message goes out.
    bool ApplyErase(int kind, int pageId, POINT start, POINT end, const std::vector<POINT>& points, int width,
                    bool send);

    // ---- undo and redo (core_undo.cpp) ----
    // A snapshot of the current page before a change the user makes.
    void PushUndoSnapshot();
    void Undo();
    void Redo();
    // Replaces the current page's entities with copies of the list.
    void RestorePage(const CEntityList::Snapshot& list);
    std::size_t UndoDepth(int pageId) const;
    std::size_t RedoDepth(int pageId) const;
    // Entity copies the page's undo history holds.
    std::size_t UndoHeldEntities(int pageId) const;

    // ---- pages ----
    bool NewPage(int requestedId, const std::u16string& name, int mode, bool flag, bool send);
    bool NewSubPage(int requestedId, const std::u16string& name, int parentId, int mode, bool flag, bool send);
    bool OpenWebPage(const std::u16string& address);
    // The current web page as a picture on a new, locked page (web bar "网页批注").
    bool AnnotateWebPage();
    void RemovePage(int pageId, bool send);
    void ClearPage(int pageId, int code, bool send);
    void SetPageAvailable(bool notify, int value, int pageId);
    bool GotoPage(int pageId, int subPageId, bool send);
    int GetRootPage(int pageId) const;
    // The user-facing commands with their role, limit checks and messages.
    void CmdNewPage();
    void CmdNewWebPage();
    void CmdClearScreen();

    // ---- canvas and drawing ----
    void InitCanvas(int width, int height, HWND window, int scale);
    void InitCanvas(int width, int height, HWND window);
    // Rebuild: background plus every entity of the current page onto the board bitmap.
    void Redraw(bool rebuild);
    void RefreshBoard();
    QImage RenderPage(int pageId) const;
    // The whole page scaled to fit `size` (aspect kept, centred, transparent
    // around it): what a page preview shows. Null for an unknown page.
    QImage RenderThumbnail(int pageId, QSize size) const;
    void Print(int pageCount);
    void SetBackground(std::int64_t color, bool send);
    void ShowPointer(int zoom, int x, int y, bool send);
    void HidePointer(bool send);
    void ShowSpotlight(int x, int y);
    void HideSpotlight();
    void StartPlayback();
    void PlaybackStep();

    // Board space from client coordinates.
    POINT ToBoard(int x, int y) const;
    bool HasPages() const { return PageCount() > 0; }
    bool IsTeacher() const { return m_nRole == 0; }
    const QImage& BoardImage() const { return m_board; }
    const QImage& ScratchImage() const { return m_scratch; }
    CEntityList& Entities() { return m_EntityList; }
    const CEntityList& Entities() const { return m_EntityList; }
    PageRecord* CurrentPage();
    const PageRecord* CurrentPage() const;

    // ---- state ----
    int CurrentPageId() const;
    int PageCount() const;
    // The highest page id handed out so far; new pages count on from it.
    int MaxPageId() const;
    // After a board file was read into Entities(): the page count follows the
    // list, the highest id and the current page are the file's.
    void AdoptLoadedPages(int maxPageId, int currentPageId);
    int Mode() const;
    // The shape the draw mode makes (an EntityType, or kShapeFill).
    int ShapeKind() const;
    // 0 free eraser, 1 area eraser.
    int EraseKind() const;
    bool InkEnabled() const;
    // The pointer left the canvas while the pencil's ink was on: the overlay is off until it returns.
    bool InkOutsideCanvas() const;
    // Turns the pencil's ink overlay on (with the current pen colour and width) or off;
    // either way the pointer counts as inside the canvas again.
    void SetInkEnabled(bool enabled);
    bool PointerShown() const;
    bool SpotlightShown() const;
    // Where the last left button press was, in board space.
    POINT PressPoint() const;
    bool PolygonInProgress() const;
    // The entity being drawn or the one selected; observes an entity of the current page.
    CEntity* CurrentEntity() const;
    const CTracker& Tracker() const;
    bool IsTracking() const;
    bool HasMultiSelection() const;
    int CanvasWidth() const { return m_nCanvasWidth; }
    int CanvasHeight() const { return m_nCanvasHeight; }
    // The current page's zoom in percent; the view sets it when it zooms.
    int Zoom() const { return m_nZoom; }
    void SetZoom(int zoom) { m_nZoom = zoom; }
    int Scale() const { return m_nScale; }
    COLORREF BackgroundColor() const { return m_crBackground; }
    bool BackgroundTransparent() const { return m_bBackgroundTransparent; }
    // Room side: 0 is the teacher.
    int Role() const { return m_nRole; }
    void SetRole(int role) { m_nRole = role; }
    // The control's ui setting: off means no bitmaps and a plain background.
    bool UiOn() const { return m_bUiOn; }
    void SetUiOn(bool on) { m_bUiOn = on; }
    // Set by the document import while it adds page pictures: they are not drawn one by one.
    void SetDocumentImport(bool importing);

private:
    // The helpers do the work; each reaches the others and the board through the core.
    friend class CorePages;
    friend class CoreUndo;
    friend class CoreTools;
    friend class CoreInput;
    friend class CoreDocuments;
    friend class CoreSelection;
    friend class CoreEraser;

    CorePages& pages() { return *m_pages; }
    CoreUndo& undo() { return *m_undo; }
    CoreTools& tools() { return *m_tools; }
    CoreInput& input() { return *m_input; }
    CoreDocuments& documents() { return *m_documents; }
    CoreSelection& selection() { return *m_selection; }
    CoreEraser& eraser() { return *m_eraser; }

    // Whoever paints through these may change any pixel: the scratch bitmap is no
    // longer known to equal the board outside the last preview.
    QImage& board()
    {
        m_scratchTracked = false;
        return m_board;
    }
    QImage& scratch()
    {
        m_scratchTracked = false;
        return m_scratch;
    }
    // The board, for painting clipped to `area`: the scratch bitmap then differs
    // from it only there (and where the last preview drew).
    QImage& boardWithin(const QRect& area)
    {
        m_scratchDirty = m_scratchDirty.united(area);
        return m_board;
    }
    HWND window() const { return m_hWindow; }
    // The selection's state, for the helpers that select and drag with the mouse.
    void setCurrentEntity(CEntity* entity);
    CTracker& tracker();
    CTracker& multiTracker();
    RECT& multiRect();
    void setMultiActive(bool active);
    int hitHandle() const;
    void setHitHandle(int handle);
    void setTracking(bool tracking);
    bool hasClipboard() const;

    void present(const QImage& image, const QRect& dirty = {});
    void presentScratchFromBoard();
    // A drag preview: the board goes back on the scratch bitmap where the last
    // preview drew (the whole canvas when that is not known), `paint` draws within
    // `area` and the scratch bitmap is presented. Its cost follows the preview's
    // size, not the canvas'.
    void paintPreview(const QRect& area, const std::function<void(QPainter&)>& paint);
    void fillBackground(QImage& image) const;
    void postToFrame(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    bool sendAllowed(bool send) const { return send && m_pLink->HasRoomConnection(); }
    void setTrackerFor(const CEntity& entity);
    bool isOnCurrentPage(const CEntity* entity) const;
    void drawTrackerOnScratch(const CTracker& tracker);

    CAttributeTable m_Attributes;
    CEntityList m_EntityList;
    QImage m_board;
    QImage m_scratch;
    // While tracked, the scratch bitmap equals the board outside m_scratchDirty.
    bool m_scratchTracked = false;
    QRect m_scratchDirty;
    HWND m_hWindow = 0;
    IBoardView* m_pView = nullptr;
    IWebPages* m_pWebPages = nullptr;
    CBoardLink m_nullLink;
    CBoardLink* m_pLink = &m_nullLink;
    InkOverlay* m_pOverlay = nullptr;
    int m_nCanvasWidth = kCanvasWidth;
    int m_nCanvasHeight = kCanvasHeight;
    int m_nZoom = 100;
    int m_nScale = 100;
    COLORREF m_crBackground = 0xFFFFFF;
    bool m_bBackgroundTransparent = false;
    bool m_bOpaque = false;
    int m_nLayeredFlags = 2;  // alpha (transparent background) or 4 (opaque)
    int m_nRole = 0;
    bool m_bUiOn = true;

    std::unique_ptr<CorePages> m_pages;
    std::unique_ptr<CoreUndo> m_undo;
    std::unique_ptr<CoreTools> m_tools;
    std::unique_ptr<CoreInput> m_input;
    std::unique_ptr<CoreDocuments> m_documents;
    std::unique_ptr<CoreSelection> m_selection;
    std::unique_ptr<CoreEraser> m_eraser;
};

}  // namespace slatix
