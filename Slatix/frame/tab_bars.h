#pragma once
// The tab strip (dialog 202) with the whiteboard tab bar (one tab per
// top-level page, close marks) and the document tab bar (dialog 357:
// "上一页", the page combo, "下一页"). Both keep the participant's role: a
// guest's clicks do nothing.

#include <QComboBox>
#include <QWidget>
#include <vector>

#include "Slatix/widgets/image_button.h"
#include "platform/win/messages.h"

namespace slatix {

class CWBTabCtrl : public QWidget
{
    Q_OBJECT
public:
    CWBTabCtrl(Look look, HWND frame, QWidget* parent);

    struct Tab
    {
        QString text;
        int pageId = 0;
    };
    // Tab numbers count from 1, as the frame's messages carry them; 0 = none.
    int AddTab(const QString& text, int pageId);
    void RemoveTab(int number);
    void RenameTab(int number, const QString& text);
    void SetCurrent(int number);
    int Current() const { return m_nCurrent; }
    int Count() const { return int(m_tabs.size()); }
    const Tab& TabAt(int number) const { return m_tabs[std::size_t(number - 1)]; }
    int FindPage(int pageId) const;
    int FindText(const QString& text) const;
    void SetRole(int role) { m_nRole = role; }
    int Role() const { return m_nRole; }
    // The tab under a point and whether the point is on its close mark.
    int HitTest(QPoint p, bool* onClose) const;
    QRect TabRect(int number) const;
    QRect CloseRect(int number) const;
    bool CanClose() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Look m_look;
    HWND m_hFrame;
    std::vector<Tab> m_tabs;
    int m_nCurrent = 0;
    int m_nRole = 0;
};

class CDocTabCtrl : public QWidget
{
    Q_OBJECT
public:
    CDocTabCtrl(Look look, QWidget* parent);

    struct Item
    {
        int subPageId = 0;
        bool available = true;
    };
    // Lists a document's pages ("第 1 page", …); unavailable ones are disabled.
    void SetDocument(int documentId, const std::vector<Item>& pages);
    int Document() const { return m_nDocument; }
    int CurrentSubPage() const;
    int CurrentIndex() const { return m_pCombo->currentIndex(); }
    // Selects the item of that sub page without any notification; false when absent.
    bool SelectSubPage(int subPageId);
    void SetRole(int role) { m_nRole = role; }
    // "上一页" / "下一页" / a combo choice: the nearest enabled item; nothing for a guest.
    void OnPrevious();
    void OnNext();
    QComboBox* Combo() const { return m_pCombo; }
    CImageButton* PreviousButton() const { return m_pPrev; }
    CImageButton* NextButton() const { return m_pNext; }

signals:
    // Go to this sub page of the document, sending to the room.
    void goToSubPage(int documentId, int subPageId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void goTo(int index);
    bool itemEnabled(int index) const;

    Look m_look;
    CImageButton* m_pPrev;
    CImageButton* m_pNext;
    QComboBox* m_pCombo;
    std::vector<Item> m_items;
    int m_nDocument = 0;
    int m_nRole = 0;
};

// The strip that holds both tab bars: the whiteboard tabs take its width less
// 220 pixels, the document tab bar the 220 × 24 at its right end.
class CDBarPage : public QWidget
{
public:
    static constexpr int kHeight = 28;
    CDBarPage(Look look, HWND frame, QWidget* parent);
    CWBTabCtrl* WhiteboardTabs() const { return m_pTabs; }
    CDocTabCtrl* DocumentTabs() const { return m_pDoc; }
    QSize sizeHint() const override { return {400, kHeight}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    CWBTabCtrl* m_pTabs;
    CDocTabCtrl* m_pDoc;
};

}  // namespace slatix
