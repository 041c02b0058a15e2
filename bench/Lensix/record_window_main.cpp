// lensix-bench-record --out FILE --seconds S --fps N --window XID [--mp4]:
// records one X window (its whole area, followed as it moves) with the
// default microphone through the capture control's graph manager, as the
// whiteboard's whole-window recording does. The comparison script uses it for
// the window rows, which lensix-record (regions only) cannot take.
// Exit status: 0 when the file was written, 1 usage, 2 the recording did not start.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Lensix/control/filter_manage.h"
#include "lib/text/utf.h"

using namespace slatix;
using namespace slatix::lensix;

int main(int argc, char** argv)
{
    std::string out;
    double seconds = 0;
    int fps = 15;
    unsigned long window = 0;
    bool mp4 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--out" && value) {
            out = argv[++i];
        } else if (a == "--seconds" && value) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--fps" && value) {
            fps = std::atoi(argv[++i]);
        } else if (a == "--window" && value) {
            window = std::strtoul(argv[++i], nullptr, 0);
        } else if (a == "--mp4") {
            mp4 = true;
        } else {
            out.clear();
            break;
        }
    }
    if (out.empty() || seconds <= 0 || fps < 1 || fps > 60 || window == 0) {
        std::fprintf(stderr, "usage: lensix-bench-record --out FILE --seconds S --fps N --window XID [--mp4]\n");
        return 1;
    }
    // No window resolver is installed, so the handle is the X window itself.
    CFilterManage fm;
    fm.SetFrameDuration(std::int32_t(10'000'000 / fps));
    if (mp4) fm.SetFileFormat(long(FileFormat::Mp4));
    if (fm.InitSound() != 0) {
        std::fprintf(stderr, "lensix-bench-record: no sound input\n");
        return 2;
    }
    if (fm.Start(Utf8ToUtf16(out), HWND(window), 0, 0, 0, 0) != 0 || fm.RunGraph() != 0) {
        std::fprintf(stderr, "lensix-bench-record: the recording did not start\n");
        return 2;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    AsfWriter* writer = fm.Writer();
    fm.Graph()->Stop();
    const HRESULT result = writer ? writer->LastResult() : E_FAIL;
    const EncodeStats stats = writer ? writer->LastStats() : EncodeStats{};
    fm.Stop();
    std::fprintf(stderr, "lensix-bench-record: %d frames encoded, %d dropped\n", stats.videoFrames,
                 stats.videoFramesDropped);
    return result == S_OK ? 0 : 2;
}
