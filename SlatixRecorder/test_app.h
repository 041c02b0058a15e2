#pragma once
// CtestApp: start-up of the program. Starts the object layer, takes the
// single-instance lock "corvela" (an exclusive lock file in the runtime folder,
// held for the life of the process) and runs the dialog; the program ends with
// the dialog.

#include <QString>

namespace slatix {

class CtestApp
{
public:
    CtestApp() = default;
    ~CtestApp();
    CtestApp(const CtestApp&) = delete;
    CtestApp& operator=(const CtestApp&) = delete;

    // The process's exit code.
    int InitInstance();

    // Takes the lock; false when another process holds it (or it cannot be made).
    bool TakeSingleInstanceLock(const QString& path);

private:
    int m_lockFd = -1;
};

}  // namespace slatix
