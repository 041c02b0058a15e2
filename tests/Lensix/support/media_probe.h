#pragma once
// Independent checks of recorded files through the ffprobe and ffmpeg programs.

#include <map>
#include <string>
#include <vector>

#include "lib/timing/recorded_span.h"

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

using timing::RecordedSpan;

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
