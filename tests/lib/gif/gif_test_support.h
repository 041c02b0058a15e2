#pragma once
// Shared pieces of the GIF tests: a scratch folder, running outside programs,
// reading their PPM output, and comparing pictures.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace slatix::test {

// A fresh folder under the system temporary folder, removed with its contents.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

struct CommandResult
{
    int exitCode = -1;
    std::string output;  // standard output only
};
CommandResult RunCommand(const std::string& command);
bool HaveProgram(const std::string& name);
bool HavePillow();
std::string ShellQuote(const std::string& s);

// Binary PPM (P6, maxval 255) as packed RGB.
struct RgbPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};
std::optional<RgbPicture> ReadPpm(const std::string& path);

std::vector<std::uint8_t> ReadBytes(const std::string& path);

// Mean absolute difference per channel value between packed RGB pictures of
// the same size. With `block` > 1 both are first averaged over block × block
// squares: dithering trades per-pixel error for a correct local average, so
// this second figure shows whether the colours are right.
double MeanColourError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height,
                       int block = 1);

// Packed RGB from packed BGRA.
std::vector<std::uint8_t> BgraToRgb(const std::vector<std::uint8_t>& bgra);

}  // namespace slatix::test
