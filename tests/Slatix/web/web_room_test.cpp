// Web pages in a room of the real room server: what one board's navigations
// make the others do, and what they must not send back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/web/web_browser_mgr.h"
#include "lib/wire/command_body.h"
#include "lib/wire/command_codes.h"
#include "lib/wire/nav_url.h"
#include "platform/win/prompter.h"
#include "tests/Slatix/support/room_boards.h"
#include "tests/Slatix/web/web_support.h"
#include "tests/server/board_join.h"

namespace slatix::testing {
namespace {

struct Board : RoomBoard
{
    explicit Board(int role) : RoomBoard(role, u"7") {}
    CElectronicPenCore& Core() const { return frame->Core(); }
    CWebBrowser* Browser(int pageId) const { return frame->WebPages()->Browser(pageId); }
    void Open(const QString& address)
    {
        QLineEdit* edit = frame->TopBar()->WebBar()->AddressBox()->lineEdit();
        edit->setText(address);
        frame->TopBar()->WebBar()->Button(ID_WEB_GO)->click();
    }
};

class WebRoomTest : public RoomServersTest
{
protected:
    static void SetUpTestSuite() { pages = std::make_unique<PageServer>(); }
    static void TearDownTestSuite() { pages.reset(); }
    bool StartRoom() { return StartServer() && pages->Started(); }
    // A third member of the room that only listens: it hears every navigation
    // any board sends, exactly as often as it was sent.
    std::unique_ptr<server::test::TestClient> Listen()
    {
        auto client = std::make_unique<server::test::TestClient>(roomd->Port());
        server::test::JoinOver(*client, "7", "listener");
        return client;
    }
    // What the listener heard since it last asked, waiting a little for stragglers.
    static std::vector<wire::NavUrl> Heard(server::test::TestClient& listener)
    {
        std::vector<wire::NavUrl> heard;
        QTest::qWait(500);
        while (const auto body = listener.ReceiveCode(wire::CC_NAV_URL, std::chrono::milliseconds(300))) {
            if (const auto payload = wire::CommandPayload(*body)) {
                if (auto nav = wire::ParseNavUrl(*payload)) heard.push_back(std::move(*nav));
            }
        }
        return heard;
    }
    // The web page the teacher made, once it exists on `other` too.
    static CWebBrowser* Follow(const Board& other, int pageId)
    {
        return QTest::qWaitFor([&] { return other.Browser(pageId) != nullptr; }, 5000) ? other.Browser(pageId)
                                                                                       : nullptr;
    }

    static std::unique_ptr<PageServer> pages;
};
std::unique_ptr<PageServer> WebRoomTest::pages;

// Two boards with the teacher's role: each one's own navigations lead, the
// ones it follows are not sent back.
TEST_F(WebRoomTest, NavigationsTravelOnceWithTheirPostedData)
{
    ASSERT_TRUE(StartRoom());
    Board a(0);
    Board b(0);
    ASSERT_TRUE(a.created && b.created);
    ASSERT_TRUE(a.Join(roomd->Port(), u"A"));
    ASSERT_TRUE(b.Join(roomd->Port(), u"B"));
    const auto listener = Listen();

    a.Open(pages->Url("index.html"));
    const int pageId = a.Core().CurrentPageId();
    CWebBrowser* atA = a.Browser(pageId);
    ASSERT_NE(atA, nullptr);
    CWebBrowser* atB = Follow(b, pageId);
    ASSERT_NE(atB, nullptr);
    ASSERT_TRUE(WaitForAddress(atB, pages->Url("index.html")));
    EXPECT_EQ(b.Core().Entities().GetPage(pageId)->address, pages->Url("index.html").toStdU16String());

    // B's own link is B's to send, and A follows.
    Evaluate(atB, QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(WaitForAddress(atA, pages->Url("two.html")));

    // A form posted on A arrives on B with what it carried.
    Evaluate(atA, QStringLiteral("document.getElementById('back').click()"));
    ASSERT_TRUE(WaitForAddress(atA, pages->Url("index.html")));
    ASSERT_TRUE(WaitForAddress(atB, pages->Url("index.html")));
    Evaluate(atA, QStringLiteral("document.getElementById('send').click()"));
    ASSERT_TRUE(WaitForAddress(atA, pages->Url("post")));
    ASSERT_TRUE(WaitForAddress(atB, pages->Url("post")));
    const QString sent = QStringLiteral("q=%E5%9C%86+%E5%91%A8%E7%8E%87&n=3");
    EXPECT_EQ(Evaluate(atA, QStringLiteral("document.getElementById('body').textContent")).toString(), sent);
    EXPECT_EQ(Evaluate(atB, QStringLiteral("document.getElementById('body').textContent")).toString(), sent);
    EXPECT_EQ(Evaluate(atB, QStringLiteral("document.getElementById('type').textContent")).toString(),
              QStringLiteral("application/x-www-form-urlencoded"));

    // Each navigation went out once, from the board it started on; none that a
    // board followed came back.
    const std::vector<wire::NavUrl> heard = Heard(*listener);
    ASSERT_EQ(heard.size(), 4u);
    const char* const addresses[] = {"index.html", "two.html", "index.html", "post"};
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].pageId, pageId);
        EXPECT_EQ(QString::fromStdU16String(heard[i].address), pages->Url(addresses[i])) << i;
        EXPECT_EQ(heard[i].target, u"");
    }
    EXPECT_TRUE(heard[0].postData.empty() && heard[0].headers.empty());
    const QByteArray posted = sent.toLatin1();
    EXPECT_EQ(heard[3].postData, std::vector<std::uint8_t>(posted.begin(), posted.end()));
    EXPECT_EQ(heard[3].headers, u"Content-Type: application/x-www-form-urlencoded\r\n");
}

