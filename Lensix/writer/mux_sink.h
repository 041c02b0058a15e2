#pragma once
// Where the writer's encoded packets go: into an ASF muxer in this process, or
// through a socket to the muxing helper `lensix-mux`, which finishes the file
// even when this process dies mid-recording.
//
// Threads: a sink is used by one thread at a time.

#include <memory>
#include <string>
#include <vector>

#include "Lensix/graph/results.h"
#include "Lensix/writer/mux_stream.h"

namespace slatix::lensix {

class MuxSink
{
public:
    virtual ~MuxSink() = default;
    virtual HRESULT Open(const std::string& path, const std::vector<StreamInfo>& streams) = 0;
    virtual HRESULT Write(const EncodedPacket& packet) = 0;
    // Finishes the file; S_OK only when it was written completely.
    virtual HRESULT Close() = 0;
    // The reason of the last failure, for diagnostics.
    virtual std::string LastError() const = 0;
};

std::unique_ptr<MuxSink> MakeInProcessMuxSink();
// `helper` is the path of the lensix-mux program.
std::unique_ptr<MuxSink> MakeHelperMuxSink(std::string helper);

// The muxing helper: $LENSIX_MUX_HELPER when set, otherwise "lensix-mux" in the
// folder of the module that contains this code; empty when it is not there.
std::string FindMuxHelper();

// The helper when there is one, otherwise the in-process muxer.
std::unique_ptr<MuxSink> MakeDefaultMuxSink();

}  // namespace slatix::lensix
