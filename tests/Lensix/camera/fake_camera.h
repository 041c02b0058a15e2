/*
 * Stands in for a camera device. All its state lives in a shared FakeCameraState that tests hold
 * to set the failure point and to read back the size, frame count, streaming flag and control
 * values. ReadFrame fills a 24-bit image of the last size set, each byte computed from the frame
 * number and offset, so a test can tell which frame it got. The three controls that Controls lists
 * start at the values held in the state's map.
 */
#pragma once
// A camera for tests: frames of a known pattern at the size asked for, a
// few adjustable controls, and an optional failure after some frames.

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "Lensix/camera/camera_device.h"
#include "Lensix/graph/media_type.h"

namespace slatix::lensix::testing {

struct FakeCameraState
{
    std::mutex mutex;
    int width = 0, height = 0;
    int framesRead = 0;
    int failAfter = -1;  // frames before ReadFrame fails; -1: never
    bool streaming = false;
    std::map<std::uint32_t, std::int32_t> values{{1, 50}, {2, 1}, {3, 0}};
    // The byte at offset i of frame n.
    static std::uint8_t Byte(int n, std::size_t i) { return std::uint8_t((i * 7 + std::size_t(n)) & 0xFF); }
};

class FakeCamera : public CameraDevice
{
public:
    explicit FakeCamera(std::shared_ptr<FakeCameraState> s) : m_s(std::move(s)) {}
    std::string Name() const override { return "Fake Camera"; }
    HRESULT SetFormat(int width, int height, int& aw, int& ah) override
    {
        std::lock_guard lock(m_s->mutex);
        aw = m_s->width = width;
        ah = m_s->height = height;
        return S_OK;
    }
    HRESULT StartStreaming() override
    {
        std::lock_guard lock(m_s->mutex);
        m_s->streaming = true;
        return S_OK;
    }
    void StopStreaming() override
    {
        std::lock_guard lock(m_s->mutex);
        m_s->streaming = false;
    }
    HRESULT ReadFrame(std::vector<std::uint8_t>& out, int) override
    {
        // The sleep paces reads to at most about 100 per second.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard lock(m_s->mutex);
        // A failed read is not counted, so once reads fail, every later call fails too; failAfter
        // 0 fails the first read.
        if (m_s->failAfter >= 0 && m_s->framesRead >= m_s->failAfter) return E_FAIL;
        out.resize(DibImageSize(m_s->width, m_s->height, 24));
        // For example, byte 3 of frame 2 is 3 × 7 + 2 = 23; the pattern shifts by one per frame.
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = FakeCameraState::Byte(m_s->framesRead, i);
        ++m_s->framesRead;
        return S_OK;
    }
    std::vector<CameraControl> Controls() override
    {
        CameraControl brightness{1, "Brightness", CameraControl::Kind::Integer, 0, 100, 1, 50, {}};
        CameraControl autoGain{2, "Auto Gain", CameraControl::Kind::Boolean, 0, 1, 1, 1, {}};
        CameraControl power{3,
                            "Power Line Frequency",
                            CameraControl::Kind::Menu,
                            0,
                            2,
                            1,
                            0,
                            {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}};
        return {brightness, autoGain, power};
    }
    HRESULT GetControl(std::uint32_t id, std::int32_t& value) override
    {
        std::lock_guard lock(m_s->mutex);
        // operator[] answers 0 for an unknown id and adds that id to the map.
        value = m_s->values[id];
        return S_OK;
    }
    HRESULT SetControl(std::uint32_t id, std::int32_t value) override
    {
        std::lock_guard lock(m_s->mutex);
        // Any value is stored; the ranges listed in Controls are not checked.
        m_s->values[id] = value;
        return S_OK;
    }

private:
    std::shared_ptr<FakeCameraState> m_s;
};

}  // namespace slatix::lensix::testing
