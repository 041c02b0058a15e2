/*
 * Keeps the core's two canvas bitmaps. m_board holds the current page drawn over its background,
 * and m_scratch is a copy of it with previews painted on top. Redraw and RefreshBoard rebuild the
 * board, paintPreview and drawTrackerOnScratch refresh the scratch, and present hands either
 * bitmap to the view. m_scratchTracked and m_scratchDirty let a new preview restore only the area
 * the previous preview covered. The file also renders pages for thumbnails and printing and sets
 * the background.
 */
#include <QPainter>
#include <QPrinter>
#include <cstring>

#include "Slatix/engine/core/core_erase.h"
#include "Slatix/engine/core/core_tools.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
QColor fromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
constexpr int kUlwAlpha = 2;
constexpr int kUlwOpaque = 4;
}  // namespace

// A zero width or height keeps the previous canvas size. Without the UI both bitmaps are null, and
// Redraw then presents a plain fill instead.
void CElectronicPenCore::InitCanvas(int width, int height, HWND window)
{
    m_hWindow = window;
    if (width != 0 && height != 0) {
        m_nCanvasWidth = width;
        m_nCanvasHeight = height;
    }
    if (m_bUiOn) {
        m_board = QImage(m_nCanvasWidth, m_nCanvasHeight, QImage::Format_ARGB32_Premultiplied);
        m_scratch = QImage(m_nCanvasWidth, m_nCanvasHeight, QImage::Format_ARGB32_Premultiplied);
        m_board.fill(Qt::white);
        m_scratch.fill(Qt::white);
    } else {
        m_board = QImage();
        m_scratch = QImage();
    }
    m_scratchTracked = false;
    m_eraser->ResetWidth();
    m_tools->ResetSpotlight(m_nCanvasWidth, m_nCanvasHeight);
}

// The scale is applied to the current page's entities after the bitmaps have been rebuilt.
void CElectronicPenCore::InitCanvas(int width, int height, HWND window, int scale)
{
    InitCanvas(width, height, window);
    m_nScale = scale;
    m_EntityList.ScalePage(CurrentPageId(), scale);
}

void CElectronicPenCore::fillBackground(QImage& image) const
{
    if (image.isNull()) return;
    if (!m_EntityList.GetPage(CurrentPageId())) {
        image.fill(fromColorRef(kMarginColor));
    } else if (m_bBackgroundTransparent) {
        image.fill(Qt::transparent);
    } else {
        image.fill(fromColorRef(m_crBackground));
    }
}

void CElectronicPenCore::present(const QImage& image, const QRect& dirty)
{
    // Whatever reaches the board bitmap changed the current page's look
    // (previews go to the scratch bitmap and leave it alone).
    if (&image == &m_board) m_EntityList.Touch(CurrentPageId());
    if (m_pView) m_pView->Present(image, dirty);
}

// Afterwards the scratch equals the board, so the scratch is tracked and its dirty area is empty.
// The memcpy path relies on equal size and format, which give an identical byte layout.
void CElectronicPenCore::presentScratchFromBoard()
{
    m_scratchTracked = false;
    if (m_scratch.size() != m_board.size() || m_scratch.format() != m_board.format()) {
        m_scratch = m_board.copy();
    } else {
        // Same size and format: a plain row copy, independent of how many entities the page has.
        std::memcpy(m_scratch.bits(), m_board.constBits(), std::size_t(m_board.sizeInBytes()));
    }
    m_scratchTracked = true;
    m_scratchDirty = {};
}

// In the fast path, only the rows of the previous preview's area are restored from the board, at 4
// bytes per pixel. For x from 10 to 19, that copies 40 bytes per row starting at byte 40. The area
// shown is the old area joined with the new one, so the previous preview disappears on screen. In
// the slow path the area stays empty, which tells the view that the whole image changed.
void CElectronicPenCore::paintPreview(const QRect& area, const std::function<void(QPainter&)>& paint)
{
    const QRect canvas = m_board.rect();
    const QRect target = area.intersected(canvas);
    QRect shown;  // what changes on screen: the old preview's area and the new one
    if (m_scratchTracked && m_scratch.size() == m_board.size() && m_scratch.format() == m_board.format()) {
        const QRect old = m_scratchDirty.intersected(canvas);
        if (!old.isEmpty()) {
            const std::size_t bytes = std::size_t(old.width()) * 4;
            for (int y = old.top(); y <= old.bottom(); ++y) {
                std::memcpy(m_scratch.scanLine(y) + std::ptrdiff_t(old.left()) * 4,
                            m_board.constScanLine(y) + std::ptrdiff_t(old.left()) * 4, bytes);
            }
        }
        shown = old.united(target);
    } else {
        presentScratchFromBoard();
    }
    // Clipping to the target keeps the paint inside the area that is recorded for the next
    // restore.
    if (!target.isEmpty()) {
        QPainter painter(&m_scratch);
        painter.setClipRect(target);
        paint(painter);
    }
    // The new target is recorded as the area the next call must restore.
    m_scratchTracked = !m_board.isNull();
    m_scratchDirty = target;
    present(m_scratch, shown);
}

// Without a board, a view still receives a bitmap of at least 1 × 1 filled with the background
// colour. With rebuild false, the board is presented as it is.
void CElectronicPenCore::Redraw(bool rebuild)
{
    if (!m_bUiOn || m_board.isNull()) {
        // Headless with no view (a file opened by a tool): nobody would see it.
        if (!m_pView) return;
        QImage plain(std::max(1, m_nCanvasWidth), std::max(1, m_nCanvasHeight), QImage::Format_ARGB32_Premultiplied);
        plain.fill(fromColorRef(m_crBackground));
        present(plain);
        return;
    }
    if (rebuild) {
        m_scratchTracked = false;
        fillBackground(m_board);
        QPainter painter(&m_board);
        m_EntityList.DrawPage(CurrentPageId(), painter);
    }
    present(m_board);
}

