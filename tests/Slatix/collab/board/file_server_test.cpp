// The board and the room's file server: joining it, snapshots going up and
// coming down, the command log replayed after a snapshot, and what a board does
// with damaged answers. The real daemons on port 0 for the whole path; a
// scripted file server on the loopback where the answers must be bad on purpose.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <memory>

#include "Slatix/collab/board/board_snapshot.h"
#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/entity_list.h"
#include "Slatix/engine/model/shape_entities.h"
#include "lib/compress/compression.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/frame.h"
#include "lib/wire/room_messages.h"
#include "loopback_peer.h"
#include "platform/core/tick_count.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"
#include "room_join.h"
#include "session_fixture.h"
#include "tests/server/server_process.h"

namespace slatix {
namespace {

using server::test::ServerProcess;
using server::test::TempDir;
using test::Join;
using test::TestBoard;
using Frame = std::vector<std::uint8_t>;

constexpr int kGuest = 1;

// A file server and a room server that announces it.
struct Servers
{
    Servers()
        : files(startFiles("0")),
          room(SLATIX_ROOMD_PATH, {"--port", "0", "--file-server", "127.0.0.1:" + std::to_string(files->Port())})
    {
        EXPECT_TRUE(room.Started());
    }
    std::unique_ptr<ServerProcess> startFiles(const std::string& port)
    {
        auto started = std::make_unique<ServerProcess>(SLATIX_FILED_PATH,
                                                       std::vector<std::string>{"--port", port, "--data", data.Path()});
        EXPECT_TRUE(started->Started());
        return started;
    }
    // Killed, then started again on its port with what it had stored.
    void KillFiles() { files->Stop(SIGKILL); }
    void RestartFiles() { files = startFiles(std::to_string(files->Port())); }

