// Writes well-formed inputs for both fuzz targets into <dir>/wire and
// <dir>/server, so that fuzzing starts from real conversations.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lib/compress/compression.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/room_messages.h"
#include "lib/wire/segment.h"

using namespace slatix::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

void write(const std::filesystem::path& path, const Bytes& bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so each file is
    // complete once write returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes step by 13 from 1, so the data is not all zeros and does not repeat every few bytes.
Bytes payloadOf(std::size_t n)
{
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(i * 13 + 1);
    return p;
}

// Every call uses 200 unless it passes another piece size; the room join passes 5.
void add(Bytes& out, std::uint8_t who, const Bytes& frame, std::size_t piece = 200)
{
    slatix::fuzz::AppendReads(out, who, frame, piece);
}

}  // namespace

int main(int argc, char** argv)
{
    // Takes exactly one argument, the output root. Any other count returns 2 without writing
    // anything.
    if (argc != 2) return 2;
    const std::filesystem::path root = argv[1];
    std::filesystem::create_directories(root / "wire");
    std::filesystem::create_directories(root / "server");
    // A single counter is shared by every BuildCommandFrames call below, so all the wire and
    // server inputs draw on the same counter.
    SegmentCounter counter(1000);

    // Wire: frames of every kind, one stream, cut in pieces of various sizes.
    Bytes frames;
    auto append = [&](const Bytes& f) { frames.insert(frames.end(), f.begin(), f.end()); };
    append(EncodeCommandFrame(CC_CLEAR, Bytes{1, 0}));
    append(EncodeAddressedFrame(7, CC_HIDEPOINT, {}));
    append(EncodeCommandFrame(CC_DRAWENTITY, CompressBuffer(payloadOf(3000))));
    auto segments = BuildCommandFrames(CC_NEWPAGE, payloadOf(9000), 0, counter);
    // The segments are appended last to first, so the seed contains pieces that arrive out of
    // order.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) append(*it);
    for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(5000), 9, counter)) append(f);
    append(EncodeJoin({"12", 5, "Anna"}));
    append(EncodeUserListReply("12\rAnna\n\"34\rB\no\"\n"));
    append(EncodeFileRecord({SOCK_FILEINFO, 100, 0, 5, 0, "a.png", "a.png"}));
    const Bytes small = EncodeCommandFrame(CC_PAINT, Bytes{1, 2, 3, 4});
    // Both records reuse small without its first four bytes, under the numbers 3 and 4.
    append(EncodeLogBlock(0, {{3, std::span(small).subspan(4)}, {4, std::span(small).subspan(4)}}));
    // The same stream is written four times with piece sizes from 1 to 255, so frames are split at
    // many different offsets.
    for (std::size_t piece : {1, 7, 100, 255}) {
        Bytes input;
        add(input, 0, frames, piece);
        write(root / "wire" / ("stream-" + std::to_string(piece)), input);
    }

    // Room server: two boards join, talk, address each other, segment.
    {
        // The room input starts with byte 0 and the file-server input with byte 1; both are
        // written under server.
        Bytes input{0};
        for (std::uint8_t who : {0, 1}) {
            add(input, who, EncodeGetUserId());
            add(input, who, EncodeJoin({"1", 0, who ? "Bo" : "Anna"}), 5);
            add(input, who, EncodeGetUserList(0));
        }
        add(input, 0, EncodePing({1, 1, 100, -1}));
        add(input, 1, EncodeGetFileServer());
        add(input, 0, EncodeCommandFrame(CC_CLEAR, Bytes{1, 0}));
        add(input, 1, EncodeAddressedFrame(1, CC_MESSAGE, payloadOf(20)));
        for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(6000), 2, counter)) add(input, 0, f);
        add(input, 1, EncodeSyncRequest(2));
        // A third connection joins room 2 only after the others' traffic.
        add(input, 2, EncodeJoin({"2", 0, "Cy"}));
        write(root / "server" / "room", input);
    }

    // File server: a teacher logs, uploads a snapshot and a picture; a guest
    // loads them and replays the log.
    {
        Bytes input{1};
        const Bytes snapshot = payloadOf(5000);
        const Bytes picture = payloadOf(300);
        add(input, 0, EncodeFileJoin({JOIN_FILE_SERVER, 1, 1, 0}));
        add(input, 0, EncodeCommandFrame(CC_NEWPAGE, payloadOf(30)));
        add(input, 0, EncodeFileRecord({SOCK_SYNCINFO, 5000, 0, 77, 0, "77.ept", "77.ept"}));
        // The 5000-byte snapshot goes up as 4082 bytes at position 0 and the remaining 918 bytes
        // at position 4082.
        add(input, 0, EncodeUploadBlock(SOCK_SYNCBODY, 0, 77, std::span(snapshot).first(4082)));
        add(input, 0, EncodeUploadBlock(SOCK_SYNCBODY, 4082, 77, std::span(snapshot).subspan(4082)));
        add(input, 0, EncodeCommandFrame(CC_PAINT, payloadOf(12)));
        for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(7000), 0, counter)) add(input, 0, f);
        add(input, 0, EncodeFileRecord({SOCK_FILEINFO, 300, 0, 5, 0, "p.png", "p.png"}));
        add(input, 0, EncodeUploadBlock(SOCK_FILEBODY, 0, 5, picture));
        add(input, 1, EncodeFileJoin({JOIN_FILE_SERVER, 2, 1, 1}));
        add(input, 1, EncodeIdPair(GET_SYNCINFO, {77, 2}));
        add(input, 1, EncodeBlockRequest(GET_SYNCBODY, {77, 0, 4078}));
        add(input, 1, EncodeIdPair(GET_BLOCKINFO, {77, 0}));
        // Asked twice, as replay does, until the log runs out.
        add(input, 1, EncodeIdPair(GET_BLOCKINFO, {77, 0}));
        add(input, 1, EncodeIdPair(CS_GETFILEINFO, {5, 1}));
        add(input, 1, EncodeBlockRequest(CC_REQUESTFILEBODY, {5, 0, 4078}));
        // A third connection asks for a SYNC_FILE_SERVER join to room 2.
        add(input, 2, EncodeFileJoin({SYNC_FILE_SERVER, 3, 2, 1}));
        write(root / "server" / "file", input);
    }
    return 0;
}
