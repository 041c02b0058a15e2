// Web pages on one board: the web bar, the browser of each page, the tab
// titles, popups, page scripts and the snapshot for annotation, with pages
// served by a local HTTP server.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/web/web_browser_mgr.h"
#include "tests/Slatix/frame/frame_fixture.h"
#include "tests/Slatix/web/web_support.h"

namespace slatix::testing {
namespace {

class WebPagesTest : public FrameFixture
{
protected:
    static void SetUpTestSuite() { server = std::make_unique<PageServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    CWebBar* Bar() const { return frame->TopBar()->WebBar(); }
    QComboBox* Address() const { return Bar()->AddressBox(); }
    CImageButton* Button(int id) const { return Bar()->Button(id); }
    CWebBrowser* Current() { return frame->WebPages()->Browser(Core().CurrentPageId()); }
    void Type(const QString& text)
    {
        Address()->lineEdit()->clear();
        QTest::keyClicks(Address()->lineEdit(), text);
    }
    // Opens the address as the teacher does: typed, then "转到".
    CWebBrowser* Open(const char* page)
    {
        Type(server->Url(page));
        Button(ID_WEB_GO)->click();
        CWebBrowser* browser = Current();
        if (!browser || !WaitForAddress(browser, server->Url(page))) return nullptr;
        Pump();
        return browser;
    }

    static std::unique_ptr<PageServer> server;
};
std::unique_ptr<PageServer> WebPagesTest::server;

TEST_F(WebPagesTest, TheWebBarOpensPagesAndFollowsBackAndForward)
{
    ASSERT_TRUE(server->Started());
    ASSERT_TRUE(created);
    const int pages = Core().PageCount();

    // Spaces only: nothing at all.
    Type(QStringLiteral("   "));
    Button(ID_WEB_GO)->click();
    EXPECT_EQ(Core().PageCount(), pages);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_FALSE(Button(ID_WEB_BACK)->isEnabled());

    // Surrounding spaces go; a whiteboard page makes room for a new web page.
    Type(QStringLiteral("  ") + server->Url("index.html") + QStringLiteral("  "));
    Button(ID_WEB_GO)->click();
    CWebBrowser* browser = Current();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(Core().PageCount(), pages + 1);
    EXPECT_EQ(Core().CurrentPage()->mode, kPageWeb);
    ASSERT_TRUE(WaitForAddress(browser, server->Url("index.html")));
    Pump();
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->geometry(), frame->View()->geometry());
    EXPECT_EQ(TabTexts().last(), QStringLiteral("首页"));
    EXPECT_EQ(Core().CurrentPage()->address, server->Url("index.html").toStdU16String());
    EXPECT_FALSE(Button(ID_WEB_BACK)->isEnabled());

