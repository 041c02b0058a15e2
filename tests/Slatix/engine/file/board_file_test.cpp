/*
 * Checks the board file format through SaveBoardToBytes, OpenOrSave and a HeadlessBoard reader. A
 * board holding every kind of entity must read back equal and save again to the same bytes.
 * Header, page and entity records are compared byte for byte with values built by the Bytes
 * helper. Foreign, cut, forged and randomly damaged data must be refused or end the read early
 * without crashing. Embedded extensions are reduced before files are written, snapshot flags drop
 * bytes and unavailable pages, and turned entities keep turning alike after a round trip.
 */
#include <QDirIterator>
#include <QRegularExpression>
#include <functional>
#include <random>

#include "Slatix/engine/model/board_format.h"
#include "Slatix/engine/model/entity_factory.h"
#include "lib/archive/atomic_file.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/engine/board_test_support.h"

namespace slatix {
namespace {

using testing::FramedView;
using testing::HeadlessBoard;
using testing::ScratchFolder;
using testing::TransferLink;

// Little-endian bytes as the format lays them out, for expected values.
struct Bytes
{
    // The expected bytes, appended in call order; every method returns *this so a whole record can
    // be written as one chain.
    std::vector<std::uint8_t> v;
    Bytes& u8(std::uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    // Low byte first: 0xFFFE becomes FE FF.
    Bytes& u16(std::uint16_t x) { return u8(std::uint8_t(x)).u8(std::uint8_t(x >> 8)); }
    // The cast to unsigned keeps the two's-complement bits, so -1 becomes FF FF FF FF.
    Bytes& i32(std::int32_t x)
    {
        const auto u = std::uint32_t(x);
        return u16(std::uint16_t(u)).u16(std::uint16_t(u >> 16));
    }
    Bytes& raw(std::span<const std::uint8_t> b)
    {
        v.insert(v.end(), b.begin(), b.end());
        return *this;
    }
    // The framework's string form, spelled out here rather than taken from Archive.
    Bytes& str(std::u16string_view s)
    {
        // The FF FE FF prefix comes first. Lengths below 0xFF then take one byte. Lengths up to
        // 0xFFFD take 0xFF and a 16-bit length. Longer ones take 0xFF, 0xFFFF and a 32-bit length.
        // Example: "epc" gives FF FE FF 03 and then six character bytes, 10 bytes in all.
        u8(0xFF).u16(0xFFFE);
        if (s.size() < 0xFF) {
            u8(std::uint8_t(s.size()));
        } else if (s.size() < 0xFFFE) {
            u8(0xFF).u16(std::uint16_t(s.size()));
        } else {
            u8(0xFF).u16(0xFFFF).i32(std::int32_t(s.size()));
        }
        // Each UTF-16 code unit is written as two bytes, low first.
        for (char16_t c : s) u16(std::uint16_t(c));
        return *this;
    }
};

class BoardFileTest : public ::testing::Test
{
protected:
    // Same wiring as EngineFixture, but with the framed view, transfer link and a scratch folder
    // that file tests need for paths and received files.
    BoardFileTest()
    {
        core.SetView(&view);
        core.SetLink(&link);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        core.NewPage(0, {}, kPageWhiteboard, false, false);
    }

    // Four evenly spaced moves between press and release.
    void Drag(QPoint from, QPoint to)
    {
        core.OnLButtonDown(from.x(), from.y());
        for (int i = 1; i <= 4; ++i) {
            const QPoint p = from + (to - from) * i / 4;
            core.OnMouseMove(p.x(), p.y());
        }
        core.OnLButtonUp(to.x(), to.y());
    }
    void Click(QPoint p)
    {
        core.OnLButtonDown(p.x(), p.y());
        core.OnLButtonUp(p.x(), p.y());
    }
    // The entity added most recently to the current page, used to adjust the shape a tool has just
    // drawn.
    CEntity* Last() { return core.CurrentPage()->entities.back().get(); }

