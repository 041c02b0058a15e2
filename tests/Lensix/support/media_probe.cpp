/*
 * Inspects media files for tests by running ffprobe and ffmpeg through a shell. RunCommand
 * captures a command's stdout and exit status, and ProbeFile parses ffprobe's flat key=value
 * output into a Probe whose getters read fields by stream index. The decode helpers measure how
 * long a file's pictures or audio last and estimate a tone's frequency. TempDir creates a unique
 * temporary directory and removes it with its contents when destroyed.
 */
#include "tests/Lensix/support/media_probe.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>

namespace slatix::lensix::testing {

namespace {
// Wraps s in single quotes for the shell, writing each embedded quote as '\'' (close, escaped
// quote, reopen), so any path reaches the command as one word.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

// Returns all of the command's stdout. status receives the exit code, or −1 if popen fails or the
// process did not exit normally.
std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Probe::Get(const std::string& key) const
{
    auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// A missing value gives NaN. A fraction such as "30000/1001" is divided, and a zero denominator
// gives NaN. Other text goes through atof, so non-numeric text reads as 0.
double Probe::Number(const std::string& key) const
{
    const std::string v = Get(key);
    if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
    // Frame rates come as "15/1".
    if (auto slash = v.find('/'); slash != std::string::npos) {
        const double den = std::atof(v.c_str() + slash + 1);
        return den == 0 ? std::numeric_limits<double>::quiet_NaN() : std::atof(v.c_str()) / den;
    }
    return std::atof(v.c_str());
}

// Only stream indices 0..7 are searched; −1 means none matched.
int Probe::StreamOf(const std::string& type) const
{
    for (int i = 0; i < 8; ++i)
        if (Stream(i, "codec_type") == type) return i;
    return -1;
}

std::string Probe::Stream(int index, const std::string& field) const
{
    // Keys follow ffprobe's flat layout, e.g. streams.stream.0.codec_type.
    return Get("streams.stream." + std::to_string(index) + "." + field);
}

Probe ProbeFile(const std::string& path)
{
    Probe probe;
    int status = 0;
    const std::string out =
        RunCommand("ffprobe -v error -show_streams -show_format -of flat " + Quote(path) + " 2>/dev/null", &status);
    // ok reflects only ffprobe's exit status; fields are still filled from whatever it printed.
    probe.ok = status == 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // Flat output quotes string values; the surrounding quotes are stripped, and bare numbers
        // stay as they are.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        probe.fields[line.substr(0, eq)] = value;
    }
    return probe;
}

std::string DecodeErrors(const std::string& path)
{
    int status = 0;
    std::string out = RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -f null - 2>&1", &status);
    // An empty result means no decode errors, so a failing run that printed nothing gets a message
    // naming its status.
    if (status != 0 && out.empty()) out = "ffmpeg failed with status " + std::to_string(status);
    return out;
}

double DecodedSeconds(const std::string& path, const std::string& type)
{
    // Audio length is the sample count of a mono 8 kHz decode divided by that rate.
    if (type == "audio") {
        constexpr int kRate = 8000;
        return double(DecodeAudioMono(path, kRate).size()) / kRate;
    }
    // The time the decoded pictures cover, from the first one's time to the
    // last one's end. A capture starved of CPU leaves out pictures but keeps
    // the time line, so counting pictures would tell the length wrongly.
    const Probe probe = ProbeFile(path);
    const double rate = probe.Number("streams.stream." + std::to_string(probe.StreamOf("video")) + ".r_frame_rate");
    const std::string out = RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "frame=best_effort_timestamp_time -of csv=p=0 " +
        Quote(path) + " 2>/dev/null");
    double first = std::numeric_limits<double>::infinity();
    double last = -first;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        char* end = nullptr;
        const double t = std::strtod(line.c_str(), &end);
        if (end == line.c_str()) continue;  // N/A
        first = std::min(first, t);
        last = std::max(last, t);
    }
    // No timestamps, or an unknown or non-positive frame rate, gives 0. Otherwise one frame period
    // is added for the last picture's length: timestamps from 0 to 1.9 at 10 fps give 2.0 s.
    if (!(last >= first) || std::isnan(rate) || rate <= 0) return 0;
    return last - first + 1.0 / rate;
}

std::vector<float> DecodeAudioMono(const std::string& path, int rate)
{
    const std::string raw = RunCommand("ffmpeg -nostdin -v error -i " + Quote(path) + " -map 0:a:0 -ac 1 -ar " +
                                       std::to_string(rate) + " -f f32le - 2>/dev/null");
    // Raw native floats; a trailing partial float is dropped.
    std::vector<float> samples(raw.size() / sizeof(float));
    std::memcpy(samples.data(), raw.data(), samples.size() * sizeof(float));
    return samples;
}

double ToneFrequency(const std::vector<float>& samples, int rate)
{
    // Less than half a second of samples gives 0. Only the middle half is counted, skipping both
    // edges, and two sign changes make one cycle: 400 crossings over 1 s give 200 Hz.
    if (samples.size() < std::size_t(rate) / 2) return 0;
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    std::size_t crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    const double seconds = double(to - from) / rate;
    return crossings / 2.0 / seconds;
}

TempDir::TempDir()
{
    // mkdtemp fills in the XXXXXX in place. On failure m_path stays empty, and the destructor then
    // removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "lensix-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Errors go into ec, so the destructor never throws.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

}  // namespace slatix::lensix::testing
