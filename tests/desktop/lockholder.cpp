// Holds the display's instance lock of a folder until killed, for the single-instance tests.
#include "desktop/singleinstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.claim() != SingleInstance::Claim::First)
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
