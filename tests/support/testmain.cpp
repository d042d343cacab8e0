// Entry point of every test executable: a deterministic environment and an event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef CD_TEST_GUI
#include <QApplication>
#endif
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>

int main(int argc, char **argv)
{
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef CD_TEST_GUI
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_QUICK_BACKEND", "software", 0);
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
