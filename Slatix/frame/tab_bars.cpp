/*
 * Draws the two bars of the tab strip and the page that holds them. CWBTabCtrl paints its own
 * rounded tabs, numbered from 1, where 0 means none. A click becomes a message to the frame's
 * window: closes are posted and selections are sent. CDocTabCtrl pages through one document with
 * previous and next buttons and a combo of its sub-pages, skips unavailable ones, and emits
 * goToSubPage. CDBarPage lays the tab bar out at the left and the document bar at a fixed 220 px
 * at the right. Both bars act on user input only while their m_nRole is 0.
 */
#include "Slatix/frame/tab_bars.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>

#include "Slatix/frame/frame_ids.h"

namespace slatix {

namespace {
constexpr int kTabMinWidth = 84;
constexpr int kTabPadding = 14;
constexpr int kCloseSize = 14;
constexpr int kDocWidth = 220;
// The whiteboard tab bar's colour (COLORREF 0x6F4613).
const QColor kTabAccent(0x13, 0x46, 0x6F);
}  // namespace

// A frame handle of 0 makes mousePressEvent ignore every click.
CWBTabCtrl::CWBTabCtrl(Look look, HWND frame, QWidget* parent) : QWidget(parent), m_look(look), m_hFrame(frame)
{
    setMouseTracking(true);
}

int CWBTabCtrl::AddTab(const QString& text, int pageId)
{
    // Tabs are appended without a duplicate check. The return value is the new tab's 1-based
    // number.
    m_tabs.push_back({text, pageId});
    update();
    return Count();
}

void CWBTabCtrl::RemoveTab(int number)
{
    if (number < 1 || number > Count()) return;
    m_tabs.erase(m_tabs.begin() + (number - 1));
    // When the current tab is removed, the tab that moves into its number becomes current, or the
    // new last tab does. For example, removing current tab 3 of 3 makes tab 2 current. With no
    // tabs left, current becomes 0. A current tab after the removed one shifts down, so it stays
    // the same tab.
    if (m_nCurrent == number) {
        m_nCurrent = Count() == 0 ? 0 : std::min(number, Count());
    } else if (m_nCurrent > number) {
        --m_nCurrent;
    }
    update();
}

void CWBTabCtrl::RenameTab(int number, const QString& text)
{
    if (number < 1 || number > Count()) return;
    m_tabs[std::size_t(number - 1)].text = text;
    update();
}

void CWBTabCtrl::SetCurrent(int number)
{
    // The number 0 is accepted and leaves no tab current.
    if (number < 0 || number > Count()) return;
    m_nCurrent = number;
    update();
}

int CWBTabCtrl::FindPage(int pageId) const
{
    for (int i = 0; i < Count(); ++i) {
        // The first tab with that page id wins; 0 means not found.
        if (m_tabs[std::size_t(i)].pageId == pageId) return i + 1;
    }
    return 0;
}

int CWBTabCtrl::FindText(const QString& text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_tabs[std::size_t(i)].text == text) return i + 1;
    }
    return 0;
}

// The only remaining tab can never be closed.
bool CWBTabCtrl::CanClose() const { return Count() > 1; }

QRect CWBTabCtrl::TabRect(int number) const
{
    // Each call recomputes the widths of all earlier tabs. A tab is its text width plus 46 px, but
    // at least 84 px. For example, 30 px of text gives 84 and 60 px gives 106. Tabs start at x 4,
    // with a 2 px gap between them.
    int x = 4;
    for (int i = 1; i <= Count(); ++i) {
        const int w = std::max(kTabMinWidth, fontMetrics().horizontalAdvance(m_tabs[std::size_t(i - 1)].text) +
                                                 2 * kTabPadding + kCloseSize + 4);
        if (i == number) return QRect(x, 3, w, height() - 3);
        x += w + 2;
    }
    return {};
}

QRect CWBTabCtrl::CloseRect(int number) const
{
    const QRect tab = TabRect(number);
    // The close box is 14 px square, 6 px inside the tab's right edge and centred vertically, one
    // pixel low.
    return QRect(tab.right() - kCloseSize - 6, tab.center().y() - kCloseSize / 2 + 1, kCloseSize, kCloseSize);
}

