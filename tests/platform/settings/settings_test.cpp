/*
 * Tests the INI profile readers and writers, the settings records built on them, and the
 * data-folder path helpers. ProfileTest gives each test a fresh temporary directory: Write stores
 * raw bytes there and Read returns a file's exact bytes. This lets tests feed hand-made encodings
 * and line endings and compare written files byte for byte. The expected values pin down the
 * lookup rules. Section and key names match regardless of case. Surrounding spaces and one
 * matching pair of quotes are stripped. The first of two duplicate keys wins. Numbers are taken
 * from a leading numeric prefix, with 0x marking hex.
 */
#include "platform/settings/settings.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/settings/paths.h"
#include "platform/settings/profile.h"

namespace slatix {
namespace {

class ProfileTest : public ::testing::Test
{
protected:
    // Stores bytes unchanged under name in the temporary directory and returns the full path.
    // QFile creates no folders, so a name with a subfolder needs that folder to exist already.
    QString Write(const QByteArray& bytes, const QString& name = QStringLiteral("test.ini"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QByteArray Read(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    // Removed together with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ProfileTest, ReadsAsTheSystemDoes)
{
    const QString path = Write(
        "; comment\r\n"
        "[Setting]\r\n"
        "  IP = 10.0.0.1  \r\n"
        "quoted=\"  padded \"\r\n"
        "single='x'\r\n"
        "half=\"open\r\n"
        "num=55zz\r\n"
        "hex=0x1F\r\n"
        "neg=-5\r\n"
        "word=abc\r\n"
        "empty=\r\n"
        "dup=first\r\n"
        "dup=second\r\n"
        "[other]\r\n"
        "ip=wrong\r\n");
    struct Case
    {
        const char* key;
        const char* text;
        int number;
    };
    // Worked values: "55zz" gives 55 from its leading digits and "0x1F" gives 31. "half" keeps its
    // lone quote because nothing closes it. "abc" gives 0 rather than the default. "empty" gives
    // "" as text but the default 77 as a number. "missing" gets both defaults, and the ip under
    // [other] is never read.
    const Case cases[] = {
        {"ip", "10.0.0.1", 10}, {"QUOTED", "  padded ", 0}, {"single", "x", 0},     {"half", "\"open", 0},
        {"num", "55zz", 55},    {"hex", "0x1F", 31},        {"neg", "-5", -5},      {"word", "abc", 0},
        {"empty", "", 77},      {"dup", "first", 0},        {"missing", "def", 77},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(GetPrivateProfileString(QStringLiteral("setting"), key, QStringLiteral("def"), 128, path),
                  QString::fromUtf8(c.text))
            << c.key;
        EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("SETTING"), key, 77, path), c.number) << c.key;
    }
    // A size of 5 returns only four characters, "10.0", so the size counts room for a terminator.
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("setting"), QStringLiteral("ip"), {}, 5, path), "10.0");
    // A file that does not exist yields the default.
    EXPECT_EQ(GetPrivateProfileInt(QStringLiteral("setting"), QStringLiteral("ip"), 0, dir.filePath("none.ini")), 0);
    EXPECT_EQ(
        GetPrivateProfileString(QStringLiteral("nosection"), QStringLiteral("ip"), QStringLiteral("d"), 128, path),
        "d");
}

// The same text is written as UTF-8 without a BOM, as UTF-8 with a BOM and no final newline, as
// UTF-16LE with a BOM, and as CP936 produced by iconv. Each version must read back equal to the
// original, even though the section and key are spelled in a different case.
TEST_F(ProfileTest, ReadsChineseFromUtf8Utf16AndCodePage936Files)
{
    const QString text = QStringLiteral("关于白板");
    QByteArray utf16("\xFF\xFE", 2);
    const QString line = QStringLiteral("[Version]\r\nver=") + text + QStringLiteral("\r\n");
    // utf16() gives code units in host byte order, while the FF FE mark declares little-endian, so
    // this file is only correct on a little-endian host.
    utf16.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);

