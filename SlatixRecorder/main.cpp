#include <QApplication>
#include <QFont>

#include "SlatixRecorder/board_window.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvela"));
    QFont ui(QStringLiteral("Noto Sans CJK SC"));
    ui.setPointSize(10);
    QApplication::setFont(ui);
    slatix::BoardWindow window;
    window.show();
    return app.exec();
}
