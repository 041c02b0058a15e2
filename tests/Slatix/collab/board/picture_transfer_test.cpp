// Picture files between boards through a real file server. Each board here is
// an engine, a file connection the test joins itself, and the transfer with
// its two workers; the room is left out, so what is checked is the transfer
// alone.

#include "Slatix/collab/board/picture_transfer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>

#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/entity_factory.h"
#include "Slatix/engine/model/image_entity.h"
#include "lib/archive/atomic_file.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "tests/server/server_process.h"

namespace slatix::test {
namespace {

using server::test::ServerProcess;
using server::test::TempDir;
using Bytes = std::vector<std::uint8_t>;

TransferTimings FastTimings()
{
    using ms = std::chrono::milliseconds;
    TransferTimings t;
    t.uploadIdle = ms(10);
    t.uploadPause = ms(1);
    t.uploadWait = ms(3000);
    t.uploadRetryPause = ms(1);
    t.fileInfoWait = ms(1000);
    t.downloadPass = ms(5);
    t.downloadIdle = ms(5);
    t.downloadWait = ms(3000);
    t.downloadPause = ms(5);
    t.backoffStart = ms(5);
    return t;
}

// A picture file of `size` bytes: a real PNG padded with seeded noise in a
// trailing chunk-free tail, so any size is possible and still decodes.
Bytes PictureBytes(std::size_t size, std::uint32_t seed)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(seed & 0xFFFFFF));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    Bytes bytes(png.begin(), png.end());
    std::mt19937 noise(seed);
    while (bytes.size() < size) bytes.push_back(std::uint8_t(noise()));
    bytes.resize(std::max(size, std::size_t(png.size())));
    return bytes;
}

// One board's engine and file connection. The file connection joins room 7 of
// the file server as soon as it is connected.
class FileBoard final : public CBoardLink
{
public:
    FileBoard(std::uint16_t port, std::uint32_t userId, const TransferTimings& timings = FastTimings())
        : m_userId(userId),
          window(nullptr, [this](UINT msg, WPARAM w, LPARAM l) { return LRESULT(handle(msg, w, l)); }),
          sock(true, window.Handle(), nullptr),
          transfer(
              std::make_unique<PictureTransfer>(core, sock, downloads, stats, window.Handle(), [] { return true; }))
    {
        transfer->SetTimings(timings);
        core.SetLink(this);
        core.NewPage(0, u"一", kPageWhiteboard, false, false);
        Connect(port);
    }
    ~FileBoard() override
    {
        transfer.reset();
        core.SetLink(nullptr);
    }

    void Connect(std::uint16_t port)
    {
        joined = false;
        sock.Close();
        sock.ConnectTo("127.0.0.1", port);
    }
    bool WaitJoined()
    {
        return QTest::qWaitFor([&] { return joined; }, 5000);
    }

    // CBoardLink: what the engine hands the room.
    bool HasRoomConnection() const override { return true; }
    bool IsRoomConnected() const override { return true; }
    void SendDrawEntity(std::span<const std::uint8_t> bytes, std::uint32_t) override
    {
        entities.emplace_back(bytes.begin(), bytes.end());
    }
    void SendPageAvailable(int pageId, int value) override
    {
        if (value == 1) availablePages.push_back(pageId);
    }
    void SendImage(std::uint32_t id, int page, const std::u16string& path, bool tip, const RECT& r) override
    {
        transfer->SendImage(id, page, path, tip, r);
    }

    // The picture entity `from` sent last, put on this board as a received
    // picture is: on its page, without its file, waiting in the download list.
    CEntityImage* ReceivePictureFrom(const FileBoard& from, std::size_t index = SIZE_MAX)
    {
        auto entity =
            ReadEntityFromBytes(index < from.entities.size() ? from.entities[index] : from.entities.back(), &core, 0);
        auto* picture = dynamic_cast<CEntityImage*>(entity.get());
        if (!picture) return nullptr;
        const std::uint32_t id = picture->m_dwId;
        const int pageId = picture->m_nPageId;
        if (!core.Entities().GetPage(pageId)) core.NewPage(pageId, u"", kPageWhiteboard, false, false);
        if (!core.Entities().AddEntity(pageId, std::move(entity))) return nullptr;
        downloads.AddPicture({id, 1, u"p"});
        return picture;
    }

