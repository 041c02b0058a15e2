/*
 * Builds the host dialog around the whiteboard control. The constructor makes a hidden panel of
 * widgets named by their numeric ids, binds the control's events to the On* handlers and filters
 * every key press in the application. OnInitDialog must run before exec: it creates the control,
 * fills the panel from the settings file and may arm the auto-connect timer. Timers and posted
 * messages come back through the MessageWindow into handleMessage. Members and edits are exchanged
 * only through UpdateData, and the connection state shows as which of buttons 1001, 1004 and 1029
 * are enabled.
 */
#include "SlatixRecorder/test_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Slatix/control/slatix_ids.h"
#include "platform/settings/paths.h"
#include "platform/settings/settings.h"
#include "platform/win/prompter.h"

namespace slatix {

namespace {
// The host's own messages carry the program's name as caption.
const QString kCaption = QStringLiteral("test");
// These are the accepted ranges for the test count and for the interval in milliseconds, checked
// by UpdateData(true); the port gets no range.
constexpr int kCountMin = 0;
constexpr int kCountMax = 9000000;
constexpr int kIntervalMin = 10;
constexpr int kIntervalMax = 9000000;

// ChangeType is applied to a local Variant built from v, so the event argument itself is not
// passed to it; Long works the same way with a 32-bit integer.
QString Text(const Variant& v)
{
    Variant copy = v;
    copy.ChangeType(VT_BSTR);
    return QString::fromStdU16String(copy.bstrVal());
}

std::int32_t Long(const Variant& v)
{
    Variant copy = v;
    copy.ChangeType(VT_I4);
    return copy.lVal();
}

// True for widgets that take typed text: line, rich and plain text edits, and combo boxes only
// when editable. forwardKey leaves their keys to them.
bool IsTextEntry(QObject* target)
{
    if (qobject_cast<QLineEdit*>(target) || qobject_cast<QTextEdit*>(target) || qobject_cast<QPlainTextEdit*>(target)) {
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(target)) return combo->isEditable();
    return false;
}
}  // namespace

// An empty settingsPath falls back to paths::HostSettingsFile(). The members set below are only
// defaults until OnInitDialog reads the settings.
CtestDlg::CtestDlg(QWidget* parent, QString settingsPath)
    : QDialog(parent), m_strSettingsPath(settingsPath.isEmpty() ? paths::HostSettingsFile() : std::move(settingsPath))
{
    m_nPort = 6009;
    m_nTestCount = 100;
    m_nTestInterval = 100;
    m_nRole = 0;
    // The message window routes timers and posted messages into handleMessage. It must exist
    // before OnInitDialog arms a timer or anything posts WM_CLOSE to Handle().
    m_pWindow = std::make_unique<MessageWindow>(
        this, [this](UINT msg, WPARAM w, LPARAM l) { return handleMessage(msg, w, l); });
    setWindowTitle(QStringLiteral("Corvela"));
    setWindowIcon(QIcon(QStringLiteral(":/host/corvela.svg")));
    setAutoFillBackground(true);
    buildPanel();
    bindEvents();
    // Filtering the whole application lets key presses in any widget, including the full-screen
    // frame outside the dialog, reach forwardKey. The destructor removes the filter before
    // destroying the control.
    qApp->installEventFilter(this);
}

CtestDlg::~CtestDlg()
{
    qApp->removeEventFilter(this);
    m_ctrl.Destroy();
}

HWND CtestDlg::Handle() const { return m_pWindow->Handle(); }

// Looks a panel widget up by the object name buildPanel gave it, its id in decimal; yields nullptr
// when no child has that id.
QWidget* CtestDlg::Item(int id) const { return findChild<QWidget*>(QString::number(id)); }

void CtestDlg::buildPanel()
{
    // Every panel widget is named by its id and hidden, so Item and setEnabledItem can find it
    // while only the control is visible.
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        w->setVisible(false);
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            // Enter never presses a button of the panel.
            button->setAutoDefault(false);
            button->setDefault(false);
        }
        return w;
    };
    // The button is parented to the dialog, which owns it, and its clicked signal is wired to the
    // given slot.
    auto button = [&](int id, const QString& text, void (CtestDlg::*slot)()) {
        auto* b = new QPushButton(text, this);
        named(b, id);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    button(1001, QStringLiteral("连接"), &CtestDlg::OnConnect);
    button(1004, QStringLiteral("断开连接"), &CtestDlg::OnDisconnect);
    button(1013, QStringLiteral("设置角色"), &CtestDlg::OnSetRole);
    button(1019, QStringLiteral("测试"), &CtestDlg::OnTest);
    button(1029, QStringLiteral("发送"), &CtestDlg::OnSendChat);
    button(1009, QStringLiteral("执行控制命令"), &CtestDlg::OnControl);
    auto edit = [&](int id) {
        auto* e = new QLineEdit(this);
        named(e, id);
        return e;
    };
    m_editServer = edit(1005);
    m_editPort = edit(1018);
    m_editRoom = edit(1007);
    m_editUser = edit(1006);
    m_editCount = edit(1020);
    m_editInterval = edit(1021);
    m_editChat = edit(1028);
    m_editCommand = edit(1008);
    m_radioTeacher = new QRadioButton(QStringLiteral("主持人"), this);
    named(m_radioTeacher, 1011);
    m_radioGuest = new QRadioButton(QStringLiteral("游客"), this);
    named(m_radioGuest, 1012);
    m_listUsers = new QTreeWidget(this);
    named(m_listUsers, 1026);
    m_listUsers->setRootIsDecorated(false);
    m_editLog = new QPlainTextEdit(this);
    named(m_editLog, 1030);
    m_editLog->setReadOnly(true);
    m_editStats = new QPlainTextEdit(this);
    named(m_editStats, 1010);
    m_editStats->setReadOnly(true);
    m_labelClock = new QLabel(this);
    named(m_labelClock, 1027);
    // These labels are hidden but left unnamed, so Item cannot reach them; resizeEvent still lays
    // them out with the other hidden children.
    const char16_t* statics[] = {
        u"发送次数",           u"发送间隔(毫秒)",      u"当前时间：",    u"SaveResult:保存统计数据",
        u"Reset:清空统计数据", u"Disconnect:断开链接", u"Exit:退出程序", u"RecvState:接收图片情况"};
    for (const char16_t* text : statics) {
        auto* label = new QLabel(QString::fromUtf16(text), this);
        label->setVisible(false);
    }
}

