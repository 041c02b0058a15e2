#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/segment.h"
#include "server_process.h"
#include "test_client.h"

namespace slatix::server::test {
namespace {

using namespace slatix::wire;

// The i >> 8 term shifts the sequence after every 256 bytes, so the data does not repeat with a
// 256-byte period. A block sent to the wrong offset therefore changes the result.
Bytes pattern(std::size_t n, std::uint8_t seed)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 31 + (i >> 8));
    return b;
}

// Drops the frame header, because replay returns command bodies, not whole frames.
Bytes bodyOf(const Bytes& frame) { return Bytes(frame.begin() + kFrameHeaderSize, frame.end()); }

class FileServer : public ::testing::Test
{
protected:
    void SetUp() override { start(); }

    // Kept apart from SetUp so that a test can restart the server on the same data folder after
    // stopping it.
    void start()
    {
        server = std::make_unique<ServerProcess>(
            SLATIX_FILED_PATH,
            std::vector<std::string>{"--port", "0", "--bind", "127.0.0.1", "--data", data.Path(), "--max-file", "1M"});
        ASSERT_TRUE(server->Started()) << server->Stderr();
    }

    // The client is returned even when no join answer arrives. The EXPECT has already failed the
    // test, and the caller can go on.
    std::unique_ptr<TestClient> board(std::uint32_t room, std::uint8_t role = 0, FileJoinReply* reply = nullptr)
    {
        auto c = std::make_unique<TestClient>(server->Port());
        c->Send(EncodeFileJoin({JOIN_FILE_SERVER, 1, room, role}));
        const auto answer = c->ReceiveCode(JOIN_FILE_SERVER);
        EXPECT_TRUE(answer);
        if (answer && reply) *reply = *ParseFileJoinReply(*answer);
        return c;
    }

    // Uploads as a board does: each acknowledgement asks for the block at its
    // position. Returns the positions acknowledged.
    std::vector<std::uint32_t> upload(TestClient& c, bool snapshot, std::uint32_t id, const Bytes& data,
                                      const std::string& name = "pic.png")
    {
        // Snapshots and pictures use the same loop and differ only in the codes they use.
        const std::uint8_t info = snapshot ? SOCK_SYNCINFO : SOCK_FILEINFO;
        const std::uint8_t block = snapshot ? SOCK_SYNCBODY : SOCK_FILEBODY;
        c.Send(EncodeFileRecord({info, std::uint32_t(data.size()), 0, id, 0, name, name}));
        std::vector<std::uint32_t> acks;
        for (;;) {
            // The server acknowledges with the position it wants next. For 4083 bytes: ack 0 sends
            // 4082 bytes, ack 4082 sends 1 byte, and ack 4083 ends the loop, giving {0, 4082,
            // 4083}. A missing ack ends the loop early with the acks collected so far.
            const auto ack = c.ReceiveCode(block);
            if (!ack) return acks;
            const auto parsed = ParseUploadAck(*ack, block);
            EXPECT_EQ(parsed->fileId, id);
            acks.push_back(parsed->position);
            if (parsed->position >= data.size()) return acks;
            const std::size_t n = std::min<std::size_t>(kUploadBlockSize, data.size() - parsed->position);
            c.Send(EncodeUploadBlock(block, parsed->position, id, std::span(data).subspan(parsed->position, n)));
        }
    }

    Bytes download(TestClient& c, bool snapshot, std::uint32_t id)
    {
        const std::uint8_t request = snapshot ? GET_SYNCBODY : CC_REQUESTFILEBODY;
        const std::uint8_t answer = snapshot ? GET_SYNCBODY_ACK : CC_REQUESTFILEBODY_ACK;
        Bytes out;
        for (;;) {
            // Each request asks for the next block, starting at the length already received. An
            // empty block marks the end, and each reply must fit within kMaxSentFrame once 4 is
            // added to its size.
            c.Send(EncodeBlockRequest(request, {id, std::uint32_t(out.size()), kDownloadBlockSize}));
            const auto reply = c.ReceiveCode(answer);
            if (!reply) return out;
            const auto block = ParseBlockData(*reply, answer);
            EXPECT_EQ(block->position, out.size());
            if (block->data.empty()) return out;
            EXPECT_LE(reply->size() + 4, kMaxSentFrame);
            out.insert(out.end(), block->data.begin(), block->data.end());
        }
    }