    // Every kind of entity on page 1; a document of three pages (the last not yet
    // available); a web page; zoom, scroll and the carried page fields; the current
    // page is the document's second page.
    void BuildEveryKindBoard()
    {
        // The pen stroke comes first, so entity 0 of page 1 is the pen that the round-trip test
        // checks.
        core.OnInkStroke(testing::MakeStroke({{100, 100}, {140, 120}, {180, 110}, {220, 160}, {260, 150}}));
        // Added straight to page 1 with a fixed id and bounds, not through a tool; Create runs
        // before the entity is handed to the list.
        auto brush = std::make_unique<CEntityBrush>();
        brush->m_dwId = 0x7000 + 2;
        brush->m_nPageId = 1;
        brush->m_rcBounds = {20, 20, 60, 50};
        brush->Create();
        core.Entities().AddEntity(1, std::move(brush));
        // One line for each line-end style, 0 to 3.
        for (int style = 0; style <= 3; ++style) {
            core.MutableAttributes().Set(kAttrLineEnd, style);
            core.OnToolCommand(ID_LINE);
            Drag({50, 200 + 40 * style}, {300, 220 + 40 * style});
        }
        // The dash style applies to the triangle only and is reset before the next shape.
        core.MutableAttributes().Set(kAttrDashStyle, 2);
        core.OnToolCommand(ID_TRIANGLE);
        Drag({400, 100}, {500, 180});
        core.MutableAttributes().Set(kAttrDashStyle, 0);
        core.MutableAttributes().Set(kAttrFillFlag, 1);
        core.MutableAttributes().SetColor(kAttrFillColor, 0x00A0FFA0);
        core.OnToolCommand(ID_QUADRILATERAL);
        // Dragged from the lower-right to the upper-left corner.
        Drag({600, 300}, {520, 220});
        // Setting the erased region directly makes the file carry a region that is not empty.
        Last()->EditErasedRegion() = Region::FromRect(QRectF(540, 240, 20, 20));
        core.MutableAttributes().Set(kAttrFillFlag, 0);
        core.OnToolCommand(ID_CIRCLE);
        Drag({700, 150}, {740, 180});
        Last()->m_ValueList = {1, 2, 0xFFFFFFFF};
        core.OnToolCommand(ID_ELLIPSE);
        Drag({800, 100}, {900, 160});
        // Three clicked corners, then a right-button press at the last one.
        core.OnToolCommand(ID_POLYGON);
        Click({100, 500});
        Click({200, 520});
        Click({160, 600});
        core.OnRButtonDown(160, 600);
        core.MutableAttributes().SetColor(kAttrPenColor, 0x00204080);
        // CJK text with a CRLF line break, turned 30 degrees, so both the encoding and the
        // rotation travel.
        CText* text = core.AddText(7, u"你好，白板 Slatix\r\n第二行", false, 400, 600);
        ASSERT_NE(text, nullptr);
        text->Rotate(30);
        photo = testing::WritePicture(scratch.Path("photo.png"), {120, 80}, Qt::red, Qt::blue);
        ASSERT_NE(core.AddImage(3, photo, false, false, false, false), nullptr);
        core.SelectStamp(402);
        Click({700, 900});

        // Builds page 2 as a document page with a picture, then sub pages 3 and 4. Page 3 gets a
        // background picture, page 4 is marked unavailable and gets a rectangle, and web page 5
        // follows.
        core.NewPage(0, u"lesson.pptx", kPageDocument, true, false);
        core.AddImage(0, photo, true, false, false, true);
        core.NewSubPage(0, u"lesson.pptx", 2, kPageDocument, true, false);
        core.AddImageBK(0, photo, true, false, false, true);
        core.NewSubPage(0, u"lesson.pptx", 2, kPageDocument, true, false);
        core.SetPageAvailable(false, 0, 4);
        core.OnToolCommand(ID_QUADRILATERAL);
        Drag({10, 10}, {90, 90});
        core.NewPage(0, u"IE", kPageWeb, false, false);
        core.OpenWebPage(u"http://example.com/课件?id=1");

        // Page fields are set directly so that each carried field holds a value other than its
        // default.
        PageRecord& first = *core.Entities().GetPage(1);
        first.zoom = 125;
        first.scrollX = 40;
        first.scrollY = 300;
        first.reserved = 77;
        first.second = u"备注";
        core.Entities().GetPage(5)->zoom = 75;
        // Makes page 3, the document's second page, current; the readers check this id.
        core.GotoPage(2, 3, false);
        core.Entities().GetPage(3)->scrollY = 120;
        core.SetBackground(0x00336699, false);
    }

    ScratchFolder scratch;
    FramedView view;
    TransferLink link;
    CElectronicPenCore core;
    QString photo;
};

TEST_F(BoardFileTest, EveryKindRoundTripsFieldForFieldAndSavesAgainByteForByte)
{
    BuildEveryKindBoard();
    // 14 entities, counted in the order BuildEveryKindBoard adds them.
    ASSERT_EQ(core.Entities().GetPage(1)->entities.size(), 14u);
    const std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);

    HeadlessBoard read;
    const BoardReadResult result = read.Load(saved);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.pages, 5);
    EXPECT_EQ(result.entities, core.Entities().EntityCount());
    EXPECT_EQ(result.errors, 0);
    testing::ExpectSameBoard(core, read.core);
    EXPECT_EQ(read.core.CurrentPageId(), 3);
    EXPECT_EQ(read.core.Entities().GetPage(1)->entities.front()->m_nType, kEntityPen);

