/*
 * Keeps a grid of page pictures in step with the board. Sync asks the frame's callback for the
 * entries and rebuilds the rows only when that list changed. It then bolds and selects the current
 * page and queues every page whose picture is missing or older than the page's revision. A
 * zero-interval timer calls renderSlice on each turn of the event loop, and renderSlice draws
 * queued pictures until kSliceMs is used up. m_rows and the list's items share one index, so each
 * row's picture, revision and entry belong to the item in the same position. showEvent starts the
 * checks; hideEvent stops both timers.
 */
#include "Slatix/frame/page_preview.h"

#include <QElapsedTimer>
#include <QListWidget>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "Slatix/engine/core/electronic_pen_core.h"

namespace slatix {

namespace {
constexpr int kEdge = CPagePreviewDlg::kThumbnailEdge;

// Where a page lies in its picture: the canvas fitted into the square, centred.
QRectF Sheet()
{
    // The sheet takes the full height of the square, and its width keeps the canvas's aspect
    // ratio. Half of the leftover width becomes the left offset, so the sheet is centred.
    const double w = double(kEdge) * kCanvasWidth / kCanvasHeight;
    return {(kEdge - w) / 2.0, 0, w, double(kEdge)};
}

// The shape of a page, so the list keeps its look while pictures arrive.
QImage Placeholder()
{
    // Outside the sheet the pixels stay transparent, so the list's background shows around the
    // shape.
    QImage image(kEdge, kEdge, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(Sheet(), QColor(0xF4, 0xF5, 0xF7));
    return image;
}

// A page picture with the sheet's edge drawn, so a white page stands apart from the list.
QIcon IconOf(const QImage& picture)
{
    // Painting detaches this copy. The row's stored picture therefore stays without a border, and
    // repeated calls never stack outlines.
    QImage framed = picture;
    {
        QPainter p(&framed);
        p.setPen(QColor(0xA9, 0xB3, 0xC1));
        // The rect is shrunk by one pixel on the right and bottom so the 1-pixel outline lands
        // inside the aligned sheet rectangle.
        p.drawRect(Sheet().toAlignedRect().adjusted(0, 0, -1, -1));
    }
    const QPixmap pixmap = QPixmap::fromImage(framed);
    QIcon icon;
    // The selection is shown behind the picture; the picture itself is never tinted.
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}
}  // namespace

CPagePreviewDlg::CPagePreviewDlg(const CElectronicPenCore& core, EntriesFn entries, GoFn go, QWidget* parent)
    : QDialog(parent),
      m_core(core),
      m_entries(std::move(entries)),
      m_go(std::move(go)),
      m_pList(new QListWidget(this)),
      m_placeholder(Placeholder())
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("预览"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pList);
    m_pList->setViewMode(QListView::IconMode);
    m_pList->setIconSize(QSize(kThumbnailEdge, kThumbnailEdge));
    // Each grid cell is 28 px wider and 34 px taller than a picture, which leaves room for the
    // wrapped label and the gaps.
    m_pList->setGridSize(QSize(kThumbnailEdge + 28, kThumbnailEdge + 34));
    m_pList->setMovement(QListView::Static);
    m_pList->setResizeMode(QListView::Adjust);
    m_pList->setUniformItemSizes(true);
    m_pList->setWrapping(true);
    m_pList->setWordWrap(true);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_pList->palette();
    palette.setColor(QPalette::Base, QColor(0xE6, 0xE9, 0xEE));
    m_pList->setPalette(palette);
    connect(m_pList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_pList->row(item);
        if (row >= 0 && row < Count()) {
            // The entry is copied out of m_rows before the callback runs, so the callback gets its
            // own Entry.
            const Entry chosen = m_rows[std::size_t(row)].entry;
            m_go(chosen);
        }
        // The click moved the list's selection; the mark follows the board's page.
        // Queued: a check may rebuild the list, which must not happen under the
        // list's own click signal.
        QMetaObject::invokeMethod(this, &CPagePreviewDlg::Sync, Qt::QueuedConnection);
    });
    // The starting size fits five grid columns and two grid rows plus a 40 px margin.
    resize(5 * (kThumbnailEdge + 28) + 40, 2 * (kThumbnailEdge + 34) + 40);

    m_checkTimer.setInterval(kCheckIntervalMs);
    connect(&m_checkTimer, &QTimer::timeout, this, &CPagePreviewDlg::Sync);
    // With an interval of 0 the timer fires once per turn of the event loop while it runs, so
    // events are handled between slices.
    m_renderTimer.setInterval(0);
    connect(&m_renderTimer, &QTimer::timeout, this, &CPagePreviewDlg::renderSlice);
}

CPagePreviewDlg::~CPagePreviewDlg() = default;

int CPagePreviewDlg::rowOf(int pageId) const
{
    // This is a linear scan. It returns -1 when the page is not listed, and callers treat that as
    // a page that is gone.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].entry.pageId == pageId) return int(i);
    }
    return -1;
}

QImage CPagePreviewDlg::PictureAt(int row) const
{
    const Row& r = m_rows[std::size_t(row)];
    return r.rendered ? r.picture : m_placeholder;
}