TEST_F(WebRoomTest, AGuestFollowsSendsNothingAndRefusesBadMessages)
{
    ASSERT_TRUE(StartRoom());
    Board teacher(0);
    Board guest(1);
    ASSERT_TRUE(teacher.created && guest.created);
    ASSERT_TRUE(teacher.Join(roomd->Port(), u"T"));
    ASSERT_TRUE(guest.Join(roomd->Port(), u"G"));
    const auto listener = Listen();

    teacher.Open(pages->Url("index.html"));
    const int pageId = teacher.Core().CurrentPageId();
    CWebBrowser* atGuest = Follow(guest, pageId);
    ASSERT_NE(atGuest, nullptr);
    ASSERT_TRUE(WaitForAddress(atGuest, pages->Url("index.html")));
    // The guest's web bar is not the guest's to use.
    EXPECT_FALSE(guest.frame->TopBar()->WebBar()->isEnabled());

    // A link the guest follows is the guest's own business: recorded, not sent.
    Evaluate(atGuest, QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(WaitForAddress(atGuest, pages->Url("two.html")));
    EXPECT_EQ(guest.Core().Entities().GetPage(pageId)->address, pages->Url("two.html").toStdU16String());
    EXPECT_GE(guest.frame->TopBar()->WebBar()->AddressBox()->findText(pages->Url("two.html")), 0);
    const std::vector<wire::NavUrl> heard = Heard(*listener);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(QString::fromStdU16String(heard[0].address), pages->Url("index.html"));
    EXPECT_EQ(teacher.Browser(pageId)->Address(), pages->Url("index.html"));

    // A window the teacher's page opens is a new web page for everyone, and
    // its first navigation is sent like any other.
    teacher.Open(pages->Url("popup.html"));
    ASSERT_TRUE(WaitForAddress(teacher.Browser(pageId), pages->Url("popup.html")));
    Evaluate(teacher.Browser(pageId), QStringLiteral("document.getElementById('open').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return teacher.Core().CurrentPageId() != pageId; }, kLoadMs));
    const int popupId = teacher.Core().CurrentPageId();
    CWebBrowser* popupAtGuest = Follow(guest, popupId);
    ASSERT_NE(popupAtGuest, nullptr);
    ASSERT_TRUE(WaitForAddress(popupAtGuest, pages->Url("two.html")));
    const std::vector<wire::NavUrl> opened = Heard(*listener);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[1].pageId, popupId);
    EXPECT_EQ(QString::fromStdU16String(opened[1].address), pages->Url("two.html"));
    EXPECT_EQ(opened[1].target, u"");

    // Messages that do not hold together, or name no web page, change nothing.
    const std::u16string elsewhere = pages->Url("untitled.html").toStdU16String();
    std::vector<std::uint8_t> good = wire::EncodeNavUrl({pageId, elsewhere, u"", u"", {}});
    std::vector<std::uint8_t> pastEnd = good;
    pastEnd[4] = 0xF0;  // the address's length
    std::vector<std::uint8_t> odd = wire::EncodeNavUrl({pageId, u"", u"", u"", {}});
    odd[8] = 1;  // headers of one byte: the rest shifts by one
    odd.insert(odd.begin() + 12, 0x41);
    const std::vector<std::uint8_t> whiteboard = wire::EncodeNavUrl({1, elsewhere, u"", u"", {}});
    const std::vector<std::uint8_t> unknown = wire::EncodeNavUrl({200, elsewhere, u"", u"", {}});
    const std::vector<std::uint8_t>* bad[] = {&pastEnd, &odd, &whiteboard, &unknown};
    for (const std::vector<std::uint8_t>* payload : bad) {
        const auto frame = wire::EncodeCommandFrame(wire::CC_NAV_URL, *payload);
        guest.frame->Session()->OnPacket(std::span(frame).subspan(4));
    }
    QTest::qWait(1000);
    EXPECT_EQ(atGuest->Address(), pages->Url("popup.html"));
    EXPECT_EQ(guest.Core().Entities().GetPage(1)->address, u"");
    EXPECT_EQ(guest.Browser(1), nullptr);
    EXPECT_EQ(guest.Browser(200), nullptr);
    EXPECT_EQ(guest.Core().Entities().GetPage(200), nullptr);
}

}  // namespace
}  // namespace slatix::testing
