#pragma once
// A hidden window by which another program finds the whiteboard's frame: it
// carries the text kCommunicationTitle and answers kMsgWhereIsFrame (wParam =
// the asker's window) by posting kMsgFrameIs back with the frame's handle.

#include <QWidget>
#include <memory>

#include "Slatix/contract/contract.h"

namespace slatix {

class CCommunicationWnd : public QWidget
{
public:
    // A window of its own (never shown) owned by the frame.
    CCommunicationWnd(QWidget* frame, HWND frameHandle);
    ~CCommunicationWnd() override;
    HWND Handle() const { return m_pWindow->Handle(); }

private:
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND m_hFrame;
    std::unique_ptr<MessageWindow> m_pWindow;
};

}  // namespace slatix
