#pragma once
// A board engine with a recording window and a recording room link, for driving
// the engine by simulated mouse input without a real view.

#include <map>
#include <ostream>
#include <span>
#include <vector>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/shape_entities.h"

namespace slatix::testing {

class RecordingView : public IBoardView
{
public:
    HWND ViewHandle() const override { return 0; }
    HWND FrameHandle() const override { return 0; }
    QPoint ScrollPosition() const override { return scroll; }
    QSize ClientSize() const override { return {1000, 700}; }
    // Only the address of the image is kept, so `presented` points at the engine's image and is
    // valid only as long as that image lives.
    void Present(const QImage& image, const QRect&) override
    {
        ++presents;
        presented = &image;
    }
    void SetCursorResource(int id) override { cursor = id; }
    void ShowPopupMenu(const PopupMenuRequest& r) override { menus.push_back(r); }
    void ShowTextEdit(bool show) override { textEditShown = show; }
    // Setting an id again overwrites its interval and KillTimer erases it, so `timers` holds
    // exactly the timers the engine has started and not yet killed.
    void SetTimer(unsigned id, unsigned ms) override { timers[id] = ms; }
    void KillTimer(unsigned id) override { timers.erase(id); }
    void ShowPointerAt(QPoint p) override { pointer = p; }
    void HidePointerWindow() override {}
    // Only the zoom is recorded; the other page-view arguments are ignored.
    void ApplyPageView(int zoom, int, int, bool) override { lastZoom = zoom; }

    // Fields are public so tests can set `scroll`, which ScrollPosition returns, and read what the
    // overrides above wrote.
    QPoint scroll;
    int presents = 0;
    const QImage* presented = nullptr;
    int cursor = 0;
    std::vector<PopupMenuRequest> menus;
    bool textEditShown = false;
    std::map<unsigned, unsigned> timers;
    QPoint pointer;
    int lastZoom = 100;
};

// One layer, operator or erase operation as the engine handed it to the link.
struct LinkOperation
{
    // The kind tells which fields carry meaning. kLayer uses operation, entity and page.
    // kOperatorDrag adds start, end and handle. kOperatorAngle adds the angle. kErase adds start,
    // end, width and points, and leaves the entity at 0.
    enum Kind { kLayer, kOperatorDrag, kOperatorAngle, kErase };
    Kind kind = kLayer;
    int operation = 0;  // LayerOp, OperatorOp or the erase kind
    std::uint32_t entityId = 0;
    int pageId = 0;
    POINT start{};
    POINT end{};
    int handle = 0;
    float angle = 0;
    int width = 0;
    std::vector<POINT> points;
    // The defaulted equality compares every field, including `points`, so an expected value must
    // leave unused fields at the defaults the helpers below also leave.
    friend bool operator==(const LinkOperation&, const LinkOperation&) = default;
    // Lets gtest print both sides when an EXPECT_EQ on operations fails; points appear only as a
    // count to keep the message short.
    friend std::ostream& operator<<(std::ostream& out, const LinkOperation& o)
    {
        return out << "{kind " << o.kind << ", op " << o.operation << ", entity " << o.entityId << ", page " << o.pageId
                   << ", " << o.start.x << "," << o.start.y << " -> " << o.end.x << "," << o.end.y << ", handle "
                   << o.handle << ", angle " << o.angle << ", width " << o.width << ", " << o.points.size()
                   << " points}";
    }
};

// Every other helper starts from this one, so page and entity are filled in one place and the kind
// is overwritten afterwards.
inline LinkOperation LayerSent(int operation, int pageId, std::uint32_t entityId)
{
    LinkOperation o;
    o.operation = operation;
    o.entityId = entityId;
    o.pageId = pageId;
    return o;
}
inline LinkOperation OperatorDragSent(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                                      int handle)
{
    LinkOperation o = LayerSent(operation, pageId, entityId);
    o.kind = LinkOperation::kOperatorDrag;
    o.start = start;
    o.end = end;
    o.handle = handle;
    return o;
}
// The angle call carries no operation of its own, so the operation field is set to kOperatorAngle
// for the comparison.
inline LinkOperation OperatorAngleSent(std::uint32_t entityId, int pageId, float angle)
{
    LinkOperation o = LayerSent(kOperatorAngle, pageId, entityId);
    o.kind = LinkOperation::kOperatorAngle;
    o.angle = angle;
    return o;
}
// Erase messages target no single entity, hence entity id 0; the erase kind goes into `operation`.
inline LinkOperation EraseSent(int kind, int pageId, POINT start, POINT end, int width, std::vector<POINT> points)
{
    LinkOperation o = LayerSent(kind, pageId, 0);
    o.kind = LinkOperation::kErase;
    o.start = start;
    o.end = end;
    o.width = width;
    o.points = std::move(points);
    return o;
}

// The `room` flag answers both connection queries. Entity, layer, operator and erase messages are
// recorded only while it is set; the page, paint, pointer, scroll and background messages are
// recorded either way.
class RecordingLink : public CBoardLink
{
public:
    bool HasRoomConnection() const override { return room; }
    bool IsRoomConnected() const override { return room; }
    void SendNewPage(const std::u16string&, int pageId, int parentId, int mode) override
    {
        sent.push_back("newpage " + std::to_string(pageId) + " " + std::to_string(parentId) + " " +
                       std::to_string(mode));
    }
    void SendRemovePage(int pageId) override { sent.push_back("removepage " + std::to_string(pageId)); }
    void SendClearPage(int pageId, std::int16_t code) override
    {
        sent.push_back("clear " + std::to_string(pageId) + " " + std::to_string(code));
    }
    void SendTabPage(int pageId, int sub) override
    {
        sent.push_back("tab " + std::to_string(pageId) + " " + std::to_string(sub));
    }
    // The span only views the engine's buffer, so its bytes are copied into `entities` before the
    // call returns.
    void SendDrawEntity(std::span<const std::uint8_t> bytes, std::uint32_t) override
    {
        if (!room) return;
        sent.push_back("entity");
        entities.emplace_back(bytes.begin(), bytes.end());
    }
    void SendPaint(int pageId, std::uint32_t id, COLORREF c) override
    {
        sent.push_back("paint " + std::to_string(pageId) + " " + std::to_string(id) + " " + std::to_string(c));
    }
    void SendPointer(int x, int y) override
    {
        sent.push_back("pointer " + std::to_string(x) + " " + std::to_string(y));
    }
    void SendHidePointer() override { sent.push_back("hidepointer"); }
    void SendScroll(int x, int y, int pageId) override
    {
        sent.push_back("scroll " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(pageId));
    }
    void SendBackground(COLORREF c) override { sent.push_back("background " + std::to_string(c)); }

