#pragma once
// Running `slatix-board` (and the independent tools that check its output) as
// a script would: to its end, with what it printed and its exit status.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace slatix::testing {

struct ToolRun
{
    int status = -1;  // -1 when it did not exit normally
    QByteArray out;
    QByteArray err;
};

// The board tool's environment in a script: no display, no received-files override.
inline QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("SLATIX_RECV_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

// Blocks for up to a minute; `headless` gives the program HeadlessEnvironment().
inline ToolRun RunProgram(const QString& program, const QStringList& args, bool headless)
{
    QProcess p;
    if (headless) p.setProcessEnvironment(HeadlessEnvironment());
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << ' ' << args.join(' ').toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

}  // namespace slatix::testing
