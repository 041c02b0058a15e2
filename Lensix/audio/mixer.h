#pragma once
// The two mixer steps the capture control runs around a recording, acting on
// the sound server: keep the microphone out of the speakers, and make the
// microphone the recording input at full level. Best effort: a step that the
// server refuses leaves things as they were.
//
// Threads: the UI thread (the calls wait for the server).

#include <functional>
#include <string>

namespace slatix::lensix {

// Shows a message to the user (a message box, OK button).
using MessageFn = std::function<void(const std::u16string& text)>;

// "没有找到混音设备!", shown when there is no sound server.
extern const char16_t kNoMixerMessage[];

// Mutes, at full volume, whatever plays a sound input back into the speakers
// (loop-back streams). No server: shows kNoMixerMessage and returns 0.
// Otherwise 1 when anything was found, else 0.
int MuteMicrophoneMonitor(const MessageFn& showMessage);

// Makes the default input a microphone (not a sink's monitor; a microphone
// port where the input has ports), unmuted at full volume. 0 without a
// server, else 1.
int SelectMicrophoneRecording();

}  // namespace slatix::lensix