    // The command bodies a board replays after a snapshot, segments joined.
    std::vector<Bytes> replay(TestClient& c, std::uint32_t snapshotId, std::uint32_t threshold)
    {
        std::vector<Bytes> bodies;
        SegmentReassembler segments;
        // Asks for log blocks until SYNC_END. The limit of 100 keeps a server that never ends from
        // hanging the test.
        for (int blocks = 0; blocks < 100; ++blocks) {
            c.Send(EncodeIdPair(GET_BLOCKINFO, {snapshotId, 0}));
            const auto reply = c.Receive();
            if (!reply || (*reply)[0] != SOCK_BLOCKBODY) {
                EXPECT_TRUE(reply && (*reply)[0] == SYNC_END);
                break;
            }
            EXPECT_LE(reply->size(), kLogBlockBodyMax);
            for (const auto& record : ParseLogBlock(*reply)) {
                EXPECT_GE(record.tick, threshold);
                // Segment pieces are fed to the reassembler, and a body is added only when the
                // reassembler reports Complete. A long command therefore comes back as the one
                // body it was before it was split.
                if (record.body[0] == CC_SEGMENTMSG) {
                    auto done = segments.Add(*CommandPayload(record.body));
                    if (done.status == SegmentReassembler::Status::Complete)
                        bodies.emplace_back(done.Body().begin(), done.Body().end());
                } else {
                    bodies.emplace_back(record.body.begin(), record.body.end());
                }
            }
        }
        return bodies;
    }

    TempDir data;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(FileServer, JoinIsAnsweredWithTheRoomsSnapshots)
{
    // The reply starts with nonzero values, so the comparison proves the join overwrote every
    // field.
    FileJoinReply reply{-1, 1, 1};
    board(7, 0, &reply);
    EXPECT_EQ(reply, (FileJoinReply{0, 0, 0}));

    // Room 0 is refused with a nonzero status.
    TestClient noRoom(server->Port());
    noRoom.Send(EncodeFileJoin({JOIN_FILE_SERVER, 1, 0, 0}));
    const auto refused = noRoom.ReceiveCode(JOIN_FILE_SERVER);
    ASSERT_TRUE(refused);
    EXPECT_NE(ParseFileJoinReply(*refused)->status, 0);

    // A SYNC_FILE_SERVER join is still answered under the JOIN_FILE_SERVER code, with the same
    // empty-room reply.
    TestClient waiting(server->Port());
    waiting.Send(EncodeFileJoin({SYNC_FILE_SERVER, 2, 7, 1}));
    const auto again = waiting.ReceiveCode(JOIN_FILE_SERVER);
    ASSERT_TRUE(again);
    EXPECT_EQ(ParseFileJoinReply(*again), (FileJoinReply{0, 0, 0}));

    EXPECT_EQ(server->Stop(SIGTERM), 0) << "connected boards do not hold up a clean stop";
}

TEST_F(FileServer, PicturesTravelInAcknowledgedBlocks)
{
    auto teacher = board(3);
    auto guest = board(3);
    auto stranger = board(4);
    const struct
    {
        std::size_t size;
        std::vector<std::uint32_t> acks;
    } cases[] = {
        {1, {0, 1}},
        {4082, {0, 4082}},
        {4083, {0, 4082, 4083}},
        {3 * 4082 + 5, {0, 4082, 8164, 12246, 12251}},
    };
    // id is incremented before each upload, so the first case uses 101, and the info request and
    // download use the id that was just uploaded.
    std::uint32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const Bytes data = pattern(c.size, std::uint8_t(id));
        // The second name contains non-ASCII bytes and must come back byte for byte in the file
        // record.
        EXPECT_EQ(upload(*teacher, false, ++id, data, "\xD6\xD0.png"), c.acks);

        guest->Send(EncodeIdPair(CS_GETFILEINFO, {id, 1}));
        const auto info = guest->ReceiveCode(SOCK_FILEINFO);
        ASSERT_TRUE(info);
        const auto record = ParseFileRecord(*info);
        EXPECT_EQ(record->size, c.size);
        EXPECT_EQ(record->fileId, id);
        EXPECT_EQ(record->secondName, "\xD6\xD0.png");
        EXPECT_EQ(download(*guest, false, id), data);
    }
    // The failure reply repeats both ids from the request.
    guest->Send(EncodeIdPair(CS_GETFILEINFO, {999, 4}));
    const auto missing = guest->ReceiveCode(SOCK_FILEINFOFAILED);
    ASSERT_TRUE(missing);
    EXPECT_EQ(ParseIdPair(*missing, SOCK_FILEINFOFAILED), (IdPair{999, 4}));