int CWBTabCtrl::HitTest(QPoint p, bool* onClose) const
{
    for (int i = 1; i <= Count(); ++i) {
        if (TabRect(i).contains(p)) {
            // The close hit area is 2 px larger on every side than the drawn box.
            if (onClose) *onClose = CloseRect(i).adjusted(-2, -2, 2, 2).contains(p);
            return i;
        }
    }
    if (onClose) *onClose = false;
    return 0;
}

void CWBTabCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_nRole != 0 || m_hFrame == 0) return;
    bool onClose = false;
    const int number = HitTest(event->position().toPoint(), &onClose);
    if (number == 0) return;
    // Closing is posted, so the frame handles it after this handler returns. Selecting is sent, so
    // it is handled before SendMessage returns, with the tab already marked current here. A click
    // on the close mark of the only tab counts as a selection.
    if (onClose && CanClose()) {
        PostMessage(m_hFrame, kMsgCloseTab, WPARAM(number), 0);
    } else {
        SetCurrent(number);
        SendMessage(m_hFrame, kMsgTabSelected, WPARAM(number), 1);
    }
}

void CWBTabCtrl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Chrome& c = ChromeFor(m_look);
    // Close marks are drawn under the same conditions mousePressEvent uses to accept a close.
    const bool closable = CanClose() && m_nRole == 0;
    for (int i = 1; i <= Count(); ++i) {
        // The half-pixel inset puts the 1 px antialiased outline on pixel centres. The bottom is
        // not inset, so the tab meets the bar's edge.
        const QRectF r = QRectF(TabRect(i)).adjusted(0.5, 0.5, -0.5, 0);
        QPainterPath shape;
        // The path runs up the left side, round two corners of radius 5 and down the right.
        // Drawing leaves the bottom open, and filling closes it.
        shape.moveTo(r.bottomLeft());
        shape.lineTo(r.left(), r.top() + 5);
        shape.quadTo(r.topLeft(), QPointF(r.left() + 5, r.top()));
        shape.lineTo(r.right() - 5, r.top());
        shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + 5));
        shape.lineTo(r.bottomRight());
        const bool active = i == m_nCurrent;
        p.fillPath(shape, active ? c.tabActive : c.tabInactive);
        p.setPen(QPen(c.barLine, 1));
        p.drawPath(shape);
        if (active) {
            p.setPen(QPen(kTabAccent, 2.5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(r.left() + 4, r.top() + 1.2), QPointF(r.right() - 4, r.top() + 1.2));
        }
        // The text area always leaves room for the close box, even when the box is not drawn.
        QRectF text = r.adjusted(kTabPadding, 0, -(kCloseSize + 8), 0);
        p.setPen(active ? kTabAccent : c.tabText);
        QFont f = font();
        f.setBold(active);
        p.setFont(f);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_tabs[std::size_t(i - 1)].text);
        if (closable) {
            // The cross is inset 3.5 px inside the close box.
            const QRectF x = QRectF(CloseRect(i)).adjusted(3.5, 3.5, -3.5, -3.5);
            p.setPen(QPen(active ? kTabAccent : c.tabText, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(x.topLeft(), x.bottomRight());
            p.drawLine(x.topRight(), x.bottomLeft());
        }
    }
}

CDocTabCtrl::CDocTabCtrl(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 1, 2, 1);
    row->setSpacing(2);
    m_pPrev = new CImageButton(ID_DOC_PREV, look, this);
    m_pPrev->SetFace(FaceIcon(look, ImageList::DocumentTabBar, ID_DOC_PREV, 14), 14);
    m_pPrev->SetFixedButtonSize(QSize(24, 22));
    m_pPrev->setToolTip(QStringLiteral("上一页"));
    m_pNext = new CImageButton(ID_DOC_NEXT, look, this);
    m_pNext->SetFace(FaceIcon(look, ImageList::DocumentTabBar, ID_DOC_NEXT, 14), 14);
    m_pNext->SetFixedButtonSize(QSize(24, 22));
    m_pNext->setToolTip(QStringLiteral("下一页"));
    m_pCombo = new QComboBox(this);
    m_pCombo->setFixedHeight(22);
    m_pCombo->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_pPrev);
    row->addWidget(m_pCombo, 1);
    row->addWidget(m_pNext);
    connect(m_pPrev, &QAbstractButton::clicked, this, &CDocTabCtrl::OnPrevious);
    connect(m_pNext, &QAbstractButton::clicked, this, &CDocTabCtrl::OnNext);
    // This fires only on a user choice. It ignores a non-zero role and any sub-page not marked
    // available.
    connect(m_pCombo, &QComboBox::activated, this, [this](int index) {
        if (m_nRole != 0 || !itemEnabled(index)) return;
        goTo(index);
    });
}