    // A link followed inside the page: the tab follows its title, back opens up.
    ASSERT_TRUE(ClickElement(browser, QStringLiteral("next")));
    ASSERT_TRUE(WaitForAddress(browser, server->Url("two.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(ID_WEB_BACK)->isEnabled(); }, 5000));
    EXPECT_FALSE(Button(ID_WEB_FORWARD)->isEnabled());
    Pump();
    EXPECT_EQ(TabTexts().last(), QStringLiteral("Two"));

    Button(ID_WEB_BACK)->click();
    ASSERT_TRUE(WaitForAddress(browser, server->Url("index.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Button(ID_WEB_FORWARD)->isEnabled(); }, 5000));
    Button(ID_WEB_FORWARD)->click();
    ASSERT_TRUE(WaitForAddress(browser, server->Url("two.html")));

    // Enter in the address box opens in the page shown; a page without a title
    // is named after its address.
    Type(server->Url("untitled.html"));
    MSG enter;
    enter.message = WM_KEYDOWN;
    enter.wParam = WPARAM(VK_RETURN);
    enter.target = Address();  // the combo has the focus and hands its keys to the field
    EXPECT_TRUE(frame->FilterKeys(enter));
    ASSERT_TRUE(WaitForAddress(browser, server->Url("untitled.html")));
    EXPECT_EQ(Core().PageCount(), pages + 1);
    Pump();
    EXPECT_TRUE(server->Url("untitled.html").endsWith(TabTexts().last())) << TabTexts().last().toStdString();

    // Every completed address is in the history once; index.html came back as
    // the beginning of nothing else, so it was selected rather than added.
    QStringList history;
    for (int i = 0; i < Address()->count(); ++i) history << Address()->itemText(i);
    EXPECT_EQ(history, (QStringList{server->Url("index.html"), server->Url("two.html"), server->Url("untitled.html")}));

    // Back on a whiteboard page the browser goes and the buttons with it.
    Core().GotoPage(1, 0, false);
    Pump();
    EXPECT_FALSE(browser->isVisible());
    EXPECT_FALSE(Button(ID_WEB_BACK)->isEnabled());
    EXPECT_FALSE(Button(ID_WEB_ANNOTATE)->isEnabled());
}

TEST_F(WebPagesTest, APopupBecomesANewWebPageTab)
{
    ASSERT_TRUE(server->Started());
    CWebBrowser* opener = Open("popup.html");
    ASSERT_NE(opener, nullptr);
    const int pages = Core().PageCount();
    const int openerPage = Core().CurrentPageId();

    Evaluate(opener, QStringLiteral("document.getElementById('open').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Core().PageCount() == pages + 1; }, kLoadMs));
    CWebBrowser* popup = Current();
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(Core().CurrentPageId(), openerPage);
    ASSERT_TRUE(WaitForAddress(popup, server->Url("two.html")));
    Pump();
    EXPECT_EQ(TabTexts().last(), QStringLiteral("Two"));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_FALSE(opener->isVisible());
    // The opener stays where it was.
    EXPECT_EQ(opener->Address(), server->Url("popup.html"));
}

TEST_F(WebPagesTest, PageScriptsReadTheUserIdAndRaiseNoDialogs)
{
    ASSERT_TRUE(server->Started());
    // The name the container joins with; no room needs to answer.
    frame->Session()->ConnectToServer(u"127.0.0.1", 0, u"1", u"  42 Bo");
    CWebBrowser* browser = Open("scripts.html");
    ASSERT_NE(browser, nullptr);
    // The error and the alert come first: the script after them still ran.
    ASSERT_TRUE(QTest::qWaitFor([&] { return TabTexts().last() == QStringLiteral("user 42"); }, 5000))
        << TabTexts().last().toStdString();
    EXPECT_TRUE(prompter.shown.empty());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog*>(w)) << w->metaObject()->className();
    }
}

TEST_F(WebPagesTest, TheSnapshotIsAsTallAsThePageAndLandsLockedOnANewPage)
{
    ASSERT_TRUE(server->Started());
    CWebBrowser* browser = Open("tall.html");
    ASSERT_NE(browser, nullptr);
    const int webPage = Core().CurrentPageId();
    const QRect place = frame->View()->geometry();
    ASSERT_LT(place.height() * 3, 2400);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.gif"));
    ASSERT_TRUE(frame->WebPages()->SnapshotPage(webPage, path));
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->geometry(), place);
    // Read by an independent decoder: as tall as the document, blue at the top,
    // red at the very bottom, white between.
    QProcess pillow;
    pillow.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys; from PIL import Image\n"
                                 "im = Image.open(sys.argv[1]).convert('RGB'); w, h = im.size\n"
                                 "print(w, h, im.getpixel((w // 2, 50)), im.getpixel((w // 2, 1000)),"
                                 " im.getpixel((w // 2, h - 50)))"),
                  path});
    ASSERT_TRUE(pillow.waitForFinished(20000));
    const QString seen = QString::fromUtf8(pillow.readAllStandardOutput()).trimmed();
    const QStringList fields = seen.split(QLatin1Char(' '));
    ASSERT_GE(fields.size(), 2) << seen.toStdString();
    // As wide as the page lays out in the view (its scroll bar aside).
    EXPECT_LE(fields[0].toInt(), place.width());
    EXPECT_GT(fields[0].toInt(), place.width() - 30);
    EXPECT_TRUE(seen.endsWith(QStringLiteral(" 2400 (0, 0, 255) (255, 255, 255) (255, 0, 0)"))) << seen.toStdString();

    // "网页批注": the same picture, locked, on a new whiteboard page.
    const int pages = Core().PageCount();
    Button(ID_WEB_ANNOTATE)->click();
    Pump();
    ASSERT_EQ(Core().PageCount(), pages + 1);
    const PageRecord* page = Core().CurrentPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->mode, kPageWhiteboard);
    ASSERT_EQ(page->entities.size(), 1u);
    const auto* picture = dynamic_cast<const CEntityImage*>(page->entities.front().get());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->m_bLocked, 1);
    EXPECT_EQ(picture->Bitmap().height(), 2400);
    EXPECT_FALSE(browser->isVisible());

    // The web page's tab brings its browser back, in place.
    Core().GotoPage(webPage, 0, false);
    Pump();
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->geometry(), frame->View()->geometry());
}

}  // namespace
}  // namespace slatix::testing
