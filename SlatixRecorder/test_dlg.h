#pragma once
// CtestDlg: the program's one window, "Corvela", 1280 × 768 at (0, 0). It hosts
// the whiteboard control over its whole client area, forwards every key press
// to the whiteboard's view (Esc as kMsgHostEscape, others as kMsgHostKey),
// never ends on Esc or Enter, and refuses to close while the whiteboard
// records. Below the control lies a test panel for the room connection whose
// controls are all hidden; it is driven by the control's events.

#include <QDialog>
#include <QPointer>
#include <memory>

#include "Slatix/contract/contract.h"
#include "SlatixRecorder/slatix_ctrl_wrapper.h"
#include "platform/win/messages.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QLabel;

namespace slatix {

constexpr UINT kTimerAuto = 100;
constexpr UINT kTimerStatistics = 101;
constexpr UINT kTimerClock = 102;
constexpr UINT kStatisticsMs = 3000;
constexpr int kControlId = 1000;
constexpr int kAboutCommand = 16;

class CtestDlg : public QDialog
{
    Q_OBJECT
public:
    // settingsPath: the host's test.ini; empty = the one beside the program.
    explicit CtestDlg(QWidget* parent = nullptr, QString settingsPath = {});
    ~CtestDlg() override;

    // Creates the control, initialises the whiteboard and the panel. False when
    // the control could not be created (the dialog then cannot run).
    bool OnInitDialog();

    // Panel actions, by the ids of their buttons.
    void OnConnect();     // 1001
    void OnDisconnect();  // 1004
    void OnSetRole();     // 1013
    void OnTest();        // 1019
    void OnControl();     // 1009
    void OnSendChat();    // 1029
    void OnSysCommand(int id);

    // Control events.
    void OnSocketConnect(std::int32_t errorCode, std::int32_t socket);
    void OnSocketDisConnect();
    void OnUserLogin(std::int32_t userId, const QString& userName);
    void OnUserLogout(std::int32_t userId, const QString& userName);
    void OnUserList(const QString& list, std::int32_t n);
    void OnRecvMessage(std::int32_t userId, const QString& userName, const QString& text);
    void OnRequestExit(std::int32_t exit);

    // Reads the panel into the members (true) or writes them out (false);
    // reading validates and shows the standard message on a bad value.
    bool UpdateData(bool save);
    void AppendLog(const QString& text);

    CSlatixctrl1& Control() { return m_ctrl; }
    HWND ViewWindow() const { return m_hViewWnd; }
    HWND Handle() const;
    QWidget* Item(int id) const;

    // State, in the order the dialog declares it.
    QString m_strUserName;
    QString m_strRoomId;
    int m_nPort = 6009;
    int m_nTestCount = 100;
    int m_nTestInterval = 100;
    QTreeWidget* m_listUsers = nullptr;
    QPlainTextEdit* m_editLog = nullptr;
    QLineEdit* m_editChat = nullptr;
    QString m_strServerIP;
    int m_nRole = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void reject() override;

private:
    void buildPanel();
    void bindEvents();
    LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    bool forwardKey(QObject* target, QKeyEvent* event);
    void setEnabledItem(int id, bool enabled);

    CSlatixctrl1 m_ctrl;
    HWND m_hViewWnd = 0;
    std::unique_ptr<MessageWindow> m_pWindow;
    QLineEdit* m_editServer = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editRoom = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editCount = nullptr;
    QLineEdit* m_editInterval = nullptr;
    QLineEdit* m_editCommand = nullptr;
    QPlainTextEdit* m_editStats = nullptr;
    QRadioButton* m_radioTeacher = nullptr;
    QRadioButton* m_radioGuest = nullptr;
    QLabel* m_labelClock = nullptr;
    QString m_strSettingsPath;
    bool m_bClosing = false;
    const QKeyEvent* m_pLastKey = nullptr;
    QPointer<QWidget> m_pLastKeyTarget;
};

// CAboutDlg: the host's about box (system menu command 16).
class CAboutDlg : public QDialog
{
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace slatix
