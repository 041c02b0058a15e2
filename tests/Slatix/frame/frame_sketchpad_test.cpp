// The Sketchpad page, driven through the "打开文档" button as a teacher would.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QTest>

#include "Slatix/documents/sketchpad.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/drawing_tool_bar.h"
#include "Slatix/frame/top_bar.h"
#include "tests/Slatix/frame/frame_fixture.h"

namespace slatix {
namespace {

const QString kTab = QString::fromUtf16(kSketchpadTab);
const QString kOneFileOnly = QStringLiteral("同时只能打开一个几何画板文件，\n点确定将关闭先前的几何画板文件！");

class SketchpadTest : public testing::FrameFixture
{
protected:
    // "打开文档" with the file chosen in its dialog and, when asked, the answer to the one-file question.
    void OpenThroughButton(const QString& path, std::optional<int> answer = std::nullopt)
    {
        prompter.fileAnswers.push_back(path);
        if (answer) prompter.messageAnswers.push_back(*answer);
        QTest::mouseClick(frame->TopBar()->Button(ID_OPEN_DOCUMENT), Qt::LeftButton);
        Pump();
    }
    // Windows with the Sketchpad control's id over the view.
    int ControlWindows() const
    {
        return int(frame->View()
                       ->viewport()
                       ->findChildren<QWidget*>(QStringLiteral("7800"), Qt::FindDirectChildrenOnly)
                       .size());
    }
    int SketchpadTabs() const { return int(TabTexts().count(kTab)); }
    CSketchpadStandInWindow* Shown() const
    {
        CGsp1* gsp = frame->Sketchpad();
        return gsp ? dynamic_cast<CSketchpadStandInWindow*>(gsp->Window()) : nullptr;
    }
    std::vector<QString> MessageTexts() const
    {
        std::vector<QString> texts;
        for (const auto& s : prompter.shown) {
            if (s.kind == QStringLiteral("MessageBox")) texts.push_back(s.text + u'|' + s.caption);
        }
        return texts;
    }
};

TEST_F(SketchpadTest, OneFileAtATimeOkReplacesTheFirstAndCancelKeepsIt)
{
    ASSERT_TRUE(frame->TopBar()->Button(ID_OPEN_DOCUMENT)->isEnabled());
    OpenThroughButton(QStringLiteral("/lessons/triangles.gsp"));

    // The page and its tab, the control over the view showing the file's name.
    EXPECT_EQ(TabTexts(), (QStringList{QStringLiteral("白板 1"), kTab}));
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->parentWidget(), frame->View()->viewport());
    EXPECT_EQ(Shown()->objectName(), QStringLiteral("7800"));
    EXPECT_TRUE(Shown()->isVisible());
    EXPECT_EQ(Shown()->FileNameShown(), QStringLiteral("triangles.gsp"));
    EXPECT_EQ(Shown()->NoticeShown(), CSketchpadStandInWindow::NoticeText());
    EXPECT_EQ(frame->Sketchpad()->Get(kGspFilePath), Variant::Bstr(u"/lessons/triangles.gsp"));
    for (DISPID id : {kGspDisplayA, kGspDisplayB, kGspDisplayC})
        EXPECT_EQ(frame->Sketchpad()->Get(id), Variant::Bool(true));
    const PageRecord* page = Core().Entities().GetPage(Core().CurrentPageId());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mode, kPageSketchpad);
    EXPECT_FALSE(frame->DrawingToolBar()->isEnabled());
    EXPECT_EQ(Core().Mode(), kModeSketchpad);
    // Its tab leaves a strip at the right of the view.
    EXPECT_EQ(Shown()->width(), frame->View()->viewport()->width() - 60);
    EXPECT_TRUE(prompter.shown.size() == 1 && prompter.shown[0].kind == QStringLiteral("OpenFile"));