void CtestDlg::bindEvents()
{
    using namespace slatix_ids;
    EventSink& events = m_ctrl.Events();
    events.On(DISPID_OnSocketDisConnect, [this](std::span<Variant>) { OnSocketDisConnect(); });
    // Each handler checks the argument count before reading, so an event with too few arguments is
    // dropped without a call.
    events.On(DISPID_OnSocketConnect, [this](std::span<Variant> a) {
        if (a.size() >= 2) OnSocketConnect(Long(a[0]), Long(a[1]));
    });
    events.On(DISPID_OnUserLogin, [this](std::span<Variant> a) {
        if (a.size() >= 2) OnUserLogin(Long(a[0]), Text(a[1]));
    });
    events.On(DISPID_OnUserLogout, [this](std::span<Variant> a) {
        if (a.size() >= 2) OnUserLogout(Long(a[0]), Text(a[1]));
    });
    events.On(DISPID_OnUserList, [this](std::span<Variant> a) {
        if (a.size() >= 2) OnUserList(Text(a[0]), Long(a[1]));
    });
    events.On(DISPID_OnRecvMessage, [this](std::span<Variant> a) {
        if (a.size() >= 3) OnRecvMessage(Long(a[0]), Text(a[1]), Text(a[2]));
    });
    events.On(DISPID_OnRequestExit, [this](std::span<Variant> a) {
        if (a.size() >= 1) OnRequestExit(Long(a[0]));
    });
}

