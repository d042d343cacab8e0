// An event script as the tools read it: checked whole by the POS sender's reader, and replayed
// line by line on a fresh display state by the replay tool's reader.
#include "fuzzdisplay.h"

#include "eventreplay.h"
#include "eventscript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzsupport::initialiseDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view content(reinterpret_cast<const char *>(data), size);
    const EventScript script = EventScript::parse(QByteArrayView(content.data(), qsizetype(content.size())),
                                                  QStringLiteral("fuzz.jsonl"));
    if (!script.error.isEmpty() && !script.steps.isEmpty())
        std::abort(); // a script with a mistake sends nothing

    // Each replay starts from an empty settings folder, as the tool does by default.
    const QString folder = fuzzsupport::scratchFolder() + QStringLiteral("/replay");
    QDir(folder).removeRecursively();
    std::unique_ptr<EventReplay> replay = EventReplay::create(folder);
    if (!replay)
        std::abort();
    replay->applyScript(content);
    replay->outputText();
    return 0;
}
