// Writes well-formed inputs for every fuzz target into <dir>/<target>, so that
// fuzzing starts from real conversations, documents and drawings: the boards
// are drawn by the engine itself and saved or sent as they would be.

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Slatix/collab/board/board_messages.h"
#include "Slatix/engine/file/board_file.h"
#include "fuzz_input.h"
#include "lib/archive/archive.h"
#include "lib/compress/compression.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/file_messages.h"
#include "lib/wire/frame.h"
#include "lib/wire/nav_url.h"
#include "lib/wire/room_messages.h"
#include "lib/wire/segment.h"
#include "platform/gdi/region.h"
#include "platform/ink/ink_stroke.h"
#include "tests/Slatix/engine/engine_fixture.h"

using namespace slatix;
using namespace slatix::wire;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Creates or truncates the file and writes the bytes in one go; the temporary stream is closed at
// the end of the statement.
void write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives n bytes following the pattern i * 13 + 1 truncated to 8 bits (1, 14, 27, … and at i = 20,
// 261 wraps to 5), so payloads are not all one value and stay the same on every run.
Bytes payloadOf(std::size_t n)
{
    Bytes p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = std::uint8_t(i * 13 + 1);
    return p;
}

// Appends the frame to out as reads from board `who`, cut by `piece`, in the layout that
// AppendReads in fuzz_input.h writes; 200 is used unless a caller picks another size.
void add(Bytes& out, std::uint8_t who, const Bytes& frame, std::size_t piece = 200)
{
    slatix::fuzz::AppendReads(out, who, frame, piece);
}

// Little-endian fields for the inputs laid out by hand.
struct Le
{
    // The bytes laid out so far; each call below pushes onto the end and returns the same Le so
    // calls chain.
    Bytes v;
    Le& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    // Low byte first, so 0x0102 becomes 02 01.
    Le& u16(std::uint16_t x) { return u8(std::uint8_t(x)).u8(std::uint8_t(x >> 8)); }
    Le& u32(std::uint32_t x) { return u16(std::uint16_t(x)).u16(std::uint16_t(x >> 16)); }
    // Writes the float's bit pattern unchanged as a u32.
    Le& f32(float x) { return u32(std::bit_cast<std::uint32_t>(x)); }
    // A byte count, not a unit count, comes first: u"page" gives the u32 8 followed by eight bytes
    // of UTF-16 units.
    Le& wide(std::u16string_view s)
    {
        u32(std::uint32_t(s.size() * 2));
        for (char16_t c : s) u16(c);
        return *this;
    }
};

// Each entry is an op byte followed by the value that op reads; the sequence goes out as one seed
// named "reads".
void writeArchiveSeeds(const std::filesystem::path& dir)
{
    // [op][value]: u8, u16, u32, i32, counted bytes, strings of each length form, a count check.
    Archive ar = Archive::ForStoring();
    // The comma operator runs these left to right, so the op byte always precedes its value.
    ar.WriteU8(0), ar.WriteU8(7);
    ar.WriteU8(1), ar.WriteU16(0xFFFE);
    ar.WriteU8(2), ar.WriteU32(0xDBC01002);
    ar.WriteU8(3), ar.WriteI32(-5);
    ar.WriteU8(4), ar.WriteU16(3), ar.WriteBytes(Bytes{1, 2, 3});
    // Strings of 0, 5 and 300 units, so the archive's string writer emits its prefix for an empty,
    // a short and a long string.
    for (std::size_t n : {0, 5, 300}) {
        ar.WriteU8(5);
        ar.WriteString(std::u16string(n, u'板'));
    }
    // Op 5 again, but with a length byte and three bytes laid out by hand instead of WriteString's
    // output.
    ar.WriteU8(5), ar.WriteU8(3), ar.WriteBytes(Bytes{'a', 'b', 'c'});
    // Op 6 with a u32 and a u8 after it, the last entry in the seed.
    ar.WriteU8(6), ar.WriteU32(2), ar.WriteU8(4);
    write(dir / "reads", ar.TakeBuffer());
}

void writeRegionSeeds(const std::filesystem::path& dir)
{
    // A rectangle, unioned with a line and an ellipse and then with a small rectangle cut out of
    // it, gives region data with several combined parts.
    Region erased = Region::FromRect(QRectF(10, 10, 40, 30));
    GdiPath stroke;
    stroke.AddLine(0, 0, 25.5f, 40);
    stroke.AddEllipse(QRectF(5, 5, 20, 10));
    erased.Combine(stroke, CombineMode::Union);
    erased.Combine(QRectF(12, 12, 4, 4), CombineMode::Exclude);
    write(dir / "erased", erased.GetData());
    // Starts from the infinite region, combines it with an empty one, then with a rectangle around
    // the origin, so the saved data holds the unbounded case.
    Region whole = Region::Infinite();
    whole.Combine(Region(), CombineMode::Xor);
    whole.Combine(QRectF(-3, -3, 6, 6), CombineMode::Complement);
    write(dir / "infinite", whole.GetData());
    // Whole-number points that fit 16 bits.
    GdiPath square;
    square.AddRectangle(QRectF(1, 2, 300, 400));
    write(dir / "square", Region::FromPath(square).GetData());
}

void writePathSeeds(const std::filesystem::path& dir)
{
    // Layout: a width byte, a cap byte, then nine bytes per point (x and y as floats, then the
    // point's type byte), in the order Points() returns them.
    auto encode = [](std::uint8_t width, std::uint8_t cap, const GdiPath& path) {
        Le in;
        in.u8(width).u8(cap);
        for (const PathPoint& p : path.Points()) in.f32(p.x).f32(p.y).u8(p.type);
        return in.v;
    };
    GdiPath shapes;
    shapes.AddRectangle(QRectF(10, 10, 50, 20));
    shapes.AddEllipse(QRectF(0, 0, 30, 30));
    const std::vector<QPointF> triangle{{0, 0}, {40, 0}, {20, 30}};
    shapes.AddPolygon(triangle);
    // Closed figures (rectangle, ellipse, triangle) with width 8 and cap 0.
    write(dir / "shapes", encode(8, 0, shapes));
    GdiPath open;
    const std::vector<QPointF> curve{{0, 0}, {10, 20}, {30, 20}, {40, 0}, {50, -20}, {70, -20}, {80, 0}};
    // Seven points, one start and two curves of three, then a straight tail, left open, with width
    // 40 and cap 1.
    open.AddBeziers(curve);
    open.AddLine(80, 0, 120, 5);
    write(dir / "open", encode(40, 1, open));
    GdiPath dot;
    // A line of zero length, the degenerate case.
    dot.AddLine(5, 5, 5, 5);
    write(dir / "dot", encode(20, 0, dot));
}

void writeInkSeeds(const std::filesystem::path& dir)
{
    // The header is nine bytes: the flags byte, then four u16 values, where -20 is stored as
    // 65516; each point then takes nine bytes: x and y as u32, then a pressure byte.
    auto encode = [](std::uint8_t flags, std::vector<std::array<std::int32_t, 2>> points) {
        Le in;
        in.u8(flags).u16(std::uint16_t(-20)).u16(30).u16(400).u16(250);
        std::uint8_t pressure = 40;
        // Pressure is raised before it is written, so the points get 60, 80, 100, … and the
        // five-point stroke ends at 140.
        for (const auto& [x, y] : points) in.u32(std::uint32_t(x)).u32(std::uint32_t(y)).u8(pressure += 20);
        return in.v;
    };
    // Hundredths of an ink unit: a pixel is about 2646.
    write(dir / "stroke", encode(1, {{0, 0}, {26460, 13000}, {52900, 2000}, {80000, 40000}, {80100, 40050}}));
    // Flags 3 with small back-and-forth steps around (1000, 1000).
    write(dir / "jitter", encode(3, {{1000, 1000}, {1100, 900}, {1050, 1000}, {900, 1100}}));
    // A single point far from the origin.
    write(dir / "dot", encode(1, {{500000, 500000}}));
    // Flags 0 with a vertical line, x always 0.
    write(dir / "line", encode(0, {{0, 0}, {0, 300000}, {0, 600000}}));
}

// A board with every kind of entity the tools make, an erased stroke, a second
// page; the engine's own saving gives the document, and what it sent to the
// room gives the drawing commands.
struct DrawnBoard
{
    // Every call below goes through the fixture's core, so what it draws also reaches board.link,
    // from which writeBoardSeeds takes the room's frames.
    explicit DrawnBoard(const QString& picture)
    {
        CElectronicPenCore& core = board.core;
        std::vector<InkPoint> ink;
        // Six ink points 30 pixels apart in x, with y switching between 100 and 115 pixels,
        // converted to ink units.
        for (int i = 0; i < 6; ++i)
            ink.push_back({(100 + 30.0 * i) * kInkUnitsPerPixel, (100 + 15.0 * (i % 2)) * kInkUnitsPerPixel, 1});
        core.OnInkStroke(std::make_shared<InkStroke>(std::move(ink), InkDrawingAttributes{}));
        const std::pair<int, std::pair<QPoint, QPoint>> shapes[] = {{ID_LINE, {{50, 200}, {300, 220}}},
                                                                    {ID_TRIANGLE, {{400, 100}, {500, 180}}},
                                                                    {ID_QUADRILATERAL, {{520, 220}, {600, 300}}},
                                                                    {ID_CIRCLE, {{700, 150}, {740, 180}}},
                                                                    {ID_ELLIPSE, {{800, 100}, {900, 160}}}};
        // Each tool is chosen and then dragged from the first corner to the second, so every shape
        // gets its own entity.
        for (const auto& [tool, drag] : shapes) {
            core.OnToolCommand(tool);
            board.Drag(drag.first, drag.second);
        }
        // Three clicks place the polygon's vertices; the right button is then pressed at the last
        // vertex.
        core.OnToolCommand(ID_POLYGON);
        for (QPoint p : {QPoint(100, 500), QPoint(200, 520), QPoint(160, 600)}) board.Click(p);
        core.OnRButtonDown(160, 600);
        core.AddText(7, u"你好，白板 Slatix\r\n第二行", false, 400, 600);
        core.AddImage(3, picture, false, true, false, false);
        core.SelectStamp(402);
        board.Click({700, 900});
        // The free eraser is dragged from (40, 190) to (320, 230), a band that covers the line
        // drawn from (50, 200) to (300, 220).
        core.OnToolCommand(ID_ERASE_FREE);
        board.Drag({40, 190}, {320, 230});
        // The pick tool then drags from (60, 205), inside that same band, producing operator
        // commands.
        core.OnToolCommand(ID_PICK);
        board.Drag({60, 205}, {90, 260});
        // After the new page, the last line is drawn on the second page.
        core.NewPage(0, u"second", kPageWhiteboard, false, true);
        core.OnToolCommand(ID_LINE);
        board.Drag({10, 10}, {90, 90});
    }
    slatix::testing::EngineFixture board;
};

// The layer, operator and erase commands as the room carries them.
Bytes operationFrame(const slatix::testing::LinkOperation& o)
{
    using Op = slatix::testing::LinkOperation;
    // Layer and operator kinds are encoded here; kErase and any kind not listed fall through to
    // the erase frame below.
    switch (o.kind) {
        case Op::kLayer:
            return EncodeCommandFrame(CC_LAYER, LayerPayload(o.operation, o.pageId, o.entityId));
        case Op::kOperatorDrag:
            return EncodeCommandFrame(CC_OPERATOR,
                                      OperatorDragPayload(o.operation, o.entityId, o.pageId, o.start, o.end, o.handle));
        case Op::kOperatorAngle:
            return EncodeCommandFrame(CC_OPERATOR, OperatorAnglePayload(o.entityId, o.pageId, o.angle));
        case Op::kErase:
            break;
    }
    return EncodeCommandFrame(CC_ERASE, ErasePayload(o.operation, o.pageId, o.start, o.end, o.width, o.points));
}

// The file server's side of a late join: the join reply, the newest snapshot
// in blocks, then the log after it, ended.
Bytes fileLinkConversation(CElectronicPenCore& board, const std::vector<Bytes>& logged)
{
    Bytes stream;
    auto append = [&](const Bytes& f) { stream.insert(stream.end(), f.begin(), f.end()); };
    // Order matters: join reply, snapshot record, snapshot blocks, log blocks, end of sync, then
    // an id-pair frame.
    append(EncodeFileJoinReply({0, 9, 0}));
    // The snapshot is the given board saved and compressed; its compressed size goes into the
    // record that precedes the blocks.
    const Bytes snapshot = CompressBuffer(SaveBoardToBytes(board, false, false));
    append(EncodeFileRecord({GET_SYNCINFO, std::uint32_t(snapshot.size()), 3, 9, 0, "9.ept", "9.ept"}));
    // Cuts the snapshot into blocks of kDownloadBlockSize, each tagged with its offset; a snapshot
    // two and a half blocks long gives offsets 0, one block and two blocks, the last block half
    // full.
    for (std::size_t at = 0; at < snapshot.size(); at += kDownloadBlockSize) {
        const std::size_t n = std::min<std::size_t>(kDownloadBlockSize, snapshot.size() - at);
        append(EncodeBlockData(GET_SYNCBODY_ACK, 9, std::uint32_t(at), std::span(snapshot).subspan(at, n)));
    }
    std::vector<LogRecordView> records;
    std::size_t used = 0;
    std::uint32_t tick = 2;
    for (const Bytes& frame : logged) {
        // The log keeps command bodies only, so each frame's header is dropped.
        const auto body = std::span(frame).subspan(kFrameHeaderSize);
        // When the next record would overflow a block, the records gathered so far go out first
        // and a new block begins.
        if (used + kLogRecordHeader + body.size() > kLogBlockRecordSpace) {
            append(EncodeLogBlock(0, records));
            records.clear();
            used = 0;
        }
        // Ticks start at 2 and rise by one per record, across all blocks.
        records.push_back(LogRecordView{tick++, body});
        used += kLogRecordHeader + body.size();
    }
    // The last block is always sent, even with no records in it.
    append(EncodeLogBlock(0, records));
    append(EncodeCodeOnly(SYNC_END));
    append(EncodeIdPair(SOCK_FILEINFOFAILED, {0x7001, 2}));
    return stream;
}

void writeBoardSeeds(const std::filesystem::path& files, const std::filesystem::path& session,
                     const std::filesystem::path& fileLink)
{
    // The scratch folder must outlive the board: the picture is loaded from it and the environment
    // variable below points there.
    QTemporaryDir scratch;
    const QString picture = scratch.filePath(QStringLiteral("photo.png"));
    QImage photo(24, 16, QImage::Format_RGB32);
    photo.fill(Qt::red);
    photo.save(picture, "PNG");
    // Set before the board is drawn, so the engine sees it while it works.
    qputenv("SLATIX_RECV_DIR", scratch.path().toLocal8Bit());

    DrawnBoard drawn(picture);
    // The drawn board saved as a document, and next to it an untouched fixture saved as the
    // one-page case.
    write(files / "every-kind", SaveBoardToBytes(drawn.board.core, false, false));
    slatix::testing::EngineFixture empty;
    write(files / "one-page", SaveBoardToBytes(empty.core, false, false));

    // The room's side of the same drawing, then commands laid out by hand.
    Bytes stream;
    auto append = [&](const Bytes& f) { stream.insert(stream.end(), f.begin(), f.end()); };
    // The room's replies to joining come first, then a page 2 like the one the drawing used, then
    // the entities and operations the drawing sent.
    append(EncodeUserIdReply(12));
    append(EncodeUserListReply("12\rAnna\n34\rBo\n"));
    append(EncodeCommandFrame(CC_NEWPAGE, Le().wide(u"page").u32(2).u32(0).u32(kPageWhiteboard).v));
    // Each entity is compressed before it is wrapped, as drawing frames are carried.
    for (const Bytes& entity : drawn.board.link.entities)
        append(EncodeCommandFrame(CC_DRAWENTITY, CompressBuffer(entity)));
    for (const auto& o : drawn.board.link.commands) append(operationFrame(o));
    // The hand-laid commands that follow use the Le layouts; their values exercise paint, zoom,
    // back colour, page state and tab switching.
    append(EncodeCommandFrame(CC_PAINT, Le().u32(1).u32(0x7001).u32(0xFF00).v));
    append(EncodeCommandFrame(CC_ZOOM, Le().u32(1).u8(1).v));
    append(EncodeCommandFrame(CC_BACKCOLOR, Le().u32(0x336699).v));
    append(EncodeCommandFrame(CC_PAGEAVAILABLY, Le().u32(2).u8(0).v));
    // The second field is 0xFFFFFFFF, the all-ones u32.
    append(EncodeCommandFrame(CC_TABPAGE, Le().u32(2).u32(0xFFFFFFFF).v));
    // A web page numbered 3, then a navigation on that same page with headers and post data.
    append(EncodeCommandFrame(CC_NEWPAGE, Le().wide(u"IE").u32(3).u32(0).u32(kPageWeb).v));
    append(EncodeCommandFrame(CC_NAV_URL, EncodeNavUrl({3, u"http://a/f", u"Content-Type: x\r\n", u"", {0x61, 0x3D}})));
    // The same frame layout with three different first values.
    for (std::uint32_t test : {1, 2, 5}) append(EncodeCommandFrame(CC_TESTCONTROL, Le().u32(test).u32(34).v));
    write(session / "drawing", stream);

    // The log a late joiner replays: the same page and drawing as the session stream.
    std::vector<Bytes> logged;
    logged.push_back(EncodeCommandFrame(CC_NEWPAGE, Le().wide(u"page").u32(2).u32(0).u32(kPageWhiteboard).v));
    for (const Bytes& entity : drawn.board.link.entities) {
        Bytes frame = EncodeCommandFrame(CC_DRAWENTITY, CompressBuffer(entity));
        // Entity frames whose body exceeds kLogBlockMaxCommand are left out of the log.
        if (frame.size() - kFrameHeaderSize <= kLogBlockMaxCommand) logged.push_back(std::move(frame));
    }
    for (const auto& o : drawn.board.link.commands) logged.push_back(operationFrame(o));
    // The snapshot comes from the empty board, so the drawing reaches the joiner only through the
    // replayed log.
    write(fileLink / "late-join", fileLinkConversation(empty.core, logged));

    // A large entity arrives in segments, out of order; then the page is cleared.
    SegmentCounter counter(500);
    Bytes segmented;
    // The whole drawn board, saved and compressed, serves as a payload large enough to need many
    // segments.
    const Bytes big = CompressBuffer(SaveBoardToBytes(drawn.board.core, false, false));
    if (!drawn.board.link.entities.empty()) {
        Bytes entity = drawn.board.link.entities.front();
        auto segments = BuildCommandFrames(CC_DRAWENTITY, CompressBuffer(entity), 0, counter);
        // The first entity's segments are written last to first, so reassembly has to cope with a
        // reversed chain.
        for (auto it = segments.rbegin(); it != segments.rend(); ++it)
            segmented.insert(segmented.end(), it->begin(), it->end());
    }
    // The large message follows in order, sharing the same counter as the segments before it.
    for (const auto& f : BuildCommandFrames(CC_MESSAGE, big, 0, counter))
        segmented.insert(segmented.end(), f.begin(), f.end());
    // A clear command with a u16 1 ends the stream.
    const Bytes clear = EncodeCommandFrame(CC_CLEAR, Le().u16(1).v);
    segmented.insert(segmented.end(), clear.begin(), clear.end());
    write(session / "segments", segmented);
}

}  // namespace

