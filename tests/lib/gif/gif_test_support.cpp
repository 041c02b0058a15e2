/*
 * Helpers for the GIF tests that touch the system. They make and remove scratch folders, run shell
 * commands through popen, check for outside tools, read whole files and binary PPM pictures, and
 * compare packed RGB pictures.
 */
#include "gif_test_support.h"

#include <sys/wait.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace slatix::test {

ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "slatix-gif-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so after the call the pattern holds the real folder
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch folder");
    m_path = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(m_path, ignored);
}

CommandResult RunCommand(const std::string& command)
{
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If popen fails, the result keeps exitCode -1 and empty output.
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // A command ended by a signal also reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ShellQuote(const std::string& s)
{
    // Each single quote becomes close-quote, escaped quote, reopen. it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool HaveProgram(const std::string& name)
{
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1").exitCode == 0;
}

// This checks the fixed /usr/bin/python3 rather than whichever python3 comes first on the PATH.
bool HavePillow() { return RunCommand("/usr/bin/python3 -c 'import PIL.Image' >/dev/null 2>&1").exitCode == 0; }

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<RgbPicture> ReadPpm(const std::string& path)
{
    const std::vector<std::uint8_t> data = ReadBytes(path);
    std::size_t pos = 0;
    // Header tokens are separated by white space; '#' starts a comment line.
    auto token = [&]() -> std::string {
        std::string t;
        while (pos < data.size()) {
            const char c = char(data[pos]);
            if (c == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos;
            } else {
                break;
            }
        }
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) t += char(data[pos++]);
        return t;
    };
    // Only the binary P6 form is accepted.
    if (token() != "P6") return std::nullopt;
    RgbPicture pic;
    try {
        pic.width = std::stoi(token());
        pic.height = std::stoi(token());
        // std::stoi throws on an empty or non-numeric token, and the catch turns that into
        // nullopt. A maxval other than 255 is rejected.
        if (std::stoi(token()) != 255) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ++pos;  // the single white-space byte before the samples
    const std::size_t size = std::size_t(pic.width) * std::size_t(pic.height) * 3;
    // The data.size() < pos test comes first so the subtraction after it cannot wrap.
    if (pic.width <= 0 || pic.height <= 0 || data.size() < pos || data.size() - pos < size) return std::nullopt;
    pic.rgb.assign(data.begin() + std::ptrdiff_t(pos), data.begin() + std::ptrdiff_t(pos + size));
    return pic;
}

double MeanColourError(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int width, int height,
                       int block)
{
    double total = 0;
    std::size_t samples = 0;
    // Partial blocks at the right and bottom edges are skipped. With width 10 and block 4, only x
    // 0 to 7 is compared.
    for (int by = 0; by + block <= height; by += block) {
        for (int bx = 0; bx + block <= width; bx += block) {
            for (int c = 0; c < 3; ++c) {
                double sa = 0, sb = 0;
                for (int y = by; y < by + block; ++y) {
                    for (int x = bx; x < bx + block; ++x) {
                        const std::size_t i =
                            (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c);
                        sa += a[i];
                        sb += b[i];
                    }
                }
                // The block sums are divided by the pixel count, so each sample is the difference
                // of the two block averages for one channel.
                total += std::abs(sa - sb) / (block * block);
                ++samples;
            }
        }
    }
    // Pictures smaller than one block give 0.
    return samples ? total / double(samples) : 0.0;
}

std::vector<std::uint8_t> BgraToRgb(const std::vector<std::uint8_t>& bgra)
{
    std::vector<std::uint8_t> rgb;
    rgb.reserve(bgra.size() / 4 * 3);
    // Alpha is dropped, and a trailing group of fewer than four bytes is ignored.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgb.push_back(bgra[i + 2]);
        rgb.push_back(bgra[i + 1]);
        rgb.push_back(bgra[i]);
    }
    return rgb;
}

}  // namespace slatix::test
