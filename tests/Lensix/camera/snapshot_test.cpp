/*
 * Checks the shared sample-grabber callback, which turns one requested frame into a 24-bit BMP
 * file, and the camera property dialog built from a fake camera. SetFrameSize gives the frame
 * dimensions and RequestSnapshot arms a request. The next BufferCB call with a usable buffer then
 * writes the file and clears the pending flag. The callback is one shared instance, so each
 * fixture test cancels any leftover request before the next test runs.
 */
#include "Lensix/camera/snapshot.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Lensix/camera/property_dialog.h"
#include "Lensix/graph/media_type.h"
#include "platform/com/dispatch.h"
#include "platform/com/variant.h"
#include "tests/Lensix/camera/fake_camera.h"
#include "tests/Lensix/support/media_probe.h"

namespace slatix::lensix {
namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads a little-endian 32-bit value at byte `at`, as BMP headers store it; `at + 3` must lie
// inside `b`, which is why callers assert the file size first.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }

class SnapshotTest : public ::testing::Test
{
protected:
    void TearDown() override { CSampleGrabberCB::Instance().CancelSnapshot(); }
    testing::TempDir dir;
    CSampleGrabberCB& cb = CSampleGrabberCB::Instance();
};

TEST_F(SnapshotTest, AVgaFrameBecomesTheTabledBmpByteForByte)
{
    std::vector<std::uint8_t> frame(640 * 480 * 3);
    // i * 13 cut to a byte repeats only every 256 bytes, so a copy shifted or reordered by less
    // than that would fail the final pixel comparison.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = std::uint8_t(i * 13);
    cb.SetFrameSize(640, 480);
    const std::string path = dir.File("snap.bmp");
    ASSERT_TRUE(cb.RequestSnapshot(ToBstr(path)));
    ASSERT_EQ(cb.BufferCB(0.5, frame.data(), long(frame.size())), S_OK);
    EXPECT_FALSE(cb.SnapshotPending());

    const auto b = ReadAll(path);
    // 640 * 480 * 3 = 921600 pixel bytes, plus a 14-byte file header and a 40-byte info header,
    // gives 921654. Rows of 1920 bytes are already a multiple of four, so no padding is added.
    ASSERT_EQ(b.size(), 921654u);
    // 0x4D42 is "BM" read little-endian and 54 is the pixel-data offset. Then come 40 for the
    // info-header size, the width, a positive height, one plane and 24 bits per pixel.
    // Compression, image size, resolutions and palette counts are all zero.
    struct Field
    {
        std::size_t at, size;
        std::uint32_t value;
    } fields[] = {{0, 2, 0x4D42}, {2, 4, 921654}, {6, 2, 0},  {8, 2, 0},   {10, 4, 54}, {14, 4, 40},
                  {18, 4, 640},   {22, 4, 480},   {26, 2, 1}, {28, 2, 24}, {30, 4, 0},  {34, 4, 0},
                  {38, 4, 0},     {42, 4, 0},     {46, 4, 0}, {50, 4, 0}};
    for (const auto& f : fields) EXPECT_EQ(f.size == 2 ? U16(b, f.at) : U32(b, f.at), f.value) << "offset " << f.at;
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), b.begin() + 54)) << "pixels exactly as delivered";
}

