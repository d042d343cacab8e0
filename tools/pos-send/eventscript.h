#pragma once
// A POS event script: JSON lines, each an event object or a pause, for demos and tests.
//
//   # comment lines and blank lines are skipped
//   {"orders":[...]}          an event, published as written
//   {"_delay_ms": 1500}       a pause before the next line

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

struct ScriptStep
{
    enum class Kind { Event, Delay };
    Kind kind = Kind::Event;
    QByteArray event; // for Event: the line as written, trimmed
    int delayMs = 0;  // for Delay
    int line = 0;     // 1-based line number in the script
};

struct EventScript
{
    QList<ScriptStep> steps;
    QString error; // empty when the whole script is usable

    // Reads every line first, so a mistake anywhere stops the script before anything is sent.
    // `sourceName` prefixes error messages ("demo.jsonl:7: ...").
    static EventScript parse(QByteArrayView content, const QString &sourceName);
};
