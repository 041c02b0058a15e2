/*
 * Runs the two mixer steps against the PulseAudio server: muting loop-back playback of inputs, and
 * making a real microphone the default recording source at full volume. Each public function opens
 * its own PulseContext with a one-second connect time-out and issues introspection queries through
 * PulseContext::Run, each query's callback storing its result and calling Signal once the answer
 * or the end of the list has arrived. The queries gather plain copies (SinkInput, SourceInfo,
 * module indices) so the decisions are made after the server's data is gone, and the changes are
 * then sent one Run at a time, their success flags ignored.
 */
#include "Lensix/audio/mixer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Lensix/audio/pulse_context.h"

namespace slatix::lensix {

const char16_t kNoMixerMessage[] = u"没有找到混音设备!";

namespace {

constexpr auto kMixerTimeout = std::chrono::milliseconds(1000);

struct SinkInput
{
    std::uint32_t index;
    std::uint32_t module;
    std::uint8_t channels;
};

struct SourceInfo
{
    std::string name;
    std::uint32_t index = 0;
    bool monitor = false;
    std::uint8_t channels = 0;
    std::string activePort;
    std::vector<std::string> micPorts;
};

std::string DefaultSourceName(PulseContext& pa)
{
    // The callback only gets a void pointer, so the context to signal and the result travel
    // together in this pair.
    std::pair<PulseContext*, std::string> state{&pa, {}};
    pa.Run([&]() {
        return pa_context_get_server_info(
            pa.Context(),
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* s = static_cast<std::pair<PulseContext*, std::string>*>(userdata);
                // No server info or no default source leaves the name empty, which matches no
                // source in SelectMicrophoneRecording.
                if (info && info->default_source_name) s->second = info->default_source_name;
                s->first->Signal();
            },
            &state);
    });
    return state.second;
}

std::vector<SourceInfo> Sources(PulseContext& pa)
{
    std::pair<PulseContext*, std::vector<SourceInfo>> state{&pa, {}};
    pa.Run([&]() {
        return pa_context_get_source_info_list(
            pa.Context(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* s = static_cast<std::pair<PulseContext*, std::vector<SourceInfo>>*>(userdata);
                // List callbacks run once per entry and a last time with eol set; only that last
                // call signals, so Run returns with the whole list.
                if (eol != 0 || !info) {
                    s->first->Signal();
                    return;
                }
                SourceInfo src;
                src.name = info->name ? info->name : "";
                src.index = info->index;
                // A source that monitors a sink carries that sink's index; microphones carry
                // PA_INVALID_INDEX.
                src.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
                src.channels = info->channel_map.channels;
                if (info->active_port && info->active_port->name) src.activePort = info->active_port->name;
                for (std::uint32_t i = 0; i < info->n_ports; ++i) {
                    const pa_source_port_info* port = info->ports[i];
                    // A port counts as a microphone when its name contains "mic" and the server
                    // does not report it unavailable; an unknown availability is accepted.
                    if (port && port->name && std::strstr(port->name, "mic") && port->available != PA_PORT_AVAILABLE_NO)
                        src.micPorts.push_back(port->name);
                }
                s->second.push_back(std::move(src));
            },
            &state);
    });
    return state.second;
}

// Modules that play an input back into an output.
std::vector<std::uint32_t> LoopbackModules(PulseContext& pa)
{
    std::pair<PulseContext*, std::vector<std::uint32_t>> state{&pa, {}};
    pa.Run([&]() {
        return pa_context_get_module_info_list(
            pa.Context(),
            [](pa_context*, const pa_module_info* info, int eol, void* userdata) {
                auto* s = static_cast<std::pair<PulseContext*, std::vector<std::uint32_t>>*>(userdata);
                if (eol != 0 || !info) {
                    s->first->Signal();
                    return;
                }
                // Only the module's index is kept; it is matched against each playback stream's
                // owner module.
                if (info->name && std::strcmp(info->name, "module-loopback") == 0) s->second.push_back(info->index);
            },
            &state);
    });
    return state.second;
}

std::vector<SinkInput> SinkInputs(PulseContext& pa)
{
    std::pair<PulseContext*, std::vector<SinkInput>> state{&pa, {}};
    pa.Run([&]() {
        return pa_context_get_sink_input_info_list(
            pa.Context(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                auto* s = static_cast<std::pair<PulseContext*, std::vector<SinkInput>>*>(userdata);
                if (eol != 0 || !info) {
                    s->first->Signal();
                    return;
                }
                // The owner module tells which playback streams a loop-back module created; the
                // channel count sizes the volume set later.
                s->second.push_back({info->index, info->owner_module, info->channel_map.channels});
            },
            &state);
    });
    return state.second;
}

// Completion callback for every change request: it signals whether the server agreed or not.
void SignalDone(pa_context*, int, void* pa) { static_cast<PulseContext*>(pa)->Signal(); }

pa_cvolume FullVolume(std::uint8_t channels)
{
    pa_cvolume v;
    // A channel count of 0 is treated as 1 so the volume is still valid; PA_VOLUME_NORM is full
    // volume without amplification.
    pa_cvolume_set(&v, channels ? channels : 1, PA_VOLUME_NORM);
    return v;
}

}  // namespace

