/*
 * Implements the screen grabber over an xcb connection to an X server, with OpenX11Grabber as the
 * only way to build one. OpenX11Grabber rejects Wayland sessions, connects, picks the screen named
 * by $DISPLAY, insists on 32-bit pixels in LSB-first order, and probes MIT-SHM. Grab then reads
 * the root window, either into a reusable shared-memory segment or from a plain GetImage reply,
 * and copies the rows into the caller's buffer. TakeChanges drains a DAMAGE object on the root
 * window through an XFIXES region. One mutex covers the segment and damage state. The file also
 * holds the process-wide window resolver used by ResolveWindow, and TargetRect, which turns a
 * target into screen coordinates.
 */
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Lensix/screen/screen_grabber.h"

namespace slatix::lensix {

namespace {

// One owner per xcb handle.
struct ConnectionDeleter
{
    // Connection closes the xcb connection when it goes out of scope, so every early return in
    // OpenX11Grabber releases it.
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

struct ReplyDeleter
{
    // xcb hands out replies and errors as malloc'd blocks that the caller must free.
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, ReplyDeleter>;

// A shared-memory segment attached to this process and to the X server.
class ShmSegment
{
public:
    // On any failure m_addr stays null and ok() is false. The segment is private to this process
    // (mode 0600) until the server is asked to attach it.
    ShmSegment(xcb_connection_t* c, std::size_t size) : m_conn(c), m_size(size)
    {
        const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0) return;
        void* addr = ::shmat(id, nullptr, 0);
        // shmat reports failure as (void*)-1, not as null.
        if (addr == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return;
        }
        m_seg = xcb_generate_id(c);
        // The request is checked, so the server's answer is known before this line returns; a
        // server that cannot map the memory refuses here.
        Reply<xcb_generic_error_t> err(xcb_request_check(c, xcb_shm_attach_checked(c, m_seg, std::uint32_t(id), 0)));
        // Marked for removal now; it lives until both sides have detached.
        ::shmctl(id, IPC_RMID, nullptr);
        // The segment is already marked for removal, so detaching our side frees it.
        if (err) {
            ::shmdt(addr);
            return;
        }
        m_addr = static_cast<std::uint8_t*>(addr);
    }
    ~ShmSegment()
    {
        // Only a segment that the server attached is detached; the flush sends the server's detach
        // before this process lets go of the memory.
        if (!m_addr) return;
        xcb_shm_detach(m_conn, m_seg);
        xcb_flush(m_conn);
        ::shmdt(m_addr);
    }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    bool ok() const { return m_addr != nullptr; }
    std::size_t size() const { return m_size; }
    xcb_shm_seg_t id() const { return m_seg; }
    const std::uint8_t* data() const { return m_addr; }

private:
    xcb_connection_t* m_conn;
    std::size_t m_size;
    xcb_shm_seg_t m_seg = 0;
    std::uint8_t* m_addr = nullptr;
};

class X11Grabber : public ScreenGrabber
{
public:
    // m_screen points into the setup data owned by the connection, so it stays valid as long as
    // m_conn. Damage tracking starts here; if it fails, m_damage stays 0 and TakeChanges returns
    // false.
    X11Grabber(Connection conn, xcb_screen_t* screen, bool shm)
        : m_conn(std::move(conn)), m_screen(screen), m_useShm(shm)
    {
        StartDamageTracking();
    }
    ~X11Grabber() override
    {
        if (m_damage) xcb_damage_destroy(m_conn.get(), m_damage);
        if (m_region) xcb_xfixes_destroy_region(m_conn.get(), m_region);
        xcb_flush(m_conn.get());
    }
    X11Grabber(const X11Grabber&) = delete;
    X11Grabber& operator=(const X11Grabber&) = delete;

    int ScreenWidth() override { return m_screen->width_in_pixels; }
    int ScreenHeight() override { return m_screen->height_in_pixels; }

    // A window being recorded is asked for every frame: its requests go out
    // together and cost one round trip to the server, not one each.
    bool WindowRect(std::uint32_t window, RECT& out) override { return Place(window, FrameExtentsAtom(), out); }

    // XCB_ATOM_NONE makes Place skip the frame property, so only the window's own area is given.
    bool ClientRect(std::uint32_t window, RECT& out) override { return Place(window, XCB_ATOM_NONE, out); }

