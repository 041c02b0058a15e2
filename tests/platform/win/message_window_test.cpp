/*
 * Tests MessageWindow and the free functions that reach it through a handle. Covered are queued
 * PostMessage, immediate SendMessage, refusal of unknown and dead handles, owned strings carried
 * in the LPARAM, per-window timers, and finding windows by title. RecordingWindow puts a
 * MessageWindow on a widget it owns and appends every delivered message to received, noting
 * whether it ran on the application thread. Posted messages arrive only when the Qt event loop
 * runs, so tests call processEvents or qWaitFor before checking. The owned-string tests compare
 * OwnedStringCount before and after, to show that every string is freed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win/messages.h"

namespace slatix {
namespace {

struct Received
{
    UINT msg;
    WPARAM w;
    LPARAM l;
    // True when the handler ran on the thread of the application object.
    bool onUiThread;
};

// A message window on its own widget that records what reaches its handler.
class RecordingWindow
{
public:
    explicit RecordingWindow(LRESULT answer = 0)
    {
        // The handler captures this. received is declared first, so it is destroyed last, after
        // m_widget deletes the window, and any delivery during teardown still finds the vector
        // alive.
        m_window = new MessageWindow(&m_widget, [this, answer](UINT msg, WPARAM w, LPARAM l) {
            received.push_back({msg, w, l, QThread::currentThread() == qApp->thread()});
            return answer;
        });
    }
    HWND Handle() const { return m_window->Handle(); }
    MessageWindow& Window() { return *m_window; }
    QWidget& Widget() { return m_widget; }

    // Counts WM_TIMER deliveries whose WPARAM is the given timer id.
    int TimerCount(UINT id) const
    {
        int n = 0;
        for (const Received& r : received) {
            n += (r.msg == WM_TIMER && r.w == id) ? 1 : 0;
        }
        return n;
    }

    std::vector<Received> received;

private:
    QWidget m_widget;
    MessageWindow* m_window;  // owned by m_widget
};

// Two threads each post 2000 messages, with the sender in the message number and the sequence in
// w.
TEST(MessageWindowTest, PostsFromWorkerThreadsArriveOnUiThreadInEachSendersOrder)
{
    RecordingWindow target;
    constexpr int kPerThread = 2000;
    std::vector<std::thread> workers;
    std::atomic<int> refused = 0;
    for (UINT sender = 0; sender < 2; ++sender) {
        workers.emplace_back([&, sender] {
            for (int i = 0; i < kPerThread; ++i) {
                if (!PostMessage(target.Handle(), WM_USER + sender, WPARAM(i), LPARAM(-i))) {
                    ++refused;
                }
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    EXPECT_EQ(refused, 0);
    // Waits until all 4000 posts have been delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return target.received.size() == 2 * kPerThread; }, 10000));

    WPARAM next[2] = {0, 0};
    for (const Received& r : target.received) {
        ASSERT_TRUE(r.onUiThread);
        ASSERT_TRUE(r.msg == WM_USER || r.msg == WM_USER + 1);
        // msg - WM_USER is 0 or 1 and selects that sender's counter. w must count up from 0, with
        // l as its negation. This proves each sender's order is kept, while the two senders may
        // interleave freely.
        WPARAM& expected = next[r.msg - WM_USER];
        ASSERT_EQ(r.w, expected);
        ASSERT_EQ(r.l, -LPARAM(expected));
        ++expected;
    }
}

TEST(MessageWindowTest, PostIsQueuedWhileSendCallsAtOnceAndReturnsTheResult)
{
    RecordingWindow target(42);
    ASSERT_TRUE(PostMessage(target.Handle(), WM_USER + 7, 1, 2));
    EXPECT_TRUE(target.received.empty()) << "a posted message must wait for the event loop";

    // SendMessage runs the handler at once and returns its answer, 42, before the earlier post has
    // been delivered.
    EXPECT_EQ(SendMessage(target.Handle(), WM_USER + 8, 3, 4), 42);
    ASSERT_EQ(target.received.size(), 1u);
    EXPECT_EQ(target.received[0].msg, WM_USER + 8u);

    QCoreApplication::processEvents();
    ASSERT_EQ(target.received.size(), 2u);
    EXPECT_EQ(target.received[1].msg, WM_USER + 7u);
    EXPECT_EQ(target.received[1].w, 1u);
    EXPECT_EQ(target.received[1].l, 2);
}

TEST(MessageWindowTest, UnknownAndDestroyedHandlesAreRefused)
{
    EXPECT_FALSE(IsWindow(0));
    EXPECT_FALSE(PostMessage(0, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(0, WM_USER, 0, 0), 0);
    EXPECT_EQ(WidgetFromHandle(0), nullptr);

    HWND stale = 0;
    int handled = 0;
    {
        QWidget widget;
        // The widget owns the window; leaving the block deletes both while two messages are still
        // queued.
        auto* window = new MessageWindow(&widget, [&](UINT, WPARAM, LPARAM) { return ++handled; });
        stale = window->Handle();
        EXPECT_TRUE(IsWindow(stale));
        EXPECT_EQ(WidgetFromHandle(stale), &widget);
        // Queued for a window that dies before the loop runs: dropped, strings freed.
        EXPECT_TRUE(PostMessage(stale, WM_USER, 0, 0));
        EXPECT_TRUE(PostStringMessage(stale, WM_USER, 0, u"dropped"));
    }
    // The loop now runs after the window's death, and the queued messages must not reach the
    // handler.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(PostMessage(stale, WM_USER, 0, 0));
    EXPECT_FALSE(PostStringMessage(stale, WM_USER, 0, u"refused"));
    EXPECT_EQ(SendMessage(stale, WM_USER, 0, 0), 0);

    // A later window never takes over the stale handle.
    RecordingWindow later;
    // Handles are not reused, so the stale one stays dead.
    EXPECT_NE(later.Handle(), stale);
}

TEST(MessageWindowTest, HandlerMayDestroyItsOwnWindow)
{
    std::unique_ptr<MessageWindow> window;
    // The handler resets the unique_ptr that owns its own window, in the middle of SendMessage;
    // the return value 5 must still come back to the caller.
    window = std::make_unique<MessageWindow>(nullptr, [&](UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) {
            window.reset();
            return 5;
        }
        return 0;
    });
    const HWND h = window->Handle();
    // nullptr as the widget creates a window with no widget.
    EXPECT_EQ(WidgetFromHandle(h), nullptr);  // a window without a widget still has a handle
    EXPECT_TRUE(IsWindow(h));
    EXPECT_EQ(SendMessage(h, WM_CLOSE, 0, 0), 5);
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(IsWindow(h));
}

TEST(MessageWindowTest, OwnedStringsAreHandedOverToTheReceiver)
{
    const std::u16string name = u"第1页 page";
    std::vector<std::u16string> got;
    QWidget widget;
    auto* window = new MessageWindow(&widget, [&](UINT, WPARAM, LPARAM l) {
        got.push_back(TakeOwnedString(l));
        return 0;
    });
    ASSERT_TRUE(PostStringMessage(window->Handle(), WM_USER + 105, 0, name));
    const LPARAM sent = PostOwnedString(u"sent");
    // The send is handled at once, so "sent" is taken first; the posted name arrives only once
    // qWaitFor runs the loop.
    SendMessage(window->Handle(), WM_USER + 106, 0, sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 2; }, 5000));
    EXPECT_EQ(got[0], u"sent");
    EXPECT_EQ(got[1], name);

    // Handle 0 carries no string, and taking it yields an empty one.
    EXPECT_EQ(TakeOwnedString(0), u"");
    // A sender whose post is refused takes its string back.
    const LPARAM refused = PostOwnedString(u"back");
    // The post to handle 0 fails, so the string is still owned and its sender takes it back.
    ASSERT_FALSE(PostMessage(0, WM_USER, 0, refused));
    EXPECT_EQ(TakeOwnedString(refused), u"back");
}

// Every way a posted string can miss its receiver frees it: the window dies
// with the message queued, or the handler returns without taking it.
TEST(MessageWindowTest, StringsOfMessagesNobodyTakesAreFreed)
{
    // Counts are compared with this baseline, so strings left over from other tests do not affect
    // the checks.
    const std::size_t before = OwnedStringCount();
    {
        QWidget widget;
        auto* window = new MessageWindow(&widget, [](UINT, WPARAM, LPARAM) { return 0; });
        // The way the engine hands a page name to its frame: made, then posted.
        ASSERT_TRUE(PostMessage(window->Handle(), WM_USER + 105, 1, PostOwnedString(u"window gone")));
        ASSERT_TRUE(PostStringMessage(window->Handle(), WM_USER + 105, 2, u"window gone too"));
        EXPECT_EQ(OwnedStringCount(), before + 2);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(OwnedStringCount(), before) << "dropped with the window";

    RecordingWindow ignoring;
    ASSERT_TRUE(PostMessage(ignoring.Handle(), WM_USER + 105, 3, PostOwnedString(u"not taken")));
    ASSERT_TRUE(PostStringMessage(ignoring.Handle(), WM_USER + 106, 4, u"not taken either"));
    QCoreApplication::processEvents();
    ASSERT_EQ(ignoring.received.size(), 2u);
    EXPECT_EQ(OwnedStringCount(), before) << "freed once the handler returned";
    // Once freed, the LPARAM no longer names a string, and taking it gives an empty result.
    EXPECT_EQ(TakeOwnedString(ignoring.received[0].l), u"") << "a freed string cannot be taken";

    // A plain number that is not an owned string is left alone.
    ASSERT_TRUE(PostMessage(ignoring.Handle(), WM_USER, 0, 12345));
    QCoreApplication::processEvents();
    // The number arrives unchanged; nothing treats it as a string.
    EXPECT_EQ(ignoring.received.back().l, 12345);
}

TEST(MessageWindowTest, AStringPostedOnReachesTheWindowThatTakesIt)
{
    const std::size_t before = OwnedStringCount();
    std::vector<std::u16string> got;
    QWidget widget;
    auto* last = new MessageWindow(&widget, [&](UINT, WPARAM, LPARAM l) {
        got.push_back(TakeOwnedString(l));
        return 0;
    });
    // A window that forwards what it is given, as a container passes a message to its child.
    auto* relay = new MessageWindow(&widget, [&](UINT msg, WPARAM w, LPARAM l) {
        EXPECT_TRUE(PostMessage(last->Handle(), msg, w, l));
        return 0;
    });
    ASSERT_TRUE(PostStringMessage(relay->Handle(), WM_USER + 105, 0, u"passed on"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() == 1; }, 5000));
    EXPECT_EQ(got[0], u"passed on");
    EXPECT_EQ(OwnedStringCount(), before);
}

TEST(MessageWindowTest, TimersArePerWindowAndStopWhenKilled)
{
    RecordingWindow a;
    RecordingWindow b;
    // Both windows use the same id 7 at 15 ms, so any mix-up between windows would show in the
    // other's count.
    a.Window().SetTimer(7, 15);
    b.Window().SetTimer(7, 15);
    EXPECT_TRUE(a.Window().HasTimer(7));
    EXPECT_FALSE(a.Window().HasTimer(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.TimerCount(7) >= 2 && b.TimerCount(7) >= 2; }, 5000));

    a.Window().KillTimer(7);
    EXPECT_FALSE(a.Window().HasTimer(7));
    EXPECT_TRUE(b.Window().HasTimer(7));
    const int aAfterKill = a.TimerCount(7);
    const int bAtKill = b.TimerCount(7);
    // b must tick three more times while a's count stays where it was at the kill.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.TimerCount(7) >= bAtKill + 3; }, 5000));
    EXPECT_EQ(a.TimerCount(7), aAfterKill) << "killing one window's timer must not touch another window's";

    for (const Received& r : b.received) {
        EXPECT_EQ(r.msg, WM_TIMER);
        EXPECT_EQ(r.l, 0);
        EXPECT_TRUE(r.onUiThread);
    }
}

TEST(MessageWindowTest, SettingARunningTimerRestartsItWithTheNewPeriod)
{
    RecordingWindow w;
    // The first period is an hour, so any tick within the 5-second wait proves the second call
    // restarted the timer with the 10 ms period.
    w.Window().SetTimer(201, 60 * 60 * 1000);
    w.Window().SetTimer(201, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.TimerCount(201) >= 1; }, 5000));
    // Killing an id that never ran is harmless.
    w.Window().KillTimer(999);
    EXPECT_TRUE(w.Window().HasTimer(201));
}

TEST(MessageWindowTest, HandlerCanKillItsTimerOnFirstTick)
{
    int ticks = 0;
    QWidget widget;
    MessageWindow* window = nullptr;
    window = new MessageWindow(&widget, [&](UINT msg, WPARAM id, LPARAM) {
        if (msg == WM_TIMER) {
            ++ticks;
            window->KillTimer(static_cast<UINT>(id));
        }
        return 0;
    });
    // The handler kills the timer from inside its first tick.
    window->SetTimer(100, 0);  // runs at the smallest period
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }, 5000));
    // An extra 60 ms gives a second tick time to show up if the kill failed.
    QTest::qWait(60);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(window->HasTimer(100));
}

TEST(MessageWindowTest, FindsOwnTopLevelWindowsByTitle)
{
    QWidget host;
    host.setWindowTitle(QStringLiteral("Corvela"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));

    // The widgets are never shown, yet a top-level widget is still found by its title.
    const HWND found = FindWindowByTitle(QStringLiteral("Corvela"));
    ASSERT_NE(found, 0u);
    EXPECT_EQ(WidgetFromHandle(found), &host);
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("corvela")), found) << "the search ignores case and is stable";
    // Title matching ignores case but needs the whole title; a prefix finds nothing.
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("Corvel")), 0u);
    // A passive handle answers messages with 0.
    EXPECT_EQ(SendMessage(found, WM_USER, 0, 0), 0);

    // A window that already has a message window is found under that handle.
    auto* own = new MessageWindow(&other, [](UINT, WPARAM, LPARAM) { return 9; });
    EXPECT_EQ(FindWindowByTitle(QStringLiteral("Other")), own->Handle());
    EXPECT_EQ(HandleOfWidget(&other), own->Handle());
    EXPECT_EQ(HandleOfWidget(nullptr), 0u);
}

}  // namespace
}  // namespace slatix
