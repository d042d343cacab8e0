// The settings file and its backup as found at start: the bytes before the first NUL are the
// settings file, those after it the backup. The store loads them and a display state starts
// over them, reading what start-up reads.
#include "fuzzdisplay.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool writeFile(const QString &path, QByteArrayView bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QString folder = fuzzsupport::scratchFolder() + QStringLiteral("/settings");
    const QString base = QDir(folder).filePath(QString::fromLatin1(SettingsStore::containerName.data(), qsizetype(SettingsStore::containerName.size())));
    QDir().mkpath(folder);
    if (!writeFile(base + QStringLiteral(".gs"), split < 0 ? input : input.first(split))
        || !writeFile(base + QStringLiteral(".bak"), split < 0 ? QByteArrayView() : input.sliced(split + 1)))
        std::abort();
    SettingsStore store(folder);
    if (store.settingsPath() != base + QStringLiteral(".gs"))
        std::abort(); // the target would be feeding files the store does not read
    if (!store.load())
        std::abort(); // the files are there and readable: loading may not fail
    store.readText("KEY");
    store.readText("RES_ID");
    store.readText("ADDRESS");
    fuzzsupport::NullDialogs dialogs;
    fuzzsupport::NullImages images;
    fuzzsupport::NullLifecycle lifecycle;
    fuzzsupport::StillScheduler scheduler;
    DisplayState state(DisplayState::Services{&store, &dialogs, &images, &lifecycle, &scheduler});
    state.initState();
    state.dispose();
    return 0;
}
