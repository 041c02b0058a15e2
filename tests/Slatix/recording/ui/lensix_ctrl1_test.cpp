// The whiteboard's wrapper of the capture control, against the real libLensix.so
// registered in a private registry store.

#include "Slatix/recording/ui/lensix_ctrl1.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/com/com.h"
#include "platform/win/prompter.h"

namespace slatix {
namespace {

std::string LensixPath() { return (std::filesystem::path(ProgramFileName()).parent_path() / "libLensix.so").string(); }

class LensixCtrl1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_registry.isValid());
        ::setenv("SLATIX_REGISTRY_DIR", m_registry.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override { ::unsetenv("SLATIX_REGISTRY_DIR"); }

    void Register()
    {
        m_lib = LoadServerLibrary(LensixPath());
        ASSERT_NE(m_lib.handle, nullptr) << m_lib.error;
        ASSERT_EQ(m_lib.registerServer(), S_OK);
    }

    // Without a sound server the control reports its missing mixer in a message box.
    ScriptedPrompter m_prompter;
    ScopedPrompter m_scope{m_prompter};
    QTemporaryDir m_registry;
    ServerLibrary m_lib;
    QWidget m_host;
};

TEST_F(LensixCtrl1Test, CreatedByClsidAsAHiddenChildAndDrivenByDispatch)
{
    Register();
    CLensixctrl1 lensix;
    ASSERT_EQ(lensix.Create(&m_host, QRect(0, 0, 20, 20), 1001), S_OK);
    ASSERT_TRUE(lensix.IsCreated());
    ASSERT_NE(lensix.Window(), nullptr);
    EXPECT_EQ(lensix.Window()->parentWidget(), &m_host);
    EXPECT_TRUE(lensix.Window()->isHidden());

    EXPECT_EQ(lensix.GetVersion(), QStringLiteral("1.0.2"));
    EXPECT_EQ(lensix.evcIsRecording(), 0);
    // No recording graph yet: the control says so instead of pretending.
    EXPECT_EQ(lensix.evcSetRecordWindow(0), -1);
    EXPECT_EQ(lensix.evcStop(0), 0);

    lensix.Destroy();
    EXPECT_FALSE(lensix.IsCreated());
    EXPECT_EQ(lensix.Window(), nullptr);
}

// An unregistered control is reported, not fatal: every member answers the
// value that means "did not happen".
TEST_F(LensixCtrl1Test, AMissingControlIsReportedAndEveryMemberAnswersFailure)
{
    CLensixctrl1 lensix;
    EXPECT_TRUE(FAILED(lensix.Create(&m_host)));
    EXPECT_TRUE(FAILED(lensix.CreateResult()));
    EXPECT_FALSE(lensix.IsCreated());
    EXPECT_EQ(lensix.Window(), nullptr);
    EXPECT_EQ(lensix.evcStart(QStringLiteral("/tmp/x.wmv"), 0, 0, 0, 100, 100), -1);
    EXPECT_EQ(lensix.evcInitSound(0), -1);
    EXPECT_EQ(lensix.evcStartCaptureVideo(QString(), 0), -1);
    EXPECT_EQ(lensix.evcIsRecording(), 0);
    EXPECT_TRUE(FAILED(lensix.evcSetFileFormat(1)));
    lensix.evcCaptureVideoPause();  // must not crash without a control
    EXPECT_EQ(lensix.GetVersion(), QString());
}

}  // namespace
}  // namespace slatix