    // The embedded picture came back as a file of its own in the received-files folder.
    const auto* picture = static_cast<const CEntityImage*>(read.core.Entities().GetPage(1)->entities[12].get());
    EXPECT_TRUE(picture->m_strPath.startsWith(scratch.RecvFolder()));
    EXPECT_FALSE(picture->Bitmap().isNull());

    // Saving the read board must give back the exact bytes, so reading keeps every field the
    // writer uses.
    EXPECT_EQ(SaveBoardToBytes(read.core, false, false), saved);
}

TEST_F(BoardFileTest, OpenReplacesTheBoardAndTellsTheFrame)
{
    BuildEveryKindBoard();
    const QString path = scratch.Path("lesson.ep");
    // OpenOrSave saves when its second argument is false and opens when it is true, as the two
    // calls in this test show.
    ASSERT_TRUE(core.OpenOrSave(path, false, false, false, false));
    const std::vector<std::uint8_t> saved = testing::FileBytes(path);
    ASSERT_EQ(saved, SaveBoardToBytes(core, false, false));

    // A second engine with its own page and rectangle, which opening the file must replace
    // entirely.
    FramedView otherView;
    TransferLink otherLink;
    CElectronicPenCore other;
    other.SetView(&otherView);
    other.SetLink(&otherLink);
    other.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
    other.NewPage(0, u"old", kPageWhiteboard, false, false);
    other.OnToolCommand(ID_QUADRILATERAL);
    other.OnLButtonDown(5, 5);
    other.OnMouseMove(50, 50);
    other.OnLButtonUp(50, 50);

    ASSERT_TRUE(other.OpenOrSave(path, true, true, false, false));
    testing::ExpectSameBoard(core, other);
    EXPECT_EQ(otherView.tabResets, 1);
    EXPECT_EQ(otherLink.putSyncs, 1);
    std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> tail;
    // New-page-tab messages come once per page read and are skipped, leaving the page selection
    // messages at the tail.
    for (const auto& m : otherView.Delivered()) {
        if (m.msg == kMsgNewPageTab) continue;
        tail.push_back({m.msg, {m.w, m.l}});
    }
    // NewPage selects each top-level page as it is read; then the stored current page and sub page.
    ASSERT_GE(tail.size(), 2u);
    EXPECT_EQ(tail[tail.size() - 2], (std::pair<UINT, std::pair<WPARAM, LPARAM>>{kMsgSelectPage, {2, 0}}));
    EXPECT_EQ(tail.back(), (std::pair<UINT, std::pair<WPARAM, LPARAM>>{kMsgSubPage, {2, 3}}));
    EXPECT_EQ(other.CurrentPageId(), 3);
}

TEST_F(BoardFileTest, HeaderPageRecordAndEntityRecordByteForByte)
{
    auto rect = std::make_unique<CRectangle>(1, 5, 0, nullptr);
    rect->m_dwId = 0x01020304;
    rect->m_rcBounds = {10, 20, 110, 70};
    rect->Create();
    core.Entities().AddEntity(1, std::move(rect));
    core.Entities().GetPage(1)->scrollY = 33;

    Bytes expected;
    // Two header strings, ten header ints, then the single page record. Its 33 is the scrollY set
    // above.
    expected.str(u"epc").str(board_format::kFormatId);
    expected.i32(1).i32(1).i32(1).i32(1).i32(-1).i32(0).i32(0).i32(0).i32(1).i32(0xFFFFFF);
    expected.i32(1).i32(0).i32(0).u8(1).i32(1).i32(-1).str(u"").str(u"").str(u"").i32(100).i32(0).i32(33).u8(0);
    const std::vector<std::uint8_t> region = Region().GetData();
    // The rectangle record is a type code, 24 base ints, a value count of 0, the region's size and
    // bytes, and a point count of 4. The forged-count test takes its offsets from this layout.
    expected.i32(7)
        .i32(7)
        .i32(0x01020304)
        .i32(5)
        .i32(1)
        .i32(0xFFFFFF)
        .i32(0x0000FF)
        .i32(255)
        .i32(10)
        .i32(20)
        .i32(110)
        .i32(70)
        .i32(0)
        .i32(9)
        .i32(19)
        .i32(111)
        .i32(71)
        .i32(100)
        .i32(2)
        .i32(0)
        .i32(1)
        .i32(1)
        .i32(0)
        .i32(0)
        .i32(-1)
        .i32(0)
        .i32(std::int32_t(region.size()))
        .raw(region)
        .i32(4);
    // Four outline points, each stored as x, y and a type byte, in the order 10,20 → 110,20 →
    // 110,70 → 10,70.
    expected.i32(10).i32(20).u8(0).i32(110).i32(20).u8(1).i32(110).i32(70).u8(1).i32(10).i32(70).u8(0x81);
    // A zero ends the entity list.
    expected.i32(0);
    EXPECT_EQ(SaveBoardToBytes(core, false, false), expected.v);
}

TEST_F(BoardFileTest, StringFormsShortByteLengthAndWordLength)
{
    // 3 characters, 255 (first length needing the 0xFF escape), 0xFFFD (largest word
    // length) and 0xFFFE (first needing the 32-bit length).
    const std::u16string name(255, u'名');
    // 0xFFFE characters is the first length that needs the 32-bit form.
    const std::u16string address(0xFFFE, u'a');
    const std::u16string second(0xFFFD, u'b');
    core.Entities().GetPage(1)->name = u"第一页";
    core.NewPage(0, name, kPageWeb, false, false);
    core.OpenWebPage(address);
    core.Entities().GetPage(2)->second = second;
    const std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);

