#pragma once
// The page preview (dialog 139): a modeless list of 120 × 120 pictures of every
// page, in the order the frame gives (its tabs, each document followed by its
// further pages), labelled with the tab's name, the current page marked.
//
// It follows the board while it is open: a light check four times a second
// compares the page list and each page's revision with what it shows, so pages
// added, removed or drawn on (here or by the room) are picked up whatever path
// changed them. Pictures are made on the UI thread, which owns the pages, but a
// few at a time between events (a time slice per turn of the event loop): the
// list with placeholders appears at once and a board of 250 pages never stalls
// the window. A click asks the frame to go to the page. UI thread only.

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace slatix {

class CElectronicPenCore;

class CPagePreviewDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kDialogId = 139;
    static constexpr int kThumbnailEdge = 120;
    // How long one turn of the event loop may spend on pictures.
    static constexpr int kSliceMs = 8;
    static constexpr int kCheckIntervalMs = 250;

    struct Entry
    {
        int pageId = 0;
        int rootId = 0;  // the first page of its document (the page itself when alone)
        QString label;
        bool operator==(const Entry&) const = default;
    };
    // The pages to show, in order; asked on every check.
    using EntriesFn = std::function<std::vector<Entry>()>;
    // The user clicked a page.
    using GoFn = std::function<void(const Entry&)>;

    // `core` must outlive the dialog (both belong to the frame).
    CPagePreviewDlg(const CElectronicPenCore& core, EntriesFn entries, GoFn go, QWidget* parent);
    ~CPagePreviewDlg() override;
    CPagePreviewDlg(const CPagePreviewDlg&) = delete;
    CPagePreviewDlg& operator=(const CPagePreviewDlg&) = delete;

    // Brings the list in line with the board now; stale pictures are queued.
    void Sync();
    // Makes queued pictures until `budgetMs` has passed (at least one) or none is
    // left; true when none is left.
    bool RenderSome(int budgetMs);
    int PendingCount() const { return int(m_pending.size()); }

    QListWidget* List() const { return m_pList; }
    int Count() const { return int(m_rows.size()); }
    const Entry& EntryAt(int row) const { return m_rows[std::size_t(row)].entry; }
    // The row of the current page, -1 when it is not listed.
    int CurrentRow() const { return m_nCurrentRow; }
    // The picture the row shows now (a placeholder until its page was drawn).
    QImage PictureAt(int row) const;
    bool IsRendered(int row) const { return m_rows[std::size_t(row)].rendered; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row
    {
        Entry entry;
        QImage picture;
        std::uint32_t revision = 0;
        bool rendered = false;
    };
    void rebuild(const std::vector<Entry>& entries);
    void markCurrent(int pageId);
    void queueStale(int currentPageId);
    void renderSlice();
    int rowOf(int pageId) const;

    const CElectronicPenCore& m_core;
    EntriesFn m_entries;
    GoFn m_go;
    QListWidget* m_pList;  // Qt child
    std::vector<Row> m_rows;
    std::vector<int> m_pending;  // page ids, next first
    int m_nCurrentRow = -1;
    QImage m_placeholder;
    QTimer m_checkTimer;
    QTimer m_renderTimer;
};

}  // namespace slatix