    QByteArray gbk = "[Version]\r\nver=";
    {
        const QByteArray utf8 = text.toUtf8();
        iconv_t cd = iconv_open("CP936", "UTF-8");
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        char out[64];
        char* in = const_cast<char*>(utf8.constData());
        size_t inLeft = size_t(utf8.size()), outLeft = sizeof out;
        char* o = out;
        ASSERT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), size_t(-1));
        iconv_close(cd);
        // iconv advanced o past the bytes it wrote, so o - out is the converted length.
        gbk.append(out, int(o - out));
        gbk.append("\r\n");
    }
    const QByteArray files[] = {"[Version]\nver=" + text.toUtf8() + "\n", "\xEF\xBB\xBF[Version]\nver=" + text.toUtf8(),
                                utf16, gbk};
    for (const QByteArray& bytes : files) {
        const QString path = Write(bytes);
        EXPECT_EQ(GetPrivateProfileString(QStringLiteral("version"), QStringLiteral("VER"), {}, 261, path), text);
    }
}

// The first write must create both the missing subfolder and the file. The file is then replaced
// by hand-written content. Later writes are expected to do the following. An existing key is
// replaced in place, with the key spelled as written. A new key goes at the end of its section. A
// null value deletes that key. An unknown section is appended at the end of the file. Comment
// lines are kept.
TEST_F(ProfileTest, WritesKeepEveryOtherLine)
{
    const QString path = dir.filePath(QStringLiteral("sub/Marbrin.ini"));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Video"), QStringLiteral("fps"), QStringLiteral("2"), path));
    Write("; keep me\r\n[Video]\r\nFPS=1\r\nother=x\r\n[Region]\r\nscreenregion=1\r\n",
          QStringLiteral("sub/Marbrin.ini"));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("video"), QStringLiteral("fps"), QStringLiteral("3"), path));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Region"), QStringLiteral("screenfixedwidth"),
                                          QStringLiteral("640"), path));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Video"), QStringLiteral("other"), std::nullopt, path));
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("New"), QStringLiteral("k"), QStringLiteral("v"), path));
    EXPECT_EQ(
        Read(path),
        "; keep me\r\n[Video]\r\nfps=3\r\n[Region]\r\nscreenregion=1\r\nscreenfixedwidth=640\r\n[New]\r\nk=v\r\n");
    // A null key removes the section header together with every key under it.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("region"), std::nullopt, std::nullopt, path));
    EXPECT_EQ(Read(path), "; keep me\r\n[Video]\r\nfps=3\r\n[New]\r\nk=v\r\n");
    // A file under /proc cannot be created, so the write reports failure.
    EXPECT_FALSE(WritePrivateProfileString(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                           QStringLiteral("/proc/none/x.ini")));
}

// Each field falls back on its own. With only port present, every other field keeps its default,
// and a missing file gives defaults for all of them.
TEST_F(ProfileTest, HostSettingsFallBackKeyByKey)
{
    const HostSettings missing = ReadHostSettings(dir.filePath("absent.ini"));
    EXPECT_EQ(missing.port, 6009);
    EXPECT_EQ(missing.count, 1000);
    const HostSettings s = ReadHostSettings(Write("[setting]\r\nport=7000\r\n"));
    EXPECT_EQ(s.ip, "127.0.0.1");
    EXPECT_EQ(s.port, 7000);
    EXPECT_EQ(s.roomId, "2015");
    EXPECT_EQ(s.count, 1000);
    EXPECT_EQ(s.interval, 100);
    EXPECT_EQ(s.role, 0);
    EXPECT_EQ(s.autoConnect, 0);
    const HostSettings all = ReadHostSettings(
        Write("[setting]\nip=" + QByteArray(140, 'a') + "\nroomid=r1\ninterval=20\ncnt=5\nrole=1\nauto=1\n"));
    // An ip of 140 characters comes back cut to 127.
    EXPECT_EQ(all.ip.size(), 127);
    EXPECT_EQ(all.roomId, "r1");
    EXPECT_EQ(all.interval, 20);
    EXPECT_EQ(all.count, 5);
    EXPECT_EQ(all.role, 1);
    EXPECT_EQ(all.autoConnect, 1);
}

