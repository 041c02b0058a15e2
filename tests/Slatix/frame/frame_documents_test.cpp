// "打开文档", the view's Ctrl+O and "插入图片" on the real frame, with the
// prompter answering the file dialog.

#include <QEventLoop>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "Slatix/contract/contract.h"
#include "Slatix/documents/document_import.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "Slatix/engine/model/image_entity.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/top_bar.h"
#include "Slatix/widgets/progress.h"
#include "platform/settings/paths.h"
#include "tests/Slatix/frame/frame_fixture.h"
#include "tests/Slatix/support/tmpdir_override.h"

namespace slatix {
namespace {

// Each test runs on the fixture's real frame with a redirected temporary directory: m_tmp must be
// valid before SetUp applies it, input files are written into it, and TearDown restores the
// previous setting.
class FrameDocumentsTest : public testing::FrameFixture
{
protected:
    void SetUp() override
    {
        // The fixture constructor's Create must have succeeded; a fatal failure here keeps the
        // test body from running against a half-built frame.
        ASSERT_TRUE(created);
        ASSERT_TRUE(m_tmp.isValid());
        m_tmp.Apply();
    }
    void TearDown() override { m_tmp.Restore(); }

    // Builds the input document: `pages` pages of 400 x 300 points with no margins, each with a
    // 100 x 100 square at (40, 40), red on the first page and blue on the rest; newPage is called
    // only between pages because the writer already holds the first one.
    QString WritePdf(const QString& name, int pages)
    {
        const QString path = m_tmp.filePath(name);
        QPdfWriter writer(path);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(400, 300), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            if (i > 0) writer.newPage();
            painter.fillRect(QRectF(40, 40, 100, 100), i == 0 ? Qt::red : Qt::blue);
        }
        painter.end();
        return path;
    }

