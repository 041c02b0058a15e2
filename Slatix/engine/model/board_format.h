#pragma once
// Constants of the whiteboard document (.ep, .ept) shared by its reader and
// writer. The layout is described in docs/board-format.md.

#include <cstdint>
#include <string_view>

namespace slatix::board_format {

// The two leading strings; both are compared exactly, letter case included.
inline constexpr std::u16string_view kFormatName = u"epc";
// 34 characters and a closing U+0001; a file without that last character is foreign.
inline constexpr std::u16string_view kFormatId = u"0AACD5F4-9A90-4f1b-9776-EEF73375C7\u0001";
static_assert(kFormatId.size() == 35);
constexpr std::int32_t kVersion = 1;
constexpr std::int32_t kReservedHeaderInts = 3;

// Hard limits on what a file may make us allocate. A board file above this is
// refused before it is read; an embedded picture above kMaxPictureBytes is
// damage (and is not embedded when saving).
constexpr std::uint64_t kMaxFileBytes = std::uint64_t(1) << 31;
constexpr std::int32_t kMaxPictureBytes = 256 << 20;
// The smallest page record (three empty strings), so a forged page count is
// checked against the bytes that could still hold it.
constexpr std::uint64_t kMinPageRecordBytes = 4 * 3 + 1 + 4 + 4 + 3 * 4 + 4 * 3 + 1;
// Embedded picture extensions are cut to this many letters and digits.
constexpr std::size_t kMaxExtensionLength = 16;

// The file dialog of the open and save commands.
inline constexpr char kFileFilter[] = "ep (*.ep)|*.ep||";
inline constexpr char kDefaultExtension[] = "ep";
inline constexpr char16_t kForeignFileText[] = u"非法电子白板文件，请重新选择";

}  // namespace slatix::board_format
