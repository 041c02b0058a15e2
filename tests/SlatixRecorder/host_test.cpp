// The host dialog with a stand-in whiteboard control registered in-process
// under the whiteboard's CLSID, and the real program twice for the single
// instance.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "Slatix/control/slatix_ids.h"
#include "SlatixRecorder/test_dlg.h"
#include "platform/com/com.h"
#include "platform/com/query_interface.h"
#include "platform/win/prompter.h"

namespace slatix {
namespace {

using namespace slatix_ids;

// Answers the members the host calls, records what it receives, and has a
// "view" window that records the messages posted to it.
class FakeControl final : public IDispatch, public IEventSource, public IQtControl
{
public:
    // Each fake made here becomes FakeControl::last, which is how the fixture reaches the control
    // the dialog created by CLSID; the module lock taken here is released only by the destructor.
    explicit FakeControl(ModuleLock& module) : m_module(module), m_events(DIID__DSlatixEvents)
    {
        m_module.Lock();
        // Only the newest instance is published; the destructor clears the pointer only if it
        // still points here, so an older fake dying later leaves a newer one in place.
        last = this;
        // The view is a real message window whose callback appends every message and answers 0;
        // its handle is what InitWhiteBoard returns, so messages the host sends to that handle end
        // up in viewMessages.
        m_view = std::make_unique<MessageWindow>(nullptr, [this](UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            viewMessages.push_back({msg, w, l});
            return 0;
        });
        // Builds a handler that only logs the member's name and answers Long 0, for members whose
        // arguments the tests don't inspect.
        auto record = [this](const char* name) {
            return [this, name](std::span<Variant>) {
                calls.push_back(name);
                return Variant::Long(0);
            };
        };
        // Logs the argument (the settings test expects "InitWhiteBoard 0") and answers the view's
        // handle, narrowed to 32 bits to fit a VT_I4 result.
        m_table.Add(DISPID_InitWhiteBoard, u"InitWhiteBoard", {VT_I4}, VT_I4, [this](std::span<Variant> a) {
            calls.push_back("InitWhiteBoard " + std::to_string(a[0].lVal()));
            return Variant::Long(std::int32_t(m_view->Handle()));
        });
        // Answers whatever the test last put in recording, so setting it to 1 is what makes the
        // host believe a recording is running.
        m_table.Add(DISPID_GetIsRecordStatus, u"GetIsRecordStatus", {}, VT_I4,
                    [this](std::span<Variant>) { return Variant::Long(recording); });
        m_table.Add(DISPID_DisConnectServer, u"DisConnectServer", {}, VT_EMPTY, record("DisConnectServer"));
        m_table.Add(DISPID_ConnectToServer, u"ConnectToServer", {VT_BSTR, VT_I4, VT_BSTR, VT_BSTR}, VT_I2,
                    [this](std::span<Variant> a) {
                        calls.push_back("ConnectToServer " + FromBstr(a[0].bstrVal()) + " " +
                                        std::to_string(a[1].lVal()) + " " + FromBstr(a[2].bstrVal()) + " " +
                                        FromBstr(a[3].bstrVal()));
                        return Variant::Short(-1);
                    });
        // Logs both integers in order; a panel run with fields 1020=0 and 1021=10 logs
        // "TestCommand 0 10".
        m_table.Add(DISPID_TestCommand, u"TestCommand", {VT_I4, VT_I4}, VT_I4, [this](std::span<Variant> a) {
            calls.push_back("TestCommand " + std::to_string(a[0].lVal()) + " " + std::to_string(a[1].lVal()));
            return Variant::Long(0);
        });
    }