void CDocTabCtrl::SetDocument(int documentId, const std::vector<Item>& pages)
{
    // No combo signals fire while the items are replaced.
    const QSignalBlocker block(m_pCombo);
    m_nDocument = documentId;
    m_items = pages;
    m_pCombo->clear();
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Labels follow position, and each item's data holds the sub-page id that lookups and
        // goToSubPage use.
        m_pCombo->addItem(i == 0 ? QStringLiteral("第 1 页") : QStringLiteral("第 %1 页").arg(i + 1),
                          pages[i].subPageId);
        // Disabling works only through a QStandardItemModel. Whatever the model, itemEnabled still
        // checks m_items.
        if (auto* model = qobject_cast<QStandardItemModel*>(m_pCombo->model())) {
            model->item(int(i))->setEnabled(pages[i].available);
        }
    }
    // An empty document leaves the combo empty. CurrentSubPage then reads an invalid value, which
    // converts to 0.
    if (!pages.empty()) m_pCombo->setCurrentIndex(0);
}

int CDocTabCtrl::CurrentSubPage() const { return m_pCombo->currentData().toInt(); }

bool CDocTabCtrl::SelectSubPage(int subPageId)
{
    // The item is found by its data, not its text. When the id is missing, the selection stays and
    // false is returned.
    const int index = m_pCombo->findData(subPageId);
    if (index < 0) return false;
    const QSignalBlocker block(m_pCombo);
    m_pCombo->setCurrentIndex(index);
    return true;
}

bool CDocTabCtrl::itemEnabled(int index) const
{
    return index >= 0 && index < int(m_items.size()) && m_items[std::size_t(index)].available;
}

void CDocTabCtrl::OnPrevious()
{
    if (m_nRole != 0) return;
    // The search walks back past unavailable sub-pages. For example, from index 3 with index 2
    // unavailable it lands on 1. When none is found, nothing happens.
    for (int i = m_pCombo->currentIndex() - 1; i >= 0; --i) {
        if (itemEnabled(i)) {
            goTo(i);
            return;
        }
    }
}

void CDocTabCtrl::OnNext()
{
    if (m_nRole != 0) return;
    for (int i = m_pCombo->currentIndex() + 1; i < int(m_items.size()); ++i) {
        if (itemEnabled(i)) {
            goTo(i);
            return;
        }
    }
}

void CDocTabCtrl::goTo(int index)
{
    {
        const QSignalBlocker block(m_pCombo);
        // The combo moves silently, so the only notice is the single goToSubPage below.
        m_pCombo->setCurrentIndex(index);
    }
    emit goToSubPage(m_nDocument, m_items[std::size_t(index)].subPageId);
}

// Nothing is painted here, so the parent's background shows through the document bar.
void CDocTabCtrl::paintEvent(QPaintEvent*) {}

CDBarPage::CDBarPage(Look look, HWND frame, QWidget* parent)
    : QWidget(parent), m_look(look), m_pTabs(new CWBTabCtrl(look, frame, this)), m_pDoc(new CDocTabCtrl(look, this))
{
}

void CDBarPage::resizeEvent(QResizeEvent*)
{
    // The tab bar takes the left part at 26 px high, and its width is clamped at 0. The document
    // bar sits at the right, 24 px high and centred vertically.
    m_pTabs->setGeometry(0, 0, std::max(0, width() - kDocWidth), 26);
    m_pDoc->setGeometry(width() - kDocWidth, (height() - 24) / 2, kDocWidth, 24);
}

void CDBarPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const Chrome& c = ChromeFor(m_look);
    // The strip's background is 4 percent lighter than an inactive tab, with a line along the
    // bottom edge.
    p.fillRect(rect(), c.tabInactive.lighter(104));
    p.setPen(c.barLine);
    p.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace slatix