    bool Grab(int x, int y, int width, int height, std::uint8_t* out, std::ptrdiff_t stride) override
    {
        // The server refuses any rectangle that leaves the root window: grab the on-screen part only.
        const RECT want{x, y, x + width, y + height};
        // Example: x = -10 on a 1920-wide screen gives part.left = 0, and dest starts 40 bytes
        // into the first row. A negative stride works too, because rows are offset by (part.top -
        // y) * stride.
        const RECT screen{0, 0, ScreenWidth(), ScreenHeight()};
        const RECT part{std::max(want.left, screen.left), std::max(want.top, screen.top),
                        std::min(want.right, screen.right), std::min(want.bottom, screen.bottom)};
        // A rectangle wholly off the screen writes nothing and still counts as success.
        if (part.isEmpty()) return true;
        std::uint8_t* dest = out + (part.top - y) * stride + std::ptrdiff_t(part.left - x) * 4;
        std::lock_guard lock(m_mutex);
        // If ShmGrab fails for any reason, the same call retries with GetImage.
        return m_useShm && ShmGrab(part, dest, stride) ? true : PlainGrab(part, dest, stride);
    }

    bool TakeChanges(std::vector<RECT>& out) override
    {
        out.clear();
        std::lock_guard lock(m_mutex);
        if (!m_damage) return false;
        xcb_connection_t* c = m_conn.get();
        // The damage object reports by event as well; nothing here waits for
        // them, so they are only drained to keep the queue from growing.
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
        }
        // With no repair region, all damage gathered so far moves into m_region and is cleared.
        // Each call therefore reports only the drawing done since the previous call.
        xcb_damage_subtract(c, m_damage, XCB_NONE, m_region);
        Reply<xcb_xfixes_fetch_region_reply_t> reply(
            xcb_xfixes_fetch_region_reply(c, xcb_xfixes_fetch_region(c, m_region), nullptr));
        // Failing to fetch the region drops tracking for good, so every later call returns false.
        if (!reply) {
            StopDamageTracking();
            return false;
        }
        const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
        const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
        for (int i = 0; i < count; ++i) {
            const xcb_rectangle_t& r = rects[i];
            // The rectangles are in root-window coordinates, which are the screen's own.
            out.push_back({r.x, r.y, r.x + r.width, r.y + r.height});
        }
        return true;
    }

private:
    // Screen changes come from the DAMAGE extension on the root window, which
    // sees drawing into every window. Without it (or XFIXES for its regions)
    // TakeChanges says it cannot tell.
    void StartDamageTracking()
    {
        xcb_connection_t* c = m_conn.get();
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        // The extension data is looked up once per connection and cached by xcb.
        if (!damage || !damage->present || !fixes || !fixes->present) return;
        // Both extensions answer nothing before the client has said which version it speaks.
        Reply<xcb_xfixes_query_version_reply_t> fixesVersion(xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        Reply<xcb_damage_query_version_reply_t> damageVersion(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        // Regions need XFIXES version 2 or later.
        if (!fixesVersion || fixesVersion->major_version < 2 || !damageVersion) return;
        m_region = xcb_generate_id(c);
        Reply<xcb_generic_error_t> regionError(
            xcb_request_check(c, xcb_xfixes_create_region_checked(c, m_region, 0, nullptr)));
        if (regionError) {
            // Resetting the id keeps StopDamageTracking and the destructor from destroying a
            // region that was never made.
            m_region = 0;
            return;
        }
        m_damage = xcb_generate_id(c);
        Reply<xcb_generic_error_t> damageError(xcb_request_check(
            c, xcb_damage_create_checked(c, m_damage, m_screen->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)));
        // If the damage object is refused, the region made for it is destroyed too, leaving both
        // ids 0.
        if (damageError) {
            m_damage = 0;
            StopDamageTracking();
        }
    }

    void StopDamageTracking()
    {
        xcb_connection_t* c = m_conn.get();
        // Nothing is flushed here; the destroy requests leave with the next flush or the next
        // reply wait.
        if (m_damage) xcb_damage_destroy(c, m_damage);
        if (m_region) xcb_xfixes_destroy_region(c, m_region);
        m_damage = 0;
        m_region = 0;
    }

    // The window manager's frame-size property. The name is made if no one
    // has made it yet (no window manager runs, or it starts later), so it is
    // asked for once, not on every frame until a window manager appears.
    xcb_atom_t FrameExtentsAtom()
    {
        // Two threads may both reach the intern request. Interning one name always returns the
        // same atom, so the second store is harmless.
        xcb_atom_t frameExtents = m_frameExtents;
        if (frameExtents != XCB_ATOM_NONE) return frameExtents;
        xcb_connection_t* c = m_conn.get();
        static constexpr char kName[] = "_NET_FRAME_EXTENTS";
        Reply<xcb_intern_atom_reply_t> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kName - 1, kName), nullptr));
        // Nothing is cached on failure: Place skips the frame this time, and the next call asks
        // again.
        if (!atom) return XCB_ATOM_NONE;
        m_frameExtents = atom->atom;
        return atom->atom;
    }