bool CtestDlg::OnInitDialog()
{
    // 1. The control, over the client area.
    const QRect client(1, 1, 1278, 766);
    // On failure nothing else is set up, and InitInstance then exits with 2.
    if (FAILED(m_ctrl.Create(slatix_ids::CLSID_Slatix, this, client, kControlId))) return false;
    // 4. The whiteboard, as the teacher whatever the settings say.
    m_hViewWnd = HWND(std::uint32_t(m_ctrl.InitWhiteBoard(0)));
    // 5. The participant list's columns.
    m_listUsers->setHeaderLabels({QStringLiteral("用户Id"), QStringLiteral("用户名")});
    m_listUsers->header()->resizeSection(0, 80);
    m_listUsers->header()->resizeSection(1, 120);
    // 6. Settings into the panel.
    const HostSettings settings = ReadHostSettings(m_strSettingsPath);
    // The settings replace the constructor defaults, but the user name is set to 1001 whatever the
    // settings hold.
    m_nPort = settings.port;
    m_strRoomId = settings.roomId;
    m_nTestInterval = settings.interval;
    m_nTestCount = settings.count;
    m_nRole = settings.role;
    m_strServerIP = settings.ip;
    m_strUserName = QStringLiteral("1001");
    // Disconnect starts disabled; OnSocketConnect enables it on success.
    setEnabledItem(1004, false);
    m_editCommand->setText(QStringLiteral("SaveResult"));
    // Writes the members just loaded into the edits and radio buttons.
    UpdateData(false);
    // 7. Place and size.
    setGeometry(0, 0, 1280, 768);
    // With auto-connect set, a one-second timer later runs SetRole and OnConnect from
    // handleMessage, once the dialog is running.
    if (settings.autoConnect != 0) m_pWindow->SetTimer(kTimerAuto, 1000);
    return true;
}

void CtestDlg::setEnabledItem(int id, bool enabled)
{
    if (QWidget* w = Item(id)) w->setEnabled(enabled);
}

// save=false copies members into the widgets and cannot fail. save=true reads them back and stops
// at the first bad number, leaving the members read before it already updated. Role 0 checks the
// teacher button and any other value the guest button.
bool CtestDlg::UpdateData(bool save)
{
    if (!save) {
        m_editUser->setText(m_strUserName);
        m_editRoom->setText(m_strRoomId);
        m_editPort->setText(QString::number(m_nPort));
        m_editCount->setText(QString::number(m_nTestCount));
        m_editInterval->setText(QString::number(m_nTestInterval));
        m_editServer->setText(m_strServerIP);
        m_radioTeacher->setChecked(m_nRole == 0);
        m_radioGuest->setChecked(m_nRole != 0);
        return true;
    }
    // Parses the trimmed text as an int. On a parse failure or a value outside the range it warns,
    // focuses the edit and leaves *out unchanged. Example: an interval of 5 fails the range 10 to
    // 9000000.
    auto readInt = [this](QLineEdit* edit, int* out, std::optional<std::pair<int, int>> range) {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        if (!ok) {
            GetPrompter().MessageBox(this, QStringLiteral("请输入一个整数。"), kCaption, MB_OK | MB_ICONWARNING);
            edit->setFocus();
            return false;
        }
        if (range && (value < range->first || value > range->second)) {
            GetPrompter().MessageBox(
                this, QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(range->first).arg(range->second),
                kCaption, MB_OK | MB_ICONWARNING);
            edit->setFocus();
            return false;
        }
        *out = value;
        return true;
    };
    m_strUserName = m_editUser->text();
    m_strRoomId = m_editRoom->text();
    // The port takes any integer; std::nullopt skips the range check.
    if (!readInt(m_editPort, &m_nPort, std::nullopt)) return false;
    if (!readInt(m_editCount, &m_nTestCount, std::make_pair(kCountMin, kCountMax))) return false;
    if (!readInt(m_editInterval, &m_nTestInterval, std::make_pair(kIntervalMin, kIntervalMax))) return false;
    m_strServerIP = m_editServer->text();
    m_nRole = m_radioGuest->isChecked() ? 1 : 0;
    return true;
}

