/*
 * Creates a frameless tool window that carries the search title and answers location requests.
 * handleMessage posts kMsgFrameIs with the frame's handle to the window named in wParam, ignores a
 * zero wParam, and returns 0 for every message.
 */
#include "Slatix/frame/communication_wnd.h"

namespace slatix {

CCommunicationWnd::CCommunicationWnd(QWidget* frame, HWND frameHandle)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint), m_hFrame(frameHandle)
{
    setWindowTitle(QString::fromUtf8(kCommunicationTitle));
    // The dialog's size in dialog units; it is never shown.
    resize(44, 41);
    m_pWindow = std::make_unique<MessageWindow>(
        this, [this](UINT msg, WPARAM w, LPARAM l) { return handleMessage(msg, w, l); });
}

CCommunicationWnd::~CCommunicationWnd() = default;

LRESULT CCommunicationWnd::handleMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/)
{
    if (msg == kMsgWhereIsFrame && wParam != 0) PostMessage(HWND(wParam), kMsgFrameIs, WPARAM(m_hFrame), 0);
    return 0;
}

}  // namespace slatix