    stranger->Send(EncodeIdPair(CS_GETFILEINFO, {id, 1}));
    EXPECT_TRUE(stranger->ReceiveCode(SOCK_FILEINFOFAILED)) << "pictures belong to their room";
}

TEST_F(FileServer, ABlockSentTwiceIsHarmless)
{
    auto c = board(3);
    const Bytes data = pattern(3 * kUploadBlockSize, 9);
    const std::uint32_t id = 55;
    c->Send(EncodeFileRecord({SOCK_FILEINFO, std::uint32_t(data.size()), 0, id, 0, "a.png", "a.png"}));
    ASSERT_TRUE(c->ReceiveCode(SOCK_FILEBODY));
    // Blocks are sent again and out of order. Each ack equals the block's position plus its
    // length, so the server acknowledges the block that just arrived. The final download shows
    // that the repeats changed nothing.
    for (std::uint32_t pos : {0u, 0u, 4082u, 4082u, 0u, 8164u}) {
        c->Send(EncodeUploadBlock(SOCK_FILEBODY, pos, id, std::span(data).subspan(pos, kUploadBlockSize)));
        const auto ack = c->ReceiveCode(SOCK_FILEBODY);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ParseUploadAck(*ack, SOCK_FILEBODY)->position, pos + kUploadBlockSize);
    }
    EXPECT_EQ(download(*c, false, id), data);
}

TEST_F(FileServer, NamesThatCouldLeaveTheirFolderAreRefused)
{
    auto c = board(3);
    const Bytes bytes = pattern(10, 1);
    for (const std::string name :
         {"../x.png", "a/b.png", "a\\b.png", "..", ".", "", "x\x01.png", "c:x.png", "\xFF\xFE.png"}) {
        SCOPED_TRACE(name);
        c->Send(EncodeFileRecord({SOCK_FILEINFO, 10, 0, 77, 0, name, name}));
        EXPECT_FALSE(c->ReceiveCode(SOCK_FILEBODY, 200ms));
        // The first name is now harmless, so only the second name can cause the refusal.
        c->Send(EncodeFileRecord({SOCK_FILEINFO, 10, 0, 77, 0, "ok.png", name}));
        EXPECT_FALSE(c->ReceiveCode(SOCK_FILEBODY, 200ms)) << "the second name is the one a board uses";
    }
    // A GBK character whose second byte is 0x5C is a name, not a path.
    EXPECT_EQ(upload(*c, false, 78, bytes, "\x81\x5C.png").back(), 10u);

    // Walks the whole data folder, so a file that escaped into a subfolder or was stored under a
    // stripped path would also be found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(data.Path())) {
        const auto name = entry.path().filename().string();
        EXPECT_EQ(name.find(".."), std::string::npos) << entry.path();
        EXPECT_NE(name, "x.png");
        EXPECT_NE(name, "b.png");
    }
}

