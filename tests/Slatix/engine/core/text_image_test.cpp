/*
 * Tests the engine's text, picture and stamp entities: where they are placed, how they draw on the
 * board image, how they scale, how they survive a serialize/read round-trip, and what is handed to
 * the link. The ContentTest fixture attaches a recording view and a transfer link to a core,
 * initializes the canvas and opens one whiteboard page. Tests then create content through AddText,
 * AddImage, AddImageBK or SelectStamp plus a click. They check the entity's rectangles, the
 * board's pixels, and the records and uploads the link captured. PictureFit calls
 * CEntityImage::CanvasFit directly, without the fixture.
 */
#include <cmath>

#include "Slatix/engine/model/entity_factory.h"
#include "tests/Slatix/engine/board_test_support.h"

namespace slatix {
namespace {

using testing::ScratchFolder;
using testing::TransferLink;

class ContentTest : public ::testing::Test
{
protected:
    ContentTest()
    {
        core.SetView(&view);
        core.SetLink(&link);
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
        // This first page is the one CurrentPage() and Entities() return, and the tests address it
        // as page id 1 (ClearPage(1, ...), HitTest(1, ...)).
        core.NewPage(0, {}, kPageWhiteboard, false, false);
    }
    // Reads the core's board image, so a check sees what the engine actually rendered rather than
    // entity state.
    QColor BoardAt(int x, int y) const { return core.BoardImage().pixelColor(x, y); }
    // Pixels of the board inside `r` that are clearly of `hue` (red or blue dominant).
    int CountDominant(const QRect& r, char hue) const
    {
        // A pixel counts only if the chosen channel beats both others by more than 60; for red,
        // (200, 100, 100) counts but an antialiased edge like (150, 120, 120) does not.
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = BoardAt(x, y);
                if (hue == 'r' && c.red() > c.green() + 60 && c.red() > c.blue() + 60) ++n;
                if (hue == 'b' && c.blue() > c.green() + 60 && c.blue() > c.red() + 60) ++n;
            }
        }
        return n;
    }
    // Press and release at the same point with no move in between, which the stamp test uses to
    // place a stamp at p.
    void Click(QPoint p)
    {
        core.OnLButtonDown(p.x(), p.y());
        core.OnLButtonUp(p.x(), p.y());
    }
    // The current page's owning vector; tests count and index it to see what a call added or
    // removed.
    std::vector<std::unique_ptr<CEntity>>& Entities() { return core.CurrentPage()->entities; }

    // Members are destroyed in reverse order, so core goes first and its pointers to view and link
    // never outlive them.
    ScratchFolder scratch;
    testing::RecordingView view;
    TransferLink link;
    CElectronicPenCore core;
};

TEST_F(ContentTest, AddTextPutsTheVisibleTextWhereAskedDrawsAndSendsIt)
{
    // The leading 9 comes back as m_nAux, and passing true leads to one record in link.entities.
    CText* text = core.AddText(9, u"白板 Board", true, 300, 400);
    ASSERT_NE(text, nullptr);
    // Only the hit rectangle's corner is pinned to the requested point; the bounds are only
    // required to be large enough for the glyphs.
    EXPECT_EQ(text->m_rcHit.left, 300);
    EXPECT_EQ(text->m_rcHit.top, 400);
    EXPECT_GT(text->m_rcBounds.width(), 60);
    EXPECT_GT(text->m_rcBounds.height(), 15);
    EXPECT_EQ(text->m_nAux, 9);
    EXPECT_EQ(text->m_bCreated, 1);
    EXPECT_EQ(core.CurrentEntity(), text);
    ASSERT_EQ(link.entities.size(), 1u);
    // The first byte of a sent record holds the entity type.
    EXPECT_EQ(link.entities[0][0], kEntityText);
    const RECT b = text->m_rcBounds;
    EXPECT_GT(CountDominant(QRect(b.left, b.top, b.width(), b.height()), 'r'), 100);
    // The band checked stops 3 pixels above the bounds, leaving room for antialiased glyph edges.
    EXPECT_EQ(CountDominant(QRect(0, 0, kCanvasWidth, b.top - 3), 'r'), 0);

    // An empty string creates nothing and leaves the page's single entity alone.
    EXPECT_EQ(core.AddText(0, u"", true, 10, 10), nullptr);
    EXPECT_EQ(Entities().size(), 1u);
}