    TempDir data;
    std::unique_ptr<ServerProcess> files;
    ServerProcess room;
};

void OpenFirstPage(TestBoard& board)
{
    board.core.InitCanvas(kCanvasWidth, kCanvasHeight, board.window.Handle(), 100);
    board.core.NewPage(0, {}, kPageWhiteboard, false, false);
}

// A rectangle drawn on `page` and sent to the room, as the rectangle tool does.
std::uint32_t DrawRectangle(TestBoard& board, int page, RECT rect)
{
    CElectronicPenCore& core = board.core;
    core.MutableAttributes().SetRect(kAttrDragRect, rect);
    auto shape = std::make_unique<CRectangle>(page, 0, board.window.Handle(), &core);
    shape->LoadAttributes();
    shape->Create();
    const std::uint32_t id = shape->m_dwId;
    shape->Send(0, false);
    core.Entities().AddEntity(page, std::move(shape));
    return id;
}

bool Wait(const std::function<bool()>& condition, int ms = 5000) { return QTest::qWaitFor(condition, ms); }

Frame BoardOf(TestBoard& board) { return SaveBoardToBytes(board.core, false, false); }

// A board that joined the file server and holds a snapshot; the snapshot
// timer is left to the tests that want it.
void JoinWithSnapshot(TestBoard& board, std::uint16_t roomPort, const std::u16string& name)
{
    ASSERT_TRUE(Join(board, roomPort, name));
    ASSERT_TRUE(Wait([&] { return board.session->FileLink().SnapshotsStored() >= 1; }));
}

TEST(FileServer, ALateJoinerGetsTheBoardFromTheSnapshotAndTheLog)
{
    Servers servers;
    TestBoard teacher;
    OpenFirstPage(teacher);
    const std::uint32_t before = DrawRectangle(teacher, 1, {10, 10, 90, 60});
    ASSERT_NO_FATAL_FAILURE(JoinWithSnapshot(teacher, servers.room.Port(), u"T"));

    // Drawn after the snapshot: only the room's log has it. A new page asks
    // for a snapshot 2 s later; stopped here so that the log must carry it.
    ASSERT_TRUE(teacher.core.NewPage(0, u"", kPageWhiteboard, false, true));
    EXPECT_TRUE(teacher.window.HasTimer(kTimerSnapshot));
    teacher.window.KillTimer(kTimerSnapshot);
    const std::uint32_t after = DrawRectangle(teacher, 2, {100, 100, 300, 200});

    TestBoard student;
    student.core.SetRole(kGuest);
    OpenFirstPage(student);
    ASSERT_TRUE(Join(student, servers.room.Port(), u"S"));
    ASSERT_TRUE(Wait([&] { return student.session->IsSynchronised() && BoardOf(student) == BoardOf(teacher); }));
    const FileServerLink& link = student.session->FileLink();
    EXPECT_EQ(link.SyncId(), teacher.session->FileLink().LastSnapshotTick());
    EXPECT_EQ(link.RecordsReplayed(), 2);  // the page and the rectangle
    EXPECT_NE(student.core.Entities().FindEntity(1, before), nullptr);
    EXPECT_NE(student.core.Entities().FindEntity(2, after), nullptr);
    EXPECT_FALSE(student.session->IsSynchronising());
}

TEST(FileServer, AGuestInAnEmptyRoomAsksEveryThreeSecondsUntilTheTeachersSnapshot)
{
    Servers servers;
    TestBoard guest;
    guest.core.SetRole(kGuest);
    OpenFirstPage(guest);
    ASSERT_TRUE(Join(guest, servers.room.Port(), u"G"));
    ASSERT_TRUE(Wait([&] { return guest.window.HasTimer(kTimerFileSyncAsk); }));
    EXPECT_EQ(guest.session->FileLink().SyncId(), 0u);
    EXPECT_EQ(guest.session->FileLink().SnapshotsStored(), 0);  // a guest uploads none

    // Each tick asks once more; the answer (still no snapshot) sets the next.
    for (int ask = 0; ask < 2; ++ask) {
        SendMessage(guest.window.Handle(), WM_TIMER, kTimerFileSyncAsk, 0);
        EXPECT_FALSE(guest.window.HasTimer(kTimerFileSyncAsk));
        ASSERT_TRUE(Wait([&] { return guest.window.HasTimer(kTimerFileSyncAsk); }));
    }

    TestBoard teacher;
    OpenFirstPage(teacher);
    const std::uint32_t drawn = DrawRectangle(teacher, 1, {20, 20, 120, 80});
    ASSERT_NO_FATAL_FAILURE(JoinWithSnapshot(teacher, servers.room.Port(), u"T"));

    SendMessage(guest.window.Handle(), WM_TIMER, kTimerFileSyncAsk, 0);
    ASSERT_TRUE(Wait([&] { return guest.core.Entities().FindEntity(1, drawn) != nullptr; }));
    EXPECT_EQ(guest.session->FileLink().SyncId(), teacher.session->FileLink().LastSnapshotTick());
    ASSERT_TRUE(Wait([&] { return guest.session->IsSynchronised() && !guest.session->FileLink().IsDownloading(); }));
    EXPECT_FALSE(guest.window.HasTimer(kTimerFileSyncAsk));
}

TEST(FileServer, TwoSnapshotsInOneMillisecondGetIdsOfTheirOwn)
{
    Servers servers;
    TestBoard teacher;
    OpenFirstPage(teacher);
    ASSERT_NO_FATAL_FAILURE(JoinWithSnapshot(teacher, servers.room.Port(), u"T"));
    FileServerLink& link = teacher.session->FileLink();

    const std::uint32_t now = link.LastSnapshotTick() + 1000;
    SetTickCountSourceForTesting([now] { return now; });
    link.PutSync();
    const std::uint32_t first = link.LastSnapshotTick();
    link.PutSync();
    const std::uint32_t second = link.LastSnapshotTick();
    SetTickCountSourceForTesting({});
    EXPECT_EQ(first, now);
    EXPECT_EQ(second, now + 1);

    // The second replaced the first before it was done; it is the room's newest.
    ASSERT_TRUE(Wait([&] { return !link.IsUploading(); }));
    TestBoard late;
    late.core.SetRole(kGuest);
    OpenFirstPage(late);
    ASSERT_TRUE(Join(late, servers.room.Port(), u"L"));
    ASSERT_TRUE(Wait([&] { return late.session->FileLink().SyncId() != 0; }));
    EXPECT_EQ(late.session->FileLink().SyncId(), second);
}

// Losing the file server does not lose the board: the board keeps what was
// drawn meanwhile, joins again by itself, and the room's next snapshot has it.
TEST(FileServer, ABoardThatLosesTheFileServerJoinsAgainAndKeepsItsBoard)
{
    Servers servers;
    TestBoard teacher;
    OpenFirstPage(teacher);
    ASSERT_NO_FATAL_FAILURE(JoinWithSnapshot(teacher, servers.room.Port(), u"T"));
    FileServerLink& link = teacher.session->FileLink();

    servers.KillFiles();
    ASSERT_TRUE(Wait([&] { return !link.IsJoined() && teacher.window.HasTimer(kTimerFileReconnect); }));
    const std::uint32_t meanwhile = DrawRectangle(teacher, 1, {30, 30, 60, 60});
    // Tried again while it is still away: refused, and tried again later.
    SendMessage(teacher.window.Handle(), WM_TIMER, kTimerFileReconnect, 0);
    ASSERT_TRUE(Wait([&] { return teacher.window.HasTimer(kTimerFileReconnect); }));

    servers.RestartFiles();
    SendMessage(teacher.window.Handle(), WM_TIMER, kTimerFileReconnect, 0);
    ASSERT_TRUE(Wait([&] { return link.IsJoined() && link.SnapshotsStored() == 2; }));
    EXPECT_NE(teacher.core.Entities().FindEntity(1, meanwhile), nullptr);

    TestBoard late;
    late.core.SetRole(kGuest);
    OpenFirstPage(late);
    ASSERT_TRUE(Join(late, servers.room.Port(), u"L"));
    ASSERT_TRUE(Wait([&] { return late.core.Entities().FindEntity(1, meanwhile) != nullptr; }));
}

// ---- a scripted file server ----

// A board in room 7 whose room server never answers, told of a file server
// that the test plays.
class ScriptedFileServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        board.core.SetRole(kGuest);
        OpenFirstPage(board);
        board.core.NewPage(0, u"mine", kPageWhiteboard, false, false);
        board.session->ConnectToServer(u"127.0.0.1", room.Port(), u"7", u"B");
        ASSERT_TRUE(room.Accept());
        board.Receive(wire::EncodeFileServerInfo({files.Port(), "127.0.0.1"}));
        ASSERT_TRUE(files.Accept());
        ASSERT_EQ(ReadFrame(), wire::EncodeFileJoin({wire::JOIN_FILE_SERVER, 0, 7, kGuest}));
    }