    std::vector<std::uint32_t> refusedTries;  // try counts of SOCK_FILEINFOFAILED, in order
    int acks = 0;
    std::function<void()> onAck;
    std::vector<Bytes> entities;
    std::vector<int> availablePages;
    bool joined = false;

    CElectronicPenCore core;
    DownloadList downloads;
    TrafficStats stats;

private:
    bool handle(UINT msg, WPARAM w, LPARAM l)
    {
        if (msg == kMsgFileConnected && w == 0) {
            sock.Send(wire::EncodeFileJoin({wire::JOIN_FILE_SERVER, m_userId, 7, 0}), 0, true);
            return true;
        }
        if (msg == kMsgPacket) {
            const std::span body(reinterpret_cast<const std::uint8_t*>(std::uintptr_t(l)), std::size_t(w));
            if (body.empty()) return true;
            const std::uint8_t code = body[0] & wire::kCodeMask;
            if (code == wire::JOIN_FILE_SERVER) {
                joined = true;
                transfer->OnFileConnectionChanged(true);
                return true;
            }
            if (code == wire::SOCK_FILEINFOFAILED) {
                if (const auto pair = wire::ParseIdPair(body, code)) refusedTries.push_back(pair->second);
            }
            transfer->OnFileReply(body);
            if (code == wire::SOCK_FILEBODY) {
                ++acks;
                if (onAck) onAck();
            }
            return true;
        }
        return transfer->OnViewMessage(msg, w, l);
    }

    const std::uint32_t m_userId;

public:
    MessageWindow window;
    CSockBoard sock;
    std::unique_ptr<PictureTransfer> transfer;
};

class PictureTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit());
        startServer(0);
        ASSERT_TRUE(server->Started());
    }
    void TearDown() override { qunsetenv("SLATIX_RECV_DIR"); }

    void startServer(std::uint16_t port)
    {
        server = std::make_unique<ServerProcess>(
            SLATIX_FILED_PATH, std::vector<std::string>{"--port", std::to_string(port), "--bind", "127.0.0.1", "--data",
                                                        data.Path(), "--max-file", "4M"});
    }
    QString writeSource(const Bytes& bytes, const QString& name)
    {
        const QString path = scratch.filePath(name);
        EXPECT_TRUE(WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes).empty());
        return path;
    }
    std::optional<Bytes> stored(std::uint32_t id) const
    {
        return ReadWholeFile(data.Path() + "/rooms/7/pictures/" + std::to_string(id) + ".pic");
    }

    QTemporaryDir scratch;
    TempDir data;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(PictureTransferTest, PictureArrivesWithItsBytesAndItsPageBecomesAvailable)
{
    FileBoard teacher(server->Port(), 1);
    FileBoard student(server->Port(), 2);
    ASSERT_TRUE(teacher.WaitJoined());
    ASSERT_TRUE(student.WaitJoined());

    // One block exactly, one byte more (a second block of 1 byte), and many.
    const std::size_t sizes[] = {4082, 4083, 150000};
    std::uint64_t blocksBefore = 0;
    int pictures = 0;
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes bytes = PictureBytes(size, std::uint32_t(size));
        const QString path = writeSource(bytes, QStringLiteral("图片%1.png").arg(size));
        CEntityImage* sent = teacher.core.AddImage(0, path, false, true, true, false);
        ASSERT_NE(sent, nullptr);
        const std::uint32_t id = sent->m_dwId;
        const std::size_t available = teacher.availablePages.size();
        ASSERT_TRUE(QTest::qWaitFor([&] { return teacher.availablePages.size() == available + 1; }, 10000));
        EXPECT_EQ(teacher.availablePages.back(), teacher.core.CurrentPageId());
        EXPECT_EQ(teacher.transfer->UploadBlocksSent() - blocksBefore, (size + 4081) / 4082);
        blocksBefore = teacher.transfer->UploadBlocksSent();
        EXPECT_EQ(teacher.transfer->PendingUploads(), 0u);
        EXPECT_EQ(stored(id), bytes);

        CEntityImage* received = student.ReceivePictureFrom(teacher);
        ASSERT_NE(received, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received->Bitmap().isNull(); }, 10000));
        EXPECT_EQ(ReadWholeFile(QFile::encodeName(received->m_strPath).toStdString()), bytes);
        EXPECT_TRUE(received->m_strPath.startsWith(scratch.filePath(QStringLiteral("Recv/"))));
        EXPECT_EQ(received->Bitmap().pixelColor(0, 0), sent->Bitmap().pixelColor(0, 0));
        ++pictures;
        EXPECT_EQ(student.stats.CountOf(TrafficStats::kPictureReceived), pictures);
        ASSERT_TRUE(QTest::qWaitFor([&] { return student.downloads.ReceiveCount() == 0; }));
        EXPECT_TRUE(student.downloads.StateText().empty());
    }
}