    // IUnknown and IDispatch both resolve to the same IDispatch base pointer, so every request for
    // IUnknown yields one identity even though the class has several bases.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        IDispatch* dispatch = this;
        return AnswerQueryInterface(iid, object,
                                    {{IID_IUnknown, dispatch},
                                     {IID_IDispatch, dispatch},
                                     {IID_IEventSource, static_cast<IEventSource*>(this)},
                                     {IID_IQtControl, static_cast<IQtControl*>(this)}});
    }
    std::uint32_t AddRef() override { return m_refs.Add(); }
    // The object deletes itself when the count reaches zero; the destructor is private so nothing
    // else can destroy it.
    std::uint32_t Release() override
    {
        const std::uint32_t left = m_refs.Remove();
        if (left == 0) delete this;
        return left;
    }
    HRESULT GetIDsOfNames(std::span<const std::u16string> n, std::span<DISPID> ids) override
    {
        return m_table.GetIDsOfNames(n, ids);
    }
    HRESULT Invoke(DISPID id, std::uint16_t flags, std::span<Variant> args, Variant* result, unsigned* e) override
    {
        return m_table.Invoke(id, flags, args, result, e);
    }
    HRESULT Advise(const IID& s, IDispatch* sink, std::uint32_t* cookie) override
    {
        return m_events.Advise(s, sink, cookie);
    }
    HRESULT Unadvise(std::uint32_t cookie) override { return m_events.Unadvise(cookie); }
    // The window gets StrongFocus so a test can give it keyboard focus and send keys through it;
    // the third argument is ignored.
    HRESULT CreateControlWindow(QWidget* parent, const QRect& rect, int) override
    {
        m_window = new QWidget(parent);
        m_window->setGeometry(rect);
        m_window->setFocusPolicy(Qt::StrongFocus);
        m_window->show();
        return S_OK;
    }
    QWidget* ControlWindow() override { return m_window; }
    // m_window is a QPointer, so if the parent already destroyed the widget, data() is null and
    // the delete does nothing.
    HRESULT DestroyControlWindow() override
    {
        delete m_window.data();
        return S_OK;
    }
    // Every filtered message is logged, but S_OK (handled) is returned only for a system key-down
    // of F4; everything else gets S_FALSE and goes on to the host.
    HRESULT TranslateAccelerator(const MSG& msg) override
    {
        translated.push_back(msg.message);
        return msg.message == kMsgSysKeyDown && msg.wParam == WPARAM(VK_F4) ? S_OK : S_FALSE;
    }
    void Draw(QPainter&, const QRect&) override {}

    // Delivers an event to every sink the host advised, the same path a real control's events
    // would take.
    void Fire(DISPID id, const std::vector<Variant>& args) { m_events.Fire(id, args); }

    struct Message
    {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    // Written by the constructor and cleared by the destructor; read by HostTest::Open right after
    // the dialog has initialised.
    static inline FakeControl* last = nullptr;
    std::vector<Message> viewMessages;
    std::vector<std::string> calls;
    std::vector<UINT> translated;
    // Nonzero means recording, as reported through GetIsRecordStatus.
    std::int32_t recording = 0;

private:
    ~FakeControl()
    {
        if (last == this) last = nullptr;
        m_module.Unlock();
    }
    RefCount m_refs;
    ModuleLock& m_module;
    EventSource m_events;
    DispatchTable m_table;
    std::unique_ptr<MessageWindow> m_view;
    QPointer<QWidget> m_window;
};

// Shared by every factory and fake in this file; each fake holds one lock for as long as it lives.
ModuleLock g_module;

class HostTest : public ::testing::Test
{
protected:
    // prompter is declared before scope, so it is fully constructed when scope is initialised from
    // it.
    HostTest() : scope(prompter)
    {
        // Registering the factory under CLSID_Slatix makes the dialog's creation of the whiteboard
        // produce a FakeControl; the local reference is dropped once registered.
        auto* factory = new ClassFactory<FakeControl>(g_module);
        CoRegisterClassObject(CLSID_Slatix, factory, &cookie);
        factory->Release();
        // The file sits in a fresh temporary folder, so it exists only when a test hands Open some
        // ini text.
        settings = dir.filePath(QStringLiteral("test.ini"));
    }
    // Revoking in the destructor keeps each test's factory registration from reaching into the
    // next test.
    ~HostTest() override { CoRevokeClassObject(cookie); }