    const auto contains = [&](const Bytes& b) {
        return std::search(saved.begin(), saved.end(), b.v.begin(), b.v.end()) != saved.end();
    };
    // Each search includes the bytes just before the string, so a match can only come from that
    // field and not from elsewhere in the file.
    EXPECT_TRUE(contains(Bytes().i32(-1).u8(0xFF).u16(0xFFFE).u8(3).u16(u'第').u16(u'一').u16(u'页')));
    EXPECT_TRUE(contains(Bytes().i32(-1).u8(0xFF).u16(0xFFFE).u8(0xFF).u16(255).u16(u'名').u16(u'名')));
    EXPECT_TRUE(contains(Bytes().u16(u'名').u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).i32(0xFFFE).u16(u'a')));
    EXPECT_TRUE(contains(Bytes().u16(u'a').u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFD).u16(u'b')));

    HeadlessBoard read;
    EXPECT_TRUE(read.Load(saved).complete);
    testing::ExpectSameBoard(core, read.core);
}

TEST_F(BoardFileTest, ForeignFilesAreRefusedAndTheBoardStays)
{
    core.OnToolCommand(ID_QUADRILATERAL);
    Drag({10, 10}, {60, 60});
    const std::vector<std::uint8_t> good = SaveBoardToBytes(core, false, false);
    ASSERT_TRUE(IsBoardData(good));

    // Keeps everything after the two header strings of a good file and puts other leading bytes in
    // their place, so only the header differs from a file the reader accepts.
    const auto withLeading = [&](const Bytes& leading) {
        std::vector<std::uint8_t> bytes = leading.v;
        const std::size_t headerStrings = Bytes().str(u"epc").str(board_format::kFormatId).v.size();
        bytes.insert(bytes.end(), good.begin() + std::ptrdiff_t(headerStrings), good.end());
        return bytes;
    };
    // The first 34 characters of the format id, which leaves out its last character.
    const std::u16string idWithoutMark(board_format::kFormatId.substr(0, 34));
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"format id without U+0001", withLeading(Bytes().str(u"epc").str(idWithoutMark))},
        {"format name in capitals", withLeading(Bytes().str(u"EPC").str(board_format::kFormatId))},
        {"format name in mixed case", withLeading(Bytes().str(u"Epc").str(board_format::kFormatId))},
        {"format id in lower case",
         withLeading(Bytes().str(u"epc").str(
             QString::fromStdU16String(std::u16string(board_format::kFormatId)).toLower().toStdU16String()))},
        {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"empty", {}},
    };
    // Each case is written as a file and opened. Each must be refused with exactly one prompt, and
    // the board must keep its one page and one rectangle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(IsBoardData(c.bytes));
        const QString path = scratch.Path("foreign.ep");
        // An empty string from WriteFileAtomically means the write succeeded.
        ASSERT_EQ(WriteFileAtomically(path.toStdString(), c.bytes), "");
        ScriptedPrompter prompter;
        ScopedPrompter scope(prompter);
        EXPECT_FALSE(IsBoardFile(path));
        EXPECT_FALSE(core.OpenOrSave(path, true, false, false, false));
        ASSERT_EQ(prompter.shown.size(), 1u);
        EXPECT_EQ(prompter.shown[0].text, QStringLiteral("非法电子白板文件，请重新选择"));
        EXPECT_EQ(core.Entities().PageCount(), 1);
        EXPECT_EQ(core.CurrentPage()->entities.size(), 1u);
    }
    ScriptedPrompter prompter;
    ScopedPrompter scope(prompter);
    // A missing file prompts once. An empty path returns false without a second prompt.
    EXPECT_FALSE(core.OpenOrSave(scratch.Path("missing.ep"), true, false, false, false));
    EXPECT_EQ(prompter.shown.size(), 1u);
    EXPECT_FALSE(core.OpenOrSave({}, true, false, false, false));
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST_F(BoardFileTest, CutAtEveryOffsetOfTheLastEntityKeepsTheOnesBefore)
{
    core.OnToolCommand(ID_QUADRILATERAL);
    Drag({10, 10}, {60, 60});
    core.AddText(0, u"切断", false, 100, 100);
    const QString small = testing::WritePicture(scratch.Path("small.png"), {8, 8}, Qt::green);
    CEntityImage* last = core.AddImage(0, small, true, false, false, false);
    ASSERT_NE(last, nullptr);
    const std::vector<std::uint8_t> full = SaveBoardToBytes(core, false, false);
    // The picture is the last entity, and a board without it ends in the 4-byte terminator. So the
    // size minus 4 is the offset where the picture's record starts in the full save. The picture
    // is then put back.
    auto taken = core.Entities().TakeEntity(1, last->m_dwId);
    const std::size_t lastStart = SaveBoardToBytes(core, false, false).size() - 4;
    core.Entities().AddEntity(1, std::move(taken));

    // Every cut from the picture's first byte up to one byte short of the full file.
    for (std::size_t cut = lastStart; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        HeadlessBoard read;
        const BoardReadResult result = read.Load(std::span(full).first(cut));
        EXPECT_FALSE(result.complete);
        ASSERT_EQ(read.core.Entities().PageCount(), 1);
        const auto& entities = read.core.Entities().GetPage(1)->entities;
        // Only the terminating zero is missing once every byte of the picture is there.
        ASSERT_EQ(entities.size(), cut >= full.size() - 4 ? 3u : 2u);
        for (std::size_t i = 0; i < entities.size(); ++i) {
            testing::ExpectSameEntity(*core.CurrentPage()->entities[i], *entities[i]);
        }
    }
    // Pictures are written only once all their bytes were read: the four longest cuts.
    EXPECT_EQ(scratch.RecvFiles().size(), 8u);
}

