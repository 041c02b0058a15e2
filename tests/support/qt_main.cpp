#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    // Suites run headless; the offscreen platform is set by CTest, this covers direct runs.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Suites with web pages need it before the application; it costs the others nothing.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