    Frame ReadFrame()
    {
        Frame frame = files.Read(4);
        if (frame.size() != 4) return frame;
        const Frame body = files.Read(wire::LoadU32(frame.data()));
        frame.insert(frame.end(), body.begin(), body.end());
        return frame;
    }

    // Joins with snapshot 9 and hands out `snapshot` as the newest, under
    // `fileId`; returns what the board asks next once it has all of it.
    Frame Serve(const Frame& snapshot, std::uint32_t replayFrom = 1, const std::string& name = "9.ept",
                std::uint32_t fileId = 9)
    {
        files.Write(wire::EncodeFileJoinReply({0, 9, 0}));
        EXPECT_EQ(ReadFrame(), wire::EncodeIdPair(wire::GET_SYNCINFO, {9, 0}));
        files.Write(wire::EncodeFileRecord(
            {wire::GET_SYNCINFO, std::uint32_t(snapshot.size()), replayFrom, fileId, 0, name, name}));
        for (std::uint32_t at = 0; at < snapshot.size(); at += wire::kDownloadBlockSize) {
            EXPECT_EQ(ReadFrame(),
                      wire::EncodeBlockRequest(wire::GET_SYNCBODY, {fileId, at, wire::kDownloadBlockSize}));
            const auto n = std::min<std::size_t>(wire::kDownloadBlockSize, snapshot.size() - at);
            files.Write(wire::EncodeBlockData(wire::GET_SYNCBODY_ACK, fileId, at, std::span(snapshot).subspan(at, n)));
        }
        return ReadFrame();
    }

    TestBoard board;
    test::LoopbackPeer room;
    test::LoopbackPeer files;
};

Frame NewPageBody(int pageId)
{
    wire::NetPacket p;
    p.WriteInt32(0);  // empty name
    p.WriteInt32(pageId);
    p.WriteInt32(0);
    p.WriteInt32(kPageWhiteboard);
    const Frame frame = wire::EncodeCommandFrame(wire::CC_NEWPAGE, p.Bytes());
    return {frame.begin() + 4, frame.end()};
}