TEST_F(ProfileTest, UiIsOnUnlessZero)
{
    EXPECT_TRUE(ReadUiSetting(dir.filePath("absent.ini")));
    // Only an explicit 0 turns the setting off; a missing file, a missing key or any other number
    // leaves it on.
    EXPECT_FALSE(ReadUiSetting(Write("[setting]\nui=0\n")));
    EXPECT_TRUE(ReadUiSetting(Write("[setting]\nui=7\n")));
    EXPECT_TRUE(ReadUiSetting(Write("[setting]\nport=1\n")));
}

TEST_F(ProfileTest, BarNamesSkipEmptyEntriesUpToTheCount)
{
    EXPECT_TRUE(ReadBarNames(dir.filePath("absent.ini")).isEmpty());
    // cnt=4 limits the scan to bar1 through bar4. bar2 is empty and bar3 is absent, so both are
    // skipped. bar4 is trimmed, and bar5 lies beyond the count.
    const QString path = Write("[settings]\ncnt=4\nbar1=数学\nbar2=\nbar4= 标记 \nbar5=beyond\n");
    EXPECT_EQ(ReadBarNames(path), (QStringList{QStringLiteral("数学"), QStringLiteral("标记")}));
}

TEST_F(ProfileTest, RecordingSettingsRoundTripWithoutTouchingTheVersion)
{
    const QString path = Write("[Version]\nver=2.5 正式版\n");
    RecordingSettings s = ReadRecordingSettings(path);
    EXPECT_EQ(s.version, QStringLiteral("2.5 正式版"));
    EXPECT_EQ(ReadRecordingSettings(dir.filePath("absent.ini")).version, "1.0");
    s.fps = 3;
    s.screenRegion = 2;
    s.fixedWidth = 800;
    s.fixedHeight = 600;
    s.format = 1;
    s.version = QStringLiteral("changed");
    // The version field is read but never written, so the read-back still holds the file's
    // original text, not "changed".
    ASSERT_TRUE(WriteRecordingSettings(path, s));
    const RecordingSettings back = ReadRecordingSettings(path);
    EXPECT_EQ(back.fps, 3);
    EXPECT_EQ(back.screenRegion, 2);
    EXPECT_EQ(back.fixedWidth, 800);
    EXPECT_EQ(back.fixedHeight, 600);
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(back.version, QStringLiteral("2.5 正式版"));
}

TEST(Paths, FixedFoldersFollowTheDataRootAndStatisticsFilesNumberOn)
{
    QTemporaryDir dir;
    // The environment override moves the fixed folders under the temporary directory; it is
    // removed again before the next block so other tests see normal paths.
    qputenv("SLATIX_DATA_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(paths::BoardFolder(), dir.filePath("board"));
    EXPECT_EQ(paths::SlatixFolder(), dir.filePath("Slatix"));
    QDir().mkpath(paths::SlatixFolder());
    EXPECT_EQ(paths::StatisticsFile(7), dir.filePath("Slatix/7.log"));
    QFile(dir.filePath("Slatix/7.log")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("Slatix/7(0).log")).open(QIODevice::WriteOnly);
    // With 7.log and 7(0).log both present, the next free numbered name is 7(1).log.
    EXPECT_EQ(paths::StatisticsFile(7), dir.filePath("Slatix/7(1).log"));
    qunsetenv("SLATIX_DATA_HOME");

    qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    EXPECT_EQ(paths::SingleInstanceLockFile(), dir.filePath("corvela"));
    qunsetenv("XDG_RUNTIME_DIR");

    // This test program is its own module and program.
    EXPECT_EQ(paths::ModuleFolder(), paths::ProgramFolder());
    EXPECT_EQ(paths::ControlSettingsFile(), QDir(paths::ProgramFolder()).filePath("test.ini"));
    EXPECT_EQ(paths::BarSettingsFile(), QDir(paths::ModuleFolder()).filePath("Data/bar/bar.ini"));
    EXPECT_TRUE(QDir(paths::DocFolder()).exists());
    EXPECT_EQ(paths::RecvFolder(), QDir(paths::DocFolder()).filePath("Recv"));
    qputenv("SLATIX_RECV_DIR", dir.filePath("scratch/").toLocal8Bit());
    // The trailing slash of the override does not appear in the result.
    EXPECT_EQ(paths::RecvFolder(), dir.filePath("scratch")) << "received files follow the override";
    qunsetenv("SLATIX_RECV_DIR");
}

}  // namespace
}  // namespace slatix