// The page is always rebuilt. In spotlight mode, m_tools->DrawSpotlight runs in place of
// presenting the board directly.
void CElectronicPenCore::RefreshBoard()
{
    if (m_board.isNull()) return;
    m_scratchTracked = false;
    fillBackground(m_board);
    {
        QPainter painter(&m_board);
        m_EntityList.DrawPage(CurrentPageId(), painter);
    }
    if (Mode() == kModeSpotlight) {
        m_tools->DrawSpotlight();
    } else {
        present(m_board);
    }
}

// The page is drawn at the current canvas size on white, whatever the background setting.
QImage CElectronicPenCore::RenderPage(int pageId) const
{
    QImage image(m_nCanvasWidth, m_nCanvasHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_EntityList.DrawPage(pageId, painter);
    return image;
}

// The sheet is scaled to fit inside the requested size and centred. For example, a canvas of 1000
// × 750 into 200 × 200 gives a factor of 0.2, paper of 200 × 150 and an origin at (0, 25). A
// missing page or an empty size gives a null image.
QImage CElectronicPenCore::RenderThumbnail(int pageId, QSize size) const
{
    const PageRecord* page = m_EntityList.GetPage(pageId);
    if (!page || size.isEmpty()) return {};
    // Entities keep the geometry of the zoom their page was last shown at: the
    // current page's scale, another page's stored zoom.
    const int scale = pageId == CurrentPageId() ? m_nScale : page->zoom;
    // A stored zoom of 0 or less counts as 1 %, which avoids a zero-sized sheet.
    const double canvasW = double(kCanvasWidth) * std::max(1, scale) / 100.0;
    const double canvasH = double(kCanvasHeight) * std::max(1, scale) / 100.0;
    const double factor = std::min(size.width() / canvasW, size.height() / canvasH);
    const QSizeF paper(canvasW * factor, canvasH * factor);
    const QPointF origin((size.width() - paper.width()) / 2.0, (size.height() - paper.height()) / 2.0);

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF sheet(origin, paper);
    // In the thumbnail, a transparent background is shown as white paper.
    painter.fillRect(sheet, m_bBackgroundTransparent ? QColor(Qt::white) : fromColorRef(m_crBackground));
    painter.setClipRect(sheet);
    painter.translate(origin);
    painter.scale(factor, factor);
    m_EntityList.DrawPage(pageId, painter);
    return image;
}

// Printing takes at most pageCount page ids, the first ones in Pages() order. The dialog's from
// and to are 1-based positions in that list; a value of 0 or less selects all of them.
void CElectronicPenCore::Print(int pageCount)
{
    // The pages actually present, in id order: ids need not run from 1 without gaps.
    std::vector<int> pages;
    for (const auto& [id, page] : m_EntityList.Pages()) {
        if (int(pages.size()) < pageCount) pages.push_back(id);
    }
    if (pages.empty()) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("GdiplusPrint"));
    printer.setFromTo(1, int(pages.size()));
    QWidget* parent = nullptr;
    if (!GetPrompter().ChoosePrinter(parent, printer, 1, int(pages.size()))) return;
    int from = printer.fromPage();
    int to = printer.toPage();
    if (from <= 0 || to <= 0) {
        from = 1;
        to = int(pages.size());
    }
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // Never enlarge beyond what the page looked like on screen.
    const double maxScale = printer.resolution() / 96.0;
    for (int i = from; i <= to && i <= int(pages.size()); ++i) {
        if (i > from) printer.newPage();
        const QImage image = RenderPage(pages[std::size_t(i - 1)]);
        const QRect area = painter.viewport();
        double scale = std::min(double(area.width()) / image.width(), double(area.height()) / image.height());
        scale = std::min(scale, maxScale);
        const QSize size(int(image.width() * scale), int(image.height() * scale));
        painter.drawImage(QRect(QPoint(0, 0), size), image);
    }
    painter.end();
}

// A negative colour means a transparent background with alpha layering. Any other value is an
// opaque COLORREF. The local redraw happens whether or not anything is sent.
void CElectronicPenCore::SetBackground(std::int64_t color, bool send)
{
    if (color < 0) {
        m_nLayeredFlags = kUlwAlpha;
        m_crBackground = 0;
        m_bOpaque = false;
        m_bBackgroundTransparent = true;
    } else {
        m_nLayeredFlags = kUlwOpaque;
        m_crBackground = static_cast<COLORREF>(color);
        m_bOpaque = true;
        m_bBackgroundTransparent = false;
    }
    // The other boards read -1 as a transparent background.
    if (send && m_pLink->IsRoomConnected()) m_pLink->SendBackground(color < 0 ? COLORREF(0xFFFFFFFF) : m_crBackground);
    Redraw(true);
}

// The scratch is left untracked because the tracker's area is not recorded. The next paintPreview
// therefore copies the whole board again instead of restoring a partial area.
void CElectronicPenCore::drawTrackerOnScratch(const CTracker& tracker)
{
    presentScratchFromBoard();
    m_scratchTracked = false;
    {
        QPainter painter(&m_scratch);
        tracker.Draw(painter);
    }
    present(m_scratch);
}

}  // namespace slatix