    // A second file: Cancel keeps the first as it was.
    OpenThroughButton(QStringLiteral("/lessons/circles.gsp"), IDCANCEL);
    EXPECT_EQ(MessageTexts(), std::vector<QString>{kOneFileOnly + QStringLiteral("|新开几何画板提示")});
    EXPECT_EQ(prompter.shown.back().type, MB_OKCANCEL | MB_ICONINFORMATION);
    EXPECT_EQ(SketchpadTabs(), 1);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->FileNameShown(), QStringLiteral("triangles.gsp"));
    const int pages = Core().Entities().PageCount();

    // OK: the first page and its control go, the second file has the one tab.
    OpenThroughButton(QStringLiteral("/lessons/circles.gsp"), IDOK);
    EXPECT_EQ(SketchpadTabs(), 1);
    EXPECT_EQ(Core().Entities().PageCount(), pages);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->FileNameShown(), QStringLiteral("circles.gsp"));
    EXPECT_EQ(ControlWindows(), 1);

    // Another tab hides the control; its own tab brings it back; closing the tab ends it.
    SendMessage(frame->Handle(), kMsgTabSelected, 1, 0);
    EXPECT_FALSE(Shown()->isVisible());
    EXPECT_TRUE(frame->DrawingToolBar()->isEnabled());
    SendMessage(frame->Handle(), kMsgTabSelected, WPARAM(frame->WhiteboardTabs()->FindText(kTab)), 0);
    EXPECT_TRUE(Shown()->isVisible());
    EXPECT_FALSE(frame->DrawingToolBar()->isEnabled());
    // It follows the view when the frame is laid out again.
    frame->resize(1000, 700);
    Pump();
    EXPECT_EQ(Shown()->size(), frame->View()->viewport()->size() - QSize(60, 0));
    SendMessage(frame->Handle(), kMsgCloseTab, WPARAM(frame->WhiteboardTabs()->FindText(kTab)), 0);
    Pump();
    EXPECT_EQ(frame->Sketchpad(), nullptr);
    EXPECT_EQ(SketchpadTabs(), 0);
    EXPECT_TRUE(ControlWindows() == 0);
}

TEST_F(SketchpadTest, FiftyPagesMakeNeitherPageNorControl)
{
    struct Case
    {
        int pages;
        bool opens;
    };
    for (const Case c : {Case{49, true}, Case{50, false}}) {
        SCOPED_TRACE(c.pages);
        while (Core().Entities().PageCount() < c.pages) Core().NewPage(0, {}, kPageWhiteboard, false, false);
        while (Core().Entities().PageCount() > c.pages) Core().RemovePage(Core().MaxPageId(), false);
        Pump();
        prompter.shown.clear();
        EXPECT_EQ(frame->OpenSketchpad(QStringLiteral("/lessons/a.gsp")), c.opens);
        Pump();
        EXPECT_EQ(frame->Sketchpad() != nullptr, c.opens);
        EXPECT_EQ(Core().Entities().PageCount(), c.opens ? c.pages + 1 : c.pages);
        if (c.opens) {
            EXPECT_TRUE(prompter.shown.empty());
            SendMessage(frame->Handle(), kMsgCloseTab, WPARAM(frame->WhiteboardTabs()->FindText(kTab)), 0);
            Pump();
        } else {
            EXPECT_EQ(MessageTexts(), std::vector<QString>{QStringLiteral("超出支持的最大文档页数！|Slatix")});
            EXPECT_EQ(SketchpadTabs(), 0);
        }
    }
}

TEST_F(SketchpadTest, TheCameraPageRefusesAFile)
{
    frame->WhiteboardTabs()->AddTab(QString::fromUtf16(kCameraTab), 41);
    const int pages = Core().Entities().PageCount();
    OpenThroughButton(QStringLiteral("/lessons/a.gsp"));
    EXPECT_EQ(MessageTexts(), std::vector<QString>{QStringLiteral("请停止摄像拍照功能方能打开几何画板!|提示")});
    EXPECT_EQ(frame->Sketchpad(), nullptr);
    EXPECT_EQ(Core().Entities().PageCount(), pages);
    EXPECT_EQ(SketchpadTabs(), 0);
}

}  // namespace
}  // namespace slatix