// Rebuilds the whole log with the new text appended, then scrolls to the bottom. Callers supply
// their own line breaks.
void CtestDlg::AppendLog(const QString& text)
{
    m_editLog->setPlainText(m_editLog->toPlainText() + text);
    m_editLog->verticalScrollBar()->setValue(m_editLog->verticalScrollBar()->maximum());
}

void CtestDlg::OnConnect()
{
    // A bad number stops here with UpdateData's warning. Server, room and user are then checked in
    // that order, and only the first empty one is reported.
    if (!UpdateData(true)) return;
    Prompter& prompter = GetPrompter();
    if (m_strServerIP.isEmpty()) {
        prompter.MessageBox(this, QStringLiteral("请先输入服务器端IP"), kCaption, MB_OK);
    } else if (m_strRoomId.isEmpty()) {
        prompter.MessageBox(this, QStringLiteral("请先输入roomid"), kCaption, MB_OK);
    } else if (m_strUserName.isEmpty()) {
        prompter.MessageBox(this, QStringLiteral("请先输入usrid"), kCaption, MB_OK);
    } else {
        // The buttons change only when the control answers with OnSocketConnect.
        m_ctrl.ConnectToServer(m_strServerIP, m_nPort, m_strRoomId, m_strUserName);
    }
}

// Resets the panel the way OnSocketDisConnect does, without its message box.
void CtestDlg::OnDisconnect()
{
    m_ctrl.DisConnectServer();
    setEnabledItem(1004, false);
    setEnabledItem(1001, true);
    setEnabledItem(1029, false);
    m_listUsers->clear();
    m_pWindow->KillTimer(kTimerStatistics);
}

void CtestDlg::OnSetRole()
{
    if (!UpdateData(true)) return;
    m_ctrl.SetRole(m_nRole);
}

void CtestDlg::OnTest()
{
    // The test button is disabled during the call and enabled again whether or not the numbers
    // were valid.
    setEnabledItem(1019, false);
    if (UpdateData(true)) m_ctrl.TestCommand(m_nTestCount, m_nTestInterval);
    setEnabledItem(1019, true);
}

void CtestDlg::OnControl()
{
    const QString command = m_editCommand->text();
    if (command.isEmpty()) {
        GetPrompter().MessageBox(this, QStringLiteral("请输入命令"), kCaption, MB_OK);
        return;
    }
    m_ctrl.testControl(command, QString());
    // RecvState, in any letter case, also appends a separator line to the log.
    if (command.compare(QStringLiteral("RecvState"), Qt::CaseInsensitive) == 0) {
        AppendLog(QStringLiteral("--------------------------------\r\n\r\n"));
    }
}

void CtestDlg::OnSendChat()
{
    const QString text = m_editChat->text();
    if (text.isEmpty()) {
        GetPrompter().MessageBox(this, QStringLiteral("请输入内容"), kCaption, MB_OK);
        return;
    }
    // The control offers no chat method: the text only reaches the log.
    AppendLog(m_strUserName + QStringLiteral("说:\r\n") + text + QStringLiteral("\r\n\r\n"));
}

