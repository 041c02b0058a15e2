/*
 * Drives the board view's text tool with real mouse and key events and checks what lands on the
 * current page and on the link. The fixture sizes, links and shows a CMainView, runs its initial
 * update and picks the text tool, so each test starts with the in-place CDrawEdit box hidden.
 * Clicks on the viewport then alternate between placing that box and committing its text as a
 * CText entity. Texts() reads those entities back, and RecordingLink counts what was sent. Later
 * tests cover the separate text dialog, and the save and open commands with a scripted prompter
 * answering the file dialogs.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "Slatix/engine/view/draw_edit.h"
#include "Slatix/engine/view/edit_dlg.h"
#include "Slatix/engine/view/main_view.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/engine/board_test_support.h"

namespace slatix {
namespace {

class TextBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(800, 600);
        view.Core().SetLink(&link);
        view.show();
        view.OnInitialUpdate();
        view.OnCommand(ID_TEXT);
    }
    // Points are viewport coordinates, and the click carries no modifier keys.
    void ClickAt(QPoint p) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p); }
    // Dereferences the view's edit box unchecked, so every test relies on the view holding one
    // from its initial update on.
    CDrawEdit& Box() { return *view.DrawEdit(); }
    // Typed as key presses; characters without a key on the test keyboard go in as input text.
    void Type(const QString& text)
    {
        // ASCII characters go through keyClicks so the box's own key handling sees them. Anything
        // else is inserted directly. For "你好 board", the two Chinese characters are inserted and
        // the space and "board" arrive as six key presses.
        for (QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(&Box(), QString(c));
            } else {
                Box().insertPlainText(QString(c));
            }
        }
    }
    // Re-reads the current page on every call, in page order. The pointers belong to the page's
    // entities, which the tests change between calls.
    std::vector<const CText*> Texts()
    {
        std::vector<const CText*> out;
        for (const auto& e : view.Core().CurrentPage()->entities) {
            if (e->m_nType == kEntityText) out.push_back(static_cast<const CText*>(e.get()));
        }
        return out;
    }

    // Members are destroyed in reverse order, so the view goes before the link it was given and
    // before the scratch folder holding saved files.
    testing::ScratchFolder scratch;
    testing::RecordingLink link;
    CMainView view;
};

// The text is committed with the box's top-left (100,150) as its hit corner and is sent once over
// the link. A show-and-hide pair with nothing typed adds nothing.
TEST_F(TextBoxTest, ClicksAlternateBetweenShowingTheBoxAndCommittingItsText)
{
    EXPECT_FALSE(Box().isVisible());
    ClickAt({100, 150});
    ASSERT_TRUE(Box().isVisible());
    EXPECT_EQ(Box().pos(), QPoint(100, 150));
    EXPECT_EQ(Box().size(), QSize(CDrawEdit::kInitialWidth, CDrawEdit::kInitialHeight));
    Type(QStringLiteral("你好 board"));

    ClickAt({400, 400});
    EXPECT_FALSE(Box().isVisible());
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0]->m_strText, u"你好 board");
    EXPECT_EQ(Texts()[0]->m_rcHit.left, 100);
    EXPECT_EQ(Texts()[0]->m_rcHit.top, 150);
    EXPECT_EQ(link.entities.size(), 1u);

    ClickAt({50, 60});
    EXPECT_TRUE(Box().isVisible());
    EXPECT_EQ(Box().pos(), QPoint(50, 60));
    EXPECT_TRUE(Box().toPlainText().isEmpty());
    // Nothing typed: hiding commits nothing.
    ClickAt({300, 300});
    EXPECT_FALSE(Box().isVisible());
    EXPECT_EQ(Texts().size(), 1u);
}

// Return grows the box by one kLineStep, and the committed lines are joined with "\r\n". Escape
// hides the box and drops its text. Choosing another tool commits what is pending.
TEST_F(TextBoxTest, EnterGrowsALineEscapeDiscardsAndToolChangesCommit)
{
    ClickAt({100, 100});
    Type(QStringLiteral("第一行"));
    QTest::keyClick(&Box(), Qt::Key_Return);
    EXPECT_EQ(Box().height(), CDrawEdit::kInitialHeight + CDrawEdit::kLineStep);
    QTest::keyClicks(&Box(), QStringLiteral("second"));
    ClickAt({500, 500});
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0]->m_strText, u"第一行\r\nsecond");

    ClickAt({100, 300});
    QTest::keyClicks(&Box(), QStringLiteral("discard me"));
    QTest::keyClick(&Box(), Qt::Key_Escape);
    EXPECT_FALSE(Box().isVisible());
    ClickAt({200, 300});  // the hiding click of the pair: nothing left to commit
    EXPECT_EQ(Texts().size(), 1u);

    ClickAt({100, 400});
    QTest::keyClicks(&Box(), QStringLiteral("kept"));
    view.OnCommand(ID_LINE);
    EXPECT_FALSE(Box().isVisible());
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[1]->m_strText, u"kept");
}

// Sixty characters widen the box, but by no more than kMeasureWidth + 60. Ctrl+V does not paste
// into it.
TEST_F(TextBoxTest, BoxWidensForLongLinesLeavesCtrlToTheViewAndHoldsHostKeys)
{
    ClickAt({10, 10});
    const int before = Box().width();
    QTest::keyClicks(&Box(), QString(60, u'w'));
    EXPECT_GT(Box().width(), before);
    EXPECT_LE(Box().width(), CDrawEdit::kMeasureWidth + 60);

    QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
    QTest::keyClick(&Box(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(Box().toPlainText().contains(QStringLiteral("PASTED")));

    // F5 leaves the board as it is while the box is shown. Once the next click has hidden the box,
    // the same key turns on full board.
    view.OnHostKey(VK_F5);
    EXPECT_FALSE(view.IsFullBoard());
    ClickAt({600, 500});
    view.OnHostKey(VK_F5);
    EXPECT_TRUE(view.IsFullBoard());
}

// The dialog commits on Return at its frame's top-left, mapped into viewport coordinates. It
// clears its edit and stays up.
TEST_F(TextBoxTest, TextDialogCommitsAtItsCornerAndStaysUp)
{
    CEditDlg& dialog = *view.EditDialog();
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    dialog.move(view.viewport()->mapToGlobal(QPoint(200, 250)));
    QLineEdit* edit = dialog.Edit();
    EXPECT_EQ(edit->objectName(), QStringLiteral("1045"));
    edit->insert(QStringLiteral("对话框"));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0]->m_strText, u"对话框");
    const QPoint corner = view.viewport()->mapFromGlobal(dialog.frameGeometry().topLeft());
    EXPECT_EQ(Texts()[0]->m_rcHit.left, corner.x());
    EXPECT_EQ(Texts()[0]->m_rcHit.top, corner.y());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());

    // An empty Return adds nothing. Escape empties the edit but leaves the dialog shown.
    QTest::keyClick(edit, Qt::Key_Return);  // empty: nothing
    QTest::keyClicks(edit, QStringLiteral("gone"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Texts().size(), 1u);
}

TEST_F(TextBoxTest, OpenAndSaveCommandsGoThroughTheFileDialogs)
{
    ClickAt({100, 100});
    Type(QStringLiteral("保存"));
    const QString path = scratch.Path("saved.ep");
    // While the scope lives, file dialogs go to the scripted prompter. Each one takes the next
    // queued entry of fileAnswers and is logged in shown.
    ScriptedPrompter prompter;
    ScopedPrompter scope(prompter);
    prompter.fileAnswers.push_back(path);
    view.OnCommand(ID_BAR_SAVE);  // 208 saves, as the frame's button does
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("SaveFile"));
    EXPECT_EQ(prompter.shown[0].request.filter, QStringLiteral("ep (*.ep)|*.ep||"));
    EXPECT_EQ(prompter.shown[0].request.defaultExtension, QStringLiteral("ep"));
    ASSERT_TRUE(IsBoardFile(path));
    EXPECT_FALSE(Box().isVisible());  // the text was committed first and went into the file

    view.Core().ClearPage(view.Core().CurrentPageId(), 0, false);
    QSignalSpy resets(&view, &CMainView::pageTabsReset);
    prompter.fileAnswers.push_back(path);
    view.OnCommand(ID_BAR_OPEN);  // and 209 opens
    EXPECT_EQ(resets.count(), 1);
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0]->m_strText, u"保存");

    // Under role 1 the open command asks for no file, so the prompter's log does not grow.
    view.Core().SetRole(1);
    const std::size_t shown = prompter.shown.size();
    view.OnCommand(ID_BAR_OPEN);
    EXPECT_EQ(prompter.shown.size(), shown);
}

}  // namespace
}  // namespace slatix