    // The default {} is a null QByteArray, so no file is written; a non-null but empty array would
    // still create an empty file.
    void Open(const QByteArray& ini = {})
    {
        if (!ini.isNull()) {
            QFile f(settings);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        dialog = std::make_unique<CtestDlg>(nullptr, settings);
        ASSERT_TRUE(dialog->OnInitDialog());
        dialog->show();
        // OnInitDialog is where the fake gets created, so last must be non-null here or the test
        // stops.
        control = FakeControl::last;
        ASSERT_TRUE(control);
        QApplication::processEvents();
    }
    // Yields null when the item with that id is not of type T.
    template <typename T>
    T* Item(int id)
    {
        return qobject_cast<T*>(dialog->Item(id));
    }
    // Joins caption and text with '|' so a whole prompt can be compared in one string.
    std::vector<QString> Shown() const
    {
        std::vector<QString> out;
        for (const auto& s : prompter.shown) out.push_back(s.caption + QLatin1Char('|') + s.text);
        return out;
    }

    QTemporaryDir dir;
    QString settings;
    ScriptedPrompter prompter;
    ScopedPrompter scope;
    std::uint32_t cookie = 0;
    std::unique_ptr<CtestDlg> dialog;
    FakeControl* control = nullptr;
};

TEST_F(HostTest, StartsTheBoardAsTeacherAndFillsThePanelFromSettings)
{
    // The settings use CRLF line ends; port=7000 shows up in field 1018 and role=1 checks radio
    // 1012, while the other fields hold the values the dialog fills in itself.
    Open("[setting]\r\nport=7000\r\nrole=1\r\n");
    EXPECT_EQ(control->calls, std::vector<std::string>{"InitWhiteBoard 0"});
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Corvela"));
    EXPECT_EQ(dialog->geometry().size(), QSize(1280, 768));
    // The board is inset by one pixel on each side of the 1280 × 768 dialog: 1280 − 2 = 1278 wide,
    // 768 − 2 = 766 high.
    EXPECT_EQ(control->ControlWindow()->geometry(), QRect(1, 1, 1278, 766));
    EXPECT_EQ(Item<QLineEdit>(1005)->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Item<QLineEdit>(1018)->text(), QStringLiteral("7000"));
    EXPECT_EQ(Item<QLineEdit>(1007)->text(), QStringLiteral("2015"));
    EXPECT_EQ(Item<QLineEdit>(1020)->text(), QStringLiteral("1000"));
    EXPECT_EQ(Item<QLineEdit>(1021)->text(), QStringLiteral("100"));
    EXPECT_EQ(Item<QLineEdit>(1006)->text(), QStringLiteral("1001"));
    EXPECT_EQ(Item<QLineEdit>(1008)->text(), QStringLiteral("SaveResult"));
    EXPECT_TRUE(Item<QRadioButton>(1012)->isChecked());
    EXPECT_FALSE(Item<QPushButton>(1004)->isEnabled());
    for (int id : {1001, 1004, 1005, 1026, 1030, 1010}) EXPECT_FALSE(dialog->Item(id)->isVisible()) << id;
}

TEST_F(HostTest, KeysReachTheViewAndNeverEndTheDialog)
{
    Open();
    QWidget* board = control->ControlWindow();
    board->setFocus();
    QTest::keyClick(board, Qt::Key_Escape);
    QTest::keyClick(board, Qt::Key_Return);
    QTest::keyClick(board, Qt::Key_A);
    QTest::keyClick(board, Qt::Key_F4, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    // Escape, Return and A give one view message each, while Alt+F4 gives none, so three messages
    // are expected.
    ASSERT_EQ(control->viewMessages.size(), 3u);
    EXPECT_EQ(control->viewMessages[0].msg, kMsgHostEscape);
    EXPECT_EQ(control->viewMessages[0].w, 0u);
    EXPECT_EQ(control->viewMessages[1].msg, kMsgHostKey);
    EXPECT_EQ(control->viewMessages[1].w, WPARAM(WM_KEYDOWN));
    EXPECT_EQ(control->viewMessages[1].l, LPARAM(VK_RETURN));
    EXPECT_EQ(control->viewMessages[2].l, LPARAM('A'));
    // Esc never reaches the control's filter; Alt (pressed first) and Alt+F4 do,
    // as system keys, and the control keeps Alt+F4.
    EXPECT_EQ(control->translated, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, kMsgSysKeyDown, kMsgSysKeyDown}));