    void SendLayerOperation(int operation, int pageId, std::uint32_t entityId) override
    {
        record("layer", LayerSent(operation, pageId, entityId));
    }
    void SendOperatorDrag(int operation, std::uint32_t entityId, int pageId, POINT start, POINT end,
                          int handle) override
    {
        record("operator", OperatorDragSent(operation, entityId, pageId, start, end, handle));
    }
    void SendOperatorAngle(std::uint32_t entityId, int pageId, float angle) override
    {
        record("operator", OperatorAngleSent(entityId, pageId, angle));
    }
    void SendErase(int kind, int pageId, POINT start, POINT end, int width, std::span<const POINT> points) override
    {
        record("erase", EraseSent(kind, pageId, start, end, width, {points.begin(), points.end()}));
    }

    // `room` starts true, so the fixture behaves as a connected board unless a test clears it.
    bool room = true;
    std::vector<LinkOperation> commands;
    std::vector<std::string> sent;
    std::vector<std::vector<std::uint8_t>> entities;

private:
    // The tag and the operation are pushed together, so for these three kinds `sent` and
    // `commands` stay in the same order.
    void record(const char* what, LinkOperation operation)
    {
        if (!room) return;
        sent.push_back(what);
        commands.push_back(std::move(operation));
    }
};

// An engine with one whiteboard page, the canvas set up, and the fakes attached.
struct EngineFixture
{
    // View and link are attached before InitCanvas and NewPage, so any calls those make reach the
    // fakes. `sent` is then cleared so a test sees only the messages its own actions cause, not
    // the first page's.
    EngineFixture()
    {
        core.SetView(&view);
        core.SetLink(&link);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
        link.sent.clear();
    }

    // Presses at `from`, moves through `steps` evenly spaced points and releases at `to`. Example:
    // (10,10) to (60,60) with 5 steps moves through (20,20), (30,30), (40,40), (50,50) and
    // (60,60), so the last move always lands on `to`.
    void Drag(QPoint from, QPoint to, int steps = 5)
    {
        core.OnLButtonDown(from.x(), from.y());
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = from + (to - from) * i / steps;
            core.OnMouseMove(p.x(), p.y());
        }
        core.OnLButtonUp(to.x(), to.y());
    }
    void Click(QPoint p)
    {
        core.OnLButtonDown(p.x(), p.y());
        core.OnLButtonUp(p.x(), p.y());
    }
    // This is the live vector of the current page, so it reflects undo, redo and page switches as
    // soon as they happen.
    const std::vector<std::unique_ptr<CEntity>>& Entities() { return core.CurrentPage()->entities; }

    // View and link are declared before the core, so they are built before it and destroyed after
    // it, and the pointers the core holds stay valid for its whole life.
    RecordingView view;
    RecordingLink link;
    CElectronicPenCore core;
};

}  // namespace slatix::testing
