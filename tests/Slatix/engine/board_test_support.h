/*
 * Gives the board file tests a sandbox and a set of probes. ScratchFolder points SLATIX_RECV_DIR
 * at a temporary Recv folder for its lifetime. TransferLink and FramedView extend the recording
 * fakes so uploads, sync requests and frame messages can be inspected after the engine acts.
 * HeadlessBoard runs an engine with the UI off so bytes can be loaded straight into it. The Expect
 * helpers compare two engines top down: board totals, then each page by id, then entities pairwise
 * by index, then outline points and the fields of each entity kind.
 */
#pragma once
// Shared by the text, picture and board file tests: a scratch received-files
// folder, picture files, fakes that record what the engine hands the frame and
// the file transfer, a board holding every kind of entity, and field-by-field
// comparison of pages and entities.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "Slatix/engine/file/board_file.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/model/ink_pen.h"
#include "Slatix/engine/model/res_image.h"
#include "Slatix/engine/model/text_entity.h"
#include "platform/ink/ink_stroke.h"
#include "platform/win/messages.h"
#include "tests/Slatix/engine/engine_fixture.h"

namespace slatix::testing {

// A temporary folder that stands in for "doc/Recv" while it lives.
class ScratchFolder
{
public:
    // The caller's value is read in the initializer list, before the body overrides it. The
    // temporary directory already exists here, because m_dir is declared first and so is
    // constructed first.
    ScratchFolder() : m_previous(qgetenv("SLATIX_RECV_DIR"))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("Recv"));
        qputenv("SLATIX_RECV_DIR", RecvFolder().toLocal8Bit());
    }
    ~ScratchFolder()
    {
        // An empty saved value is treated as unset, so a variable that was set to an empty string
        // comes back unset rather than empty.
        if (m_previous.isEmpty()) {
            qunsetenv("SLATIX_RECV_DIR");
        } else {
            qputenv("SLATIX_RECV_DIR", m_previous);
        }
    }
    QString Path(const QString& name) const { return m_dir.path() + u'/' + name; }
    QString RecvFolder() const { return m_dir.path() + QStringLiteral("/Recv"); }
    // Lists files only, sorted by name, so a test can compare the result against a fixed expected
    // order.
    QStringList RecvFiles() const { return QDir(RecvFolder()).entryList(QDir::Files, QDir::Name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A picture whose left half is `left` and right half `right`, written as PNG.
inline QString WritePicture(const QString& path, QSize size, QColor left, QColor right = {})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(left);
    // An invalid colour (the default) leaves a single-colour picture. Otherwise, columns from
    // width/2 onwards are repainted: for width 5, columns 2 to 4 take `right` and columns 0 and 1
    // keep `left`.
    if (right.isValid()) {
        for (int y = 0; y < size.height(); ++y) {
            for (int x = size.width() / 2; x < size.width(); ++x) image.setPixelColor(x, y, right);
        }
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void. A failed save is reported, but the path is still returned.
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

inline std::vector<std::uint8_t> FileBytes(const QString& path)
{
    QFile f(path);
    // An unreadable or missing file yields an empty vector, so two missing files compare equal.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

// Records the file transfer's hand-overs too.
class TransferLink : public RecordingLink
{
public:
    // One record per hand-over, in call order. `background` marks SendImageBK calls, which carry
    // no tip flag, so `showTip` is stored as false for them.
    struct Upload
    {
        std::uint32_t id;
        int page;
        std::u16string path;
        bool showTip;
        RECT rect;
        bool background;
    };
    void SendImage(std::uint32_t id, int page, const std::u16string& path, bool tip, const RECT& r) override
    {
        uploads.push_back({id, page, path, tip, r, false});
    }
    void SendImageBK(std::uint32_t id, int page, const std::u16string& path, const RECT& r) override
    {
        uploads.push_back({id, page, path, false, r, true});
    }
    // Counts sync requests without doing anything else.
    void PutSync() override { ++putSyncs; }
    std::vector<Upload> uploads;
    int putSyncs = 0;
};

// A view whose frame is a message window that keeps what the engine posts to it.
class FramedView : public RecordingView
{
public:
    struct Posted
    {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    FramedView()
        : m_frame(nullptr, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
              // For kMsgNewPageTab, the lParam goes to TakeOwnedString before the message is
              // recorded. `posted` therefore keeps only the raw parameter value.
              if (msg == kMsgNewPageTab) TakeOwnedString(l);
              posted.push_back({msg, w, l});
              return 0;
          })
    {
    }
    HWND FrameHandle() const override { return m_frame.Handle(); }
    void ResetPageTabs() override { ++tabResets; }
    std::vector<Posted> Delivered()
    {
        // Processes pending events first, so posted messages reach the callback before the copy is
        // returned.
        QCoreApplication::processEvents();
        return posted;
    }
    std::vector<Posted> posted;
    int tabResets = 0;

private:
    MessageWindow m_frame;
};

// An engine without board bitmaps: reading and writing files does not need them,
// and loops over many files stay fast.
struct HeadlessBoard
{
    HeadlessBoard()
    {
        core.SetUiOn(false);
        core.SetLink(&link);
        // UI is switched off and the link is set before the canvas is initialised. The last
        // argument is the zoom percent, which the render tests pair with a doubled canvas at 200.
        core.InitCanvas(kCanvasWidth, kCanvasHeight, 0, 100);
    }
    BoardReadResult Load(std::span<const std::uint8_t> bytes)
    {
        // Wraps the caller's bytes in a loading Archive and reads a whole board into `core`. The
        // result is returned for the test to check.
        Archive ar = Archive::ForLoading(bytes);
        return BoardSerialize(core, ar, false, false);
    }
    RecordingLink link;
    CElectronicPenCore core;
};

inline void ExpectSamePage(const PageRecord& a, const PageRecord& b)
{
    SCOPED_TRACE(::testing::Message() << "page " << a.pageId);
    EXPECT_EQ(a.pageId, b.pageId);
    EXPECT_EQ(a.nextPageId, b.nextPageId);
    EXPECT_EQ(a.prevPageId, b.prevPageId);
    EXPECT_EQ(a.available, b.available);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.address, b.address);
    EXPECT_EQ(a.second, b.second);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.scrollX, b.scrollX);
    EXPECT_EQ(a.scrollY, b.scrollY);
    // Only the entity counts are compared here. ExpectSameBoard compares the entities themselves.
    EXPECT_EQ(a.entities.size(), b.entities.size());
}

// Outline points as files carry them: truncated to whole pixels. Rebuilt text
// outlines are precise again, so their points are compared within a pixel.
inline void ExpectSameOutline(const CEntity& a, const CEntity& b, int tolerance)
{
    const auto& pa = a.Outline().Points();
    const auto& pb = b.Outline().Points();
    // ASSERT stops on a length mismatch, before the loop could index past the end of `pb`.
    ASSERT_EQ(pa.size(), pb.size());
    for (std::size_t i = 0; i < pa.size(); ++i) {
        // Both sides are truncated to int before comparing. For example, 10.9 and 11.2 become 10
        // and 11, which passes with tolerance 1 but fails with 0.
        EXPECT_NEAR(int(pa[i].x), int(pb[i].x), tolerance) << "point " << i;
        EXPECT_NEAR(int(pa[i].y), int(pb[i].y), tolerance) << "point " << i;
        EXPECT_EQ(pa[i].type, pb[i].type) << "point " << i;
    }
}

inline void ExpectSameEntity(const CEntity& a, const CEntity& b)
{
    SCOPED_TRACE(::testing::Message() << "entity type " << a.m_nType << " id " << a.m_dwId);
    EXPECT_EQ(a.m_nType, b.m_nType);
    EXPECT_EQ(a.m_dwId, b.m_dwId);
    EXPECT_EQ(a.m_nAux, b.m_nAux);
    EXPECT_EQ(a.m_nPageId, b.m_nPageId);
    EXPECT_EQ(a.m_crFill, b.m_crFill);
    EXPECT_EQ(a.m_crPen, b.m_crPen);
    EXPECT_EQ(a.m_nAlpha, b.m_nAlpha);
    EXPECT_EQ(a.m_rcBounds, b.m_rcBounds);
    EXPECT_EQ(a.m_nDashStyle, b.m_nDashStyle);
    EXPECT_EQ(a.m_rcHit, b.m_rcHit);
    EXPECT_EQ(a.m_nScale, b.m_nScale);
    EXPECT_EQ(a.m_nWidth, b.m_nWidth);
    EXPECT_EQ(a.m_nAngle, b.m_nAngle);
    EXPECT_EQ(a.m_bMovable, b.m_bMovable);
    EXPECT_EQ(a.m_bResizable, b.m_bResizable);
    EXPECT_EQ(a.m_bFill, b.m_bFill);
    EXPECT_EQ(a.m_bLocked, b.m_bLocked);
    EXPECT_EQ(a.m_nReserved, b.m_nReserved);
    EXPECT_EQ(a.m_ValueList, b.m_ValueList);
    EXPECT_EQ(a.ErasedRegion().GetData(), b.ErasedRegion().GetData());
    // Only `b` is checked, so argument order matters: the entity read back goes second.
    EXPECT_EQ(b.m_bCreated, 1);
    // Text outlines get a one-pixel tolerance; every other kind must match exactly.
    ExpectSameOutline(a, b, a.m_nType == kEntityText ? 1 : 0);
    switch (a.m_nType) {
        case kEntityLine:
            EXPECT_EQ(static_cast<const CLine&>(a).m_nEndStyle, static_cast<const CLine&>(b).m_nEndStyle);
            break;
        case kEntityCircle:
            EXPECT_EQ(static_cast<const CCircle&>(a).m_nEllipse, static_cast<const CCircle&>(b).m_nEllipse);
            break;
        case kEntityMultiangle:
            EXPECT_EQ(static_cast<const CMultiangle&>(a).m_nPolygon, static_cast<const CMultiangle&>(b).m_nPolygon);
            break;
        case kEntityText: {
            const auto& ta = static_cast<const CText&>(a);
            const auto& tb = static_cast<const CText&>(b);
            EXPECT_EQ(ta.m_strText, tb.m_strText);
            EXPECT_EQ(ta.m_lfFont, tb.m_lfFont);
            break;
        }
        case kEntityImage: {
            const auto& ia = static_cast<const CEntityImage&>(a);
            const auto& ib = static_cast<const CEntityImage&>(b);
            EXPECT_EQ(ia.m_bRetry, ib.m_bRetry);
            EXPECT_EQ(ia.m_strTip, ib.m_strTip);
            EXPECT_EQ(ia.Bitmap().size(), ib.Bitmap().size());
            // Picture file bytes are compared only when the first entity has a path.
            if (!ia.m_strPath.isEmpty()) {
                EXPECT_EQ(FileBytes(ia.m_strPath), FileBytes(ib.m_strPath));
            }
            break;
        }
        case kEntityResImage: {
            const auto& ra = static_cast<const CResImage&>(a);
            const auto& rb = static_cast<const CResImage&>(b);
            EXPECT_EQ(ra.m_nResId, rb.m_nResId);
            EXPECT_EQ(ra.Bitmap().size(), rb.Bitmap().size());
            break;
        }
        default:
            break;
    }
}

inline void ExpectSameBoard(const CElectronicPenCore& a, const CElectronicPenCore& b)
{
    EXPECT_EQ(a.CurrentPageId(), b.CurrentPageId());
    EXPECT_EQ(a.MaxPageId(), b.MaxPageId());
    EXPECT_EQ(a.PageCount(), b.PageCount());
    EXPECT_EQ(a.BackgroundColor(), b.BackgroundColor());
    // ASSERT on the page totals, so the per-id lookup below cannot pass while `b` holds extra
    // pages.
    ASSERT_EQ(a.Entities().PageCount(), b.Entities().PageCount());
    for (const auto& [id, page] : a.Entities().Pages()) {
        const PageRecord* other = b.Entities().GetPage(id);
        ASSERT_NE(other, nullptr) << "page " << id;
        ExpectSamePage(page, *other);
        // Walks only the shorter entity list; a count mismatch is already reported by
        // ExpectSamePage.
        for (std::size_t i = 0; i < std::min(page.entities.size(), other->entities.size()); ++i) {
            ExpectSameEntity(*page.entities[i], *other->entities[i]);
        }
    }
}

// A pencil stroke as the ink overlay hands it over (client-space ink units).
inline std::shared_ptr<InkStroke> MakeStroke(std::initializer_list<QPointF> pixels)
{
    std::vector<InkPoint> points;
    // Pixel coordinates are scaled by kInkUnitsPerPixel, and the third field is always 1.
    for (const QPointF& p : pixels) points.push_back({p.x() * kInkUnitsPerPixel, p.y() * kInkUnitsPerPixel, 1.0f});
    InkDrawingAttributes attrs;
    attrs.color = Qt::blue;
    // Colour and width are fixed, so every stroke built here carries the same attributes.
    attrs.width = 4 * 30.0;
    return std::make_shared<InkStroke>(std::move(points), attrs);
}

}  // namespace slatix::testing