    // The window's area on the screen, grown by the frame the window manager
    // says it drew around it when `frameExtents` names that property.
    bool Place(std::uint32_t window, xcb_atom_t frameExtents, RECT& out)
    {
        xcb_connection_t* c = m_conn.get();
        // All three requests are sent before any reply is awaited, which is what makes them cost
        // one round trip.
        const auto geoCookie = xcb_get_geometry(c, window);
        const auto posCookie = xcb_translate_coordinates(c, window, m_screen->root, 0, 0);
        xcb_get_property_cookie_t frameCookie{};
        if (frameExtents != XCB_ATOM_NONE)
            frameCookie = xcb_get_property(c, 0, window, frameExtents, XCB_ATOM_CARDINAL, 0, 4);
        // Every reply is collected, so none is left queued for a later call.
        Reply<xcb_get_geometry_reply_t> geo(xcb_get_geometry_reply(c, geoCookie, nullptr));
        Reply<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(c, posCookie, nullptr));
        Reply<xcb_get_property_reply_t> prop(
            frameExtents != XCB_ATOM_NONE ? xcb_get_property_reply(c, frameCookie, nullptr) : nullptr);
        if (!geo || !pos) return false;
        out = {pos->dst_x, pos->dst_y, pos->dst_x + geo->width, pos->dst_y + geo->height};
        // _NET_FRAME_EXTENTS holds four 32-bit values: left, right, top, bottom. Example: a window
        // at (100, 50) of size 800x600 with extents 2, 2, 30, 2 becomes {98, 20, 902, 652}.
        if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 16) {
            const auto* e = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.get()));
            out = {out.left - int(e[0]), out.top - int(e[2]), out.right + int(e[1]), out.bottom + int(e[3])};
        }
        return true;
    }

    static void CopyRows(const std::uint8_t* src, std::ptrdiff_t srcStride, const RECT& part, std::uint8_t* dest,
                         std::ptrdiff_t stride)
    {
        const std::size_t rowBytes = std::size_t(part.width()) * 4;
        // Each row copies width * 4 bytes. The destination stride may be negative, for bottom-up
        // buffers.
        for (int row = 0; row < part.height(); ++row) std::memcpy(dest + row * stride, src + row * srcStride, rowBytes);
    }

    bool ShmGrab(const RECT& part, std::uint8_t* dest, std::ptrdiff_t stride)
    {
        xcb_connection_t* c = m_conn.get();
        const std::size_t need = std::size_t(part.width()) * std::size_t(part.height()) * 4;
        // The segment only grows. Example: a first 1920x1080 grab needs 8294400 bytes, and a later
        // 800x600 grab reuses that segment.
        if (!m_segment || m_segment->size() < need) {
            m_segment.reset();
            auto seg = std::make_unique<ShmSegment>(c, need);
            if (!seg->ok()) {
                // Once shared memory fails, Grab never tries ShmGrab again.
                m_useShm = false;  // e.g. a remote server: fall back for good
                return false;
            }
            m_segment = std::move(seg);
        }
        // The image lands at offset 0 of the segment, rows packed width * 4 bytes apart, which is
        // the source stride CopyRows is given.
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c,
            xcb_shm_get_image(c, m_screen->root, std::int16_t(part.left), std::int16_t(part.top),
                              std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              m_segment->id(), 0),
            nullptr));
        // The segment is kept, and Grab falls back to PlainGrab for this frame.
        if (!reply) return false;
        CopyRows(m_segment->data(), std::ptrdiff_t(part.width()) * 4, part, dest, stride);
        return true;
    }

    bool PlainGrab(const RECT& part, std::uint8_t* dest, std::ptrdiff_t stride)
    {
        xcb_connection_t* c = m_conn.get();
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_screen->root, std::int16_t(part.left), std::int16_t(part.top),
                          std::uint16_t(part.width()), std::uint16_t(part.height()), ~0u),
            nullptr));
        if (!reply) return false;
        const std::size_t need = std::size_t(part.width()) * std::size_t(part.height()) * 4;
        // A reply shorter than the rectangle is rejected, so CopyRows never reads past it.
        if (std::size_t(xcb_get_image_data_length(reply.get())) < need) return false;
        CopyRows(xcb_get_image_data(reply.get()), std::ptrdiff_t(part.width()) * 4, part, dest, stride);
        return true;
    }

    Connection m_conn;
    xcb_screen_t* m_screen;
    std::mutex m_mutex;
    bool m_useShm;                                          // guarded by m_mutex
    std::unique_ptr<ShmSegment> m_segment;                  // guarded by m_mutex
    xcb_damage_damage_t m_damage = 0;                       // guarded by m_mutex
    xcb_xfixes_region_t m_region = 0;                       // guarded by m_mutex
    std::atomic<xcb_atom_t> m_frameExtents{XCB_ATOM_NONE};  // WindowRect runs on more than one thread
};