TEST_F(ContentTest, ALaterDragKeepsThePlacedTextAndPictureInPlace)
{
    // Both stay the engine's current entity after they are made; the text tool's next
    // click-and-drag runs preview steps on it.
    core.OnToolCommand(ID_TEXT);
    // The text is added while the text tool is active, so the following press, moves and release
    // run that tool away from it.
    CText* text = core.AddText(0, u"留在原处", false, 300, 300);
    ASSERT_NE(text, nullptr);
    const RECT textBounds = text->m_rcBounds;
    core.OnLButtonDown(600, 600);
    for (int i = 1; i <= 4; ++i) core.OnMouseMove(600 + 20 * i, 600 + 10 * i);
    core.OnLButtonUp(680, 640);
    EXPECT_EQ(text->m_rcBounds, textBounds);

    const QString path = testing::WritePicture(scratch.Path("still.png"), {50, 40}, Qt::blue);
    // Placed at the origin, so its 50 by 40 image gives bounds 0,0,50,40, which the drag must not
    // change.
    CEntityImage* picture = core.AddImage(0, path, true, false, false, false);
    ASSERT_NE(picture, nullptr);
    core.OnLButtonDown(700, 700);
    for (int i = 1; i <= 4; ++i) core.OnMouseMove(700 + 20 * i, 700 + 10 * i);
    core.OnLButtonUp(780, 740);
    EXPECT_EQ(picture->m_rcBounds, (RECT{0, 0, 50, 40}));
}

TEST_F(ContentTest, TextGlyphsAndPositionFollowTheScale)
{
    CText* atHundred = core.AddText(0, u"缩放 Zoom", false, 100, 100);
    core.MutableAttributes().Set(kAttrScale, 200);
    // At scale 200 the position 200,200 corresponds to 100,100 at scale 100; SetScale(100) below
    // must land the second text exactly on the first.
    CText* atDouble = core.AddText(0, u"缩放 Zoom", false, 200, 200);
    ASSERT_TRUE(atHundred && atDouble);
    // The tolerance of 3 allows for rounding of the doubled glyph outline.
    EXPECT_NEAR(atDouble->m_rcBounds.width(), 2 * atHundred->m_rcBounds.width(), 3);
    atDouble->SetScale(100);
    EXPECT_NEAR(atDouble->m_rcBounds.left, atHundred->m_rcBounds.left, 1);
    EXPECT_NEAR(atDouble->m_rcBounds.top, atHundred->m_rcBounds.top, 1);
    EXPECT_NEAR(atDouble->m_rcBounds.right, atHundred->m_rcBounds.right, 1);
    EXPECT_NEAR(atDouble->m_rcBounds.bottom, atHundred->m_rcBounds.bottom, 1);
}

TEST_F(ContentTest, ReadTextGetsSharpGlyphsOnTheStoredPlacement)
{
    CText* text = core.AddText(0, u"旋转的文字", false, 300, 300);
    ASSERT_NE(text, nullptr);
    text->Rotate(30);
    text->Move(5, 7);
    // The false argument yields a record that ReadEntityFromBytes rebuilds against this core.
    auto read = ReadEntityFromBytes(text->SerializeToBytes(false), &core, 0);
    ASSERT_NE(read, nullptr);
    const auto& before = text->Outline().Points();
    const auto& after = read->Outline().Points();
    ASSERT_EQ(before.size(), after.size());
    // Counts coordinates with a fraction above 0.01; the check below requires more than 1.5 per
    // point, that is over three quarters of all coordinates.
    int fractional = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_NEAR(after[i].x, before[i].x, 1.0) << i;
        EXPECT_NEAR(after[i].y, before[i].y, 1.0) << i;
        if (std::abs(after[i].x - std::round(after[i].x)) > 0.01f) ++fractional;
        if (std::abs(after[i].y - std::round(after[i].y)) > 0.01f) ++fractional;
    }
    // The file held whole pixels only; the rebuilt glyphs are precise again.
    EXPECT_GT(fractional, int(after.size()) * 3 / 2);

    // Text that no longer matches its outline (another machine's font) keeps the stored outline.
    text->m_strText = u"完全不同";
    // The stored outline is returned truncated toward zero, so a stored 312.7 reads back as 312.
    auto kept = ReadEntityFromBytes(text->SerializeToBytes(false), &core, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->Outline().PointCount(), int(before.size()));
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(kept->Outline().Points()[i].x, std::trunc(before[i].x)) << i;
    }
}