void CPagePreviewDlg::Sync()
{
    // Whole entries are compared, labels included, so a renamed tab also triggers a rebuild.
    const std::vector<Entry> entries = m_entries();
    bool same = entries.size() == m_rows.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i) same = entries[i] == m_rows[i].entry;
    if (!same) rebuild(entries);
    const int current = m_core.CurrentPageId();
    markCurrent(current);
    // The current page is known at this point, so queueStale can move it to the front of the
    // queue.
    queueStale(current);
}

void CPagePreviewDlg::rebuild(const std::vector<Entry>& entries)
{
    // Pictures already made stay with their page, wherever it moved in the list.
    std::map<int, Row> old;
    // Rows are keyed by page id. A page that appears twice keeps only its last row's picture.
    for (Row& row : m_rows) old[row.entry.pageId] = std::move(row);
    m_rows.clear();
    m_rows.reserve(entries.size());
    const QSignalBlocker block(m_pList);
    m_pList->clear();
    for (const Entry& entry : entries) {
        Row row;
        // A reused row keeps its picture, revision and rendered flag. A page new to the list
        // starts unrendered at revision 0.
        if (auto it = old.find(entry.pageId); it != old.end()) row = std::move(it->second);
        row.entry = entry;
        auto* item = new QListWidgetItem(IconOf(row.rendered ? row.picture : m_placeholder), entry.label);
        item->setToolTip(entry.label);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_pList->addItem(item);
        m_rows.push_back(std::move(row));
    }
    // All items are new and none is bold, so this reset makes markCurrent bold the current row
    // again.
    m_nCurrentRow = -1;
}

void CPagePreviewDlg::markCurrent(int pageId)
{
    const int row = rowOf(pageId);
    const QSignalBlocker block(m_pList);
    if (row != m_nCurrentRow) {
        // item(-1) returns null, so a previous or new row of -1 is simply skipped.
        if (QListWidgetItem* was = m_pList->item(m_nCurrentRow)) {
            QFont f = was->font();
            f.setBold(false);
            was->setFont(f);
        }
        if (QListWidgetItem* now = m_pList->item(row)) {
            QFont f = now->font();
            f.setBold(true);
            now->setFont(f);
        }
        m_nCurrentRow = row;
    }
    if (row >= 0) {
        // The list is reselected only when it drifted, such as after a click on another row.
        if (m_pList->currentRow() != row || !m_pList->item(row)->isSelected()) m_pList->setCurrentRow(row);
    } else {
        m_pList->clearSelection();
    }
}

void CPagePreviewDlg::queueStale(int currentPageId)
{
    // The queue is rebuilt from scratch on every check, so a page that left the list drops out of
    // it.
    m_pending.clear();
    for (const Row& row : m_rows) {
        const PageRecord* page = m_core.Entities().GetPage(row.entry.pageId);
        // Pages the engine no longer holds are not queued, and their rows keep their last picture.
        if (!page) continue;
        if (!row.rendered || row.revision != page->revision) m_pending.push_back(row.entry.pageId);
    }
    // The page being worked on first: it is the one most likely to have changed.
    if (auto it = std::find(m_pending.begin(), m_pending.end(), currentPageId); it != m_pending.end()) {
        // Only that one id moves to the front, and the others keep their order. For example, [5,
        // 8, 3] with current page 3 becomes [3, 5, 8].
        std::rotate(m_pending.begin(), it, it + 1);
    }
    if (!m_pending.empty()) m_renderTimer.start();
}

bool CPagePreviewDlg::RenderSome(int budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    std::size_t done = 0;
    while (done < m_pending.size()) {
        // done is counted before the clock is checked, so at least one queued page is handled even
        // when budgetMs is 0.
        const int pageId = m_pending[done++];
        const int row = rowOf(pageId);
        const PageRecord* page = m_core.Entities().GetPage(pageId);
        // An id whose row or page vanished after it was queued is dropped without a picture.
        if (row >= 0 && page) {
            Row& r = m_rows[std::size_t(row)];
            r.picture = m_core.RenderThumbnail(pageId, QSize(kThumbnailEdge, kThumbnailEdge));
            r.revision = page->revision;
            // A null picture leaves the row unrendered, so the next check queues that page again.
            r.rendered = !r.picture.isNull();
            if (QListWidgetItem* item = m_pList->item(row)) item->setIcon(IconOf(PictureAt(row)));
        }
        // The clock is checked only after each picture, so a slice can overrun the budget by up to
        // one picture's time.
        if (clock.elapsed() >= budgetMs) break;
    }
    // Only the pages handled in this slice are removed; the rest wait for the next turn.
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(done));
    return m_pending.empty();
}

void CPagePreviewDlg::renderSlice()
{
    if (RenderSome(kSliceMs)) m_renderTimer.stop();
}

void CPagePreviewDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is brought up to date at once, before the first periodic check.
    Sync();
    m_checkTimer.start();
}

void CPagePreviewDlg::hideEvent(QHideEvent* event)
{
    // The rest of the queue is left in place, and the next Sync on showing rebuilds it.
    m_checkTimer.stop();
    m_renderTimer.stop();
    QDialog::hideEvent(event);
}

}  // namespace slatix
