/*
 * Finds the first V4L2 device that can both capture and stream, and drives it through libv4l2 as a
 * CameraDevice that yields bottom-up 24-bit BGR frames. SetFormat fixes the size and row stride
 * that ReadFrame copies by, so until it succeeds ReadFrame hands back an empty image.
 * StartStreaming maps and queues the driver's buffers, ReadFrame waits for one, copies it out and
 * queues it again, and StopStreaming or the destructor stops the stream and releases them. One
 * mutex guards the descriptor's state; ReadFrame drops it while waiting, so a stop is not held up.
 */
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <sys/mman.h>
#include <sys/select.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "Lensix/camera/camera_device.h"
#include "Lensix/graph/media_type.h"

namespace slatix::lensix {

namespace {

// Repeats the call while a signal interrupts it (EINTR), so callers see only a real result, with
// errno from the last attempt.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int r;
    do {
        r = v4l2_ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// A mapped capture buffer.
struct Mapping
{
    void* start = MAP_FAILED;
    std::size_t length = 0;
};

class V4l2Camera : public CameraDevice
{
public:
    V4l2Camera(int fd, std::string name) : m_fd(fd), m_name(std::move(name)) {}
    ~V4l2Camera() override
    {
        StopStreaming();
        v4l2_close(m_fd);
    }

    std::string Name() const override { return m_name; }

    HRESULT SetFormat(int width, int height, int& actualWidth, int& actualHeight) override
    {
        std::lock_guard lock(m_mutex);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = std::uint32_t(width);
        fmt.fmt.pix.height = std::uint32_t(height);
        // libv4l2 converts from the camera's own format into this one.
        fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
        fmt.fmt.pix.field = V4L2_FIELD_ANY;
        // The driver may adjust the size; if it cannot deliver BGR24, even through libv4l2's
        // conversion, the call fails and the earlier size stays.
        if (Ioctl(m_fd, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24) return E_FAIL;
        m_width = int(fmt.fmt.pix.width);
        m_height = int(fmt.fmt.pix.height);
        // At least three bytes per pixel: a driver that reports 0 or too little gets the packed
        // width, e.g. 640 wide gives 1920.
        m_stride = int(std::max<std::uint32_t>(fmt.fmt.pix.bytesperline, fmt.fmt.pix.width * 3));
        actualWidth = m_width;
        actualHeight = m_height;
        return S_OK;
    }

    HRESULT StartStreaming() override
    {
        std::lock_guard lock(m_mutex);
        if (m_streaming) return S_OK;
        v4l2_requestbuffers req{};
        req.count = 4;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // Four buffers are asked for; the driver may grant another count, and zero means it cannot
        // stream by memory mapping.
        if (Ioctl(m_fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return E_FAIL;
        for (std::uint32_t i = 0; i < req.count; ++i) {
            v4l2_buffer buf{};
            buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            buf.memory = V4L2_MEMORY_MMAP;
            buf.index = i;
            if (Ioctl(m_fd, VIDIOC_QUERYBUF, &buf) < 0) return Unmap(E_FAIL);
            Mapping m;
            m.length = buf.length;
            m.start = v4l2_mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, buf.m.offset);
            if (m.start == MAP_FAILED) return Unmap(E_FAIL);
            // Recorded before queuing, so that a failing QBUF still has its mapping released by
            // Unmap.
            m_buffers.push_back(m);
            if (Ioctl(m_fd, VIDIOC_QBUF, &buf) < 0) return Unmap(E_FAIL);
        }
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(m_fd, VIDIOC_STREAMON, &type) < 0) return Unmap(E_FAIL);
        m_streaming = true;
        return S_OK;
    }

    void StopStreaming() override
    {
        std::lock_guard lock(m_mutex);
        if (!m_streaming) return;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
        Unmap(S_OK);
    }

    HRESULT ReadFrame(std::vector<std::uint8_t>& out, int timeoutMs) override
    {
        {
            std::lock_guard lock(m_mutex);
            // Checked under the lock, which is then released for the wait so StopStreaming is not
            // held up for up to timeoutMs.
            if (!m_streaming) return VFW_E_WRONG_STATE;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(m_fd, &fds);
        // Milliseconds split into seconds and microseconds: 2500 gives 2 s and 500000 µs.
        timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        const int ready = ::select(m_fd + 1, &fds, nullptr, nullptr, &tv);
        // A timeout or an interrupted wait is not an error: S_FALSE tells the caller no frame
        // came.
        if (ready == 0 || (ready < 0 && errno == EINTR)) return S_FALSE;
        if (ready < 0) return E_FAIL;

        std::lock_guard lock(m_mutex);
        // Checked again, since the stream may have been stopped during the wait and the buffers
        // would then be gone.
        if (!m_streaming) return VFW_E_WRONG_STATE;
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        // The descriptor is non-blocking, so DQBUF with no filled buffer returns EAGAIN instead of
        // waiting; that is reported as no frame.
        if (Ioctl(m_fd, VIDIOC_DQBUF, &buf) < 0) return errno == EAGAIN ? S_FALSE : E_FAIL;
        const auto* src = static_cast<const std::uint8_t*>(m_buffers[buf.index].start);
        const std::size_t dibStride = DibImageSize(m_width, 1, 24);
        out.assign(dibStride * std::size_t(m_height), 0);
        const std::size_t rowBytes = std::size_t(m_width) * 3;
        for (int y = 0; y < m_height; ++y) {
            const std::size_t from = std::size_t(y) * std::size_t(m_stride);
            // Stops before reading past the bytes the driver filled, leaving the remaining rows
            // zero; a bytesused of 0 is taken as a full buffer.
            if (from + rowBytes > buf.bytesused && buf.bytesused != 0) break;
            // Source row y goes to row height-1-y, turning the camera's top-down rows into a
            // bottom-up image: with 480 rows, row 0 lands at 479.
            std::memcpy(out.data() + std::size_t(m_height - 1 - y) * dibStride, src + from, rowBytes);
        }
        // Hands the buffer back to the driver for refilling; without this the granted buffers
        // would run out and no more frames arrive.
        Ioctl(m_fd, VIDIOC_QBUF, &buf);
        return S_OK;
    }

    std::vector<CameraControl> Controls() override
    {
        std::lock_guard lock(m_mutex);
        std::vector<CameraControl> controls;
        v4l2_queryctrl q{};
        // NEXT_CTRL asks for the first control after the given id; OR-ing it into each returned id
        // walks every control until the ioctl fails.
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
        while (Ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0) {
            if (!(q.flags & V4L2_CTRL_FLAG_DISABLED)) {
                CameraControl c;
                c.id = q.id;
                c.name = reinterpret_cast<const char*>(q.name);
                c.minimum = q.minimum;
                c.maximum = q.maximum;
                c.step = q.step ? q.step : 1;
                c.defaultValue = q.default_value;
                bool known = true;
                switch (q.type) {
                    case V4L2_CTRL_TYPE_INTEGER:
                        c.kind = CameraControl::Kind::Integer;
                        break;
                    case V4L2_CTRL_TYPE_BOOLEAN:
                        c.kind = CameraControl::Kind::Boolean;
                        break;
                    case V4L2_CTRL_TYPE_BUTTON:
                        c.kind = CameraControl::Kind::Button;
                        break;
                    case V4L2_CTRL_TYPE_MENU:
                        c.kind = CameraControl::Kind::Menu;
                        // Every index from minimum to maximum is asked for; indices the driver
                        // refuses are left out, so a menu can have gaps.
                        for (std::int32_t i = q.minimum; i <= q.maximum; ++i) {
                            v4l2_querymenu m{};
                            m.id = q.id;
                            m.index = std::uint32_t(i);
                            if (Ioctl(m_fd, VIDIOC_QUERYMENU, &m) == 0)
                                c.menu.emplace_back(i, reinterpret_cast<const char*>(m.name));
                        }
                        break;
                    default:
                        known = false;
                        break;
                }
                if (known) controls.push_back(std::move(c));
            }
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
        }
        return controls;
    }

    HRESULT GetControl(std::uint32_t id, std::int32_t& value) override
    {
        std::lock_guard lock(m_mutex);
        v4l2_control c{id, 0};
        if (Ioctl(m_fd, VIDIOC_G_CTRL, &c) < 0) return E_FAIL;
        value = c.value;
        return S_OK;
    }

    HRESULT SetControl(std::uint32_t id, std::int32_t value) override
    {
        std::lock_guard lock(m_mutex);
        v4l2_control c{id, value};
        return Ioctl(m_fd, VIDIOC_S_CTRL, &c) < 0 ? E_FAIL : S_OK;
    }

private:
    // Unmaps every mapping, then asks for zero buffers (count is left 0), which releases the
    // driver's buffers. Returns its argument so each failure path ends in one return.
    HRESULT Unmap(HRESULT result)
    {
        for (Mapping& m : m_buffers)
            if (m.start != MAP_FAILED) v4l2_munmap(m.start, m.length);
        m_buffers.clear();
        v4l2_requestbuffers req{};
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        Ioctl(m_fd, VIDIOC_REQBUFS, &req);
        return result;
    }

    int m_fd;
    std::string m_name;
    std::mutex m_mutex;
    bool m_streaming = false;
    int m_width = 0, m_height = 0, m_stride = 0;
    std::vector<Mapping> m_buffers;
};

}  // namespace

std::unique_ptr<CameraDevice> FindFirstV4l2Camera()
{
    std::vector<std::string> nodes;
    std::error_code ec;
    // The error_code form does not throw: if /dev cannot be listed, no node is found and the
    // result is nullptr.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0) nodes.push_back(entry.path().string());
    }
    // In number order: /dev/video2 before /dev/video10.
    std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& node : nodes) {
        const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        // device_caps describes this node when the driver fills it; otherwise the whole device's
        // capabilities are used.
        const bool capture = Ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 &&
                             ((cap.device_caps ? cap.device_caps : cap.capabilities) & V4L2_CAP_VIDEO_CAPTURE) &&
                             ((cap.device_caps ? cap.device_caps : cap.capabilities) & V4L2_CAP_STREAMING);
        // The descriptor now belongs to the camera; a node that is not a streaming capture device
        // is closed and the search goes on.
        if (capture) return std::make_unique<V4l2Camera>(fd, reinterpret_cast<const char*>(cap.card));
        v4l2_close(fd);
    }
    return nullptr;
}

}  // namespace slatix::lensix