// Each case pairs a picture size with the expected drawn rectangle, or nullopt when no fitting is
// needed.
TEST(PictureFit, LargerThanTheCanvasFitsItsWidthOrHeight)
{
    const QSize canvas(kCanvasWidth, kCanvasHeight);
    struct Case
    {
        QSize picture;
        std::optional<QRectF> drawn;
    };
    // The cases imply a canvas of 1195 by 1280. 2000x1000 is fitted by width, 1000*1195/2000 =
    // 597.5. For 2000x2500 the height's excess (1220) beats the width's (805), giving
    // 2000*1280/2500 = 1024. A size equal to the canvas on a side is not fitted.
    const Case cases[] = {
        {{2000, 1000}, QRectF(0, 0, 1195, 597.5)},
        {{1000, 2000}, QRectF(0, 0, 640, 1280)},
        {{2000, 2500}, QRectF(0, 0, 1024, 1280)},
        {{2400, 1300}, QRectF(0, 0, 1195, 647.29)},
        // Exceeding by the same amount both ways: fitted to the width.
        {{1295, 1380}, QRectF(0, 0, 1195, 1273.44)},
        {{1000, 1000}, std::nullopt},
        {{1195, 2000}, std::nullopt},
        {{2000, 1280}, std::nullopt},
        {{1195, 1280}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture.width() << "x" << c.picture.height());
        const auto drawn = CEntityImage::CanvasFit(c.picture, canvas);
        ASSERT_EQ(drawn.has_value(), c.drawn.has_value());
        if (!drawn) continue;
        EXPECT_EQ(drawn->topLeft(), QPointF(0, 0));
        EXPECT_NEAR(drawn->width(), c.drawn->width(), 0.01);
        EXPECT_NEAR(drawn->height(), c.drawn->height(), 0.01);
    }
}

TEST_F(ContentTest, LargePicturesLockAtTheCanvasCornerOthersKeepTheirPlace)
{
    const QString wide = testing::WritePicture(scratch.Path("wide.png"), {2000, 1000}, Qt::blue);
    CEntityImage* big = core.AddImage(0, wide, false, false, false, false);
    ASSERT_NE(big, nullptr);
    // A picture too big for the canvas is locked and drawn at its fitted size, 1195 by 597.5, so
    // blue ends just above y 600.
    EXPECT_EQ(big->m_bLocked, 1);
    EXPECT_EQ(BoardAt(1100, 590), QColor(Qt::blue));
    EXPECT_EQ(BoardAt(1100, 605), QColor(Qt::white));
    // Locked, it neither hits itself nor is found by the page's hit test.
    EXPECT_FALSE(big->HitTest(500, 300));
    EXPECT_EQ(core.Entities().HitTest(1, 500, 300), nullptr);

    const QString even = testing::WritePicture(scratch.Path("even.png"), {1295, 1380}, Qt::green);
    CEntityImage* evenExcess = core.AddImage(0, even, true, false, false, false);
    ASSERT_NE(evenExcess, nullptr);
    EXPECT_EQ(evenExcess->m_bLocked, 1);
    // Fitted to the width, the green picture ends near y 1273, so y 1277 is past it.
    EXPECT_EQ(BoardAt(1190, 1270), QColor(Qt::green));
    EXPECT_NE(BoardAt(600, 1277), QColor(Qt::green));

    // The page is cleared so the next picture is checked on its own.
    core.ClearPage(1, 0, false);
    const QString square = testing::WritePicture(scratch.Path("square.png"), {1000, 1000}, Qt::red);
    CEntityImage* fits = core.AddImage(0, square, false, false, false, false);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(fits->m_bLocked, 0);
    // A 1000 by 1000 picture that fits is centred on the same point, 500,350, as the 200 by 100
    // picture in the placement test.
    EXPECT_EQ(fits->m_rcBounds, (RECT{0, -150, 1000, 850}));
    EXPECT_EQ(BoardAt(500, 840), QColor(Qt::red));
    EXPECT_EQ(BoardAt(500, 860), QColor(Qt::white));
    EXPECT_TRUE(fits->HitTest(500, 500));
}