TEST_F(BoardFileTest, ForgedCountsEndTheReadingWithoutAllocating)
{
    auto rect = std::make_unique<CRectangle>(1, 0, 0, nullptr);
    rect->m_rcBounds = {10, 20, 110, 70};
    rect->Create();
    core.Entities().AddEntity(1, std::move(rect));
    core.AddText(0, u"文字", false, 300, 300);
    const QString small = testing::WritePicture(scratch.Path("small.png"), {4, 4}, Qt::green);
    core.AddImage(0, small, true, false, false, false);
    const std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);

    // Offsets follow the layout: two header strings, ten ints, one page record with
    // three empty strings, then records of a type code and 24 ints of base fields.
    const std::size_t pageCountAt = 10 + 74 + 8;
    // The page record with three empty strings takes 46 bytes: 3 ints (12), a byte (1), 2 ints
    // (8), three empty strings (12), 3 ints (12) and a byte (1).
    const std::size_t firstEntity = 10 + 74 + 40 + 46;
    const std::size_t region = Region().GetData().size();
    const std::size_t baseInts = 4 * 24;
    const std::size_t valueCountAt = firstEntity + 4 + baseInts;
    const std::size_t regionSizeAt = valueCountAt + 4;
    const std::size_t pointCountAt = regionSizeAt + 4 + region;
    // The rectangle's four points take 9 bytes each: two ints and a type byte.
    const std::size_t secondEntity = pointCountAt + 4 + 4 * 9;
    const std::size_t textPoints = std::size_t(core.CurrentPage()->entities[1]->Outline().PointCount());
    // Walks the text record the same way: type code, base ints, value count, region size and
    // bytes, point count and 9 bytes per point, which lands on the length of the text string.
    const std::size_t textLengthAt = secondEntity + 4 + baseInts + 4 + 4 + region + 4 + 9 * textPoints;
    struct Case
    {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> patch;
        int pages;
        std::size_t entities;
    };
    // A forged page count leaves no pages. A forged count inside the first entity keeps page 1 but
    // no entities. A forged text length keeps the rectangle before it. Type code 12 is one the
    // factory test shows MakeEntityForType refuses.
    const Case cases[] = {
        {"page count", pageCountAt, Bytes().i32(0x7FFFFFFF).v, 0, 0},
        {"negative page count", pageCountAt, Bytes().i32(-3).v, 0, 0},
        {"value count", valueCountAt, Bytes().i32(0x7FFFFFFF).v, 1, 0},
        {"value count above the data", valueCountAt, Bytes().i32(5000).v, 1, 0},
        {"region size", regionSizeAt, Bytes().i32(0x7FFFFFF0).v, 1, 0},
        {"point count", pointCountAt, Bytes().i32(-1).v, 1, 0},
        {"type code", firstEntity, Bytes().i32(12).v, 1, 0},
        {"body type differs", firstEntity + 4, Bytes().i32(4).v, 1, 0},
        {"text length", textLengthAt, Bytes().u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).i32(-1).v, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> damaged = saved;
        // The patch overwrites bytes in place, so the file keeps its length and only the chosen
        // field changes.
        std::copy(c.patch.begin(), c.patch.end(), damaged.begin() + std::ptrdiff_t(c.offset));
        HeadlessBoard read;
        const BoardReadResult result = read.Load(damaged);
        EXPECT_FALSE(result.complete);
        EXPECT_EQ(read.core.Entities().PageCount(), c.pages);
        if (c.pages > 0) {
            EXPECT_EQ(read.core.Entities().GetPage(1)->entities.size(), c.entities);
        }
    }
}