void CtestDlg::OnSysCommand(int id)
{
    if (id == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

// A nonzero errorCode stops the statistics timer and reports failure. Zero enables disconnect and
// send, disables connect and polls statistics every kStatisticsMs (3000 ms). The second argument
// is ignored.
void CtestDlg::OnSocketConnect(std::int32_t errorCode, std::int32_t)
{
    if (errorCode != 0) {
        m_pWindow->KillTimer(kTimerStatistics);
        GetPrompter().MessageBox(this, QStringLiteral("连接失败"), kCaption, MB_OK);
        return;
    }
    setEnabledItem(1004, true);
    setEnabledItem(1029, true);
    setEnabledItem(1001, false);
    m_pWindow->SetTimer(kTimerStatistics, kStatisticsMs);
}

void CtestDlg::OnSocketDisConnect()
{
    setEnabledItem(1004, false);
    setEnabledItem(1029, false);
    setEnabledItem(1001, true);
    m_listUsers->clear();
    m_pWindow->KillTimer(kTimerStatistics);
    GetPrompter().MessageBox(this, QStringLiteral("已断开连接"), kCaption, MB_OK);
}

// Users are matched by the id stored under Qt::UserRole in column 0. A login for an id already
// listed adds no row and logs nothing.
void CtestDlg::OnUserLogin(std::int32_t userId, const QString& userName)
{
    for (int i = 0; i < m_listUsers->topLevelItemCount(); ++i) {
        if (m_listUsers->topLevelItem(i)->data(0, Qt::UserRole).toInt() == userId) return;
    }
    auto* item = new QTreeWidgetItem(m_listUsers, {QString::number(userId), userName});
    item->setData(0, Qt::UserRole, userId);
    AppendLog(QStringLiteral("%1登录\r\n\r\n").arg(userName));
}

// Only the first matching row is removed, and the logout is logged even when the id was not
// listed.
void CtestDlg::OnUserLogout(std::int32_t userId, const QString& userName)
{
    for (int i = 0; i < m_listUsers->topLevelItemCount(); ++i) {
        if (m_listUsers->topLevelItem(i)->data(0, Qt::UserRole).toInt() == userId) {
            delete m_listUsers->takeTopLevelItem(i);
            break;
        }
    }
    AppendLog(QStringLiteral("%1退出\r\n\r\n").arg(userName));
}

// The list holds rows separated by CRLF, each "id|name", and the first empty row ends parsing.
// Each row is inserted at the top, so the order is reversed: "1|a\r\n2|b" shows 2 above 1. A
// non-numeric id is stored as 0.
void CtestDlg::OnUserList(const QString& list, std::int32_t)
{
    m_listUsers->clear();
    for (const QString& line : list.split(QStringLiteral("\r\n"))) {
        if (line.isEmpty()) break;
        const QStringList fields = line.split(QLatin1Char('|'));
        const QString id = fields.value(0).trimmed();
        const QString name = fields.value(1).trimmed();
        auto* item = new QTreeWidgetItem({id, name});
        item->setData(0, Qt::UserRole, id.toInt());
        m_listUsers->insertTopLevelItem(0, item);
    }
}

void CtestDlg::OnRecvMessage(std::int32_t, const QString& userName, const QString& text)
{
    AppendLog(QStringLiteral("%1说:\r\n%2\r\n\r\n").arg(userName, text));
}

// Nonzero posts WM_CLOSE, which handleMessage turns into close(), so the recording guard in
// closeEvent still applies. Zero only disconnects.
void CtestDlg::OnRequestExit(std::int32_t exit)
{
    if (exit != 0) {
        PostMessage(Handle(), WM_CLOSE, 0, 0);
    } else {
        OnDisconnect();
    }
}

// The statistics timer refreshes the read-only stats text from GetTotalInfo. The auto timer is
// killed first so it fires once; it then applies the role and connects, but only if the panel
// reads valid.
LRESULT CtestDlg::handleMessage(UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
        case WM_CLOSE:
            close();
            return 0;
        case WM_TIMER:
            if (wParam == kTimerStatistics) {
                std::int32_t unused = 0;
                m_editStats->setPlainText(m_ctrl.GetTotalInfo(0, &unused));
            } else if (wParam == kTimerAuto) {
                m_pWindow->KillTimer(kTimerAuto);
                if (UpdateData(true)) {
                    m_ctrl.SetRole(m_nRole);
                    OnConnect();
                }
            } else if (wParam == kTimerClock) {
                m_labelClock->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
            }
            return 0;
        default:
            return 0;
    }
}

// While the control reports recording status 1 the close is refused. Otherwise m_bClosing records
// that the guard has passed, so a later reject() starts no second close.
void CtestDlg::closeEvent(QCloseEvent* event)
{
    if (m_ctrl.IsCreated() && m_ctrl.GetIsRecordStatus() == 1) {
        GetPrompter().MessageBox(this, QStringLiteral("正在录制，请先停止录像！"), QStringLiteral("关闭提醒"),
                                 MB_OK | MB_ICONINFORMATION);
        event->ignore();
        return;
    }
    event->accept();
    m_bClosing = true;
    done(QDialog::Rejected);
}

void CtestDlg::reject()
{
    // Only closing ends the dialog, and closing passes the recording guard.
    if (!m_bClosing) close();
}

void CtestDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The control fills the client area minus a one-pixel border: 1280x768 gives 1278x766, the
    // rectangle used in OnInitDialog.
    if (QWidget* control = m_ctrl.Window()) control->setGeometry(1, 1, width() - 2, height() - 2);
    // The hidden panel runs along the bottom edge.
    int x = 4;
    // Every hidden direct child, the unnamed labels included, gets a 60x22 slot 26 px above the
    // bottom edge, starting at x=4 and 64 px apart.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w == m_ctrl.Window() || w->isVisible()) continue;
        w->setGeometry(x, height() - 26, 60, 22);
        x += 64;
    }
}

