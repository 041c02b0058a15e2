#pragma once
// The scrolling window that shows the board and is drawn on. It paints only from
// the engine's board and scratch bitmaps, forwards mouse input to the engine for
// the teacher, zooms and scrolls per page, and takes the host's keys as
// kMsgHostKey (virtual-key code in lParam) and Esc as kMsgHostEscape.

#include <QAbstractScrollArea>
#include <QImage>
#include <QLabel>
#include <functional>
#include <memory>

#include "Slatix/engine/core/board_view.h"
#include "Slatix/engine/core/electronic_pen_core.h"
#include "platform/win/messages.h"

namespace slatix {

class InkOverlay;
class CDrawEdit;
class CEditDlg;

constexpr unsigned kTimerScroll = 201;
constexpr unsigned kScrollDebounceMs = 500;

class CMainView : public QAbstractScrollArea, public IBoardView
{
    Q_OBJECT
public:
    explicit CMainView(QWidget* parent = nullptr);
    ~CMainView() override;

    // Canvas, attribute defaults, the first page.
    void OnInitialUpdate();
    CElectronicPenCore& Core() { return m_EleCore; }
    InkOverlay* Overlay() const { return m_pOverlay; }
    HWND Handle() const;
    void SetFrameHandle(HWND frame) { m_hFrame = frame; }

    // Commands routed here by the frame or the temporary host menu.
    bool OnCommand(int command);
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomChange(int zoom, bool isWebPage);
    void OnHostKey(int virtualKey);
    void OnHostEscape();
    bool IsFullBoard() const { return m_bFullBoard; }
    bool CanZoomIn() const { return m_bCanZoomIn; }
    bool CanZoomOut() const { return m_bCanZoomOut; }
    // The image the window shows now.
    const QImage& PresentedImage() const { return *m_pPresented; }
    // The text tool's box and the text dialog (main_view_text.cpp); Qt children.
    CDrawEdit* DrawEdit() const { return m_pDrawEdit; }
    CEditDlg* EditDialog() const { return m_pEditDlg; }
    // The button bar's open and save commands: file dialog, then OpenOrSave.
    void OnOpenBoard();
    void OnSaveBoard();

    // IBoardView
    HWND ViewHandle() const override { return Handle(); }
    HWND FrameHandle() const override { return m_hFrame; }
    QPoint ScrollPosition() const override;
    QSize ClientSize() const override;
    void Present(const QImage& image, const QRect& dirty) override;
    void SetCursorResource(int resourceId) override;
    void ShowPopupMenu(const PopupMenuRequest& request) override;
    void ShowTextEdit(bool show) override;
    void SetTimer(unsigned id, unsigned ms) override;
    void KillTimer(unsigned id) override;
    void ShowPointerAt(QPoint clientPos) override;
    void HidePointerWindow() override;
    void ApplyPageView(int zoom, int scrollX100, int scrollY100, bool isWebPage) override;
    void ResetPageTabs() override { emit pageTabsReset(); }

    // Messages another layer handles for this window before the view does (the
    // room connection's socket notifications and timers); true = handled.
    using MessageFilter = std::function<bool(UINT msg, WPARAM wParam, LPARAM lParam)>;
    void SetMessageFilter(MessageFilter filter) { m_messageFilter = std::move(filter); }
    // Space, F9 and Esc (VK_ESCAPE) go to the recording front end first; true = handled there.
    using KeyHook = std::function<bool(int virtualKey)>;
    void SetRecordingKeys(KeyHook hook) { m_recordingKeys = std::move(hook); }
    // The open routine's way to a Sketchpad file (.gsp): the frame, which owns its
    // page, tab and control, installs the opener.
    using SketchpadOpener = std::function<void(const QString& path)>;
    void SetSketchpadOpener(SketchpadOpener opener) { m_sketchpadOpener = std::move(opener); }
    void OpenSketchpad(const QString& path)
    {
        if (m_sketchpadOpener) m_sketchpadOpener(path);
    }

    // Tests and the frame watch these; the real menus are built from the request.
    std::function<void(const PopupMenuRequest&)> m_menuHook;
    int m_nCursorResource = 0;

signals:
    void zoomChanged(int zoom, bool canZoomIn, bool canZoomOut);
    void popupCommand(int command);
    void fullBoardChanged(bool fullBoard);
    // A board file is being opened: every page tab goes before the file's pages arrive.
    void pageTabsReset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool forwardsMouse() const { return m_EleCore.HasPages() && m_EleCore.IsTeacher(); }
    void updateScrollRange();
    void storeScrollPosition();
    void sendScrollPosition();
    void scrollToStored(int x100, int y100);
    void createTextWidgets();
    void commitTextBox();

    // A Qt child of the viewport: deleted after the members below, so the engine's
    // pencil strokes are gone before the overlay they were drawn in.
    InkOverlay* m_pOverlay = nullptr;
    CElectronicPenCore m_EleCore;
    std::unique_ptr<MessageWindow> m_pWindow;
    QLabel* m_pPointer = nullptr;      // Qt child of the viewport
    CDrawEdit* m_pDrawEdit = nullptr;  // Qt child of the viewport
    CEditDlg* m_pEditDlg = nullptr;    // Qt child
    HWND m_hFrame = 0;
    const QImage* m_pPresented = nullptr;
    QImage m_ownPresented;
    bool m_bButtonPressed = false;
    bool m_bScrollPending = false;
    bool m_bFullBoard = false;
    bool m_bCanZoomIn = true;
    bool m_bCanZoomOut = true;
    bool m_bInitialised = false;
    MessageFilter m_messageFilter;
    KeyHook m_recordingKeys;
    SketchpadOpener m_sketchpadOpener;
};

}  // namespace slatix