    // Clicks the top bar's button and waits until the routine it started is done.
    void ClickAndWait(int id)
    {
        // The click may finish the routine at once or leave the import busy; only when it is busy
        // does a nested loop wait for finished, and the single-shot timer quits that loop after 60
        // s so a stuck import fails the checks instead of hanging the run.
        frame->TopBar()->Button(id)->click();
        DocumentImport* import = frame->Import();
        ASSERT_NE(import, nullptr);
        if (import->IsBusy()) {
            QEventLoop loop;
            QObject::connect(import, &DocumentImport::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        Pump();
    }

    // Returns the picture entities of one page in page order, skipping every other entity kind
    // through dynamic_cast; an unknown page id gives an empty vector.
    std::vector<const CEntityImage*> PicturesOn(int pageId)
    {
        std::vector<const CEntityImage*> found;
        if (const PageRecord* page = Core().Entities().GetPage(pageId)) {
            for (const auto& e : page->entities) {
                if (const auto* image = dynamic_cast<const CEntityImage*>(e.get())) found.push_back(image);
            }
        }
        return found;
    }

    testing::TmpDirOverride m_tmp;
};

TEST_F(FrameDocumentsTest, OpenDocumentButtonPutsThePagesInTheTabsAndShowsTheFirst)
{
    ASSERT_TRUE(frame->TopBar()->Button(ID_OPEN_DOCUMENT)->isEnabled());
    ASSERT_TRUE(frame->TopBar()->Button(ID_INSERT_PICTURE)->isEnabled());
    prompter.fileAnswers.push_back(WritePdf(QStringLiteral("lesson.pdf"), 3));
    ClickAndWait(ID_OPEN_DOCUMENT);

    // Exactly one prompt, the open dialog, means the import raised no message box.
    ASSERT_EQ(prompter.shown.size(), 1u) << prompter.shown.back().text.toStdString();
    EXPECT_EQ(prompter.shown[0].kind, QStringLiteral("OpenFile"));
    EXPECT_EQ(prompter.shown[0].request.filter, DocumentImport::DocumentFilter());
    // The dialog's first choice lists PDFs with the Office and text files.
    EXPECT_TRUE(QtFileFilter(prompter.shown[0].request.filter)
                    .section(QStringLiteral(";;"), 0, 0)
                    .contains(QStringLiteral("*.pdf")));

    const int doc = frame->Import()->DocumentPageId();
    ASSERT_NE(doc, 0);
    // The document's tab is the current one, its page shown, its three pages listed.
    CWBTabCtrl* tabs = frame->WhiteboardTabs();
    // The tab takes the file name without its extension: "lesson.pdf" becomes "lesson".
    EXPECT_EQ(tabs->TabAt(tabs->Current()).text, QStringLiteral("lesson"));
    EXPECT_EQ(Core().CurrentPageId(), doc);
    EXPECT_EQ(frame->DocumentTabs()->Document(), doc);
    EXPECT_EQ(frame->DocumentTabs()->Combo()->count(), 3);
    const auto pictures = PicturesOn(doc);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_TRUE(pictures[0]->m_bLocked);
    // 400 x 300 points at 130 %.
    EXPECT_EQ(pictures[0]->m_rcBounds.right, 520);
    EXPECT_EQ(pictures[0]->m_rcBounds.bottom, 390);
    // The board shows the page picture: the red box at 52 … 182 pixels.
    const QImage shown = frame->View()->PresentedImage();
    // (100, 100) lies inside 52 … 182 on both axes, so it samples the first page's red square
    // rather than the white page or the later pages' blue.
    EXPECT_EQ(QColor(shown.pixel(100, 100)), QColor(Qt::red));
    // Once done, the bar is hidden but keeps its last range, one step per page: 3 of 3; the busy
    // cursor is gone too.
    EXPECT_EQ(frame->Progress(1)->isVisible(), false);
    EXPECT_EQ(frame->Progress(1)->maximum(), 3);
    EXPECT_EQ(frame->Progress(1)->value(), 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Ctrl+O in the view asks for a document too; cancelled, nothing changes.
    const auto pages = Core().Entities().Pages().size();
    // The host hands the view its keys as messages, with the key state beside them.
    SetKeyStateForTesting(VK_CONTROL, true);
    // The control state is set before posting and held until Pump has delivered the message,
    // because the view reads it while handling the key.
    ASSERT_TRUE(PostMessage(frame->View()->Handle(), kMsgHostKey, WM_KEYDOWN, 'O'));
    Pump();
    SetKeyStateForTesting(VK_CONTROL, false);
    ASSERT_EQ(prompter.shown.size(), 2u);
    EXPECT_EQ(prompter.shown[1].request.filter, DocumentImport::DocumentFilter());
    // With no answer queued, the second dialog comes back cancelled, so the page count must not
    // change.
    EXPECT_EQ(Core().Entities().Pages().size(), pages);
}

TEST_F(FrameDocumentsTest, InsertPictureButtonAddsThePictureToTheCurrentPage)
{
    // A fresh page, so the one picture found on it is the inserted one, and its id shows that
    // inserting does not switch pages.
    frame->TopBar()->Button(ID_NEWPAGE)->click();
    Pump();
    const int page = Core().CurrentPageId();
    const QString png = m_tmp.filePath(QStringLiteral("photo.png"));
    QImage photo(120, 80, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(png));
    prompter.fileAnswers.push_back(png);
    ClickAndWait(ID_INSERT_PICTURE);

    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].request.filter, DocumentImport::PictureFilter());
    EXPECT_EQ(prompter.shown[0].request.initialFolder, paths::PictureFolder());
    EXPECT_EQ(Core().CurrentPageId(), page);
    const auto pictures = PicturesOn(page);
    ASSERT_EQ(pictures.size(), 1u);
    // Inserted pictures stay unlocked, and at 120 px wide they keep the file's size instead of the
    // 130 % scale used for document pages.
    EXPECT_FALSE(pictures[0]->m_bLocked);
    EXPECT_EQ(pictures[0]->m_rcBounds.right - pictures[0]->m_rcBounds.left, 120);
}

}  // namespace
}  // namespace slatix
