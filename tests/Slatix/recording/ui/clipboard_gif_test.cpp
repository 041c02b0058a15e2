/*
 * Checks the GIF writers against the clipboard and against files read back. A clipboard picture is
 * saved as GIF87a at its own size with its colours intact, and the clipboard is emptied
 * afterwards. Text on the clipboard writes no file and is left in place. Transparent pixels come
 * out white, a failed write raises one OK prompt and keeps the picture, and a null image fails
 * without a prompt. The fixture supplies a temporary folder and clears the clipboard after each
 * test.
 */
#include "Slatix/recording/ui/clipboard_gif.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>

#include "platform/win/prompter.h"

namespace slatix {
namespace {

// Four flat quarters, so the GIF keeps every colour exactly.
QImage Quarters(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The index is the row half times 2 plus the column half; in a 45x30 picture, pixel
            // (30,20) gives 1·2 + 60/45 = 3, which is yellow.
            image.setPixelColor(x, y, colours[(y * 2 / size.height()) * 2 + x * 2 / size.width()]);
        }
    }
    return image;
}

QImage ReadGif(const QString& path)
{
    QImageReader reader(path, "gif");
    // Reading back as RGB32 matches the format of the pattern, so QImage equality compares pixels
    // only.
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

class ClipboardGifTest : public ::testing::Test
{
protected:
    // Clearing here keeps one test's clipboard content out of the next test.
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    QTemporaryDir dir;
};

TEST_F(ClipboardGifTest, ClipboardPictureBecomesAGif87aAndTheClipboardIsEmptied)
{
    const QImage picture = Quarters({45, 30});
    QGuiApplication::clipboard()->setImage(picture);
    const QString path = dir.filePath(QStringLiteral("clip.gif"));
    ASSERT_EQ(SaveClipboardGif(path), 1);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(10);
    EXPECT_EQ(head.left(6), QByteArray("GIF87a"));
    // Bytes 6–9 of a GIF header hold the logical screen width and height, low byte first, so 45 is
    // stored as 0x2D 0x00.
    EXPECT_EQ(quint8(head[6]) | (quint8(head[7]) << 8), 45);
    EXPECT_EQ(quint8(head[8]) | (quint8(head[9]) << 8), 30);
    EXPECT_EQ(ReadGif(path), picture);
    EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
}

TEST_F(ClipboardGifTest, NoPictureOnTheClipboardWritesNothingAndLeavesItAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    const QString path = dir.filePath(QStringLiteral("none.gif"));
    EXPECT_EQ(SaveClipboardGif(path), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("just text"));
}

TEST_F(ClipboardGifTest, TransparencyLiesOnWhiteAndWriteErrorsAreShown)
{
    QImage translucent = Quarters({20, 20}, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y) {
        // Only the red top-left 10x10 quarter is made transparent, so (3,3) tests the white fill
        // and (15,15) the yellow quarter that was left alone.
        for (int x = 0; x < 10; ++x) translucent.setPixelColor(x, y, Qt::transparent);
    }
    const QString path = dir.filePath(QStringLiteral("flat.gif"));
    ASSERT_EQ(SaveImageGif(translucent, path), 1);
    const QImage read = ReadGif(path);
    EXPECT_EQ(read.pixelColor(3, 3), QColor(Qt::white));
    EXPECT_EQ(read.pixelColor(15, 15), QColor(Qt::yellow));

    ScriptedPrompter prompter;
    ScopedPrompter scope(prompter);
    QGuiApplication::clipboard()->setImage(translucent);
    // The folder does not exist, so the write fails, and the scripted prompter records the message
    // instead of showing it.
    EXPECT_EQ(SaveClipboardGif(dir.filePath(QStringLiteral("missing/folder/x.gif"))), 0);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].text, QStringLiteral("Write Error in GIF file"));
    // Masking with MB_TYPEMASK keeps just the button set, which must be OK alone.
    EXPECT_EQ(prompter.shown[0].type & MB_TYPEMASK, MB_OK);
    // The picture is still there to try again.
    EXPECT_FALSE(QGuiApplication::clipboard()->image().isNull());
    EXPECT_EQ(SaveImageGif(QImage(), path), 0);
    // A null image returns 0 without adding a second prompt.
    EXPECT_EQ(prompter.shown.size(), 1u);
}

}  // namespace
}  // namespace slatix