// Takes the seed root as its only argument and writes each target's seeds into a subfolder named
// after that target.
int main(int argc, char** argv)
{
    // Any other argument count exits with 2 and writes nothing.
    if (argc != 2) return 2;
    // QImage saving and the engine fixture need a Qt application to exist.
    QApplication app(argc, argv);
    const std::filesystem::path root = argv[1];
    // All nine folders are created first, even those whose seeds are written later in main.
    for (const char* target : {"wire", "server", "archive", "region_data", "gdi_path", "ink", "board_file",
                               "board_session", "board_file_link"}) {
        std::filesystem::create_directories(root / target);
    }
    writeArchiveSeeds(root / "archive");
    writeRegionSeeds(root / "region_data");
    writePathSeeds(root / "gdi_path");
    writeInkSeeds(root / "ink");
    writeBoardSeeds(root / "board_file", root / "board_session", root / "board_file_link");
    // One counter is shared by every segmented message in the wire and server seeds below.
    SegmentCounter counter(1000);

    // Wire: frames of every kind, one stream, cut in pieces of various sizes.
    Bytes frames;
    auto append = [&](const Bytes& f) { frames.insert(frames.end(), f.begin(), f.end()); };
    // Frames of many kinds joined into one stream; the wire seeds below cut this same stream
    // differently.
    append(EncodeCommandFrame(CC_CLEAR, Bytes{1, 0}));
    append(EncodeAddressedFrame(7, CC_HIDEPOINT, {}));
    append(EncodeCommandFrame(CC_DRAWENTITY, CompressBuffer(payloadOf(3000))));
    auto segments = BuildCommandFrames(CC_NEWPAGE, payloadOf(9000), 0, counter);
    // The NEWPAGE segments are appended last to first, out of order.
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) append(*it);
    for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(5000), 9, counter)) append(f);
    append(EncodeJoin({"12", 5, "Anna"}));
    append(EncodeUserListReply("12\rAnna\n\"34\rB\no\"\n"));
    append(EncodeCommandFrame(CC_NAV_URL, EncodeNavUrl({2, u"http://a/", u"", u"_blank", {1, 2}})));
    append(EncodeFileRecord({SOCK_FILEINFO, 100, 0, 5, 0, "a.png", "a.png"}));
    const Bytes small = EncodeCommandFrame(CC_PAINT, Bytes{1, 2, 3, 4});
    // Both log records reuse the paint frame with its first four bytes skipped, with ticks 3 and
    // 4.
    append(EncodeLogBlock(0, {{3, std::span(small).subspan(4)}, {4, std::span(small).subspan(4)}}));
    // The same stream is written four times, cut into reads of 1, 7, 100 and 255 bytes, all from
    // board 0.
    for (std::size_t piece : {1, 7, 100, 255}) {
        Bytes input;
        add(input, 0, frames, piece);
        write(root / "wire" / ("stream-" + std::to_string(piece)), input);
    }

    // Room server: two boards join, talk, address each other, segment.
    {
        // The leading byte 0 has its low bit clear, which makes the server target run the room
        // service.
        Bytes input{0};
        for (std::uint8_t who : {0, 1}) {
            add(input, who, EncodeGetUserId());
            // The join is cut into 5-byte reads, so it arrives across several reads.
            add(input, who, EncodeJoin({"1", 0, who ? "Bo" : "Anna"}), 5);
            add(input, who, EncodeGetUserList(0));
        }
        add(input, 0, EncodePing({1, 1, 100, -1}));
        add(input, 1, EncodeGetFileServer());
        add(input, 0, EncodeCommandFrame(CC_CLEAR, Bytes{1, 0}));
        add(input, 1, EncodeAddressedFrame(1, CC_MESSAGE, payloadOf(20)));
        // Board 0's segmented entity uses 2 as the third argument, where the other wire seeds use
        // 0 or 9.
        for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(6000), 2, counter)) add(input, 0, f);
        add(input, 1, EncodeSyncRequest(2));
        // Board 2 joins only at the end, after the others have joined and drawn.
        add(input, 2, EncodeJoin({"2", 0, "Cy"}));
        write(root / "server" / "room", input);
    }

    // File server: a teacher logs, uploads a snapshot and a picture; a guest
    // loads them and replays the log.
    {
        // The leading 1 sets the low bit, so this input drives the file service.
        Bytes input{1};
        const Bytes snapshot = payloadOf(5000);
        const Bytes picture = payloadOf(300);
        add(input, 0, EncodeFileJoin({JOIN_FILE_SERVER, 1, 1, 0}));
        add(input, 0, EncodeCommandFrame(CC_NEWPAGE, payloadOf(30)));
        add(input, 0, EncodeFileRecord({SOCK_SYNCINFO, 5000, 0, 77, 0, "77.ept", "77.ept"}));
        // The 5000-byte snapshot is uploaded in two blocks, at offsets 0 and 4082; the second
        // holds the remaining 918 bytes.
        add(input, 0, EncodeUploadBlock(SOCK_SYNCBODY, 0, 77, std::span(snapshot).first(4082)));
        add(input, 0, EncodeUploadBlock(SOCK_SYNCBODY, 4082, 77, std::span(snapshot).subspan(4082)));
        add(input, 0, EncodeCommandFrame(CC_PAINT, payloadOf(12)));
        for (const auto& f : BuildCommandFrames(CC_DRAWENTITY, payloadOf(7000), 0, counter)) add(input, 0, f);
        add(input, 0, EncodeFileRecord({SOCK_FILEINFO, 300, 0, 5, 0, "p.png", "p.png"}));
        add(input, 0, EncodeUploadBlock(SOCK_FILEBODY, 0, 5, picture));
        add(input, 1, EncodeFileJoin({JOIN_FILE_SERVER, 2, 1, 1}));
        add(input, 1, EncodeIdPair(GET_SYNCINFO, {77, 2}));
        // The guest asks for the snapshot from offset 0 in a length of 4078.
        add(input, 1, EncodeBlockRequest(GET_SYNCBODY, {77, 0, 4078}));
        add(input, 1, EncodeIdPair(GET_BLOCKINFO, {77, 0}));
        // The same block-info request is sent twice.
        add(input, 1, EncodeIdPair(GET_BLOCKINFO, {77, 0}));
        add(input, 1, EncodeIdPair(CS_GETFILEINFO, {5, 1}));
        add(input, 1, EncodeBlockRequest(CC_REQUESTFILEBODY, {5, 0, 4078}));
        // Board 2 joins with a different join code from the other two boards.
        add(input, 2, EncodeFileJoin({SYNC_FILE_SERVER, 3, 2, 1}));
        write(root / "server" / "file", input);
    }
    return 0;
}