TEST_F(FileServer, OversizedFilesAndMisplacedBlocksAreRefused)
{
    auto c = board(3);
    // One byte over the 1M limit given with --max-file gets no first ack.
    c->Send(EncodeFileRecord({SOCK_FILEINFO, (1u << 20) + 1, 0, 5, 0, "big.png", "big.png"}));
    EXPECT_FALSE(c->ReceiveCode(SOCK_FILEBODY, 300ms));

    const Bytes data = pattern(5000, 3);
    c->Send(EncodeFileRecord({SOCK_FILEINFO, 5000, 0, 6, 0, "p.png", "p.png"}));
    ASSERT_TRUE(c->ReceiveCode(SOCK_FILEBODY));
    // Neither block starts where the server's only ack pointed, so neither is acknowledged, and
    // the file stays incomplete.
    c->Send(EncodeUploadBlock(SOCK_FILEBODY, 100, 6, std::span(data).subspan(100, 4082)));
    c->Send(EncodeUploadBlock(SOCK_FILEBODY, 4082, 6, std::span(data).subspan(0, 100)));
    EXPECT_FALSE(c->ReceiveCode(SOCK_FILEBODY, 300ms));
    c->Send(EncodeIdPair(CS_GETFILEINFO, {6, 1}));
    EXPECT_TRUE(c->ReceiveCode(SOCK_FILEINFOFAILED)) << "an incomplete upload is not served";
}

TEST_F(FileServer, AnswersWithSyncFailedWhenThereIsNoSnapshot)
{
    auto c = board(3);
    // Without a snapshot, both the snapshot info request and the log-block request are answered
    // with SYNC_FAILED, even for an unknown id.
    c->Send(EncodeIdPair(GET_SYNCINFO, {0, 1}));
    EXPECT_TRUE(c->ReceiveCode(SYNC_FAILED));
    c->Send(EncodeIdPair(GET_BLOCKINFO, {1234, 0}));
    EXPECT_TRUE(c->ReceiveCode(SYNC_FAILED));

    TestClient notJoined(server->Port());
    // The client skips the join, so the same request gets no answer at all.
    notJoined.Send(EncodeIdPair(GET_SYNCINFO, {0, 1}));
    EXPECT_FALSE(notJoined.Receive(300ms)) << "nothing is served before a join";
}

// The teacher logs commands, stores a snapshot and logs more; a late board
// loads the snapshot and replays only what came after it. The server is then
// killed, its log gets a torn tail, and a restart serves the same.
TEST_F(FileServer, SnapshotsAndTheCommandLogSurviveAKillAndATornTail)
{
    const Bytes before1 = EncodeCommandFrame(CC_NEWPAGE, pattern(30, 1));
    const Bytes before2 = EncodeCommandFrame(CC_CLEAR, Bytes{1, 0});
    const Bytes after1 = EncodeCommandFrame(CC_PAINT, pattern(12, 2));
    const Bytes longPayload = pattern(9000, 3);
    const Bytes after3 = EncodeCommandFrame(CC_TABPAGE, pattern(8, 4));
    const Bytes snapshot = pattern(10000, 5);
    const Bytes picture = pattern(6000, 6);
    // The id is above the largest signed 32-bit value, so it has to survive as an unsigned number
    // through the reply, the file name and the log.
    const std::uint32_t snapshotId = 4000000000u;

    auto teacher = board(7);
    teacher->Send(before1);
    teacher->Send(before2);
    // Two commands are logged before the snapshot. Its record later reports 3, the number of the
    // first record after it.
    EXPECT_EQ(upload(*teacher, true, snapshotId, snapshot, "4000000000.ept").back(), snapshot.size());
    teacher->Send(after1);
    SegmentCounter counter(77);
    // The long payload is sent as segment frames. Replay must return it joined, equal to the body
    // of a single unsegmented frame, as the expected list shows.
    for (const auto& frame : BuildCommandFrames(CC_DRAWENTITY, longPayload, 0, counter)) teacher->Send(frame);
    teacher->Send(after3);
    teacher->Send(EncodeGetFileServer());  // not a drawing command: not logged
    EXPECT_EQ(upload(*teacher, false, 31, picture).back(), picture.size());

    const std::vector<Bytes> expected{bodyOf(after1), bodyOf(EncodeCommandFrame(CC_DRAWENTITY, longPayload)),
                                      bodyOf(after3)};
    auto lateBoard = [&] {
        FileJoinReply joined;
        auto guest = board(7, 1, &joined);
        // The second field holds the newest snapshot id and the third the one kept before it,
        // which is 0 here.
        EXPECT_EQ(joined, (FileJoinReply{0, snapshotId, 0}));
        guest->Send(EncodeIdPair(GET_SYNCINFO, {snapshotId, 2}));
        const auto info = guest->ReceiveCode(GET_SYNCINFO);
        EXPECT_TRUE(info);
        if (!info) return;
        const auto record = ParseFileRecord(*info);
        EXPECT_EQ(record->fileId, snapshotId);
        EXPECT_EQ(record->size, snapshot.size());
        EXPECT_EQ(record->reservedA, 3u) << "two records came before the snapshot";
        EXPECT_EQ(download(*guest, true, snapshotId), snapshot);
        // Using reservedA as the threshold, replay returns only the three commands sent after the
        // snapshot.
        EXPECT_EQ(replay(*guest, snapshotId, record->reservedA), expected);
        EXPECT_EQ(download(*guest, false, 31), picture);
    };
    lateBoard();

    // A process killed by a signal reports 128 plus the signal number.
    ASSERT_EQ(server->Stop(SIGKILL), 128 + SIGKILL);
    const std::string logPath = data.Path() + "/rooms/7/log";
    const auto intact = std::filesystem::file_size(logPath);
    {
        std::ofstream torn(logPath, std::ios::app | std::ios::binary);
        // 10 bytes that form no whole record are appended. The restart must cut exactly those
        // bytes, say so on stderr, and leave the log at its earlier size.
        torn.write("\x40\x00\x00\x00\x12\x34\x56\x78\x06\x00", 10);  // a record cut short
    }
    start();
    EXPECT_NE(server->Stderr().find("cut a torn log tail of 10 bytes"), std::string::npos) << server->Stderr();
    EXPECT_EQ(std::filesystem::file_size(logPath), intact);
    lateBoard();

    // New records continue the log after the cut.
    teacher = board(7);
    const Bytes later = EncodeCommandFrame(CC_BACKCOLOR, pattern(4, 7));
    teacher->Send(later);
    // Waiting for an answer on the teacher's connection means the server has read the later
    // command before the guest starts replaying.
    teacher->Send(EncodeIdPair(GET_SYNCINFO, {snapshotId, 1}));
    ASSERT_TRUE(teacher->ReceiveCode(GET_SYNCINFO));
    auto guest = board(7, 1);
    auto all = expected;
    all.push_back(bodyOf(later));
    // The threshold stays 3, so the list is the earlier replay with the new command as its fourth
    // entry.
    EXPECT_EQ(replay(*guest, snapshotId, 3), all);
}

