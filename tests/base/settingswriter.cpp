// Helper for the kill test: loads the settings store in the folder given, then writes without
// pause, one key after another, waiting for each flush to reach the disk and saying so on
// standard output ("flushed N") until it is killed.
#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: settings-writer FOLDER\n");
        return 2;
    }
    SettingsStore store(QString::fromLocal8Bit(argv[1]));
    if (!store.load()) {
        std::fprintf(stderr, "settings-writer: cannot load\n");
        return 1;
    }
    const boost::json::value *last = store.read("seq");
    std::int64_t next = last && last->is_int64() ? last->as_int64() + 1 : 1;

    // Two keys per write: "seq" moves on, "w<N>" stays, so a lost flush shows as a gap.
    const auto writeNext = [&] {
        store.write("seq", next);
        store.write("w" + std::to_string(next), next);
    };
    QObject::connect(&store, &SettingsStore::flushed, &app, [&](bool ok) {
        if (!ok) {
            std::fprintf(stderr, "settings-writer: a flush failed\n");
            QCoreApplication::exit(1);
            return;
        }
        std::printf("flushed %lld\n", static_cast<long long>(next));
        std::fflush(stdout);
        ++next;
        writeNext();
    });
    writeNext();
    return app.exec();
}