TEST_F(PictureTransferTest, UploadResumesAtTheFirstUnacknowledgedBlockAfterTheServerRestarted)
{
    TransferTimings timings = FastTimings();
    timings.uploadWait = std::chrono::milliseconds(1000);
    FileBoard teacher(server->Port(), 1, timings);
    ASSERT_TRUE(teacher.WaitJoined());
    const std::uint16_t port = server->Port();

    const std::size_t blocks = 60;
    const Bytes bytes = PictureBytes(blocks * 4082 - 100, 99);
    const QString path = writeSource(bytes, QStringLiteral("big.png"));
    // The server goes down after it acknowledged 20 blocks.
    teacher.onAck = [&] {
        if (teacher.acks == 21) server->Signal(SIGKILL);
    };
    CEntityImage* sent = teacher.core.AddImage(0, path, false, true, false, false);
    ASSERT_NE(sent, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return teacher.acks >= 21; }, 10000));
    server->Stop(SIGKILL);
    teacher.onAck = nullptr;
    EXPECT_FALSE(stored(sent->m_dwId).has_value());

    startServer(port);
    ASSERT_TRUE(server->Started());
    teacher.Connect(port);
    ASSERT_TRUE(teacher.WaitJoined());
    const std::uint64_t sentBefore = teacher.transfer->UploadBlocksSent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !teacher.availablePages.empty(); }, 15000));
    EXPECT_EQ(stored(sent->m_dwId), bytes) << server->Stdout() << server->Stderr();
    // Blocks 0..19 were acknowledged before the restart and never went again.
    EXPECT_TRUE(server->WaitForStdout("resumed at block 20", 1, std::chrono::milliseconds(100)) ||
                server->Stderr().find("resumed at block 20") != std::string::npos)
        << server->Stdout() << server->Stderr();
    // Nor did the upload start over with the new server.
    EXPECT_LT(teacher.transfer->UploadBlocksSent() - sentBefore, blocks - 10);
}

TEST_F(PictureTransferTest, MissingFileIsAskedForWithTries1To9ThenGivenUp)
{
    FileBoard teacher(1, 1);
    FileBoard student(server->Port(), 2);
    ASSERT_TRUE(student.WaitJoined());
    // The teacher's picture goes out, but its file never does.
    const QString path = writeSource(PictureBytes(500, 5), QStringLiteral("never.png"));
    ASSERT_NE(teacher.core.AddImage(0, path, false, false, false, false), nullptr);
    teacher.core.Entities().GetPage(teacher.core.CurrentPageId())->entities.back()->Send(0, true);
    CEntityImage* received = student.ReceivePictureFrom(teacher);
    ASSERT_NE(received, nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&] { return student.refusedTries.size() == 9; }, 10000));
    EXPECT_EQ(student.refusedTries, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(received->m_strTip, CEntityImage::kRetryingTip);
    // The entry that came back with 10 tries is dropped, not asked for again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.downloads.Pictures().empty(); }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(student.refusedTries.size(), 9u);
}

