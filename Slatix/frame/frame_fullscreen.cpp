// Full screen: the frame leaves the control and covers the screen as a window
// of its own, hiding the container's window, and comes back.

#include <QGuiApplication>
#include <QScreen>

#include "Slatix/collab/board/board_session.h"
#include "Slatix/engine/view/main_view.h"
#include "Slatix/frame/frame_ids.h"
#include "Slatix/frame/main_frame.h"
#include "Slatix/frame/tab_bars.h"
#include "Slatix/frame/top_bar.h"

namespace slatix {

int CMainFrame::SetFullScreen(bool full, bool broadcast)
{
    if (!m_owner.IsFullScreenEnabled()) {
        // The buttons show what is, not what was asked for.
        if (CImageButton* b = m_pTopBar->Button(ID_FULLSCREEN)) b->setChecked(m_bFullScreen);
        if (CImageButton* b = m_pTopBar->Button(ID_FULLSCREEN_ALL)) b->setChecked(m_bFullScreen);
        return 0;
    }
    QWidget* control = m_owner.ControlWindow();
    QWidget* host = control ? control->window() : nullptr;
    if (full && !m_bFullScreen) {
        const QIcon icon = host ? host->windowIcon() : QIcon();
        setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        setWindowIcon(icon);
        setWindowTitle(QStringLiteral("FullScreen"));
        QScreen* screen = control ? control->screen() : QGuiApplication::primaryScreen();
        setGeometry(screen ? screen->geometry() : QRect(0, 0, 1280, 800));
        show();
        if (host && host != this) host->hide();
        m_bFullScreen = true;
        m_pView->setFocus();
    } else if (!full && m_bFullScreen) {
        setParent(control, Qt::Widget);
        if (control) setGeometry(control->rect());
        show();
        if (host && host != this) host->show();
        m_bFullScreen = false;
        RecalcLayout();
        TabStrip()->update();
    }
    if (CImageButton* b = m_pTopBar->Button(ID_FULLSCREEN)) b->setChecked(m_bFullScreen);
    if (CImageButton* b = m_pTopBar->Button(ID_FULLSCREEN_ALL)) b->setChecked(m_bFullScreen);
    if (broadcast && m_pSession) m_pSession->SendPresentation(full);
    return 1;
}

}  // namespace slatix