int MuteMicrophoneMonitor(const MessageFn& showMessage)
{
    PulseContext pa;
    std::string error;
    if (!pa.Connect("Lensix mixer", error, kMixerTimeout)) {
        if (showMessage) showMessage(kNoMixerMessage);
        return 0;
    }
    const std::vector<std::uint32_t> loopbacks = LoopbackModules(pa);
    int found = 0;
    for (const SinkInput& input : SinkInputs(pa)) {
        bool isLoopback = false;
        // A playback stream is treated as loop-back when it belongs to one of the loop-back
        // modules found above.
        for (std::uint32_t m : loopbacks) isLoopback |= m == input.module;
        if (!isLoopback) continue;
        found = 1;
        const pa_cvolume full = FullVolume(input.channels);
        pa.Run([&]() { return pa_context_set_sink_input_mute(pa.Context(), input.index, 1, SignalDone, &pa); });
        // The stream is muted and also set to full volume, so unmuting it later plays at full
        // level.
        pa.Run([&]() { return pa_context_set_sink_input_volume(pa.Context(), input.index, &full, SignalDone, &pa); });
    }
    // found is 1 if any loop-back stream matched, whether or not the server accepted the changes.
    return found;
}

int SelectMicrophoneRecording()
{
    PulseContext pa;
    std::string error;
    if (!pa.Connect("Lensix mixer", error, kMixerTimeout)) return 0;
    const std::vector<SourceInfo> sources = Sources(pa);
    const std::string defaultName = DefaultSourceName(pa);
    const SourceInfo* chosen = nullptr;
    for (const SourceInfo& s : sources)
        if (s.name == defaultName) chosen = &s;
    // A sink's monitor records what is played, not the microphone.
    if (!chosen || chosen->monitor) {
        for (const SourceInfo& s : sources) {
            if (!s.monitor) {
                chosen = &s;
                break;
            }
        }
        if (chosen && !chosen->monitor) {
            pa.Run(
                [&]() { return pa_context_set_default_source(pa.Context(), chosen->name.c_str(), SignalDone, &pa); });
        }
    }
    // No usable source at all still counts as a server being present, hence 1.
    if (!chosen) return 1;
    // The port is switched only when the source has microphone ports and its active one is not
    // among them; the first microphone port is taken.
    if (!chosen->micPorts.empty() &&
        std::find(chosen->micPorts.begin(), chosen->micPorts.end(), chosen->activePort) == chosen->micPorts.end()) {
        pa.Run([&]() {
            return pa_context_set_source_port_by_index(pa.Context(), chosen->index, chosen->micPorts.front().c_str(),
                                                       SignalDone, &pa);
        });
    }
    const pa_cvolume full = FullVolume(chosen->channels);
    // Volume and mute are set by index, so they apply to the chosen source even if it was not the
    // default before.
    pa.Run(
        [&]() { return pa_context_set_source_volume_by_index(pa.Context(), chosen->index, &full, SignalDone, &pa); });
    pa.Run([&]() { return pa_context_set_source_mute_by_index(pa.Context(), chosen->index, 0, SignalDone, &pa); });
    return 1;
}

}  // namespace slatix::lensix