TEST_F(ContentTest, PictureFollowsItsMovedAndRotatedOutline)
{
    const QString path = testing::WritePicture(scratch.Path("halves.png"), {200, 100}, Qt::red, Qt::blue);
    CEntityImage* picture = core.AddImage(0, path, true, false, false, false);
    ASSERT_NE(picture, nullptr);
    // After the move the bounds are 300,300,500,400, centred on 400,350.
    picture->Move(300, 300);
    picture->Rotate(90);
    core.Redraw(true);
    // Turned a quarter clockwise about (400, 350): the red half is now on top.
    EXPECT_EQ(BoardAt(400, 280), QColor(Qt::red));
    EXPECT_EQ(BoardAt(400, 420), QColor(Qt::blue));
    // Turned, the picture spans x 350 to 450 and y 250 to 450, so x 320 is outside it.
    EXPECT_EQ(BoardAt(320, 350), QColor(Qt::white));
    // Adding the picture leaves a .jpg beside the source file.
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".jpg")));
}

TEST_F(ContentTest, PictureWithoutItsFileShowsThePlaceholderUntilTheFileArrives)
{
    const QString path = testing::WritePicture(scratch.Path("late.png"), {300, 200}, Qt::blue);
    CEntityImage* sent = core.AddImage(0, path, false, false, false, false);
    ASSERT_NE(sent, nullptr);
    // The true argument gives the record sent to others: it carries no path, so the reader shows
    // the tip string instead.
    auto received = ReadEntityFromBytes(sent->SerializeToBytes(true), &core, 0);
    ASSERT_NE(received, nullptr);
    auto& picture = static_cast<CEntityImage&>(*received);
    EXPECT_TRUE(picture.m_strPath.isEmpty());
    EXPECT_EQ(picture.m_strTip, u"正在下载.......");

    QImage canvas(kCanvasWidth, kCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    const RECT b = picture.m_rcBounds;
    {
        QPainter painter(&canvas);
        picture.Draw(painter, kDrawNormal);
    }
    // The placeholder draws a grey band near its top, a black frame one pixel inside the bounds
    // and a diagonal from the top-left corner.
    EXPECT_EQ(canvas.pixel(b.left + 150, b.top + 12), QColor::fromRgb(0xCACBCD).rgba());
    EXPECT_EQ(canvas.pixel(b.left + 1, b.top + 100), QColor(Qt::black).rgba());
    EXPECT_EQ(canvas.pixel(b.left + 150, b.bottom - 1), QColor(Qt::black).rgba());
    // The diagonal from the top-left corner crosses the column 30 pixels in about 20 pixels down.
    int diagonal = 0;
    for (int y = b.top + 15; y < b.top + 26; ++y) diagonal += canvas.pixel(b.left + 30, y) == QColor(Qt::black).rgba();
    EXPECT_GE(diagonal, 1);
    EXPECT_EQ(canvas.pixel(b.left, b.top + 100), QColor(Qt::white).rgba());  // outside the inset frame
    int reddish = 0;
    for (int y = b.top + 70; y < b.top + 130; ++y) {
        for (int x = b.left + 20; x < b.right - 20; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.red() > c.green() + 40 && c.red() > c.blue() + 40) ++reddish;
        }
    }
    EXPECT_GT(reddish, 100);

    // Once the file is supplied, the same Draw paints the picture itself.
    picture.SetImageFile(path);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        picture.Draw(painter, kDrawNormal);
    }
    EXPECT_EQ(canvas.pixelColor(b.left + 150, b.top + 12), QColor(Qt::blue));
}

