#include <unistd.h>

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <memory>

#include "SlatixRecorder/logging_prompter.h"
#include "SlatixRecorder/test_app.h"

int main(int argc, char** argv)
{
    // The whiteboard's web pages draw with shared contexts, and Chromium's
    // sandbox does not run as root; both must be settled before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvela"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/host/corvela.svg")));
    QFont ui(QStringLiteral("Noto Sans CJK SC"));
    ui.setPointSize(10);
    QApplication::setFont(ui);

    std::unique_ptr<slatix::LoggingPrompter> logging;
    std::unique_ptr<slatix::ScopedPrompter> scope;
    if (const QString log = qEnvironmentVariable("SLATIX_PROMPT_LOG"); !log.isEmpty()) {
        logging = std::make_unique<slatix::LoggingPrompter>(log);
        scope = std::make_unique<slatix::ScopedPrompter>(*logging);
    }
    slatix::CtestApp theApp;
    return theApp.InitInstance();
}