TEST_F(PictureTransferTest, CurrentPageIsServedFirst)
{
    FileBoard teacher(server->Port(), 1);
    FileBoard student(server->Port(), 2);
    ASSERT_TRUE(teacher.WaitJoined());
    ASSERT_TRUE(student.WaitJoined());
    TransferTimings timings = FastTimings();
    timings.otherPagePasses = 1000000;
    student.transfer->SetTimings(timings);

    // A picture on page 1, then one on page 2, both uploaded.
    for (int page = 1; page <= 2; ++page) {
        if (page == 2) teacher.core.NewPage(0, u"二", kPageWhiteboard, false, false);
        const QString path = writeSource(PictureBytes(9000, std::uint32_t(page)), QStringLiteral("p%1.png").arg(page));
        ASSERT_NE(teacher.core.AddImage(0, path, false, true, false, false), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return int(teacher.availablePages.size()) == page; }, 10000));
    }
    // The student shows page 2 when both arrive, the first one first.
    student.core.NewPage(2, u"二", kPageWhiteboard, false, false);
    student.core.GotoPage(2, 0, false);
    CEntityImage* onFirst = student.ReceivePictureFrom(teacher, 0);
    CEntityImage* onSecond = student.ReceivePictureFrom(teacher, 1);
    ASSERT_NE(onFirst, nullptr);
    ASSERT_NE(onSecond, nullptr);
    ASSERT_EQ(onSecond->m_nPageId, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onSecond->Bitmap().isNull(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return student.downloads.ReceiveCount() == 1; }, 5000));
    QTest::qWait(200);
    EXPECT_TRUE(onFirst->Bitmap().isNull());
    // Once its page is shown, the other picture follows.
    student.core.GotoPage(onFirst->m_nPageId, 0, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !onFirst->Bitmap().isNull(); }, 10000));
}

TEST_F(PictureTransferTest, WorkersStopWhenTheBoardGoesMidTransfer)
{
    // The product's waits (a minute for each step): destroying the board
    // must not wait for any of them.
    auto teacher = std::make_unique<FileBoard>(server->Port(), 1, TransferTimings{});
    auto student = std::make_unique<FileBoard>(server->Port(), 2, TransferTimings{});
    ASSERT_TRUE(teacher->WaitJoined());
    ASSERT_TRUE(student->WaitJoined());
    const QString path = writeSource(PictureBytes(400000, 3), QStringLiteral("long.png"));
    ASSERT_NE(teacher->core.AddImage(0, path, false, true, false, false), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return teacher->acks > 2; }, 10000));
    ASSERT_NE(student->ReceivePictureFrom(*teacher), nullptr);
    teacher.reset();
    student.reset();
    // Messages the workers posted before they stopped find nobody.
    QTest::qWait(50);
}

// A whole frame's body handed to the transfer as the file connection would.
void Feed(PictureTransfer& transfer, const Bytes& frame) { transfer.OnFileReply(std::span(frame).subspan(4)); }

// Replies no honest server sends, fed straight to the transfer.
class TransferInputTest : public ::testing::Test
{
protected:
    void SetUp() override { qputenv("SLATIX_RECV_DIR", scratch.filePath(QStringLiteral("Recv")).toLocal8Bit()); }
    void TearDown() override { qunsetenv("SLATIX_RECV_DIR"); }
    QTemporaryDir scratch;
};