TEST_F(ScriptedFileServer, DamagedSnapshotsAreRefusedAndTheBoardIsKept)
{
    const Frame before = BoardOf(board);
    TestBoard other;
    OpenFirstPage(other);
    DrawRectangle(other, 1, {1, 1, 50, 50});
    const Frame otherBoard = BoardOf(other);
    const Frame blockInfo = wire::EncodeIdPair(wire::GET_BLOCKINFO, {9, 0});
    struct Case
    {
        const char* what;
        Frame snapshot;
    } const cases[] = {
        {"bad zlib", Frame(5000, 0x55)},
        {"not a board", wire::CompressBuffer(Frame(300, 7))},
        {"board cut short", wire::CompressBuffer(Frame(otherBoard.begin(), otherBoard.end() - 9))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The replay goes on from the board it has.
        EXPECT_EQ(Serve(c.snapshot), blockInfo);
        EXPECT_EQ(BoardOf(board), before);
        EXPECT_TRUE(board.session->IsSynchronised());
        files.Write(wire::EncodeCodeOnly(wire::SYNC_END));
    }
}

TEST_F(ScriptedFileServer, WireNamesNeverPlaceTheSnapshotAndUnterminatedRecordsAreRefused)
{
    TestBoard other;
    OpenFirstPage(other);
    const std::uint32_t id = DrawRectangle(other, 1, {1, 1, 50, 50});
    const QString outside = QDir(paths::DocFolder()).absoluteFilePath(QStringLiteral("../escaped.ept"));
    QFile::remove(outside);

    // The name would climb out of the doc folder: it is not used at all.
    EXPECT_EQ(Serve(CompressedBoard(other.core), 1, "..\\..\\escaped.ept"),
              wire::EncodeIdPair(wire::GET_BLOCKINFO, {9, 0}));
    EXPECT_NE(board.core.Entities().FindEntity(1, id), nullptr);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo::exists(QDir(paths::DocFolder()).absoluteFilePath(QStringLiteral("escaped.ept"))));

    // A record whose second name runs to the end of the body asks for nothing.
    files.Write(wire::EncodeFileJoinReply({0, 9, 0}));
    EXPECT_EQ(ReadFrame(), wire::EncodeIdPair(wire::GET_SYNCINFO, {9, 0}));
    Frame record = wire::EncodeFileRecord({wire::GET_SYNCINFO, 100, 1, 9, 0, "a", "bcd"});
    record.resize(record.size() - 2);  // drop the terminator and the final 0x0D
    wire::StoreU32(record.data(), std::uint32_t(record.size() - 4));
    files.Write(record);
    // The next thing the board sends is the answer to this join, not a block request.
    files.Write(wire::EncodeFileJoinReply({0, 9, 0}));
    EXPECT_EQ(ReadFrame(), wire::EncodeIdPair(wire::GET_SYNCINFO, {9, 0}));
    EXPECT_FALSE(board.session->FileLink().IsDownloading());
}

// A log block with the records given, each (tick, body); `lie` makes the last
// record's size claim more bytes than the block holds.
Frame LogBlock(const std::vector<std::pair<std::uint32_t, Frame>>& records, bool lie = false)
{
    std::vector<wire::LogRecordView> views;
    views.reserve(records.size());
    for (const auto& [tick, body] : records) views.push_back({tick, body});
    Frame frame = wire::EncodeLogBlock(0, views);
    if (lie) {
        std::size_t at = 4 + wire::kLogBlockHeader;
        for (std::size_t i = 0; i + 1 < records.size(); ++i) at += wire::kLogRecordHeader + records[i].second.size();
        wire::StoreU32(frame.data() + at + 4, 5000);
    }
    return frame;
}

