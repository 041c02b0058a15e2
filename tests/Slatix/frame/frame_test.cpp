/*
 * Drives a created main frame the way a user or another program would: top-bar and tool-bar
 * buttons, WM_COMMAND ids, posted frame messages, host keys and packets handed to the view. Each
 * test then checks what the engine core, the whiteboard and document tab bars, the status bar, the
 * preview dialog and the prompter show. FrameFixture supplies the frame, its core, the scripted
 * prompter, the owner, host and control; FrameTest adds helpers that build pages and documents and
 * draw shapes through the tool. Answers for dialogs are queued on the prompter before the action
 * that asks, and prompter.shown records each dialog in order. Posted messages only take effect
 * after Pump(), while sent messages and button clicks are checked straight away.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/communication_wnd.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/frame_status_bar.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/page_preview.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/widgets/progress.h"
#include "lib/wire/byte_stream.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "platform/ink/ink_overlay.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/frame/frame_fixture.h"

namespace slatix {
namespace {

class FrameTest : public testing::FrameFixture
{
protected:
    // Posts the new-page-tab message with the name as a string payload and pumps, so the frame has
    // handled it before the caller counts or reads tabs.
    void PostName(int pageId, const std::u16string& name)
    {
        PostStringMessage(frame->Handle(), kMsgNewPageTab, WPARAM(pageId), name);
        Pump();
    }
    // Sent, not posted, so the frame has acted when this returns; combo handlers need
    // CBN_SELCHANGE passed explicitly, since the default notify is BN_CLICKED.
    void Command(int id, int notify = BN_CLICKED)
    {
        SendMessage(frame->Handle(), WM_COMMAND, MakeCommand(id, notify), 0);
    }

    // A document of `pages` pages; the root is returned first. The frame has seen
    // the root's tab and shows the root in its document tab bar.
    std::vector<int> MakeDocument(int pages, const std::u16string& name = u"doc.pdf")
    {
        // Page id 0 is passed and the new root's id is read back from CurrentPageId, so creating
        // the page also makes it current.
        EXPECT_TRUE(Core().NewPage(0, name, kPageDocument, false, false));
        const int root = Core().CurrentPageId();
        std::vector<int> ids{root};
        for (int i = 1; i < pages; ++i) {
            // Each sub page hangs off the root and becomes current in turn, so after the loop the
            // last sub page is current, not the root; callers that need the root shown post
            // kMsgSelectPage.
            EXPECT_TRUE(Core().NewSubPage(0, u"", root, kPageDocument, false, false));
            ids.push_back(Core().CurrentPageId());
        }
        Pump();
        return ids;
    }
    // A filled rectangle, drawn through the tool as the teacher would (client coordinates).
    void DrawRectangle(QPoint from, QPoint to, COLORREF fill)
    {
        // Fill colour and fill flag go into the core's attributes before the tool is chosen, so
        // the new rectangle is drawn filled with that colour.
        Core().MutableAttributes().SetColor(kAttrFillColor, fill);
        Core().MutableAttributes().Set(kAttrFillFlag, 1);
        Command(ID_QUADRILATERAL);
        Core().OnLButtonDown(from.x(), from.y());
        // The preview follows every second move, and the shape keeps the last preview.
        Core().OnMouseMove((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        Core().OnMouseMove(to.x() - 1, to.y() - 1);
        Core().OnMouseMove(to.x(), to.y());
        Core().OnLButtonUp(to.x(), to.y());
    }
    // Keys reach the view as kMsgHostKey, with WM_KEYDOWN as wParam and the virtual key as lParam.
    void HostKey(int vk) { SendMessage(frame->View()->Handle(), kMsgHostKey, WM_KEYDOWN, LPARAM(vk)); }
};

TEST_F(FrameTest, CreationFiresInitOkOnceAndShowsTheFirstWhiteboard)
{
    // Creating the frame in the fixture must already have fired the owner's init notice exactly
    // once, set the global frame pointer and opened one whiteboard tab with the pencil and its ink
    // overlay active.
    EXPECT_TRUE(created);
    EXPECT_EQ(owner.initOk, 1);
    EXPECT_EQ(g_pFrame, frame);
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("白板 1")});
    EXPECT_EQ(frame->WhiteboardTabs()->Current(), 1);
    EXPECT_EQ(frame->DrawingToolBar()->PressedTool(), ID_PENCIL);
    EXPECT_EQ(Core().ShapeKind(), kEntityPen);
    EXPECT_TRUE(frame->View()->Overlay()->Enabled());
    EXPECT_EQ(frame->StatusBar()->PaneText(2), QStringLiteral("100%"));
    EXPECT_EQ(frame->DocumentTabs()->Combo()->itemText(0), QStringLiteral("第 1 页"));
}

TEST_F(FrameTest, OtherProgramsFindTheFrameByTheHiddenWindowsText)
{
    // The window is found by title, as another program would find it, and must be the frame's
    // hidden communication window.
    const HWND found = FindWindowByTitle(QStringLiteral("SlatixFrame!!%"));
    ASSERT_NE(found, 0u);
    EXPECT_EQ(found, frame->CommunicationWindow()->Handle());
    EXPECT_FALSE(frame->CommunicationWindow()->isVisible());

    std::vector<std::pair<UINT, WPARAM>> answers;
    MessageWindow asker(nullptr, [&](UINT msg, WPARAM w, LPARAM l) {
        EXPECT_EQ(l, 0);
        answers.emplace_back(msg, w);
        return LRESULT(0);
    });
    // With a null wParam there is no window to reply to; the check for exactly one answer below
    // shows that this message produced none.
    SendMessage(found, kMsgWhereIsFrame, 0, 0);  // nobody to answer
    // The asker's handle goes in wParam; the reply to it is kMsgFrameIs with the frame's handle as
    // wParam and lParam 0.
    SendMessage(found, kMsgWhereIsFrame, asker.Handle(), 0);
    Pump();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, kMsgFrameIs);
    EXPECT_EQ(answers[0].second, frame->Handle());
}

TEST_F(FrameTest, NamesNewTabsByTheRules)
{
    struct Case
    {
        std::u16string name;
        const char16_t* tab;  // null: no tab added
    };
    // Cases run in order and share the frame, so numbering counts the tabs that earlier cases
    // added: 白板 2 follows the fixture's 白板 1, and 照片 2 follows 照片 1. A name is cut at its first
    // dot ("a.b.c" gives "a") and to 20 characters (21 digits give the first 20). "拍 照" adds no
    // tab.
    const Case cases[] = {
        {u"", u"白板 2"},
        {u"", u"白板 3"},
        {u"照片", u"照片 1"},
        {u"照片", u"照片 2"},
        {u"lesson.ppt", u"lesson"},
        {u"a.b.c", u"a"},
        {u"12345678901234567890.doc", u"12345678901234567890"},
        {u"123456789012345678901.doc", u"12345678901234567890"},
        {u"no extension", u"no extension"},
        {u"几何画板", u"几何画板"},
        {u"拍 照", nullptr},
    };
    // Page ids start at 11 and rise by one per case, so each new tab can be matched to its own
    // page.
    int page = 10;
    for (const Case& c : cases) {
        const int before = frame->WhiteboardTabs()->Count();
        PostName(++page, c.name);
        if (!c.tab) {
            EXPECT_EQ(frame->WhiteboardTabs()->Count(), before);
            continue;
        }
        ASSERT_EQ(frame->WhiteboardTabs()->Count(), before + 1);
        EXPECT_EQ(TabTexts().back(), QString::fromStdU16String(c.tab));
        // Tabs are indexed from 1, so the tab just added sits at before + 1.
        EXPECT_EQ(frame->WhiteboardTabs()->TabAt(before + 1).pageId, page);
    }
}

TEST_F(FrameTest, CameraTabIsSelectedInsteadOfAddedTwice)
{
    // AddTab returns the new tab's index, which is also the count afterwards. Selecting tab 1
    // first shows that announcing the camera page again moves the selection back to the existing
    // tab instead of adding one.
    const int camera = frame->WhiteboardTabs()->AddTab(QStringLiteral("拍 照"), 40);
    frame->WhiteboardTabs()->SetCurrent(1);
    PostName(41, u"拍 照");
    EXPECT_EQ(frame->WhiteboardTabs()->Count(), camera);
    EXPECT_EQ(frame->WhiteboardTabs()->Current(), camera);
}

TEST_F(FrameTest, NewPageCommandAddsAndSelectsATab)
{
    // The new page gets id 2, the next after the fixture's page 1, and its tab becomes current.
    Command(ID_NEWPAGE);
    Pump();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("白板 1"), QStringLiteral("白板 2")}));
    EXPECT_EQ(frame->WhiteboardTabs()->Current(), 2);
    EXPECT_EQ(Core().CurrentPageId(), 2);

    // Closing the second tab removes its page and goes back to the first.
    PostMessage(frame->Handle(), kMsgCloseTab, 2, 0);
    Pump();
    EXPECT_EQ(TabTexts(), QStringList{QStringLiteral("白板 1")});
    EXPECT_EQ(Core().Entities().GetPage(2), nullptr);
    EXPECT_EQ(Core().CurrentPageId(), 1);
}

TEST_F(FrameTest, ToolCommandsSetTheEnginesModeAndShapeKind)
{
    struct Case
    {
        int command;
        int mode;
        int shapeKind;  // -1: not checked
        bool ink;
    };
    // Each row pairs a tool-bar command id with the core mode and shape kind it must set; only
    // 32772 turns the ink overlay on. 32770 and 32771 give the same mode, as do 32777 and 32778,
    // and the checks after the loop tell them apart.
    const Case cases[] = {
        {32768, kModePick, -1, false},
        {32769, kModeRotate, -1, false},
        {32770, kModeErase, -1, false},
        {32771, kModeErase, -1, false},
        {32772, kModeDraw, kEntityPen, true},
        {32773, kModeDraw, kEntityColorPen, false},
        {32774, kModeDraw, kEntityLine, false},
        {32775, kModeDraw, kEntityTriangle, false},
        {32776, kModeDraw, kEntityRectangle, false},
        {32777, kModeDraw, kEntityCircle, false},
        {32778, kModeDraw, kEntityCircle, false},
        {32779, kModeDraw, kEntityMultiangle, false},
        {32780, kModeDraw, kShapeFill, false},
        {32781, kModePickColor, -1, false},
        {32782, kModeDraw, kEntityText, false},
    };
    for (const Case& c : cases) {
        // Through the tool bar, as a click sends it.
        frame->DrawingToolBar()->Button(c.command)->click();
        EXPECT_EQ(Core().Mode(), c.mode) << c.command;
        if (c.shapeKind >= 0) {
            EXPECT_EQ(Core().ShapeKind(), c.shapeKind) << c.command;
        }
        EXPECT_EQ(frame->View()->Overlay()->Enabled(), c.ink) << c.command;
        EXPECT_EQ(frame->DrawingToolBar()->PressedTool(), c.command);
    }
    // This is checked after the whole loop, so it is the erase kind left after the later erase
    // command and every tool that followed it.
    EXPECT_EQ(Core().EraseKind(), 1);
    frame->DrawingToolBar()->Button(32777)->click();
    // 32777 and 32778 both draw circles; the ellipse attribute is 0 after the first and 1 after
    // the second.
    EXPECT_EQ(Core().Attributes().GetInt(kAttrEllipse), 0);
    frame->DrawingToolBar()->Button(32778)->click();
    EXPECT_EQ(Core().Attributes().GetInt(kAttrEllipse), 1);
    frame->DrawingToolBar()->Button(32779)->click();
    EXPECT_EQ(Core().Attributes().GetInt(kAttrPolygonValue), 0);

    // The hand, the common tools, the zoom buttons and the combos of the recording bar.
    frame->DrawingToolBar()->Button(32772)->click();
    Command(ID_REC_HAND);
    EXPECT_EQ(Core().Mode(), kModeDragAll);
    EXPECT_FALSE(frame->View()->Overlay()->Enabled());
    frame->DrawingToolBar()->Button(ID_SPOTLIGHT)->click();
    EXPECT_EQ(Core().Mode(), kModeSpotlight);
    CSubBar* bar = frame->TopBar()->SubBar();
    bar->Button(ID_ZOOM_IN)->click();
    // One zoom-in step takes the page from 100 to 125, and the status pane shows the new value.
    EXPECT_EQ(Core().CurrentPage()->zoom, 125);
    EXPECT_EQ(frame->StatusBar()->PaneText(2), QStringLiteral("125%"));
    // Four more presses end at 200, not the 225 that four more 25-point steps would reach, and the
    // button is then disabled.
    for (int i = 0; i < 4; ++i) bar->Button(ID_ZOOM_IN)->click();
    EXPECT_EQ(Core().CurrentPage()->zoom, 200);
    EXPECT_FALSE(bar->Button(ID_ZOOM_IN)->isEnabled());
    bar->WidthCombo()->SelectValue(8);
    Command(ID_REC_WIDTH, CBN_SELCHANGE);
    // Pen width 8 reaches the core as 8 and the ink overlay's default drawing width as 240.0.
    EXPECT_EQ(Core().Attributes().GetInt(kAttrPenWidth), 8);
    EXPECT_DOUBLE_EQ(frame->View()->Overlay()->DefaultDrawingAttributes().width, 240.0);
    bar->DashCombo()->SelectValue(3);
    Command(ID_REC_DASH, CBN_SELCHANGE);
    EXPECT_EQ(Core().Attributes().GetInt(kAttrDashStyle), 3);
    bar->LineEndCombo()->SelectValue(2);
    // The combo already holds 2, yet the attribute stays 0: the frame reads the combo only on
    // CBN_SELCHANGE.
    Command(ID_REC_LINEEND, BN_CLICKED);  // not a selection change: nothing
    EXPECT_EQ(Core().Attributes().GetInt(kAttrLineEnd), 0);
    Command(ID_REC_LINEEND, CBN_SELCHANGE);
    EXPECT_EQ(Core().Attributes().GetInt(kAttrLineEnd), 2);
}

TEST_F(FrameTest, LeavingThePencilThroughTheFrameResetsTheEnginesInk)
{
    // The pencil's ink went off at the canvas edge. Each of the frame's ways out of
    // drawing must leave the engine's ink off and inside the canvas again, as the
    // engine's own tool change does; a stale "outside" would outlive the tool.
    const int sketchpad = frame->WhiteboardTabs()->AddTab(QString::fromUtf16(kSketchpadTab), 40);
    // AddTab returns each tab's index, which is what kMsgTabSelected takes as wParam.
    const int camera = frame->WhiteboardTabs()->AddTab(QString::fromUtf16(kCameraTab), 41);
    const struct
    {
        const char* name;
        std::function<void()> leave;
    } ways[] = {
        {"hand button", [&] { Command(ID_REC_HAND); }},
        {"sketchpad tab", [&] { SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(sketchpad), 0); }},
        {"camera tab", [&] { SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(camera), 0); }},
    };
    for (const auto& way : ways) {
        // Each round starts again from tab 1 with the pencil, because the previous way left
        // drawing.
        SendMessage(frame->Handle(), kMsgTabSelected, 1, 0);
        Command(ID_PENCIL);
        ASSERT_TRUE(Core().InkEnabled()) << way.name;
        // A move 50 past the canvas's right edge with the pencil active sets the core's outside
        // flag and switches the overlay off. This is the state that each way out must clear.
        Core().OnMouseMove(Core().CanvasWidth() + 50, 10);
        ASSERT_TRUE(Core().InkOutsideCanvas()) << way.name;
        ASSERT_FALSE(frame->View()->Overlay()->Enabled()) << way.name;

        way.leave();
        EXPECT_FALSE(Core().InkEnabled()) << way.name;
        EXPECT_FALSE(Core().InkOutsideCanvas()) << way.name;
        EXPECT_FALSE(frame->View()->Overlay()->Enabled()) << way.name;
    }
    // The camera tab was the last way tried, so the core ends in camera mode.
    EXPECT_EQ(Core().Mode(), kModeCamera);
}

TEST_F(FrameTest, ClearScreenAsksAndClearsOnYes)
{
    // 32776 is the rectangle tool in the table above; a press, two moves and a release on the
    // viewport draw one shape.
    frame->DrawingToolBar()->Button(32776)->click();
    QWidget* viewport = frame->View()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(viewport, QPoint(90, 80));
    QTest::mouseMove(viewport, QPoint(120, 100));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(120, 100));
    ASSERT_EQ(Core().CurrentPage()->entities.size(), 1u);

    // The first clear-screen press is answered No and must leave the shape; the second is answered
    // Yes.
    prompter.messageAnswers = {IDNO, IDYES};
    frame->TopBar()->Button(ID_CLEARSCREEN)->click();
    EXPECT_EQ(Core().CurrentPage()->entities.size(), 1u);
    frame->TopBar()->Button(ID_CLEARSCREEN)->click();
    EXPECT_TRUE(Core().CurrentPage()->entities.empty());
    // Each press asks exactly once, so there are two records, and the first holds the question's
    // text and caption.
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("您确认要清除本页所有内容吗？"));
    EXPECT_EQ(prompter.shown[0].caption, QStringLiteral("提示"));
}

TEST_F(FrameTest, ColourButtonAsksOnlyWhenClicked)
{
    prompter.colorAnswers = {QColor(0, 128, 255)};
    // Posted with 1, 1, the message asks the prompter for a colour, which becomes both the core's
    // pen colour and the button's pen swatch.
    PostMessage(frame->Handle(), kMsgChooseColor, 1, 1);
    Pump();
    EXPECT_EQ(Core().Attributes().GetColor(kAttrPenColor), RGB(0, 128, 255));
    EXPECT_EQ(frame->DrawingToolBar()->ColorButton()->PenColor(), QColor(0, 128, 255));
    // The eyedropper's repaint request asks nothing.
    Core().MutableAttributes().SetColor(kAttrFillColor, RGB(1, 2, 3));
    PostMessage(frame->Handle(), kMsgChooseColor, 0, 0);
    Pump();
    // Only the one colour dialog from the first message is recorded; the 0, 0 message just
    // repaints the fill swatch from the attributes.
    EXPECT_EQ(prompter.Kinds(), std::vector<QString>{QStringLiteral("ChooseColor")});
    EXPECT_EQ(frame->DrawingToolBar()->ColorButton()->FillColor(), QColor(1, 2, 3));
}

TEST_F(FrameTest, AltF4AndEscapeNeverCloseTheBoard)
{
    struct Case
    {
        UINT message;
        int key;
        bool handled;
    };
    // FilterKeys returns true when the frame swallows the key. Alt+F4 as a system key is
    // swallowed, and so is Escape as key down, char and key up. F4 as a plain key down, letters
    // and Enter pass on.
    const Case cases[] = {
        {kMsgSysKeyDown, VK_F4, true},  {WM_KEYDOWN, VK_ESCAPE, true}, {kMsgChar, VK_ESCAPE, true},
        {WM_KEYUP, VK_ESCAPE, true},    {WM_KEYDOWN, VK_F4, false},    {WM_KEYDOWN, 'A', false},
        {WM_KEYDOWN, VK_RETURN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame->FilterKeys(MSG{0, c.message, WPARAM(c.key), 0, frame->View()}), c.handled)
            << c.message << " " << c.key;
    }
    // Enter in the web address box is the board's, whatever the role.
    QLineEdit* address = frame->TopBar()->WebBar()->AddressBox()->lineEdit();
    // As a guest, Enter in the address box is still swallowed, but no page is opened: the count
    // stays 1.
    frame->SetRole(1);
    EXPECT_TRUE(frame->FilterKeys(MSG{0, WM_KEYDOWN, WPARAM(VK_RETURN), 0, address}));
    EXPECT_EQ(Core().PageCount(), 1);  // a guest opens nothing

    // Neither WM_CLOSE nor a window close reaches the frame, in full screen too.
    SendMessage(frame->Handle(), WM_CLOSE, 0, 0);
    frame->SetRole(0);
    // SetFullScreen returns 1 when it switched; in full screen close() must refuse and the frame
    // must stay visible.
    ASSERT_EQ(frame->SetFullScreen(true, false), 1);
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->SetFullScreen(false, false), 1);
    // Leaving full screen puts the frame back under the fixture's control widget.
    EXPECT_EQ(frame->parentWidget(), control);
}

TEST_F(FrameTest, FullScreenFollowsPermissionAndGuestRules)
{
    // With the owner's permission off the switch returns 0, and the frame stays windowed.
    owner.fullScreenEnabled = false;
    EXPECT_EQ(frame->SetFullScreen(true, false), 0);
    EXPECT_FALSE(frame->IsFullScreen());
    owner.fullScreenEnabled = true;

    CImageButton* all = frame->TopBar()->Button(ID_FULLSCREEN_ALL);
    frame->SetRole(1);
    all->click();  // a guest: back as it was, nothing switched
    EXPECT_FALSE(all->isChecked());
    EXPECT_FALSE(frame->IsFullScreen());
    frame->SetRole(0);
    all->click();
    EXPECT_TRUE(frame->IsFullScreen());
    // In full screen the host window is hidden, and it is shown again on the way back.
    EXPECT_FALSE(host.isVisible());
    all->click();
    EXPECT_FALSE(frame->IsFullScreen());
    EXPECT_TRUE(host.isVisible());

    // While a recording forbids it the main bar disables both buttons.
    SendMessage(frame->TopBar()->MainBar()->Handle(), kMsgRecordingState, 0, 0);
    EXPECT_FALSE(frame->TopBar()->Button(ID_FULLSCREEN)->isEnabled());
    EXPECT_FALSE(all->isEnabled());
    SendMessage(frame->TopBar()->MainBar()->Handle(), kMsgRecordingState, 1, 0);
    EXPECT_TRUE(all->isEnabled());
}

TEST_F(FrameTest, DocumentTabBarSkipsMissingPagesAndIgnoresGuests)
{
    // A document of four pages chained to page 2; its third page has not arrived.
    ASSERT_TRUE(Core().NewPage(0, u"doc.pdf", kPageDocument, false, false));
    Pump();
    const int root = Core().CurrentPageId();
    std::vector<int> subPages{root};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Core().NewSubPage(0, u"", root, kPageDocument, false, false));
        subPages.push_back(Core().CurrentPageId());
    }
    // subPages[2] is the third of four pages. It still gets a combo entry, which is why the count
    // below is 4, but Next steps over it.
    Core().Entities().GetPage(subPages[2])->available = false;
    // Selecting the root by id makes the document bar show this document from its first page.
    PostMessage(frame->Handle(), kMsgSelectPage, WPARAM(root), 0);
    Pump();
    CDocTabCtrl* doc = frame->DocumentTabs();
    ASSERT_EQ(doc->Combo()->count(), 4);
    EXPECT_EQ(doc->Combo()->itemText(3), QStringLiteral("第 4 页"));
    EXPECT_EQ(doc->CurrentSubPage(), root);

    doc->PreviousButton()->click();  // on the first page: nothing
    EXPECT_EQ(doc->CurrentSubPage(), root);
    // As a guest, Next moves neither the bar nor the core.
    frame->SetRole(1);
    doc->NextButton()->click();
    EXPECT_EQ(doc->CurrentSubPage(), root);
    EXPECT_EQ(Core().CurrentPageId(), root);
    frame->SetRole(0);
    doc->NextButton()->click();
    EXPECT_EQ(doc->CurrentSubPage(), subPages[1]);
    EXPECT_EQ(Core().CurrentPageId(), subPages[1]);
    doc->NextButton()->click();  // the third has not arrived: skipped
    EXPECT_EQ(doc->CurrentSubPage(), subPages[3]);
    EXPECT_EQ(Core().CurrentPageId(), subPages[3]);
    // Previous from page 4 also skips the unavailable page 3 and lands on page 2.
    doc->PreviousButton()->click();
    EXPECT_EQ(doc->CurrentSubPage(), subPages[1]);

    // kMsgSubPage selects a sub page and goes there.
    PostMessage(frame->Handle(), kMsgSubPage, WPARAM(root), LPARAM(subPages[3]));
    Pump();
    EXPECT_EQ(doc->CurrentSubPage(), subPages[3]);
    EXPECT_EQ(Core().CurrentPageId(), subPages[3]);
}

TEST_F(FrameTest, GuestClicksOnTabsDoNothing)
{
    Command(ID_NEWPAGE);
    Pump();
    CWBTabCtrl* tabs = frame->WhiteboardTabs();
    ASSERT_EQ(tabs->Count(), 2);
    frame->SetRole(1);
    // Tabs are 1-based: TabRect(1) is the first tab and CloseRect(1) its close box. As a guest,
    // neither click changes the selection or the count; as teacher, the same kind of clicks select
    // tab 1 and close tab 2.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(1).center());
    Pump();
    EXPECT_EQ(tabs->Current(), 2);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->CloseRect(1).center());
    Pump();
    EXPECT_EQ(tabs->Count(), 2);
    frame->SetRole(0);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->TabRect(1).center());
    Pump();
    EXPECT_EQ(tabs->Current(), 1);
    EXPECT_EQ(Core().CurrentPageId(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->CloseRect(2).center());
    Pump();
    EXPECT_EQ(tabs->Count(), 1);
}

TEST_F(FrameTest, StatusTextShowsAfterADelayAndGoes)
{
    // Shown 1.5 s after the call, gone the given 600 ms after that. Timers fire
    // late under load but at most 5 % early (coarse timers), so only lower
    // bounds with that margin are checked.
    const QString text = QStringLiteral("同步失败，请重新进入...");
    QElapsedTimer clock;
    clock.start();
    frame->ShowStatusText(text, 600);
    // A poll sees a change late, so the last poll that did not see it yet is
    // the bound on when it happened: the time it was shown is measured from that.
    qint64 notYet = 0;
    // Polls every 10 ms for at most 20 s and returns the elapsed time when the condition is first
    // seen; notYet keeps the last time it was still false.
    auto waitFor = [&](auto done) {
        while (!done() && clock.elapsed() < 20000) {
            notYet = clock.elapsed();
            QTest::qWait(10);
        }
        return clock.elapsed();
    };
    const qint64 shown = waitFor([&] { return frame->StatusBar()->PaneText(0) == text; });
    // 1425 ms is the 1.5 s delay less 5 %.
    EXPECT_GE(shown, 1425);
    const qint64 shownAfter = notYet;
    const qint64 cleared = waitFor([&] { return frame->StatusBar()->PaneText(0).isEmpty(); });
    // 600 ms less 5 % is 570, so 560 leaves some extra room. The duration is measured from the
    // last poll before the text showed, so it can only come out long, never short.
    EXPECT_GE(cleared - shownAfter, 560);
    // Reaching 20000 would mean the poll timed out rather than seeing the pane cleared.
    EXPECT_LT(cleared, 20000);
}

// ---- pages: preview, keys, availability, page ids, progress ----

CPagePreviewDlg* OpenPreview(CMainFrame* frame)
{
    // For a teacher the preview button must be visible and enabled. The dialog is fetched from the
    // frame after the click, so the result is null if none opened.
    CImageButton* button = frame->TopBar()->Button(ID_PREVIEW);
    EXPECT_TRUE(button && button->isVisibleTo(frame) && button->isEnabled());
    if (button) button->click();
    return frame->Preview();
}

void RenderAll(CPagePreviewDlg* preview)
{
    // RenderSome returns true once nothing is left to draw; each call is passed 1000, and the loop
    // runs until every picture is ready.
    while (!preview->RenderSome(1000)) {
    }
}

QStringList Labels(const CPagePreviewDlg* preview)
{
    QStringList labels;
    for (int i = 0; i < preview->Count(); ++i) labels << preview->EntryAt(i).label;
    return labels;
}

// Returns -1 when no row holds the page, which the tests use to show that a page has left the
// list.
int RowOf(const CPagePreviewDlg* preview, int pageId)
{
    for (int i = 0; i < preview->Count(); ++i) {
        if (preview->EntryAt(i).pageId == pageId) return i;
    }
    return -1;
}

void ClickRow(CPagePreviewDlg* preview, int row)
{
    QListWidget* list = preview->List();
    // Scrolls first, so the row has an on-screen rectangle for the click to land in.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Where a board point lands in a 120 × 120 picture of a page at 100 %.
QPoint ThumbnailPoint(QPoint board)
{
    // The page is scaled so its height fills the 120-pixel square, the scaled width is centred
    // horizontally, and both coordinates are truncated to ints.
    const double factor = 120.0 / kCanvasHeight;
    const double left = (120.0 - kCanvasWidth * factor) / 2.0;
    return QPoint(int(left + board.x() * factor), int(board.y() * factor));
}

TEST_F(FrameTest, PreviewListsEveryPageInOrderAndFollowsTheBoard)
{
    // Page 2 is current, so the red rectangle lands on it; the document's three pages then take
    // the ids after 2.
    Command(ID_NEWPAGE);  // 白板 2, current
    Pump();
    DrawRectangle({100, 100}, {600, 700}, RGB(255, 0, 0));
    const std::vector<int> doc = MakeDocument(3);

    CPagePreviewDlg* preview = OpenPreview(frame);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("预览"));
    // Rows list pages in page order; a document page is labelled with the file name without its
    // extension and its page number.
    EXPECT_EQ(Labels(preview),
              (QStringList{QStringLiteral("白板 1"), QStringLiteral("白板 2"), QStringLiteral("doc 第 1 页"),
                           QStringLiteral("doc 第 2 页"), QStringLiteral("doc 第 3 页")}));
    // Row 3 is the document's second page; each sub page's row also carries its root's id.
    EXPECT_EQ(preview->EntryAt(3).pageId, doc[1]);
    EXPECT_EQ(preview->EntryAt(3).rootId, doc[0]);
    EXPECT_EQ(preview->CurrentRow(), RowOf(preview, Core().CurrentPageId()));
    EXPECT_EQ(preview->List()->iconSize(), QSize(120, 120));

    // Pictures come from the pages: the red rectangle shows on page 2 only.
    RenderAll(preview);
    // (350, 400) lies inside the rectangle from (100, 100) to (600, 700), so at that thumbnail
    // point page 2 is red and page 1 is white.
    const QPoint inside = ThumbnailPoint({350, 400});
    const QImage drawn = preview->PictureAt(1);
    ASSERT_EQ(drawn.size(), QSize(120, 120));
    EXPECT_EQ(drawn.pixelColor(inside), QColor(255, 0, 0));
    EXPECT_EQ(preview->PictureAt(0).pixelColor(inside), QColor(Qt::white));

    // A new page appears (the check runs by itself while the window is open) and is marked current.
    Command(ID_NEWPAGE);
    Pump();
    // The preview notices the new page by itself; this polls up to 100 times at 20 ms for the
    // sixth row.
    for (int i = 0; i < 100 && preview->Count() != 6; ++i) QTest::qWait(20);
    ASSERT_EQ(preview->Count(), 6);
    EXPECT_EQ(preview->EntryAt(5).label, QStringLiteral("白板 3"));
    EXPECT_EQ(preview->CurrentRow(), 5);
    EXPECT_TRUE(preview->List()->item(5)->font().bold());
    EXPECT_FALSE(preview->List()->item(RowOf(preview, doc[0]))->font().bold());

    // Drawing on it makes its picture stale, and only its picture.
    RenderAll(preview);
    const QImage before = preview->PictureAt(5);
    DrawRectangle({100, 100}, {600, 700}, RGB(0, 0, 255));
    // Sync makes the preview compare the pages now instead of waiting for its own check. Only row
    // 5 was drawn on, so exactly one picture is pending.
    preview->Sync();
    EXPECT_EQ(preview->PendingCount(), 1);
    RenderAll(preview);
    EXPECT_NE(preview->PictureAt(5), before);
    EXPECT_EQ(preview->PictureAt(5).pixelColor(inside), QColor(0, 0, 255));

    // Closing the tab of page 2 takes it out of the list; the pictures of the others stay.
    PostMessage(frame->Handle(), kMsgCloseTab, 2, 0);
    Pump();
    preview->Sync();
    EXPECT_EQ(Labels(preview),
              (QStringList{QStringLiteral("白板 1"), QStringLiteral("doc 第 1 页"), QStringLiteral("doc 第 2 页"),
                           QStringLiteral("doc 第 3 页"), QStringLiteral("白板 3")}));
    EXPECT_EQ(RowOf(preview, 2), -1);
    for (int row = 0; row < preview->Count(); ++row) EXPECT_TRUE(preview->IsRendered(row)) << row;
}

TEST_F(FrameTest, ClickInThePreviewGoesToThePage)
{
    const std::vector<int> doc = MakeDocument(3);
    Command(ID_NEWPAGE);
    Pump();
    CPagePreviewDlg* preview = OpenPreview(frame);
    ASSERT_NE(preview, nullptr);
    Pump();

    // A document's second page: its tab, its combo entry and the page itself.
    ClickRow(preview, RowOf(preview, doc[1]));
    Pump();
    EXPECT_EQ(Core().CurrentPageId(), doc[1]);
    EXPECT_EQ(frame->WhiteboardTabs()->TabAt(frame->WhiteboardTabs()->Current()).pageId, doc[0]);
    EXPECT_EQ(frame->DocumentTabs()->CurrentSubPage(), doc[1]);
    EXPECT_EQ(preview->CurrentRow(), RowOf(preview, doc[1]));

    // Page 1 is the first whiteboard, in row 0.
    ClickRow(preview, RowOf(preview, 1));
    Pump();
    EXPECT_EQ(Core().CurrentPageId(), 1);
    EXPECT_EQ(frame->WhiteboardTabs()->Current(), 1);
    EXPECT_EQ(preview->CurrentRow(), 0);

    // A guest only watches: the click moves nothing and the mark stays.
    frame->SetRole(1);
    ClickRow(preview, RowOf(preview, doc[2]));
    Pump();
    EXPECT_EQ(Core().CurrentPageId(), 1);
    EXPECT_EQ(preview->CurrentRow(), 0);
    EXPECT_TRUE(preview->List()->item(0)->isSelected());
}

TEST_F(FrameTest, PageUpAndPageDownMoveThroughTheDocument)
{
    const std::vector<int> doc = MakeDocument(3);
    PostMessage(frame->Handle(), kMsgSelectPage, WPARAM(doc[0]), 0);
    Pump();
    ASSERT_EQ(Core().CurrentPageId(), doc[0]);
    // Page Up on the first page and Page Down on the last page both stay put; the steps walk from
    // doc[0] to doc[2] and back, so both ends are checked.
    const struct
    {
        int key;
        int page;
    } steps[] = {{VK_PRIOR, doc[0]}, {VK_NEXT, doc[1]},  {VK_NEXT, doc[2]},
                 {VK_NEXT, doc[2]},  {VK_PRIOR, doc[1]}, {VK_PRIOR, doc[0]}};
    for (const auto& step : steps) {
        HostKey(step.key);
        EXPECT_EQ(Core().CurrentPageId(), step.page) << "after key " << step.key;
        EXPECT_EQ(frame->DocumentTabs()->CurrentSubPage(), step.page);
    }
    // As a guest, Page Down leaves the root current.
    frame->SetRole(1);
    HostKey(VK_NEXT);
    EXPECT_EQ(Core().CurrentPageId(), doc[0]);
}

TEST_F(FrameTest, PageAvailabilityRefreshesTheDocumentEntries)
{
    const std::vector<int> doc = MakeDocument(3);
    PostMessage(frame->Handle(), kMsgSelectPage, WPARAM(doc[0]), 0);
    Pump();
    CDocTabCtrl* tabs = frame->DocumentTabs();
    // An entry counts as enabled when its model item is; the result is false if the combo's model
    // is not a QStandardItemModel.
    auto enabled = [&](int index) {
        const auto* model = qobject_cast<const QStandardItemModel*>(tabs->Combo()->model());
        return model && model->item(index)->isEnabled();
    };
    ASSERT_TRUE(enabled(1));

    // Locally: the page goes, its entry is disabled and skipped.
    Core().SetPageAvailable(false, 0, doc[1]);
    Pump();
    EXPECT_FALSE(enabled(1));
    tabs->NextButton()->click();
    EXPECT_EQ(Core().CurrentPageId(), doc[2]);

    // From the room: CC_PAGEAVAILABLY through the view's packet path.
    wire::VByteStream payload;
    payload.WriteInt32(doc[1]);
    payload.WriteByte(1);
    const std::vector<std::uint8_t> frameBytes = wire::EncodeCommandFrame(wire::CC_PAGEAVAILABLY, payload.Bytes());
    // The view is handed the encoded frame without its first four bytes, with the size reduced by
    // the same four.
    SendMessage(frame->View()->Handle(), kMsgPacket, WPARAM(frameBytes.size() - 4), LPARAM(frameBytes.data() + 4));
    Pump();
    EXPECT_TRUE(Core().Entities().GetPage(doc[1])->available);
    EXPECT_TRUE(enabled(1));
    EXPECT_EQ(tabs->CurrentSubPage(), doc[2]);  // the shown page stays selected
    // Previous from doc[2] reaches doc[1] again, now that it is available.
    tabs->PreviousButton()->click();
    EXPECT_EQ(Core().CurrentPageId(), doc[1]);

    // A page of another document leaves this one's entries alone.
    const std::vector<int> other = MakeDocument(2, u"other.pdf");
    PostMessage(frame->Handle(), kMsgSelectPage, WPARAM(doc[0]), 0);
    Pump();
    Core().SetPageAvailable(false, 0, other[1]);
    Pump();
    EXPECT_EQ(tabs->Document(), doc[0]);
    EXPECT_TRUE(enabled(1));

    // A board read with the document: the entries show what the file says.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.ep"));
    // doc[2] is unavailable when the board is written and made available only afterwards. Reading
    // the file back must turn its entry off again, while entry 1 stays on.
    Core().SetPageAvailable(false, 0, doc[2]);
    Pump();
    // The call with false writes the board to path; the call with true below reads it back.
    ASSERT_TRUE(Core().OpenOrSave(path, false, false, false, false));
    Core().SetPageAvailable(false, 1, doc[2]);
    Pump();
    ASSERT_TRUE(Core().OpenOrSave(path, true, false, false, false));
    Pump();
    // The file's pages replace the tabs rather than adding to them.
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("白板 1"), QStringLiteral("doc"), QStringLiteral("other")}));
    PostMessage(frame->Handle(), kMsgSelectPage, WPARAM(doc[0]), 0);
    Pump();
    ASSERT_EQ(tabs->Combo()->count(), 3);
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
}

TEST_F(FrameTest, NewPageBelowTheHighestIdKeepsOneTabPerPage)
{
    // Two new pages take ids 2 and 3, with 3 current, so the rectangle is drawn on page 3.
    Command(ID_NEWPAGE);
    Command(ID_NEWPAGE);
    Pump();
    ASSERT_EQ(Core().MaxPageId(), 3);
    DrawRectangle({10, 10}, {80, 80}, RGB(0, 255, 0));
    const std::size_t drawn = Core().Entities().GetPage(3)->entities.size();
    ASSERT_EQ(drawn, 1u);

    // As a received new-page message or a board record with a smaller id would ask.
    ASSERT_TRUE(Core().NewPage(2, u"again", kPageWhiteboard, false, false));
    Pump();
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("白板 1"), QStringLiteral("白板 2"), QStringLiteral("白板 3")}));
    EXPECT_EQ(Core().PageCount(), 3);
    EXPECT_EQ(Core().CurrentPageId(), 3);
    EXPECT_EQ(frame->WhiteboardTabs()->Current(), 3);
    EXPECT_EQ(Core().Entities().GetPage(3)->entities.size(), drawn);

    // The frame itself keeps to one tab per page, whoever announces the page again.
    PostName(2, u"twice");
    EXPECT_EQ(frame->WhiteboardTabs()->Count(), 3);
}

TEST_F(FrameTest, SaveAndOpenNumbersMeanTheSameEverywhere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lesson.ep"));
    struct Case
    {
        int id;
        const char* kind;
        const char16_t* title;
    };
    const Case cases[] = {{ID_BAR_SAVE, "SaveFile", u"保存为白板文档"}, {ID_BAR_OPEN, "OpenFile", u"打开白板文档"}};
    // The ids must be 208 and 209, which the raw OnCommand calls further down rely on.
    ASSERT_EQ(ID_BAR_SAVE, 208);
    ASSERT_EQ(ID_BAR_OPEN, 209);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString title = QString::fromUtf16(c.title);
        CImageButton* button = frame->TopBar()->Button(c.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), title);
        // The button, a command to the frame and a command to the view ask the same.
        const std::function<void()> ways[] = {[&] { button->click(); }, [&] { Command(c.id); },
                                              [&] { frame->View()->OnCommand(c.id); }};
        for (const auto& way : ways) {
            prompter.shown.clear();
            // The file dialog is answered with no file, so each way records exactly one dialog and
            // does nothing else.
            prompter.fileAnswers.push_back(std::nullopt);
            way();
            ASSERT_EQ(prompter.shown.size(), 1u);
            EXPECT_EQ(prompter.shown[0].kind, QLatin1String(c.kind));
            // The dialog's caption is the same text as the button's tooltip.
            EXPECT_EQ(prompter.shown[0].caption, title);
        }
    }

    // And they do it: 208 writes the board, 209 reads it back through the view.
    DrawRectangle({10, 10}, {80, 80}, RGB(0, 0, 0));
    prompter.fileAnswers.push_back(path);
    frame->View()->OnCommand(208);
    ASSERT_TRUE(QFile::exists(path));
    // Yes to the clear-screen question empties page 1, so reading the file back can be seen
    // restoring its one shape.
    prompter.messageAnswers.push_back(IDYES);
    Command(ID_CLEARSCREEN);
    ASSERT_TRUE(Core().Entities().GetPage(1)->entities.empty());
    prompter.fileAnswers.push_back(path);
    frame->View()->OnCommand(209);
    Pump();
    ASSERT_NE(Core().Entities().GetPage(1), nullptr);
    EXPECT_EQ(Core().Entities().GetPage(1)->entities.size(), 1u);
}

TEST_F(FrameTest, ProgressBarFollowsTheTransferOfTheSelectedPage)
{
    Command(ID_NEWPAGE);
    Pump();
    CMacProgressCtrl* bar = frame->Progress(0);
    // The transfer is set for page 1 while page 2 is shown, so the bar stays hidden.
    frame->SetTransferProgress(1, 40, QStringLiteral("上传 40%"));
    EXPECT_FALSE(bar->isVisibleTo(frame));  // page 2 is shown

    struct
    {
        int tab;
        bool shown;
    } const switches[] = {{1, true}, {2, false}, {1, true}};
    for (const auto& s : switches) {
        SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(s.tab), 0);
        EXPECT_EQ(bar->isVisibleTo(frame), s.shown) << "tab " << s.tab;
    }
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(bar->text(), QStringLiteral("上传 40%"));
    // A value of 100 hides the bar. After 99 the bar shows again once tab 1 is selected again.
    frame->SetTransferProgress(1, 100, {});  // finished
    EXPECT_FALSE(bar->isVisibleTo(frame));
    frame->SetTransferProgress(1, 99, {});
    SendMessage(frame->Handle(), kMsgTabSelected, 2, 0);
    SendMessage(frame->Handle(), kMsgTabSelected, 1, 0);
    EXPECT_TRUE(bar->isVisibleTo(frame));
    // Clearing the page's progress hides the bar even on its own tab.
    frame->ClearTransferProgress(1);
    EXPECT_FALSE(bar->isVisibleTo(frame));
}

TEST(PictureDrawers, BarIniListsFoldersOfPictures)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("shapes"));
    QDir(dir.path()).mkpath(QStringLiteral("empty"));
    for (const char* name : {"b.png", "a.svg", "notes.txt"}) {
        QFile f(dir.filePath(QStringLiteral("shapes/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (QLatin1String(name).endsWith(QLatin1String(".svg"))) {
            // Only the svg gets valid content. b.png is empty and notes.txt is not a picture, yet
            // the drawer lists a.svg and b.png, sorted by name.
            f.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)");
        }
    }
    QFile ini(dir.filePath(QStringLiteral("bar.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Three entries: "shapes" with pictures, an empty name and "empty" with no files. The empty
    // name is dropped, so two drawers take consecutive command ids from ID_DRAWER_FIRST.
    ini.write("[settings]\r\ncnt=3\r\nbar1=shapes\r\nbar2=\r\nbar3=empty\r\n");
    ini.close();
    CDialogToolBar bar(Look::TrueColour, 0, dir.path(), ini.fileName(), nullptr);
    ASSERT_EQ(bar.Drawers().size(), 2u);
    EXPECT_EQ(bar.Drawers()[0].commandId, ID_DRAWER_FIRST);
    EXPECT_EQ(bar.Drawers()[0].pictures, (QStringList{dir.filePath(QStringLiteral("shapes/a.svg")),
                                                      dir.filePath(QStringLiteral("shapes/b.png"))}));
    EXPECT_EQ(bar.Drawers()[1].commandId, ID_DRAWER_FIRST + 1);
    // The drawer over the folder with no pictures gets a disabled button.
    EXPECT_FALSE(bar.Button(ID_DRAWER_FIRST + 1)->isEnabled());
}

}  // namespace
}  // namespace slatix