// A port that takes connections (the kernel completes them) and never answers.
class SilentServer
{
public:
    SilentServer() : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        if (m_peer >= 0) ::close(m_peer);
        if (m_fd >= 0) ::close(m_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::uint16_t Port() const { return m_port; }

    // The codes of the bodies the one board sent so far, in order.
    std::vector<std::uint8_t> Received()
    {
        if (m_peer < 0) m_peer = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK);
        std::uint8_t chunk[4096];
        for (ssize_t n; m_peer >= 0 && (n = ::read(m_peer, chunk, sizeof chunk)) > 0;) {
            m_bytes.insert(m_bytes.end(), chunk, chunk + n);
        }
        std::vector<std::uint8_t> codes;
        for (std::size_t at = 0; at + 5 <= m_bytes.size();) {
            std::uint32_t length = 0;
            std::memcpy(&length, &m_bytes[at], 4);
            if (length == 0 || at + 4 + length > m_bytes.size()) break;
            codes.push_back(m_bytes[at + 4] & wire::kCodeMask);
            at += 4 + length;
        }
        return codes;
    }
    std::size_t CountOf(std::uint8_t code)
    {
        const auto codes = Received();
        return std::size_t(std::count(codes.begin(), codes.end(), code));
    }

private:
    int m_fd;
    int m_peer = -1;
    std::uint16_t m_port = 0;
    Bytes m_bytes;
};

// The file server never took the file record (the connection went first): the
// next try starts with the record again, since blocks of an upload the server
// never heard of are dropped there.
TEST_F(TransferInputTest, AFileRecordNeverAcceptedIsSentAgainOnTheNextTry)
{
    SilentServer server;
    ASSERT_NE(server.Port(), 0);
    FileBoard board(server.Port(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.sock.m_bConnected; }));
    const QString path = scratch.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(WriteFileAtomically(QFile::encodeName(path).toStdString(), PictureBytes(2 * 4082, 1)).empty());
    // Not joined yet: the upload waits.
    CEntityImage* picture = board.core.AddImage(0, path, false, true, false, false);
    ASSERT_NE(picture, nullptr);
    board.transfer->OnFileConnectionChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf(wire::SOCK_FILEINFO) == 1; }));
    // Lost before any answer, and joined again.
    board.transfer->OnFileConnectionChanged(false);
    EXPECT_FALSE(board.transfer->UploadUnderWay());
    board.transfer->OnFileConnectionChanged(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf(wire::SOCK_FILEINFO) == 2; }));
    EXPECT_EQ(board.transfer->UploadBlocksSent(), 0u);
    EXPECT_EQ(server.CountOf(wire::SOCK_FILEBODY), 0u);
    EXPECT_EQ(board.transfer->PendingUploads(), 1u);

    // Taken this time: the blocks follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.transfer->UploadUnderWay(); }));
    Feed(*board.transfer, wire::EncodeUploadAck(wire::SOCK_FILEBODY, {0, picture->m_dwId}));
    EXPECT_EQ(board.transfer->UploadBlocksSent(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.CountOf(wire::SOCK_FILEBODY) == 1; }));
}

