#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include "platform/win/messages.h"

namespace slatix {
namespace {

// Matches the system's smallest timer period.
constexpr UINT kMinTimerMs = 10;

struct HandleTable
{
    std::mutex mutex;
    std::map<HWND, MessageWindow*> windows;  // guarded by mutex; ordered so the oldest window of a widget comes first
    HWND next = 0x10000;                     // guarded by mutex; never reused
};

HandleTable& Table()
{
    static HandleTable table;
    return table;
}

QEvent::Type MessageEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A posted message. When it owns the string in its lParam and is destroyed
// undelivered (its window died first), the string goes with it.
class MessageEvent : public QEvent
{
public:
    MessageEvent(UINT msg, WPARAM w, LPARAM l, bool ownsString)
        : QEvent(MessageEventType()), m_msg(msg), m_w(w), m_l(l), m_ownsString(ownsString)
    {
    }
    ~MessageEvent() override
    {
        if (m_ownsString) {
            TakeOwnedString(m_l);
        }
    }
    MessageEvent(const MessageEvent&) = delete;
    MessageEvent& operator=(const MessageEvent&) = delete;

    // The receiver owns the payload from here on.
    void HandOver() { m_ownsString = false; }

    UINT m_msg;
    WPARAM m_w;
    LPARAM m_l;

private:
    bool m_ownsString;
};

bool Post(HWND h, std::unique_ptr<MessageEvent> event)
{
    HandleTable& table = Table();
    // Posting under the lock keeps the receiver alive until the event is queued:
    // the destructor unregisters under the same lock, and ~QObject then drops
    // whatever was queued for it.
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(h);
    if (it == table.windows.end()) {
        return false;
    }
    QCoreApplication::postEvent(it->second, event.release());
    return true;
}

// The oldest message window of the widget, 0 when it has none.
HWND ExistingHandleOf(const QWidget* widget)
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    for (const auto& [handle, window] : table.windows) {
        if (window->Widget() == widget) {
            return handle;
        }
    }
    return 0;
}

}  // namespace

MessageWindow::MessageWindow(QWidget* widget, Handler handler)
    : QObject(widget), m_handler(std::make_shared<const Handler>(std::move(handler))), m_widget(widget)
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    m_handle = table.next++;
    table.windows.emplace(m_handle, this);
}

MessageWindow::~MessageWindow()
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.windows.erase(m_handle);
}

LRESULT MessageWindow::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The handler may destroy this window; the copy keeps the function alive
    // until it returns, and nothing below touches the window afterwards.
    const std::shared_ptr<const Handler> handler = m_handler;
    if (!*handler) {
        return 0;
    }
    return (*handler)(msg, wParam, lParam);
}

void MessageWindow::SetTimer(UINT id, UINT ms)
{
    KillTimer(id);
    const int qtId = startTimer(static_cast<int>(std::clamp<UINT>(ms, kMinTimerMs, 0x7FFFFFFF)));
    if (qtId != 0) {
        m_timers[id] = qtId;
    }
}

void MessageWindow::KillTimer(UINT id)
{
    const auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        killTimer(it->second);
        m_timers.erase(it);
    }
}

bool MessageWindow::HasTimer(UINT id) const { return m_timers.contains(id); }

bool MessageWindow::event(QEvent* e)
{
    if (e->type() == MessageEventType()) {
        auto* message = static_cast<MessageEvent*>(e);
        message->HandOver();
        Dispatch(message->m_msg, message->m_w, message->m_l);
        return true;
    }
    return QObject::event(e);
}

void MessageWindow::timerEvent(QTimerEvent* e)
{
    const auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [e](const auto& entry) { return entry.second == e->timerId(); });
    if (it == m_timers.end()) {
        QObject::timerEvent(e);
        return;
    }
    Dispatch(WM_TIMER, it->first, 0);
}

MessageWindow* MessageWindowFromHandle(HWND h)
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.windows.find(h);
    return it == table.windows.end() ? nullptr : it->second;
}

QWidget* WidgetFromHandle(HWND h)
{
    MessageWindow* window = MessageWindowFromHandle(h);
    return window ? window->Widget() : nullptr;
}

bool IsWindow(HWND h)
{
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.windows.contains(h);
}

HWND HandleOfWidget(QWidget* widget)
{
    if (!widget) {
        return 0;
    }
    if (const HWND existing = ExistingHandleOf(widget)) {
        return existing;
    }
    // Owned by the widget through Qt parenting.
    return (new MessageWindow(widget, {}))->Handle();
}

bool PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    return Post(h, std::make_unique<MessageEvent>(msg, w, l, false));
}

bool PostStringMessage(HWND h, UINT msg, WPARAM w, const std::u16string& text)
{
    return Post(h, std::make_unique<MessageEvent>(msg, w, PostOwnedString(text), true));
}

LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    MessageWindow* window = MessageWindowFromHandle(h);
    return window ? window->Dispatch(msg, w, l) : 0;
}

HWND FindWindowByTitle(const QString& title)
{
    QWidget* match = nullptr;
    HWND matchHandle = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle().compare(title, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Prefer a window that already has a handle, the oldest one, so repeated
        // searches give the same answer.
        const HWND existing = ExistingHandleOf(widget);
        if (existing != 0 && (matchHandle == 0 || existing < matchHandle)) {
            match = widget;
            matchHandle = existing;
        } else if (!match) {
            match = widget;
        }
    }
    if (matchHandle != 0) {
        return matchHandle;
    }
    return HandleOfWidget(match);
}

LPARAM PostOwnedString(const std::u16string& text)
{
    auto owned = std::make_unique<std::u16string>(text);
    return reinterpret_cast<LPARAM>(owned.release());
}

std::u16string TakeOwnedString(LPARAM l)
{
    if (l == 0) {
        return {};
    }
    std::unique_ptr<std::u16string> owned(reinterpret_cast<std::u16string*>(l));
    return std::move(*owned);
}

}  // namespace slatix