    // A key typed into a text field is forwarded once and still typed.
    auto* chat = Item<QLineEdit>(1028);
    chat->show();
    chat->setFocus();
    QTest::keyClick(chat, Qt::Key_B);
    QTest::keyClick(chat, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(chat->text(), QStringLiteral("b"));
    // Two more messages, B and Return from the chat field, bring the count from 3 to 5, one per
    // key.
    EXPECT_EQ(control->viewMessages.size(), 5u);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(HostTest, CloseIsRefusedWhileRecording)
{
    Open();
    control->recording = 1;
    // A refused close leaves the dialog visible and produces the first of the two prompts checked
    // below.
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    // A request to exit while recording is refused the same way and gives the second prompt.
    dialog->OnRequestExit(1);
    QApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Shown(), (std::vector<QString>{QStringLiteral("关闭提醒|正在录制，请先停止录像！"),
                                             QStringLiteral("关闭提醒|正在录制，请先停止录像！")}));
    EXPECT_EQ(prompter.shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    control->recording = 0;
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    // Once recording is 0 the close goes through, and the dialog's result is Rejected.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(HostTest, ParticipantEventsKeepTheListAndLog)
{
    Open();
    // Fields are trimmed (" 1 | alice " becomes 1 and alice), and the list shows only the first
    // two entries with bob on top; the entry after the blank line is not added.
    control->Fire(DISPID_OnUserList,
                  {Variant::Bstr(u" 1 | alice \r\n2|bob|extra\r\n\r\n3|never\r\n"), Variant::Long(0)});
    QTreeWidget* list = dialog->m_listUsers;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("2"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("bob"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("alice"));

    // A login by someone already in the list adds no row and writes nothing to the log.
    control->Fire(DISPID_OnUserLogin, {Variant::Long(2), Variant::Bstr(u"bob")});
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(dialog->m_editLog->toPlainText().isEmpty());
    control->Fire(DISPID_OnUserLogin, {Variant::Long(7), Variant::Bstr(u"carol")});
    EXPECT_EQ(list->topLevelItemCount(), 3);
    control->Fire(DISPID_OnUserLogout, {Variant::Long(1), Variant::Bstr(u"alice")});
    EXPECT_EQ(list->topLevelItemCount(), 2);
    control->Fire(DISPID_OnRecvMessage, {Variant::Long(7), Variant::Bstr(u"carol"), Variant::Bstr(u"你好")});
    // Each event writes a block followed by a blank line; a chat message puts the sender and 说: on
    // one line and the text on the next.
    EXPECT_EQ(dialog->m_editLog->toPlainText(), QStringLiteral("carol登录\n\nalice退出\n\ncarol说:\n你好\n\n"));

    // A connect event with error 0 enables button 1004 and disables 1001.
    control->Fire(DISPID_OnSocketConnect, {Variant::Long(0), Variant::Long(5)});
    EXPECT_TRUE(Item<QPushButton>(1004)->isEnabled());
    EXPECT_FALSE(Item<QPushButton>(1001)->isEnabled());
    // An exit request calls DisConnectServer, empties the list and enables 1001 again.
    control->Fire(DISPID_OnRequestExit, {Variant::Long(0)});
    EXPECT_EQ(control->calls.back(), "DisConnectServer");
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_TRUE(Item<QPushButton>(1001)->isEnabled());
    // A nonzero error code gives the failure prompt, and a disconnect event gives its own prompt.
    control->Fire(DISPID_OnSocketConnect, {Variant::Long(10061), Variant::Long(0)});
    control->Fire(DISPID_OnSocketDisConnect, {});
    EXPECT_EQ(Shown(), (std::vector<QString>{QStringLiteral("test|连接失败"), QStringLiteral("test|已断开连接")}));
}

TEST_F(HostTest, PanelValidatesBeforeActing)
{
    Open();
    struct Case
    {
        int field;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {1020, "abc", "请输入一个整数。"},
        {1020, "9000001", "请输入一个介于 0 和 9000000 之间的整数。"},
        {1021, "9", "请输入一个介于 10 和 9000000 之间的整数。"},
        {1018, "", "请输入一个整数。"},
    };
    // All three fields are reset to valid values before each case, so only the field under test is
    // wrong and exactly one prompt is expected.
    for (const Case& c : cases) {
        prompter.shown.clear();
        Item<QLineEdit>(1020)->setText(QStringLiteral("5"));
        Item<QLineEdit>(1021)->setText(QStringLiteral("10"));
        Item<QLineEdit>(1018)->setText(QStringLiteral("6009"));
        Item<QLineEdit>(c.field)->setText(QString::fromUtf8(c.value));
        dialog->OnTest();
        ASSERT_EQ(prompter.shown.size(), 1u) << c.value;
        EXPECT_EQ(prompter.shown[0].text, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(std::count_if(control->calls.begin(), control->calls.end(),
                            [](const std::string& s) { return s.rfind("TestCommand", 0) == 0; }),
              0);
    // Zero is the lowest value field 1020 accepts, and with valid fields the command carries the
    // values of 1020 and 1021 in that order.
    Item<QLineEdit>(1018)->setText(QStringLiteral("6009"));
    Item<QLineEdit>(1020)->setText(QStringLiteral("0"));
    dialog->OnTest();
    EXPECT_EQ(control->calls.back(), "TestCommand 0 10");
    EXPECT_TRUE(Item<QPushButton>(1019)->isEnabled());

    prompter.shown.clear();
    // Each step empties one required field after filling the previous one, so the prompts below
    // come in the order the fields are checked: IP, room, user, command, chat.
    Item<QLineEdit>(1005)->clear();
    dialog->OnConnect();
    Item<QLineEdit>(1005)->setText(QStringLiteral("10.1.1.1"));
    Item<QLineEdit>(1007)->clear();
    dialog->OnConnect();
    Item<QLineEdit>(1007)->setText(QStringLiteral("r"));
    Item<QLineEdit>(1006)->clear();
    dialog->OnConnect();
    Item<QLineEdit>(1008)->clear();
    dialog->OnControl();
    dialog->OnSendChat();
    EXPECT_EQ(Shown(),
              (std::vector<QString>{QStringLiteral("test|请先输入服务器端IP"), QStringLiteral("test|请先输入roomid"),
                                    QStringLiteral("test|请先输入usrid"), QStringLiteral("test|请输入命令"),
                                    QStringLiteral("test|请输入内容")}));
    Item<QLineEdit>(1006)->setText(QStringLiteral("1001"));
    dialog->OnConnect();
    // The connect arguments come from field 1005 (IP), 1018 (port), 1007 (room) and 1006 (user).
    EXPECT_EQ(control->calls.back(), "ConnectToServer 10.1.1.1 6009 r 1001");
}

// The lock is held while a process can take it exclusively no longer.
bool LockHeld(const QString& path)
{
    // O_CREAT lets the probe run before the program has made the file; if the file can't be
    // opened, the lock is reported as not held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A non-blocking exclusive lock fails only while another process holds the lock; if it
    // succeeds, closing the descriptor releases it again.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TEST(SingleInstance, SecondProgramShowsTheMessageAndLeavesTheFirst)
{
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The lock file is expected as "corvela" in this temporary XDG_RUNTIME_DIR, so the test never
    // touches a lock in the real runtime folder.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    env.insert(QStringLiteral("SLATIX_REGISTRY_DIR"), dir.filePath(QStringLiteral("registry")));
    env.insert(QStringLiteral("SLATIX_DATA_HOME"), dir.filePath(QStringLiteral("data")));

    QProcess regsvr;
    regsvr.setProcessEnvironment(env);
    // The control library is registered into the private registry folder before either program
    // starts, and a nonzero exit stops the test with regsvr's error output.
    regsvr.start(QStringLiteral(SLATIX_REGSVR), {QStringLiteral("-s"), QStringLiteral(SLATIX_CONTROL_LIBRARY)});
    ASSERT_TRUE(regsvr.waitForFinished(30000));
    ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().constData();

    const QString lock = dir.filePath(QStringLiteral("corvela"));
    QProcess first;
    QProcessEnvironment firstEnv = env;
    firstEnv.insert(QStringLiteral("SLATIX_PROMPT_LOG"), dir.filePath(QStringLiteral("first.log")));
    first.setProcessEnvironment(firstEnv);
    first.start(QStringLiteral(SLATIX_RECORDER));
    ASSERT_TRUE(first.waitForStarted(10000));
    // Polls every 50 ms, up to 300 times (about 15 seconds), for the first program to take the
    // lock.
    for (int i = 0; i < 300 && !LockHeld(lock); ++i) QTest::qWait(50);
    ASSERT_TRUE(LockHeld(lock));
    QTest::qWait(500);  // well into its dialog

    QProcess second;
    QProcessEnvironment secondEnv = env;
    secondEnv.insert(QStringLiteral("SLATIX_PROMPT_LOG"), dir.filePath(QStringLiteral("second.log")));
    second.setProcessEnvironment(secondEnv);
    second.start(QStringLiteral(SLATIX_RECORDER));
    // The second program is expected to exit by itself with code 0, writing one tab-separated
    // caption and text line to its prompt log.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    QFile log(dir.filePath(QStringLiteral("second.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()), QStringLiteral("重要提示\tCorvela程序已经开启，请勿再次打开!!!\n"));

    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(LockHeld(lock));
    // The first program showed no prompt at all, so its log file was never created.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("first.log"))));
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    // Ending the first program releases the lock.
    EXPECT_FALSE(LockHeld(lock));
}

}  // namespace
}  // namespace slatix