TEST_F(TransferInputTest, AcknowledgementsForOtherFilesAreIgnored)
{
    // Every acknowledgement below is fed by hand: the server takes what the
    // board sends and answers nothing.
    SilentServer server;
    ASSERT_NE(server.Port(), 0);
    FileBoard board(server.Port(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.sock.m_bConnected; }));
    board.transfer->OnFileConnectionChanged(true);
    const QString path = scratch.filePath(QStringLiteral("a.png"));
    const Bytes bytes = PictureBytes(3 * 4082, 1);
    ASSERT_TRUE(WriteFileAtomically(QFile::encodeName(path).toStdString(), bytes).empty());
    CEntityImage* picture = board.core.AddImage(0, path, false, true, false, false);
    ASSERT_NE(picture, nullptr);
    const std::uint32_t id = picture->m_dwId;
    // The upload step ran once its file record went out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board.transfer->UploadUnderWay(); }));
    EXPECT_EQ(board.transfer->UploadBlocksSent(), 0u);
    const auto ack = [&](std::uint32_t position, std::uint32_t fileId) {
        Feed(*board.transfer, wire::EncodeUploadAck(wire::SOCK_FILEBODY, {position, fileId}));
        return board.transfer->UploadBlocksSent();
    };
    EXPECT_EQ(ack(0, id), 1u);             // position 0: the first block
    EXPECT_EQ(ack(4082, id + 1), 1u);      // another file's
    EXPECT_EQ(ack(4082 * 2 + 1, id), 1u);  // beyond the block under way
    EXPECT_EQ(ack(4082, id), 2u);          // the first block acknowledged
    EXPECT_EQ(ack(4082, id), 2u);          // the same once more: the second block is not
    EXPECT_EQ(ack(0, 12345), 3u);          // position 0 re-sends the first unacknowledged block
}

TEST_F(TransferInputTest, BadFileRecordsAndBlocksWriteNothing)
{
    FileBoard board(1, 1);
    const QString path = scratch.filePath(QStringLiteral("a.png"));
    ASSERT_TRUE(WriteFileAtomically(QFile::encodeName(path).toStdString(), PictureBytes(100, 1)).empty());
    CEntityImage* picture = board.core.AddImage(0, path, false, false, false, false);
    ASSERT_NE(picture, nullptr);
    const std::uint32_t id = picture->m_dwId;
    const auto fileInfo = [&](const std::string& name, std::uint32_t size) {
        wire::FileRecord r{wire::SOCK_FILEINFO, size, 0, id, 0, name, name};
        return wire::EncodeFileRecord(r);
    };

    // A name from the wire keeps only its last part, inside the folder; a name
    // that is no file name at all, or is not terminated, is refused.
    const QString recv = scratch.filePath(QStringLiteral("Recv"));
    const std::pair<std::string, QString> names[] = {
        {"../evil.png", "evil.png"}, {"a/b.png", "b.png"}, {"c:\\x.png", "x.png"}, {"..", ""}, {"a/", ""}};
    for (const auto& [name, kept] : names) {
        Feed(*board.transfer, fileInfo(name, 100));
        const auto record = board.downloads.FindReceive(id);
        if (kept.isEmpty()) {
            EXPECT_EQ(record, nullptr) << name;
            continue;
        }
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(QString::fromStdU16String(record->path), recv + QStringLiteral("/%1_").arg(id) + kept);
        board.downloads.RemoveReceive(record);
    }
    Bytes unterminated = fileInfo("ok.png", 100);
    unterminated.resize(unterminated.size() - 9);  // the second name and the first's terminator cut off
    Feed(*board.transfer, unterminated);
    EXPECT_EQ(board.downloads.ReceiveCount(), 0u);

    // A good record; then a block that ends past the file, and one at a
    // position not asked for: neither is taken.
    Feed(*board.transfer, fileInfo("ok.png", 100));
    ASSERT_EQ(board.downloads.ReceiveCount(), 1u);
    const auto record = board.downloads.FindReceive(id);
    ASSERT_NE(record, nullptr);
    const Bytes past(120, 0xAB);
    Feed(*board.transfer, wire::EncodeBlockData(wire::CC_REQUESTFILEBODY_ACK, id, 0, past));
    const Bytes elsewhere(50, 0xCD);
    Feed(*board.transfer, wire::EncodeBlockData(wire::CC_REQUESTFILEBODY_ACK, id, 50, elsewhere));
    EXPECT_EQ(record->FirstMissing(), 0u);
    EXPECT_FALSE(QFile::exists(QString::fromStdU16String(record->path)));
    EXPECT_TRUE(QDir(scratch.filePath("Recv")).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(scratch.filePath("evil.png")));
}

}  // namespace
}  // namespace slatix::test
