// The slide show a PPT recording plays: the event sink's contract, the show
// started from a PDF with its window placed and driven by keys, the empty and
// unreadable presentations, and stopping it.

#include "Slatix/documents/slide_show.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/office_convert.h"
#include "Slatix/documents/ppt_event_sink.h"
#include "Slatix/documents/wb_office.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/documents/office_fixtures.h"
#include "tests/Slatix/documents/slides_pdf.h"

namespace slatix {
namespace {

using testing::WriteEmptyPdf;
using testing::WriteSlidesPdf;

// This interface id is not GUID_NULL. With member 2016 it gives E_INVALIDARG where GUID_NULL gives
// DISP_E_MEMBERNOTFOUND, which shows the id is checked before the member.
constexpr IID kForeignId = MakeGuid("{00020400-0000-0000-C000-000000000046}");

// A window that keeps what is posted to it.
struct Inbox
{
    QWidget widget;
    // Each kMsgPptShowEnded as its (wParam, lParam) pair, in arrival order. Other messages are
    // dropped.
    std::vector<std::pair<WPARAM, LPARAM>> showEnded;
    // Declared after widget and showEnded because members are built in declaration order and the
    // callback captures this.
    MessageWindow window{&widget, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
                             if (msg == kMsgPptShowEnded) showEnded.emplace_back(w, l);
                             return 0;
                         }};
    void Pump()
    {
        // Notices arrive through the event loop, so tests pump before reading showEnded.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
};

// A show window stand-in that notes each member put on it.
class RecordingWindow final : public IDispatch
{
public:
    // Hands out itself for IUnknown and IDispatch only, adding a reference. Other ids give
    // E_NOINTERFACE without writing object.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return m_refs.Add(); }
    std::uint32_t Release() override { return m_refs.Remove(); }  // lives on the test's stack
    HRESULT GetIDsOfNames(std::span<const std::u16string>, std::span<DISPID>) override { return E_NOTIMPL; }
    // Keeps only one-argument property puts, as (dispid, lVal) in call order, so the test checks
    // both values and order. Everything else just returns S_OK.
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant*, unsigned*) override
    {
        if (flags == DISPATCH_PROPERTYPUT && args.size() == 1) puts.emplace_back(id, args[0].lVal());
        return S_OK;
    }
    std::vector<std::pair<DISPID, std::int32_t>> puts;

private:
    RefCount m_refs;
};

TEST(PPTEventSinkTest, InvokeChecksTheInterfaceIdTheMemberAndItsArgumentCount)
{
    Inbox inbox;
    // The sink posts its end notices to this handle. It is reset to 0 at the end so later tests do
    // not reach this inbox.
    SetPptNotifyWindow(inbox.window.Handle());
    PPTEventSink* sink = PPTEventSink::Create();
    struct Case
    {
        IID riid;
        DISPID id;
        std::size_t args;
        HRESULT expected;
        bool posts;
    };
    // Only SlideShowEnd with GUID_NULL and one argument posts. Unknown members give
    // DISP_E_MEMBERNOTFOUND, and each known member demands its own argument count, e.g. 2002 and
    // 2009 take two, while 2015 and SlideShowBegin take one.
    const Case cases[] = {
        {GUID_NULL, DISPID_SlideShowEnd, 1, S_OK, true},
        {kForeignId, DISPID_SlideShowEnd, 1, E_INVALIDARG, false},
        {GUID_NULL, DISPID_SlideShowEnd, 2, E_INVALIDARG, false},
        {GUID_NULL, DISPID_SlideShowEnd, 0, E_INVALIDARG, false},
        {GUID_NULL, 2000, 1, DISP_E_MEMBERNOTFOUND, false},
        {GUID_NULL, 2016, 1, DISP_E_MEMBERNOTFOUND, false},
        {kForeignId, 2016, 1, E_INVALIDARG, false},
        {GUID_NULL, 2001, 1, S_OK, false},
        {GUID_NULL, 2002, 2, S_OK, false},
        {GUID_NULL, 2002, 1, E_INVALIDARG, false},
        {GUID_NULL, 2003, 2, S_OK, false},
        {GUID_NULL, 2008, 1, S_OK, false},
        {GUID_NULL, 2009, 2, S_OK, false},
        {GUID_NULL, 2010, 1, E_INVALIDARG, false},
        {GUID_NULL, DISPID_SlideShowBegin, 1, S_OK, false},
        {GUID_NULL, DISPID_SlideShowBegin, 2, E_INVALIDARG, false},
        {GUID_NULL, DISPID_SlideShowNextSlide, 1, S_OK, false},
        {GUID_NULL, 2015, 1, S_OK, false},
        {GUID_NULL, 2015, 2, E_INVALIDARG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << " with " << c.args << " arguments");
        // The arguments are Long zeros; only their count matters here.
        std::vector<Variant> args(c.args, Variant::Long(0));
        EXPECT_EQ(sink->Invoke(c.id, c.riid, DISPATCH_METHOD, args, nullptr, nullptr), c.expected);
        // Cleared before pumping, so each case counts only what its own Invoke posted.
        inbox.showEnded.clear();
        inbox.Pump();
        EXPECT_EQ(inbox.showEnded.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            // The end notice carries wParam 0 and lParam 1.
            EXPECT_EQ(inbox.showEnded[0], (std::pair<WPARAM, LPARAM>(0, 1)));
        }
    }
    // What the event source calls comes with the null id.
    std::vector<Variant> one(1);
    // Goes through the IDispatch base, whose Invoke takes no interface id, and expects the same
    // S_OK as the GUID_NULL case.
    EXPECT_EQ(static_cast<IDispatch*>(sink)->Invoke(DISPID_SlideShowEnd, DISPATCH_METHOD, one, nullptr), S_OK);

    void* object = nullptr;
    // Each query returns the IDispatch pointer with an added reference, released at once so the
    // count checks below start from Create's single reference.
    for (const IID& iid : {IID_IUnknown, IID_EApplication, IID_IDispatch}) {
        ASSERT_EQ(sink->QueryInterface(iid, &object), S_OK);
        EXPECT_EQ(object, static_cast<IDispatch*>(sink));
        sink->Release();
    }
    // A refused query must also null the out pointer.
    EXPECT_EQ(sink->QueryInterface(IID_IEventSource, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    const std::u16string name = u"SlideShowEnd";
    DISPID id = 0;
    // Name lookup fails with E_FAIL, unlike the type-info calls, which give E_NOTIMPL.
    EXPECT_EQ(sink->GetIDsOfNames(std::span(&name, 1), std::span(&id, 1)), E_FAIL);
    unsigned count = 0;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(sink->GetTypeInfo(), E_NOTIMPL);
    // Create hands back one reference. The final Release brings the count to 0, so sink must not
    // be touched after it.
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
    SetPptNotifyWindow(0);
}

// At SlideShowBegin, the sink takes the show window from the first argument. It then puts height
// 300, width 400, top 50 and left 300, in that order.
TEST(PPTEventSinkTest, TheBeginOfTheShowPutsTheShowWindowAtItsInterimPlaceInOrder)
{
    PPTEventSink* sink = PPTEventSink::Create();
    RecordingWindow window;
    // Release on this object only lowers m_refs, so the Variant letting go of it later does not
    // free stack memory.
    std::vector<Variant> args{Variant::Object(ComPtr<IUnknown>(&window))};
    EXPECT_EQ(sink->Invoke(DISPID_SlideShowBegin, GUID_NULL, DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
    const std::vector<std::pair<DISPID, std::int32_t>> expected{{DISPID_ShowWindowHeight, 300},
                                                                {DISPID_ShowWindowWidth, 400},
                                                                {DISPID_ShowWindowTop, 50},
                                                                {DISPID_ShowWindowLeft, 300}};
    EXPECT_EQ(window.puts, expected);
    // Anything but an object is passed over.
    std::vector<Variant> number{Variant::Long(7)};
    EXPECT_EQ(sink->Invoke(DISPID_SlideShowBegin, GUID_NULL, DISPATCH_METHOD, number, nullptr, nullptr), S_OK);
    // Still four puts: the Long argument added none, and Invoke still returned S_OK.
    EXPECT_EQ(window.puts.size(), 4u);
    sink->Release();
}

// Members are built in declaration order, so tmp exists before the constructor body reads its
// path, and prompter exists before scope takes it. prompter.shown records each message's text and
// caption.
class SlideShowTest : public ::testing::Test
{
protected:
    SlideShowTest() : scope(prompter) { qputenv("TMPDIR", tmp.path().toLocal8Bit()); }

    // Every call rewrites lesson.pdf. A failed write is reported, but the path is still returned.
    QString Pdf(const std::vector<QColor>& slides)
    {
        const QString path = tmp.filePath(QStringLiteral("lesson.pdf"));
        EXPECT_TRUE(WriteSlidesPdf(path, slides));
        return path;
    }
    // The colour at the centre of the left half of the show window.
    static QColor Shown(QWidget* show)
    {
        // A quarter of the width and half the height misses the white box in each slide's middle.
        // In a 960 x 720 window that point is (240, 360), while the box spans about 413 to 547
        // pixels across.
        const QImage shot = show->grab().toImage();
        return shot.pixelColor(shot.width() / 4, shot.height() / 2);
    }

    QTemporaryDir tmp;
    ScriptedPrompter prompter;
    ScopedPrompter scope;
    Inbox inbox;
    CWBOffice office;
};

TEST_F(SlideShowTest, TheShowPlaysAtTheTopLeftAndItsKeysMoveThroughTheSlidesUntilEscEndsIt)
{
    const QString path = Pdf({Qt::red, Qt::green, Qt::blue});
    // 0 means started. The rectangle passed here is not where the window ends up, as checked
    // below.
    ASSERT_EQ(office.StartPlayPpt(path, QRect(10, 10, 100, 100), inbox.window.Handle()), 0);
    CSlideShow* show = office.SlideShow();
    ASSERT_TRUE(show);
    EXPECT_EQ(show->SinkCount(), 1u);
    CSlideShowWindow* window = show->Window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("幻灯片放映")));
    // 720 × 540 points at the top-left, whatever the begin event did before.
    EXPECT_EQ(window->geometry(), QRect(0, 0, 960, 720));
    // Slide size is reported in points, 720 x 540, while the window is 960 x 720 pixels: 4/3
    // pixels per point.
    EXPECT_EQ(office.SlideWidth(), 720);
    EXPECT_EQ(office.SlideHeight(), 540);
    EXPECT_EQ(Shown(window), QColor(Qt::red));

    struct Step
    {
        Qt::Key key;
        int slide;
        QColor colour;
    };
    // Right, Space and PageDown go forward; Left and PageUp go back; Home and End jump to the
    // ends. Left on slide 1 stays there rather than ending or wrapping.
    const Step steps[] = {
        {Qt::Key_Right, 2, Qt::green}, {Qt::Key_Space, 3, Qt::blue},     {Qt::Key_Left, 2, Qt::green},
        {Qt::Key_PageUp, 1, Qt::red},  {Qt::Key_Left, 1, Qt::red},       {Qt::Key_End, 3, Qt::blue},
        {Qt::Key_Home, 1, Qt::red},    {Qt::Key_PageDown, 2, Qt::green},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        QTest::keyClick(window, s.key);
        EXPECT_EQ(window->CurrentSlide(), s.slide);
        EXPECT_EQ(Shown(window), s.colour);
    }
    // A left click advances from 2 to 3, and a right click goes back to 2. Neither ends the show,
    // so nothing has been posted yet.
    QTest::mouseClick(window, Qt::LeftButton);
    EXPECT_EQ(window->CurrentSlide(), 3);
    QTest::mouseClick(window, Qt::RightButton);
    EXPECT_EQ(window->CurrentSlide(), 2);
    inbox.Pump();
    EXPECT_TRUE(inbox.showEnded.empty());

    // Esc posts exactly one notice, (0, 1), and hides the window without deleting it, since the
    // window is used again just below.
    QTest::keyClick(window, Qt::Key_Escape);
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}}));
    EXPECT_FALSE(window->isVisible());
    // A second Esc (or a click) on the ended show reports nothing more.
    QTest::keyClick(window, Qt::Key_Escape);
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded.size(), 1u);

    // Stopping an ended show returns 0 and drops it. Stopping with no show also returns 0. Neither
    // posts again, and no prompt was shown in the whole run.
    EXPECT_EQ(office.StopPlayPpt(), 0);
    EXPECT_FALSE(office.SlideShow());
    EXPECT_EQ(office.StopPlayPpt(), 0);
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded.size(), 1u);
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(SlideShowTest, NextOnTheLastSlideEndsTheShowAndStopBeforeTheEndReportsNothing)
{
    // An empty rectangle is accepted for the window place.
    ASSERT_EQ(office.StartPlayPpt(Pdf({Qt::red, Qt::green}), {}, inbox.window.Handle()), 0);
    // A QPointer so the second half can tell when the window has been deleted.
    QPointer<CSlideShowWindow> window = office.SlideShow()->Window();
    // The first Return moves to slide 2. Return on the last slide ends the show and posts its
    // notice.
    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Return);
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded.size(), 1u);
    EXPECT_EQ(office.StopPlayPpt(), 0);

    ASSERT_EQ(office.StartPlayPpt(Pdf({Qt::red, Qt::green}), {}, inbox.window.Handle()), 0);
    window = office.SlideShow()->Window();
    // Stopping mid-show posts nothing. The window goes through deferred deletion, so the QPointer
    // is null only after DeferredDelete events are sent.
    EXPECT_EQ(office.StopPlayPpt(), 0);
    inbox.Pump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_EQ(inbox.showEnded.size(), 1u);
}

