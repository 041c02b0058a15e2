#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGlobalStatic>
#include <QThread>
#include <QTimerEvent>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <unordered_map>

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

// Strings handed over in a message parameter, by the address PostOwnedString
// gave out. The table owns them until TakeOwnedString takes one out, so any path
// that drops a message can free what it carried, and taking a string twice finds
// nothing instead of freed memory. Strings still here when the program ends go
// with the table.
struct OwnedString
{
    std::unique_ptr<std::u16string> text;
    bool inFlight = false;  // a queued message carries it
};

struct OwnedStrings
{
    std::mutex mutex;
    std::unordered_map<LPARAM, OwnedString> strings;  // guarded by mutex
};

Q_GLOBAL_STATIC(OwnedStrings, g_ownedStrings)

// Marks the string a posted message is about to carry; false when `l` is no
// owned string or another queued message carries it already.
bool ClaimOwnedString(LPARAM l)
{
    if (l == 0 || g_ownedStrings.isDestroyed()) return false;
    std::lock_guard lock(g_ownedStrings->mutex);
    const auto it = g_ownedStrings->strings.find(l);
    if (it == g_ownedStrings->strings.end() || it->second.inFlight) return false;
    it->second.inFlight = true;
    return true;
}

// The message that carried the string has reached its handler: from here on a
// repost may claim it again.
void ReleaseOwnedString(LPARAM l)
{
    if (g_ownedStrings.isDestroyed()) return;
    std::lock_guard lock(g_ownedStrings->mutex);
    const auto it = g_ownedStrings->strings.find(l);
    if (it != g_ownedStrings->strings.end()) it->second.inFlight = false;
}

// Frees the string unless the handler took it or posted it on.
void DropUnlessPostedOn(LPARAM l)
{
    if (g_ownedStrings.isDestroyed()) return;
    std::unique_ptr<std::u16string> dropped;  // freed outside the lock
    std::lock_guard lock(g_ownedStrings->mutex);
    const auto it = g_ownedStrings->strings.find(l);
    if (it != g_ownedStrings->strings.end() && !it->second.inFlight) {
        dropped = std::move(it->second.text);
        g_ownedStrings->strings.erase(it);
    }
}

// A posted message. When it carries an owned string and is destroyed
// undelivered (its window died first, or the program ends with it queued), the
// string goes with it.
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

    // The handler is about to run; true when the message carried an owned string.
    bool HandOver()
    {
        const bool owned = m_ownsString;
        if (owned) {
            ReleaseOwnedString(m_l);
        }
        m_ownsString = false;
        return owned;
    }

    UINT m_msg;
    WPARAM m_w;
    LPARAM m_l;

private:
    bool m_ownsString;
};

bool Post(HWND h, UINT msg, WPARAM w, LPARAM l)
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
    QCoreApplication::postEvent(it->second, new MessageEvent(msg, w, l, ClaimOwnedString(l)));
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
        const LPARAM l = message->m_l;
        const bool owned = message->HandOver();
        // The handler may destroy this window: nothing after it touches members.
        Dispatch(message->m_msg, message->m_w, l);
        if (owned) {
            DropUnlessPostedOn(l);
        }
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

bool PostMessage(HWND h, UINT msg, WPARAM w, LPARAM l) { return Post(h, msg, w, l); }

bool PostStringMessage(HWND h, UINT msg, WPARAM w, const std::u16string& text)
{
    const LPARAM owned = PostOwnedString(text);
    if (Post(h, msg, w, owned)) {
        return true;
    }
    TakeOwnedString(owned);
    return false;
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
    const auto l = reinterpret_cast<LPARAM>(owned.get());
    std::lock_guard lock(g_ownedStrings->mutex);
    g_ownedStrings->strings.emplace(l, OwnedString{std::move(owned), false});
    return l;
}

std::u16string TakeOwnedString(LPARAM l)
{
    if (l == 0 || g_ownedStrings.isDestroyed()) {
        return {};
    }
    std::unique_ptr<std::u16string> owned;
    {
        std::lock_guard lock(g_ownedStrings->mutex);
        const auto it = g_ownedStrings->strings.find(l);
        if (it == g_ownedStrings->strings.end()) {
            return {};
        }
        owned = std::move(it->second.text);
        g_ownedStrings->strings.erase(it);
    }
    return std::move(*owned);
}

std::size_t OwnedStringCount()
{
    if (g_ownedStrings.isDestroyed()) {
        return 0;
    }
    std::lock_guard lock(g_ownedStrings->mutex);
    return g_ownedStrings->strings.size();
}

}  // namespace slatix
