// Messages still queued when the application object goes: the program's last
// moments, which a suite sharing one application for all its tests cannot reach.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "platform/win/messages.h"

namespace slatix {
namespace {

TEST(MessageQueueExit, StringsOfMessagesQueuedAtTheEndAreFreed)
{
    const std::size_t before = OwnedStringCount();
    int handled = 0;
    std::unique_ptr<MessageWindow> window;
    {
        int argc = 1;
        char name[] = "message_queue_exit_test";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        // A window without a widget outlives the application here, so only the
        // end of the application can drop what is queued for it.
        window = std::make_unique<MessageWindow>(nullptr, [&](UINT, WPARAM, LPARAM) { return ++handled; });
        ASSERT_TRUE(PostMessage(window->Handle(), WM_USER + 105, 0, PostOwnedString(u"never delivered")));
        ASSERT_TRUE(PostStringMessage(window->Handle(), WM_USER + 106, 0, u"never delivered either"));
        EXPECT_EQ(OwnedStringCount(), before + 2);
    }
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(OwnedStringCount(), before);
}

}  // namespace
}  // namespace slatix