TEST_F(BoardFileTest, RandomDamageNeverCrashes)
{
    BuildEveryKindBoard();
    const std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);
    // A fixed seed makes the damage the same on every run, so a failing round can be reproduced.
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<std::size_t> at(0, saved.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 120; ++round) {
        std::vector<std::uint8_t> damaged = saved;
        // Rounds change 1 to 4 random bytes, cycling with round % 4.
        for (int k = 0; k < 1 + round % 4; ++k) damaged[at(rng)] = std::uint8_t(byte(rng));
        HeadlessBoard read;
        const BoardReadResult result = read.Load(damaged);
        // Only bounds are checked, because how much survives depends on which bytes were hit.
        EXPECT_LE(result.pages, 5) << "round " << round;
        EXPECT_LE(read.core.Entities().PageCount(), 251) << "round " << round;
    }
}

TEST_F(BoardFileTest, EmbeddedExtensionsAreReducedBeforeTouchingDisk)
{
    const QString small = testing::WritePicture(scratch.Path("small.png"), {4, 4}, Qt::green);
    core.AddImage(0, small, true, false, false, false);
    std::vector<std::uint8_t> saved = SaveBoardToBytes(core, false, false);
    // Swaps the encoded "png" extension of the embedded picture for a longer string with slashes,
    // dots, a backslash and a control character; every other byte stays the same.
    const Bytes png = Bytes().str(u"png");
    const auto it = std::search(saved.begin(), saved.end(), png.v.begin(), png.v.end());
    ASSERT_NE(it, saved.end());
    const std::ptrdiff_t at = it - saved.begin();
    const Bytes evil = Bytes().str(u"png/../../../../tmp/evil\\x.s\u0001h");
    saved.erase(saved.begin() + at, saved.begin() + at + std::ptrdiff_t(png.v.size()));
    saved.insert(saved.begin() + at, evil.v.begin(), evil.v.end());

    HeadlessBoard read;
    ASSERT_TRUE(read.Load(saved).complete);
    const QStringList files = scratch.RecvFiles();
    ASSERT_EQ(files.size(), 2);
    // The stored name must be digits followed by ".xsh".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.xsh$")).match(files[0]).hasMatch())
        << files[0].toStdString();
    EXPECT_EQ(files[1], files[0] + QStringLiteral(".jpg"));
    // Counts files in the scratch folder and every subfolder, so any file written into a folder
    // taken from the extension would raise the count above four.
    QDirIterator all(scratch.Path(QString()), QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (all.hasNext()) {
        all.next();
        ++count;
    }
    EXPECT_EQ(count, 4);  // small.png, its ".jpg" copy and the two received files
}

TEST_F(BoardFileTest, SnapshotFlagsLeaveOutBytesAndUnavailablePages)
{
    BuildEveryKindBoard();
    const int before = int(scratch.RecvFiles().size());
    // Both flags set. Unavailable page 4 reads back empty while page 3 keeps its entity. No page
    // flag survives. The picture carries no path, and no received file is written.
    const std::vector<std::uint8_t> snapshot = SaveBoardToBytes(core, true, true);
    HeadlessBoard read;
    ASSERT_TRUE(read.Load(snapshot).complete);
    EXPECT_EQ(read.core.Entities().GetPage(4)->entities.size(), 0u);
    EXPECT_EQ(read.core.Entities().GetPage(3)->entities.size(), 1u);
    for (const auto& [id, page] : read.core.Entities().Pages()) EXPECT_FALSE(page.flag) << id;
    const auto& picture = static_cast<const CEntityImage&>(*read.core.Entities().GetPage(1)->entities[12]);
    EXPECT_TRUE(picture.m_strPath.isEmpty());
    EXPECT_EQ(int(scratch.RecvFiles().size()), before);

    // Saved from the menu, unavailable document pages keep their entities.
    HeadlessBoard menu;
    ASSERT_TRUE(menu.Load(SaveBoardToBytes(core, false, false)).complete);
    EXPECT_EQ(menu.core.Entities().GetPage(4)->entities.size(), 1u);
    EXPECT_TRUE(menu.core.Entities().GetPage(2)->flag);
}

TEST_F(BoardFileTest, SavingReplacesAtomicallyAndAnEmptyBoardReadsBack)
{
    const QString path = scratch.Path("board.ep");
    ASSERT_TRUE(core.OpenOrSave(path, false, false, false, false));
    core.OnToolCommand(ID_QUADRILATERAL);
    Drag({10, 10}, {60, 60});
    ASSERT_TRUE(core.OpenOrSave(path, false, false, false, false));
    EXPECT_EQ(testing::FileBytes(path), SaveBoardToBytes(core, false, false));
    // Two saves to the same path leave board.ep alone in the folder, with no leftover side file
    // from replacing it.
    EXPECT_EQ(QDir(scratch.Path(QString())).entryList(QDir::Files), QStringList{QStringLiteral("board.ep")});
    // A save into folders that do not exist fails, and it creates none of them.
    EXPECT_FALSE(core.OpenOrSave(scratch.Path("no/such/folder/board.ep"), false, false, false, false));
    EXPECT_FALSE(QFileInfo::exists(scratch.Path("no")));

    // A board with no view or link attached, used only to write an empty file that the main board
    // then opens.
    CElectronicPenCore empty;
    empty.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
    empty.NewPage(0, {}, kPageWhiteboard, false, false);
    const QString emptyPath = scratch.Path("empty.ep");
    ASSERT_TRUE(empty.OpenOrSave(emptyPath, false, false, false, false));
    ASSERT_TRUE(core.OpenOrSave(emptyPath, true, false, false, false));
    ASSERT_EQ(core.Entities().PageCount(), 1);
    EXPECT_EQ(core.CurrentPage()->mode, kPageWhiteboard);
    EXPECT_TRUE(core.CurrentPage()->entities.empty());
    EXPECT_EQ(core.PageCount(), 1);
}

// A board read from a file (a re-send, a late join, a snapshot) turns its entities
// exactly as the board it came from: each kind that turns is turned, the board
// saved and read back, and both boards turn again. The read board must hold the
// same entities, bit for bit, and draw the same page as the board that never
// travelled; otherwise the boards of a room drift apart one turn at a time.
TEST_F(BoardFileTest, TurnedEntitiesTurnAlikeAfterTheirBoardWasReadBack)
{
    using Turn = std::function<void(CElectronicPenCore&, CEntity&)>;
    // Returns a Turn that keeps its angle by value, so each case can hold its own.
    const auto byAngle = [](float degrees) -> Turn {
        return [degrees](CElectronicPenCore& c, CEntity& e) { c.RotateByAngle(e, degrees, false); };
    };
    // A rotate-mode drag of the right edge: stretch and shear.
    const Turn skew = [](CElectronicPenCore& c, CEntity& e) {
        // Starts at the middle of the right edge of the hit rectangle and drags it by (17, 23).
        const POINT s{e.m_rcHit.right, (e.m_rcHit.top + e.m_rcHit.bottom) / 2};
        c.RotateDrag(e, CTracker::kHitRight, s, {s.x + 17, s.y + 23}, false);
    };
    struct Case
    {
        const char* name;
        Turn before;  // at home, before the board travels; none: untouched until then
        Turn after;   // on both boards
    };
    const std::vector<Case> cases = {
        {"-45 then 90", byAngle(-45), byAngle(90)},    {"45 then -45", byAngle(45), byAngle(-45)},
        {"untouched then -45", nullptr, byAngle(-45)}, {"skewed then 45", skew, byAngle(45)},
        {"-45 then skewed", byAngle(-45), skew},
    };
    const QString photo = testing::WritePicture(scratch.Path("turn.png"), {60, 40}, Qt::red, Qt::blue);
    // Pages are made per case, so the reading board starts with none, and the read supplies its
    // pages.
    struct Board
    {
        Board()
        {
            core.SetView(&view);
            core.SetLink(&link);
            core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        }
        FramedView view;
        TransferLink link;
        CElectronicPenCore core;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board homeBoard;
        CElectronicPenCore& home = homeBoard.core;
        home.NewPage(0, {}, kPageWhiteboard, false, false);
        // One move between press and release is enough to size each shape.
        const auto drag = [&](int tool, QPoint from, QPoint to) {
            home.OnToolCommand(tool);
            home.OnLButtonDown(from.x(), from.y());
            home.OnMouseMove(to.x(), to.y());
            home.OnLButtonUp(to.x(), to.y());
        };
        CAttributeTable& attrs = home.MutableAttributes();
        attrs.Set(kAttrPenWidth, 5);
        attrs.Set(kAttrFillFlag, 1);
        attrs.SetColor(kAttrFillColor, RGB(250, 200, 40));
        drag(ID_WATERCOLOR, {60, 60}, {170, 130});
        attrs.Set(kAttrLineEnd, 3);
        drag(ID_LINE, {220, 70}, {390, 150});
        drag(ID_TRIANGLE, {450, 60}, {583, 171});
        drag(ID_QUADRILATERAL, {640, 70}, {777, 161});
        // A strip erased across the rectangle gives it an erased region that has to turn with it.
        home.CurrentPage()->entities.back()->EraseRect({600, 100, 900, 117});
        drag(ID_CIRCLE, {150, 330}, {197, 371});
        drag(ID_ELLIPSE, {300, 280}, {461, 377});
        home.OnToolCommand(ID_POLYGON);
        for (QPoint p : {QPoint(560, 270), QPoint(690, 301), QPoint(650, 420)}) {
            home.OnLButtonDown(p.x(), p.y());
            home.OnLButtonUp(p.x(), p.y());
        }
        home.OnRButtonDown(650, 420);
        ASSERT_NE(home.AddText(0, u"Turn me, 白板", false, 120, 560), nullptr);
        CEntityImage* picture = home.AddImage(0, photo, false, false, false, false);
        ASSERT_NE(picture, nullptr);
        picture->Move(500, 600);
        home.SelectStamp(402);
        home.OnLButtonDown(850, 650);
        home.OnLButtonUp(850, 650);
        // Pencil strokes draw from their ink at home and from the outline when read,
        // so they are compared as entities only, on a page of their own.
        home.NewPage(0, {}, kPageWhiteboard, false, false);
        home.OnInkStroke(testing::MakeStroke({{100, 100}, {147, 133}, {181, 109}, {223, 171}, {262, 150}}));
        // Watercolor, line, triangle, rectangle, circle, ellipse, polygon, text, picture and stamp
        // make 10.
        ASSERT_EQ(home.Entities().GetPage(1)->entities.size(), 10u);
        ASSERT_EQ(home.Entities().GetPage(2)->entities.size(), 1u);

        const auto turnAll = [](CElectronicPenCore& board, const Turn& turn) {
            for (const auto& [id, page] : board.Entities().Pages()) {
                for (const auto& e : page.entities) turn(board, *e);
            }
        };
        if (c.before) turnAll(home, c.before);
        Board read;
        const std::vector<std::uint8_t> saved = SaveBoardToBytes(home, false, false);
        // Read through BoardSerialize on a loading Archive, straight from the saved bytes.
        Archive ar = Archive::ForLoading(saved);
        ASSERT_TRUE(BoardSerialize(read.core, ar, false, false).complete);
        turnAll(home, c.after);
        turnAll(read.core, c.after);

        for (int pageId : {1, 2}) {
            const auto& mine = home.Entities().GetPage(pageId)->entities;
            const auto& theirs = read.core.Entities().GetPage(pageId)->entities;
            ASSERT_EQ(mine.size(), theirs.size());
            for (std::size_t i = 0; i < mine.size(); ++i) {
                SCOPED_TRACE(::testing::Message() << "entity type " << mine[i]->m_nType);
                testing::ExpectSameEntity(*mine[i], *theirs[i]);
                EXPECT_EQ(mine[i]->SerializeToBytes(false), theirs[i]->SerializeToBytes(false));
                // The next turn starts from these points, so they must agree to the bit.
                const auto& a = mine[i]->Outline().Points();
                const auto& b = theirs[i]->Outline().Points();
                EXPECT_TRUE(
                    std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PathPoint& p, const PathPoint& q) {
                        return p.x == q.x && p.y == q.y && p.type == q.type;
                    }));
            }
        }
        // The read board must also draw page 1 the same as the board that never travelled.
        EXPECT_EQ(home.RenderPage(1), read.core.RenderPage(1));
    }
}

TEST(EntityFactory, EveryTypeCodeMakesItsReadForm)
{
    // Every code from kEntityPen to kEntityResImage must produce an entity that reports that same
    // code.
    for (int type = kEntityPen; type <= kEntityResImage; ++type) {
        auto entity = MakeEntityForType(type);
        ASSERT_NE(entity, nullptr) << type;
        EXPECT_EQ(entity->m_nType, type);
    }
    // Codes outside the range give no entity; the forged type-code case relies on 12 being refused
    // here.
    EXPECT_EQ(MakeEntityForType(0), nullptr);
    EXPECT_EQ(MakeEntityForType(12), nullptr);
    EXPECT_EQ(MakeEntityForType(-1), nullptr);
}

}  // namespace
}  // namespace slatix
