#pragma once
// A hidden window by which another program finds the whiteboard's frame: it
// carries the text "SlatixFrame!!%" and answers WM_USER + 114 (wParam = the
// asker's window) by posting WM_USER + 115 back with the frame's handle.

#include <QWidget>
#include <memory>

#include "platform/win/messages.h"

namespace slatix {

constexpr UINT kMsgWhereIsFrame = WM_USER + 114;
constexpr UINT kMsgFrameIs = WM_USER + 115;
inline constexpr char kCommunicationTitle[] = "SlatixFrame!!%";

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
