#pragma once
// Independent checks of recorded files through the ffprobe and ffmpeg programs.

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace slatix::lensix::testing {

// `ffprobe -show_streams -show_format` as flat keys, e.g.
// "streams.stream.0.codec_name" → "wmv2", "format.format_name" → "asf".
struct Probe
{
    std::map<std::string, std::string> fields;
    bool ok = false;
    std::string Get(const std::string& key) const;
    double Number(const std::string& key) const;  // NaN when missing
    // The index of the first stream of this codec type ("video", "audio"), -1 when none.
    int StreamOf(const std::string& type) const;
    std::string Stream(int index, const std::string& field) const;
};
Probe ProbeFile(const std::string& path);

// Decodes every stream to nothing; the decoder's complaints, empty when none.
std::string DecodeErrors(const std::string& path);

// Seconds of the first video or audio stream ("video", "audio") that decode.
double DecodedSeconds(const std::string& path, const std::string& type);

// The audio as mono floats at `rate`.
std::vector<float> DecodeAudioMono(const std::string& path, int rate);

// The frequency of a tone from its zero crossings (over the middle of the signal).
double ToneFrequency(const std::vector<float>& samples, int rate);

// Output of a shell command (standard output only); `status` gets its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Where the calls that start and end a recording fell in time. A loaded
// machine can run a wait or a call long, so a file's length is held to what
// the calls allow: at least from each start's return to the next end's call,
// at most from each start's call to the next end's return.
class RecordedSpan
{
public:
    void Starting(const std::function<void()>& call)
    {
        const auto before = Clock::now();
        call();
        m_started = {before, Clock::now()};
    }
    void Ending(const std::function<void()>& call)
    {
        const auto before = Clock::now();
        call();
        m_shortest += before - m_started.second;
        m_longest += Clock::now() - m_started.first;
    }
    double Shortest() const { return std::chrono::duration<double>(m_shortest).count(); }
    double Longest() const { return std::chrono::duration<double>(m_longest).count(); }

private:
    using Clock = std::chrono::steady_clock;
    std::pair<Clock::time_point, Clock::time_point> m_started;
    Clock::duration m_shortest{};
    Clock::duration m_longest{};
};

// A fresh folder under the system temporary folder, removed with the object.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace slatix::lensix::testing
