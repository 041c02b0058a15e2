// lensix-record, run as scripts run it: a normal recording with a pause, a
// recorder killed mid-recording, and the exit statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/Lensix/support/media_probe.h"
#include "tests/Lensix/support/pulse_server.h"
#include "tests/Lensix/support/x_server.h"

extern char** environ;

namespace slatix::lensix {
namespace {

using testing::DecodedSeconds;
using testing::DecodeErrors;

class LensixRecordTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        xserver = new testing::XvfbServer();
        pulse = new testing::PulseServer();
        if (!xserver->Start(1024, 768, startError) || !pulse->Start(startError)) ok = false;
    }
    static void TearDownTestSuite()
    {
        delete pulse;
        delete xserver;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ok) << startError;
        ::setenv("SLATIX_REGISTRY_DIR", dir.Path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("SLATIX_REGISTRY_DIR"); }

    // Starts the tool, its standard output and error into `output` when given; its pid.
    pid_t Spawn(std::vector<std::string> args, const std::string& output = {})
    {
        args.insert(args.begin(), LENSIX_RECORD_EXE);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!output.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        pid_t pid = -1;
        EXPECT_EQ(posix_spawn(&pid, LENSIX_RECORD_EXE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // A file's whole text: what the tool printed, to show beside an unexpected exit status.
    static std::string FileText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The span the tool says it kept the recording running; both 0 when it says nothing.
    static std::pair<double, double> PrintedSpan(const std::string& output)
    {
        std::ifstream in(output);
        std::string line;
        double shortest = 0, longest = 0;
        while (std::getline(in, line))
            if (std::sscanf(line.c_str(), "lensix-record: recorded between %lf and %lf s", &shortest, &longest) == 2)
                return {shortest, longest};
        return {0, 0};
    }
    // Whether a lensix-mux process is still writing `file`.
    static bool HelperRunsFor(const std::string& file)
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string cmdline = FileText(entry.path() / "cmdline");
            if (cmdline.find("lensix-mux") != std::string::npos && cmdline.find(file) != std::string::npos) return true;
        }
        return false;
    }
    static int Wait(pid_t pid)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    static inline testing::XvfbServer* xserver = nullptr;
    static inline testing::PulseServer* pulse = nullptr;
    static inline std::string startError;
    static inline bool ok = true;
    testing::TempDir dir;
};

TEST_F(LensixRecordTest, RecordsTheScheduleAndExitsZero)
{
    testing::ColourWindow window(0, 0, 320, 240, 0x808000);
    window.StartChanging(50);
    const std::string out = dir.File("scripted.wmv");
    const std::string printed = dir.File("scripted.txt");
    const pid_t pid =
        Spawn({"--out", out, "--seconds", "4", "--fps", "25", "--region", "0,0,320,240", "--pause-at", "1:1"}, printed);
    ASSERT_EQ(Wait(pid), 0) << FileText(printed);
    // A loaded machine runs the schedule late; the tool says how long the recording really ran.
    const auto [shortest, longest] = PrintedSpan(printed);
    ASSERT_GT(longest, 0) << "the tool printed no span";
    EXPECT_LE(shortest, longest);
    EXPECT_LT(shortest, 3.8) << "the 1 s pause did not shorten the 4 s recording";
    const auto probe = testing::ProbeFile(out);
    const int video = probe.StreamOf("video");
    ASSERT_GE(video, 0);
    EXPECT_DOUBLE_EQ(probe.Number("streams.stream." + std::to_string(video) + ".r_frame_rate"), 25.0);
    EXPECT_EQ(probe.Stream(video, "width"), "320");
    EXPECT_EQ(DecodeErrors(out), "");
    for (const char* stream : {"video", "audio"}) {
        EXPECT_GE(DecodedSeconds(out, stream), shortest - 0.2) << stream;
        EXPECT_LE(DecodedSeconds(out, stream), longest + 0.2) << stream;
    }
}

TEST_F(LensixRecordTest, KilledFiveSecondsInItLeavesAPlayableFile)
{
    const std::string out = dir.File("killed.wmv");
    const pid_t pid = Spawn({"--out", out, "--seconds", "10", "--region", "0,0,640,480"});
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(Wait(pid), -SIGKILL);
    // The muxing helper finishes the file once its input is gone, and then ends.
    for (int i = 0; i < 200 && HelperRunsFor(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_FALSE(HelperRunsFor(out));
    EXPECT_EQ(DecodeErrors(out), "");
    EXPECT_GE(DecodedSeconds(out, "video"), 4.0);
    EXPECT_GE(DecodedSeconds(out, "audio"), 4.0);
}

TEST_F(LensixRecordTest, StopSignalsEndTheRecordingEarlyAndKeepTheFile)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const std::string out = dir.File(signal == SIGTERM ? "term.wmv" : "int.wmv");
        const std::string printed = dir.File("printed.txt");
        const pid_t pid = Spawn({"--out", out, "--seconds", "60", "--region", "0,0,320,240"}, printed);
        // Recording once its muxing helper runs, however slowly the tool started.
        for (int i = 0; i < 400 && !HelperRunsFor(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ::kill(pid, signal);
        EXPECT_EQ(Wait(pid), 0) << FileText(printed);
        const auto [shortest, longest] = PrintedSpan(printed);
        EXPECT_GT(shortest, 0.5);
        EXPECT_LT(longest, 20.0) << "the signal did not end the 60 s recording";
        EXPECT_EQ(DecodeErrors(out), "");
    }
}

TEST_F(LensixRecordTest, ExitStatusSaysWhetherTheFileWasWritten)
{
    const std::string printed = dir.File("printed.txt");
    const auto exitOf = [&](std::vector<std::string> args) { return Wait(Spawn(std::move(args), printed)); };
    EXPECT_EQ(exitOf({"--seconds", "1"}), 1) << "no output named\n" << FileText(printed);
    EXPECT_EQ(exitOf({"--out", dir.File("a.wmv"), "--seconds", "1", "--fps", "12"}), 1) << "not a whiteboard rate\n"
                                                                                        << FileText(printed);
    EXPECT_EQ(exitOf({"--out", dir.File("no/such/folder/a.wmv"), "--seconds", "1"}), 3) << FileText(printed);
    EXPECT_FALSE(std::filesystem::exists(dir.File("no/such/folder/a.wmv")));
    // Without a sound server the control, as it closes, says so in a message
    // box; on this early way out that used to happen while the tool's widgets
    // were being deleted, and crashed it.
    testing::NoPulseServer noSound;
    EXPECT_EQ(exitOf({"--out", dir.File("no/such/folder/a.wmv"), "--seconds", "1"}), 3) << FileText(printed);
}

}  // namespace
}  // namespace slatix::lensix