TEST_F(SlideShowTest, PresentationsThatCannotBePlayed)
{
    // Without slides: the message, the end-of-show notice, -1; the show stays until stopped.
    const QString empty = tmp.filePath(QStringLiteral("empty.pdf"));
    ASSERT_TRUE(WriteEmptyPdf(empty));
    // A PDF without pages returns -1 after one prompter message and the end notice. The show
    // object remains, with no window, until StopPlayPpt.
    EXPECT_EQ(office.StartPlayPpt(empty, {}, inbox.window.Handle()), -1);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("你打开的文件为空PPT文档！"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("信息"));
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded, (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}}));
    ASSERT_TRUE(office.SlideShow());
    EXPECT_FALSE(office.SlideShow()->Window());
    EXPECT_EQ(office.StopPlayPpt(), 0);

    // Damaged: nothing is left running and nothing is posted.
    const QString damaged = tmp.filePath(QStringLiteral("damaged.pdf"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4\nnot a document");
    f.close();
    // A file with a PDF header but no readable body, and a missing path, both give 101 and leave
    // no show. The notice count stays at the one from the empty case.
    EXPECT_EQ(office.StartPlayPpt(damaged, {}, inbox.window.Handle()), 101);
    EXPECT_EQ(office.StartPlayPpt(tmp.filePath(QStringLiteral("missing.pdf")), {}, inbox.window.Handle()), 101);
    EXPECT_FALSE(office.SlideShow());
    inbox.Pump();
    EXPECT_EQ(inbox.showEnded.size(), 1u);
}

TEST_F(SlideShowTest, AnOfficePresentationPlaysThroughLibreOfficeOnceOpenedOrByItself)
{
    const QString flat = tmp.filePath(QStringLiteral("lesson.fodp"));
    // Two slides are written flat and converted by the real soffice, with a profile folder under
    // tmp. The test stops if no pptx came out.
    ASSERT_TRUE(testing::WriteFlatPresentation(flat, 2));
    const QString pptx = testing::ConvertWithOffice(flat, QStringLiteral("pptx"), tmp.filePath(QStringLiteral("lo")));
    ASSERT_FALSE(pptx.isEmpty());
    const QString missing = tmp.filePath(QStringLiteral("no-soffice"));

    // A program path that does not exist makes the show's own conversion fail, giving 105 and no
    // show.
    office.Converter().SetProgram(missing);
    EXPECT_EQ(office.StartPlayPpt(pptx, {}, inbox.window.Handle()), 105);
    EXPECT_FALSE(office.SlideShow());

    // Opened as the command opens it, the show takes that conversion: LibreOffice is not needed again.
    office.Converter().SetProgram(QString());
    // An empty program uses the default for OpenDocument. The broken path is set again before
    // StartPlayPpt, so its 0 proves the document's earlier conversion was reused.
    ASSERT_EQ(office.OpenDocument(pptx), 0);
    office.CloseDocuments(kDocPowerPoint);
    office.Converter().SetProgram(missing);
    ASSERT_EQ(office.StartPlayPpt(pptx, {}, inbox.window.Handle()), 0);
    CSlideShowWindow* window = office.SlideShow()->Window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->SlideCount(), 2);
    EXPECT_EQ(office.SlideWidth(), 720);
    EXPECT_EQ(office.SlideHeight(), 540);
    // The red box one inch from the slide's corner, at 4/3 pixels a point.
    const QImage shot = window->grab().toImage();
    // Pixel 150 is 112.5 points, inside the box from 72 to 216 points (96 to 288 px). Pixel 60 is
    // 45 points, outside it.
    EXPECT_TRUE(testing::PixelIs(shot, 150, 150, Qt::red));
    EXPECT_FALSE(testing::PixelIs(shot, 60, 60, Qt::red));
    EXPECT_EQ(office.StopPlayPpt(), 0);

    // Another presentation, not opened before, is converted for the show itself.
    const QString other = tmp.filePath(QStringLiteral("other.pptx"));
    // A copy under a new name has no earlier conversion, so with the default program the show
    // converts it itself.
    ASSERT_TRUE(QFile::copy(pptx, other));
    office.Converter().SetProgram(QString());
    ASSERT_EQ(office.StartPlayPpt(other, {}, inbox.window.Handle()), 0);
    EXPECT_EQ(office.SlideShow()->SlideCount(), 2);
    EXPECT_EQ(office.StopPlayPpt(), 0);
}

}  // namespace
}  // namespace slatix
