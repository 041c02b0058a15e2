// lensix-mux FILE: reads the mux stream on standard input and writes FILE as
// ASF, or as MP4 when the streams are H.264 and AAC. The file is finished when
// the input ends for any reason, so a recorder that dies mid-recording still
// leaves a playable file. Exit status 0 when the file was finished.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Lensix/writer/asf_muxer.h"
#include "Lensix/writer/mux_stream.h"

using namespace slatix;
using namespace slatix::lensix;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: lensix-mux FILE < mux-stream\n");
        return 2;
    }
    // Only the end of input stops the helper; terminal signals aimed at the
    // recorder must not cut the file short.
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    MuxStreamReader reader([](std::uint8_t* buf, std::size_t n) -> long {
        for (;;) {
            const ssize_t got = ::read(STDIN_FILENO, buf, n);
            if (got < 0 && errno == EINTR) continue;
            return long(got);
        }
    });
    std::vector<StreamInfo> streams;
    std::string error;
    if (!reader.ReadHeader(streams, error)) {
        std::fprintf(stderr, "lensix-mux: %s\n", error.c_str());
        return 1;
    }
    AsfMuxer muxer;
    if (FAILED(muxer.Open(argv[1], streams, error))) {
        std::fprintf(stderr, "lensix-mux: %s\n", error.c_str());
        return 1;
    }
    EncodedPacket packet;
    std::vector<std::uint8_t> data;
    int status = 0;
    for (;;) {
        const auto result = reader.Next(packet, data, error);
        if (result == MuxStreamReader::Result::End || result == MuxStreamReader::Result::Truncated) break;
        if (result == MuxStreamReader::Result::Bad) {
            std::fprintf(stderr, "lensix-mux: %s; finishing the file with what came before\n", error.c_str());
            status = 1;
            break;
        }
        if (FAILED(muxer.Write(packet, error))) {
            std::fprintf(stderr, "lensix-mux: %s\n", error.c_str());
            status = 1;
            break;
        }
    }
    if (FAILED(muxer.Finish(error))) {
        std::fprintf(stderr, "lensix-mux: %s\n", error.c_str());
        return 1;
    }
    return status;
}
