/*
 * Checks CWBOffice's folder and picture handling inside a scratch temporary folder. It checks
 * where the work folder and per-document page folders are made, and that they go with the object.
 * It also checks that a second object skips a tick folder in use, that nested creation accepts
 * either separator, and that deletion does not follow links. Finally it covers where
 * SavePictureGif takes its picture from. SetUp applies TmpDirOverride before each test builds a
 * CWBOffice, and TearDown restores it.
 */
#include "Slatix/documents/wb_office.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <cstdlib>

#include "tests/Slatix/support/tmpdir_override.h"

namespace slatix {
namespace {

// The converter's work folder lives in the temporary folder: point it at scratch space.
class WBOfficeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops before Apply if the scratch folder could not be made.
        ASSERT_TRUE(m_tmp.isValid());
        m_tmp.Apply();
    }
    void TearDown() override { m_tmp.Restore(); }

    testing::TmpDirOverride m_tmp;
};

TEST_F(WBOfficeTest, WorkAndPageFoldersStayInsideTheTemporaryFolderAndGoWithTheConverter)
{
    QString work;
    {
        CWBOffice office;
        work = office.GetWorkFolder();
        // The work folder is the cleaned temporary path, then the object's tick as a number, then
        // a slash, e.g. <tmp>/123456/.
        EXPECT_EQ(work, QDir::cleanPath(m_tmp.path()) + QLatin1Char('/') + QString::number(office.WorkFolderTick()) +
                            QLatin1Char('/'));
        EXPECT_TRUE(QFileInfo(work).isDir());

        // A document name is only ever a name: folder parts cannot lead out.
        const struct
        {
            const char* name;
            const char* folder;
        } cases[] = {
            {"lesson.pptx", "Send/lesson.pptx/"},
            {"c:\\docs\\lesson.doc", "Send/lesson.doc/"},
            {"../../etc", "Send/etc/"},
            {"..", "Send/"},
        };
        // Only the last part of the name after either separator is kept, under Send/. So ../../etc
        // becomes Send/etc/, and .. leaves Send/ itself. Each folder is created.
        for (const auto& c : cases) {
            const QString page = office.GetWorkFolder(QString::fromUtf8(c.name));
            EXPECT_EQ(page, work + QString::fromUtf8(c.folder)) << c.name;
            EXPECT_TRUE(QFileInfo(page).isDir()) << c.name;
        }
    }
    // Destroying the office removed its whole work folder.
    EXPECT_FALSE(QFileInfo::exists(work));
}

TEST_F(WBOfficeTest, ATickTakenByAnotherConvertersFolderIsNotReused)
{
    CWBOffice first;
    const QString firstFolder = first.GetWorkFolder();
    QFile keep(firstFolder + QStringLiteral("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    {
        CWBOffice second;
        // The first object's folder is occupied, so the second object picks another. Leaving scope
        // must not delete keep.txt.
        EXPECT_NE(second.GetWorkFolder(), firstFolder);
    }
    EXPECT_TRUE(keep.exists());
}

TEST_F(WBOfficeTest, FolderOperationsCreateNestedPathsAndDeleteWithoutFollowingLinks)
{
    const QString root = m_tmp.path();
    // Backslashes and slashes both work, and every missing level is created.
    ASSERT_TRUE(CWBOffice::CreateFolders(root + QStringLiteral("\\a\\b/c")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());

    const QString outside = root + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile precious(outside + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.close();
    // A link inside the tree pointing outside it, so the test can show that deletion removes the
    // link, not its target's contents.
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/a/b/link")));
    QFile inside(root + QStringLiteral("/a/b/c/file.gif"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();

    // The whole tree goes, but precious.txt outside stays. A missing folder or an empty path gives
    // false.
    EXPECT_TRUE(CWBOffice::DeleteFolder(root + QStringLiteral("/a")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/a")));
    EXPECT_TRUE(precious.exists());
    EXPECT_FALSE(CWBOffice::DeleteFolder(root + QStringLiteral("/missing")));
    EXPECT_FALSE(CWBOffice::DeleteFolder(QString()));
}

TEST_F(WBOfficeTest, SavePictureGifWritesTheGivenPictureOrTheClipboardsAndRemembersThePath)
{
    CWBOffice office;
    const QString folder = office.GetWorkFolder();
    QImage picture(37, 21, QImage::Format_RGB32);
    picture.fill(QColor(10, 100, 130));

    const QString given = folder + QStringLiteral("given.gif");
    // Non-zero means written. The GIF keeps the 37 x 21 size, and the path becomes LastImagePath.
    EXPECT_NE(office.SavePictureGif(&picture, given), 0);
    EXPECT_EQ(office.LastImagePath(), given);
    EXPECT_EQ(QImageReader(given).size(), QSize(37, 21));

    QGuiApplication::clipboard()->setImage(picture.scaled(12, 9));
    const QString clip = folder + QStringLiteral("clip.gif");
    // With no picture, the clipboard image is written and the clipboard is then cleared.
    EXPECT_NE(office.SavePictureGif(nullptr, clip), 0);
    EXPECT_EQ(QImageReader(clip).size(), QSize(12, 9));
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());

    // Nothing on the clipboard: nothing written, the path still remembered.
    const QString none = folder + QStringLiteral("none.gif");
    EXPECT_EQ(office.SavePictureGif(nullptr, none), 0);
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_EQ(office.LastImagePath(), none);
}

}  // namespace
}  // namespace slatix
