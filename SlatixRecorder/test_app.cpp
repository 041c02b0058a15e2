/*
 * Starts the program: InitInstance initialises the object runtime, takes an exclusive flock on the
 * single-instance lock file, then builds and runs the dialog, returning the process exit code. The
 * lock descriptor stays open in m_lockFd until the destructor closes it, which releases the lock.
 * The destructor also uninitialises the runtime.
 */
#include "SlatixRecorder/test_app.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>

#include "SlatixRecorder/test_dlg.h"
#include "platform/com/runtime.h"
#include "platform/settings/paths.h"
#include "platform/win/prompter.h"

namespace slatix {

CtestApp::~CtestApp()
{
    if (m_lockFd >= 0) ::close(m_lockFd);
    CoUninitialize();
}

bool CtestApp::TakeSingleInstanceLock(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_CLOEXEC keeps programs this process executes from inheriting the descriptor, and with it
    // the lock.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // LOCK_NB makes a lock held by another process fail at once instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

int CtestApp::InitInstance()
{
    if (FAILED(CoInitialize())) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("无法初始化COM的动态连接库!"), QStringLiteral("test"), MB_OK);
        return 1;
    }
    if (!TakeSingleInstanceLock(paths::SingleInstanceLockFile())) {
        GetPrompter().MessageBox(nullptr, QStringLiteral("Corvela程序已经开启，请勿再次打开!!!"),
                                 QStringLiteral("重要提示"), MB_OK);
        return 0;
    }
    CtestDlg dialog;
    if (!dialog.OnInitDialog()) {
        std::fprintf(stderr,
                     "SlatixRecorder: the whiteboard control (SLATIX.SlatixCtrl.1) is not registered; "
                     "register libSlatix.so with regsvr first\n");
        return 2;
    }
    dialog.exec();
    return 0;
}

}  // namespace slatix