TEST_F(SnapshotTest, OnlyARequestedFrameIsSavedAndASecondRequestReplacesTheFile)
{
    // 4 x 2 pixels of RGB24 are 24 bytes.
    std::vector<std::uint8_t> small(4 * 2 * 3, 0x11);
    cb.SetFrameSize(4, 2);
    const std::string path = dir.File("again.bmp");
    EXPECT_EQ(cb.BufferCB(0, small.data(), long(small.size())), S_OK);
    EXPECT_FALSE(std::filesystem::exists(path)) << "no request, no file";
    // With nothing pending, even a null buffer is accepted with S_OK.
    EXPECT_EQ(cb.BufferCB(0, nullptr, 0), S_OK) << "nothing asked, nothing looked at";
    cb.RequestSnapshot(ToBstr(path));
    EXPECT_EQ(cb.BufferCB(0, nullptr, 0), E_POINTER);
    EXPECT_TRUE(cb.SnapshotPending()) << "a null buffer does not serve the request";
    cb.BufferCB(0, small.data(), long(small.size()));
    // 8 x 2 x 3 = 48 bytes, so the replacing file should be 54 + 48 = 102 bytes, with width 8 at
    // offset 18 and its last byte taken from the new frame.
    std::vector<std::uint8_t> bigger(8 * 2 * 3, 0x22);
    cb.SetFrameSize(8, 2);
    cb.RequestSnapshot(ToBstr(path));
    cb.BufferCB(0, bigger.data(), long(bigger.size()));
    const auto b = ReadAll(path);
    EXPECT_EQ(b.size(), 54u + bigger.size());
    EXPECT_EQ(U32(b, 18), 8u);
    EXPECT_EQ(b.back(), 0x22);
}

TEST_F(SnapshotTest, UnwritableOrOverlongNamesWriteNothing)
{
    std::vector<std::uint8_t> small(12, 1);
    // The parent folders do not exist, so the write fails inside BufferCB, which still returns
    // S_OK.
    cb.RequestSnapshot(ToBstr(dir.File("missing/folder/x.bmp")));
    EXPECT_EQ(cb.BufferCB(0, small.data(), 12), S_OK);
    EXPECT_FALSE(cb.SnapshotPending()) << "the request is served even when the file cannot be made";
    // A name with an unpaired surrogate has no exact file name here: no look-alike is made.
    std::u16string broken = ToBstr(dir.File("broken"));
    broken += char16_t(0xD800);
    broken += u".bmp";
    ASSERT_TRUE(cb.RequestSnapshot(broken));
    EXPECT_EQ(cb.BufferCB(0, small.data(), 12), S_OK);
    EXPECT_FALSE(cb.SnapshotPending());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    // 260 UTF-16 units are refused at request time and 259 are accepted, so the length limit sits
    // between them.
    EXPECT_FALSE(cb.RequestSnapshot(std::u16string(260, u'a')));
    EXPECT_TRUE(cb.RequestSnapshot(std::u16string(259, u'a')));
}

TEST_F(SnapshotTest, CallbackObjectHasFixedCountsAndItsTwoInterfaces)
{
    // The shared instance reports fixed counts of 2 and 1 from AddRef and Release.
    EXPECT_EQ(cb.AddRef(), 2u);
    EXPECT_EQ(cb.Release(), 1u);
    void* p = nullptr;
    EXPECT_EQ(cb.QueryInterface(IID_ISampleGrabberCB, &p), S_OK);
    // The ISampleGrabberCB pointer handed out is the object itself, and a failed query clears the
    // output pointer to null.
    EXPECT_EQ(p, static_cast<ISampleGrabberCB*>(&cb));
    EXPECT_EQ(cb.QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(cb.QueryInterface(IID_IDispatch, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
}

// The fake camera has three controls, found by id as control-1 to control-3 and shown as a slider,
// a check box and a combo box. Each widget change should reach the fake state at once: unchecking
// writes 0 and a combo index is written as it is.
TEST(CameraPropertiesTest, EveryControlGetsAWidgetThatSetsTheCamera)
{
    auto state = std::make_shared<testing::FakeCameraState>();
    testing::FakeCamera camera(state);
    CameraPropertiesDialog dialog(camera, nullptr);
    EXPECT_EQ(dialog.ControlCount(), 3);
    auto* slider = dialog.findChild<QSlider*>("control-1");
    auto* box = dialog.findChild<QCheckBox*>("control-2");
    auto* list = dialog.findChild<QComboBox*>("control-3");
    ASSERT_TRUE(slider && box && list);
    EXPECT_EQ(slider->value(), 50);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(list->count(), 3);
    slider->setValue(80);
    box->setChecked(false);
    list->setCurrentIndex(2);
    EXPECT_EQ(state->values[1], 80);
    EXPECT_EQ(state->values[2], 0);
    EXPECT_EQ(state->values[3], 2);
}

}  // namespace
}  // namespace slatix::lensix