void CtestDlg::keyPressEvent(QKeyEvent* event)
{
    // Neither Esc nor Enter ends the dialog; other keys were forwarded already.
    event->accept();
}

// Returns true to swallow the key. Esc is always posted and swallowed. Other keys with a
// virtual-key code and no Alt are posted to the view, then offered to the control's
// TranslateAccelerator, with Alt sent as kMsgSysKeyDown.
bool CtestDlg::forwardKey(QObject* target, QKeyEvent* event)
{
    const int vk = VirtualKeyFromQt(event->key());
    if (event->key() == Qt::Key_Escape) {
        PostMessage(m_hViewWnd, kMsgHostEscape, 0, 0);
        return true;
    }
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (vk != 0 && !alt) PostMessage(m_hViewWnd, kMsgHostKey, WM_KEYDOWN, LPARAM(vk));
    // Then the control's own pre-translation (its frame's key filter).
    MSG msg;
    msg.message = alt ? kMsgSysKeyDown : WM_KEYDOWN;
    msg.wParam = WPARAM(vk);
    msg.target = qobject_cast<QWidget*>(target);
    if (m_ctrl.TranslateAccelerator(msg)) return true;
    if (vk == VK_F1) return true;  // help is answered and does nothing
    // Text fields take their keys; the board acts on keys only through the messages above.
    return !IsTextEntry(target);
}

bool CtestDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on widgets are looked at; every other event passes on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Keys of another modal window (a message box, a file dialog) are its own.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // A key a widget passes on reaches its parents as the same event: once is enough.
    const bool propagated =
        key == m_pLastKey && m_pLastKeyTarget && widget != m_pLastKeyTarget && widget->isAncestorOf(m_pLastKeyTarget);
    // Remembers the event and its first receiver. Because m_pLastKeyTarget is a QPointer, a
    // deleted widget reads as null and cannot match.
    m_pLastKey = key;
    m_pLastKeyTarget = widget;
    if (propagated) return false;
    // Keys in other top-level windows pass through; the full-screen frame is recognised only by
    // its window title.
    QWidget* top = widget->window();
    // Our dialog and the whiteboard's full-screen frame, which left the dialog.
    if (top != this && top->windowTitle() != QStringLiteral("FullScreen")) return false;
    return forwardKey(watched, key);
}

// Holds the program icon, a name label and an OK button that accepts. OnSysCommand shows it
// modally.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于 test"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/host/corvela.svg")).pixmap(48, 48));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("Corvela 1.0"), this), 0, Qt::AlignHCenter);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

}  // namespace slatix