TEST_F(FileServer, ANewSnapshotKeepsThePreviousOneAndCompactsTheLog)
{
    auto teacher = board(9);
    const Bytes a = EncodeCommandFrame(CC_NEWPAGE, pattern(40, 1));
    const Bytes b = EncodeCommandFrame(CC_PAINT, pattern(12, 2));
    const Bytes d = EncodeCommandFrame(CC_CLEAR, Bytes{1, 0});
    // Numbering runs a=1, snapshot 10, b=2, b=3, snapshot 20, d=4, snapshot 30.
    teacher->Send(a);
    upload(*teacher, true, 10, pattern(100, 1), "10.ept");
    teacher->Send(b);
    teacher->Send(b);
    upload(*teacher, true, 20, pattern(200, 2), "20.ept");
    teacher->Send(d);
    upload(*teacher, true, 30, pattern(300, 3), "30.ept");

    FileJoinReply reply;
    auto guest = board(9, 1, &reply);
    // After the third snapshot, the join reports 30 as newest and 20 as the one kept before it.
    EXPECT_EQ(reply, (FileJoinReply{0, 30, 20}));
    EXPECT_EQ(download(*guest, true, 20), pattern(200, 2));
    EXPECT_TRUE(download(*guest, true, 10).empty()) << "older snapshots are deleted";
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "/rooms/9/snapshots/10.snap"));

    // Only what the kept snapshots need is left of the log.
    EXPECT_EQ(replay(*guest, 20, 4), std::vector<Bytes>{bodyOf(d)});
    // One record is left, d, made up of its body and 12 bytes of framing.
    EXPECT_EQ(std::filesystem::file_size(data.Path() + "/rooms/9/log"), 12 + bodyOf(d).size());
}

}  // namespace
}  // namespace slatix::server::test