TEST_F(ContentTest, PicturePlacementAndTransferHandOver)
{
    const QString path = testing::WritePicture(scratch.Path("p.png"), {200, 100}, Qt::blue);
    struct Case
    {
        const char* what;
        bool background;
        bool atOrigin;
        bool send;
        bool cameraLast;
        RECT bounds;
        // A background picture uploads via SendImageBK without a tip unless it is also sent.
        int uploads;  // 0 none, 1 SendImage, 2 SendImageBK
    };
    const Case cases[] = {
        {"centred, sent", false, false, true, false, {400, 300, 600, 400}, 1},
        {"at origin, kept local", false, true, false, false, {0, 0, 200, 100}, 0},
        {"background, kept local", true, false, false, false, {400, 300, 600, 400}, 2},
        {"background, sent", true, true, true, false, {0, 0, 200, 100}, 1},
        {"centred above the camera strip", false, false, false, true, {400, 260, 600, 360}, 0},
        {"background ignores the camera strip", true, false, false, true, {400, 300, 600, 400}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Link captures are cleared each case, but entities and pages accumulate across cases.
        link.uploads.clear();
        link.entities.clear();
        // Each camera case adds another camera page, the picture goes onto that newest page, and a
        // centred picture sits 40 pixels higher.
        if (c.cameraLast) core.NewPage(0, u"拍 照", kPageCamera, false, false);
        CEntityImage* picture = c.background ? core.AddImageBK(4, path, c.atOrigin, c.send, true, false)
                                             : core.AddImage(4, path, c.atOrigin, c.send, true, false);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->m_rcBounds, c.bounds);
        EXPECT_EQ(picture->m_nAux, 4);
        EXPECT_EQ(link.entities.size(), c.send ? 1u : 0u);
        if (c.send) {
            // Read with no core, the sent record still parses and carries no path.
            auto sent = ReadEntityFromBytes(link.entities[0], nullptr, 0);
            ASSERT_NE(sent, nullptr);
            EXPECT_TRUE(static_cast<CEntityImage&>(*sent).m_strPath.isEmpty());  // the bytes travel separately
        }
        ASSERT_EQ(link.uploads.size(), c.uploads ? 1u : 0u);
        if (c.uploads) {
            const auto& up = link.uploads[0];
            EXPECT_EQ(up.background, c.uploads == 2);
            EXPECT_EQ(up.id, picture->m_dwId);
            EXPECT_EQ(up.page, core.CurrentPageId());
            EXPECT_EQ(up.path, path.toStdU16String());
            EXPECT_EQ(up.showTip, c.uploads == 1);
            EXPECT_EQ(up.rect, c.bounds);
        }
    }
}

TEST_F(ContentTest, StampsAreOurOwnPicturesPlacedWhereClicked)
{
    // Every listed stamp is a 64 by 64 bitmap with more than 300 fully opaque pixels; an unknown
    // id gives a null image.
    for (int id : CResImage::StampIds()) {
        const QImage stamp = CResImage::LoadResourceBitmap(id);
        EXPECT_EQ(stamp.size(), QSize(64, 64)) << id;
        int opaque = 0;
        for (int y = 0; y < stamp.height(); ++y) {
            for (int x = 0; x < stamp.width(); ++x) opaque += stamp.pixelColor(x, y).alpha() == 255;
        }
        EXPECT_GT(opaque, 300) << id;
    }
    EXPECT_TRUE(CResImage::LoadResourceBitmap(999).isNull());

    core.SelectStamp(401);
    // Selecting a stamp sets the view's cursor to 310.
    EXPECT_EQ(view.cursor, 310);
    Click({300, 300});
    ASSERT_EQ(Entities().size(), 1u);
    const CEntity& stamp = *Entities()[0];
    EXPECT_EQ(stamp.m_nType, kEntityResImage);
    // The stamp's top-left is the click point and it keeps its 64 by 64 size at scale 100.
    EXPECT_EQ(stamp.m_rcBounds, (RECT{300, 300, 364, 364}));
    EXPECT_EQ(stamp.m_bCreated, 1);
    ASSERT_EQ(link.entities.size(), 1u);
    EXPECT_NE(BoardAt(332, 320), QColor(Qt::white));

    // Reading the sent record restores the resource id and reloads the bitmap.
    auto read = ReadEntityFromBytes(link.entities[0], &core, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<CResImage&>(*read).m_nResId, 401);
    EXPECT_FALSE(static_cast<CResImage&>(*read).Bitmap().isNull());
    EXPECT_EQ(read->m_rcBounds, stamp.m_rcBounds);

    // Changing tools with the button still down removes the half-made stamp.
    core.OnLButtonDown(500, 500);
    core.OnToolCommand(ID_PICK);
    EXPECT_EQ(Entities().size(), 1u);

    // An unknown stamp id makes the next click add nothing.
    core.SelectStamp(999);
    Click({600, 600});
    EXPECT_EQ(Entities().size(), 1u);

    core.MutableAttributes().Set(kAttrScale, 200);
    core.SelectStamp(403);
    Click({700, 700});
    ASSERT_EQ(Entities().size(), 2u);
    // At scale 200 the stamp doubles to 128 by 128 from the click point.
    EXPECT_EQ(Entities()[1]->m_rcBounds, (RECT{700, 700, 828, 828}));
}

}  // namespace
}  // namespace slatix
