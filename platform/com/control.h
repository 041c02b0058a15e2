#pragma once
// What a container asks of an embedded control: the control makes its window as
// a child widget of the container's widget, offers itself every key message
// before the container translates it, and draws a design-time picture.

#include <QRect>

#include "platform/com/unknown.h"
#include "platform/win/messages.h"

class QWidget;
class QPainter;

namespace slatix {

constexpr IID IID_IQtControl = MakeGuid("{6DC8E7BA-E7AA-4637-9EC9-C8D1EACB69DF}");

// Key messages as the keyboard path carries them: wParam is the virtual-key code.
constexpr UINT kMsgChar = 0x0102;
constexpr UINT kMsgSysKeyDown = 0x0104;

struct MSG
{
    HWND hwnd = 0;  // the window the message is for (0 when it has no handle)
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    QWidget* target = nullptr;  // the widget that has the focus, when known
};

class IQtControl : public IUnknown
{
public:
    // Creates the control window as a child of parent, covering rect. One window
    // per object; a second call fails with E_UNEXPECTED. The window belongs to
    // parent (Qt parenting) but the object may be released first or after.
    virtual HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int controlId) = 0;
    virtual QWidget* ControlWindow() = 0;
    virtual HRESULT DestroyControlWindow() = 0;
    // Keyboard pre-translation: S_OK when the control consumed the message.
    virtual HRESULT TranslateAccelerator(const MSG& msg) = 0;
    // The picture a container shows at design time.
    virtual void Draw(QPainter& painter, const QRect& bounds) = 0;

protected:
    ~IQtControl() = default;
};

}  // namespace slatix