bool IsWaylandSession()
{
    // Only the exact value "wayland" counts; an unset variable or any other value goes on to try
    // X.
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type && std::strcmp(type, "wayland") == 0;
}

// Process-wide. ResolveWindow copies the resolver under the lock and calls the copy after the lock
// is released, so the resolver never runs with the mutex held.
std::mutex g_resolverMutex;
std::function<WindowTarget(std::uintptr_t)> g_resolver;  // guarded by g_resolverMutex

}  // namespace

// out is only set on success; on failure error holds a reason fit to print.
HRESULT OpenX11Grabber(std::unique_ptr<ScreenGrabber>& out, std::string& error)
{
    if (IsWaylandSession()) {
        error = "screen capture needs an X11 session; Wayland sessions are not supported yet";
        return E_FAIL;
    }
    const char* display = std::getenv("DISPLAY");
    int screenNumber = 0;
    // A null name makes xcb use $DISPLAY; display is read here only for the message. A failed
    // connect still returns a connection object, one in the error state, hence the second check.
    Connection conn(xcb_connect(nullptr, &screenNumber));
    if (!conn || xcb_connection_has_error(conn.get())) {
        error = std::string("cannot reach the X server (DISPLAY=") + (display ? display : "unset") + ")";
        return E_FAIL;
    }
    const xcb_setup_t* setup = xcb_get_setup(conn.get());
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Advances to the screen number taken from $DISPLAY; if the server has fewer screens, rem
    // reaches 0.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        error = "the X server has no screen " + std::to_string(screenNumber);
        return E_FAIL;
    }
    xcb_screen_t* screen = it.data;
    int bitsPerPixel = 0;
    // The bits per pixel come from the pixmap format whose depth matches the root window's depth.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) bitsPerPixel = f.data->bits_per_pixel;
    }
    // All three must hold: 32 bits per pixel, a depth of at least 24, and an LSB-first image byte
    // order.
    if (bitsPerPixel != 32 || screen->root_depth < 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        error = "unsupported screen format: depth " + std::to_string(screen->root_depth) + ", " +
                std::to_string(bitsPerPixel) + " bits per pixel (32-bit BGRX needed)";
        return E_FAIL;
    }
    bool shm = false;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn.get(), &xcb_shm_id);
    if (ext && ext->present) {
        Reply<xcb_shm_query_version_reply_t> version(
            xcb_shm_query_version_reply(conn.get(), xcb_shm_query_version(conn.get()), nullptr));
        // If the extension is present but its version query fails, shm stays false and every Grab
        // uses GetImage.
        shm = version != nullptr;
    }
    out = std::make_unique<X11Grabber>(std::move(conn), screen, shm);
    return S_OK;
}

void SetWindowResolver(std::function<WindowTarget(std::uintptr_t)> resolver)
{
    std::lock_guard lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

WindowTarget ResolveWindow(std::uintptr_t handle)
{
    std::function<WindowTarget(std::uintptr_t)> resolver;
    {
        std::lock_guard lock(g_resolverMutex);
        resolver = g_resolver;
    }
    // With no resolver, the handle is cut to 32 bits as a window id, and an empty part means the
    // whole window, frame included.
    return resolver ? resolver(handle) : WindowTarget{std::uint32_t(handle), {}};
}

bool TargetRect(ScreenGrabber& grabber, const WindowTarget& target, RECT& out)
{
    // Window 0 never resolves to a rectangle.
    if (!target.window) return false;
    if (target.part.isEmpty()) return grabber.WindowRect(target.window, out);
    RECT client;
    if (!grabber.ClientRect(target.window, client)) return false;
    // part is offset from the client origin. Example: a client at (200, 100) and a part of {10,
    // 20, 110, 70} give {210, 120, 310, 170}.
    out = {client.left + target.part.left, client.top + target.part.top, client.left + target.part.right,
           client.top + target.part.bottom};
    return true;
}

}  // namespace slatix::lensix
