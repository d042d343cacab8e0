/*
 * Turns script text into an ordered list of steps, either events to publish or pauses. Each line
 * is parsed on its own, and the first bad one discards the steps gathered so far, so a caller gets
 * a usable list or an error.
 */
#include "eventscript.h"

#include "relay/relayprotocol.h"

namespace {

// One day, 86,400,000 ms, which fits the int that ScriptStep::delayMs holds.
constexpr std::int64_t MaxDelayMs = 24 * 60 * 60 * 1000;

} // namespace

EventScript EventScript::parse(QByteArrayView content, const QString &sourceName)
{
    EventScript script;
    int lineNumber = 0;
    bool hasEvent = false;
    for (const QByteArray &rawLine : content.toByteArray().split('\n')) {
        ++lineNumber;
        // Trimming also removes the CR of a CRLF file and lets an indented # count as a comment.
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const auto fail = [&](const QString &why) {
            script.steps.clear();
            script.error = QStringLiteral("%1:%2: %3").arg(sourceName).arg(lineNumber).arg(why);
            return script;
        };
        QString why;
        const auto object = relayprotocol::parseObject(line, &why);
        if (!object)
            return fail(QStringLiteral("the line is ") + why + QStringLiteral("; write one event object per line"));
        if (const boost::json::value *delay = object->if_contains("_delay_ms")) {
            if (object->size() != 1)
                return fail(QStringLiteral("a delay line holds only \"_delay_ms\""));
            // Only a JSON integer passes: 1500 is taken, 1500.0 and "1500" are refused.
            const auto *ms = delay->if_int64();
            if (!ms || *ms < 0 || *ms > MaxDelayMs)
                return fail(QStringLiteral("\"_delay_ms\" needs a whole number of milliseconds from 0 to %1").arg(MaxDelayMs));
            script.steps.append({ScriptStep::Kind::Delay, {}, int(*ms), lineNumber});
            continue;
        }
        script.steps.append({ScriptStep::Kind::Event, line, 0, lineNumber});
        hasEvent = true;
    }
    if (!hasEvent) {
        script.steps.clear();
        script.error = QStringLiteral("%1: no events in the script").arg(sourceName);
    }
    return script;
}