TEST_F(ScriptedFileServer, TheLogIsReplayedFromTheThresholdAndStopsAtABadRecord)
{
    TestBoard other;
    OpenFirstPage(other);
    // A snapshot newer than the one named at the join: the log is asked for after it.
    const Frame blockInfo = wire::EncodeIdPair(wire::GET_BLOCKINFO, {12, 0});
    ASSERT_EQ(Serve(CompressedBoard(other.core), 20, "12.ept", 12), blockInfo);
    EXPECT_EQ(board.session->FileLink().ReplayThreshold(), 20u);
    const auto pages = [&] {
        std::vector<int> ids;
        for (int id = 1; id <= 9; ++id)
            if (board.core.Entities().GetPage(id)) ids.push_back(id);
        return ids;
    };
    struct Case
    {
        const char* what;
        Frame block;
        std::vector<int> pagesAfter;
    } const cases[] = {
        {"first tick 0: nothing", LogBlock({{0, NewPageBody(2)}, {21, NewPageBody(3)}}), {1}},
        {"below the threshold skipped", LogBlock({{19, NewPageBody(2)}, {20, NewPageBody(3)}}), {1, 3}},
        {"a record claiming more than the block",
         LogBlock({{21, NewPageBody(4)}, {22, NewPageBody(5)}}, true),
         {1, 3, 4}},
        {"a size below 2 ends the block", LogBlock({{23, Frame{0x62}}, {24, NewPageBody(6)}}), {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.Write(c.block);
        // Every block, used or not, is followed by the request for the next.
        EXPECT_EQ(ReadFrame(), blockInfo);
        EXPECT_EQ(pages(), c.pagesAfter);
    }
    // The end of the log: caught up.
    files.Write(wire::EncodeCodeOnly(wire::SYNC_END));
    EXPECT_TRUE(Wait([&] { return board.session->IsSynchronised(); }));
}

TEST_F(ScriptedFileServer, TheServersNoticesEndTheSynchronisationOrReportItsFailure)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    struct Case
    {
        std::uint8_t code;
        bool reported;
    } const cases[] = {{wire::SYNC_END, false}, {wire::SOCK_SYNCINFO, false}, {wire::SYNC_FAILED, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        prompter.shown.clear();
        board.session->SetSynchronising(true);
        files.Write(wire::EncodeCodeOnly(c.code));
        if (c.reported) {
            ASSERT_TRUE(Wait([&] { return !prompter.shown.empty(); }));
            EXPECT_EQ(prompter.shown.front().text, QStringLiteral("白板内容同步失败"));
            EXPECT_TRUE(board.session->IsSynchronising());
        } else {
            ASSERT_TRUE(Wait([&] { return !board.session->IsSynchronising(); }));
            EXPECT_TRUE(board.session->IsSynchronised());
            EXPECT_TRUE(prompter.shown.empty());
        }
    }
}

// What the picture transfers see of the file connection.
struct TransferRecorder : IFileTransferReplies
{
    void OnFileReply(std::span<const std::uint8_t> body) override { codes.push_back(body[0]); }
    void OnFileConnectionChanged(bool joined) override { changes.push_back(joined); }
    std::vector<std::uint8_t> codes;
    std::vector<bool> changes;
};

TEST_F(ScriptedFileServer, PictureRepliesAndTheJoinGoToTheTransferSide)
{
    TransferRecorder transfers;
    board.session->SetFileTransferReplies(&transfers);
    files.Write(wire::EncodeFileJoinReply({0, 0, 0}));
    ASSERT_TRUE(Wait([&] { return transfers.changes.size() == 1; }));
    EXPECT_TRUE(transfers.changes.front());

    const std::vector<std::uint8_t> picture(10, 1);
    files.Write(wire::EncodeFileRecord({wire::SOCK_FILEINFO, 10, 0, 0x7001, 0, "a.png", "a.png"}));
    files.Write(wire::EncodeIdPair(wire::SOCK_FILEINFOFAILED, {0x7002, 1}));
    files.Write(wire::EncodeBlockData(wire::CC_REQUESTFILEBODY_ACK, 0x7001, 0, picture));
    files.Write(wire::EncodeUploadAck(wire::SOCK_FILEBODY, {0, 0x7003}));
    // Not a picture reply: the snapshot upload's acknowledgement stays here.
    files.Write(wire::EncodeUploadAck(wire::SOCK_SYNCBODY, {0, 5}));
    ASSERT_TRUE(Wait([&] { return transfers.codes.size() == 4; }));
    EXPECT_EQ(transfers.codes, (std::vector<std::uint8_t>{wire::SOCK_FILEINFO, wire::SOCK_FILEINFOFAILED,
                                                          wire::CC_REQUESTFILEBODY_ACK, wire::SOCK_FILEBODY}));

    // Lost: told once, and looked for again in 3 s while still in the room.
    files.CloseConnection();
    ASSERT_TRUE(Wait([&] { return transfers.changes.size() == 2; }));
    EXPECT_FALSE(transfers.changes.back());
    EXPECT_TRUE(board.window.HasTimer(kTimerFileReconnect));
    board.session->SetFileTransferReplies(nullptr);
}

TEST(FileServerAddress, AHostOfMoreThanTwentyBytesIsRefusedWithAMessage)
{
    ScriptedPrompter prompter;
    const ScopedPrompter scope(prompter);
    const std::string twenty(20, 'h');
    struct Case
    {
        std::string host;
        std::string stored;
        bool refused;
    } const cases[] = {
        {twenty, twenty, false},
        {twenty + "h", "", true},
        {std::string("abc\0def", 7), "abc", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.size());
        TestBoard board;
        prompter.shown.clear();
        board.Receive(wire::EncodeFileServerInfo({9100, c.host}));
        EXPECT_EQ(board.session->FileLink().Host(), c.stored);
        ASSERT_EQ(prompter.shown.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(prompter.shown.front().text, QStringLiteral("文件服务地址信息不正确！"));
        }
        // Not in a room yet: no connect is tried whatever the address.
        EXPECT_FALSE(board.session->FileSocket().IsConnecting());
    }
}

TEST(FileServerAddress, RoomNumbersAreTheRoomIdsLeadingDigits)
{
    struct Case
    {
        std::u16string id;
        std::uint32_t number;
    } const cases[] = {{u"7", 7}, {u"0042", 42}, {u"12ab", 12}, {u"abc", 0}, {u"", 0}, {u"99999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(FileServerLink::RoomNumber(c.id), c.number);
}

}  // namespace
}  // namespace slatix
