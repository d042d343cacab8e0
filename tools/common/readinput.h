#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

// Reads a whole file, or standard input for "-", refusing anything over `maxBytes` so that a
// runaway pipe cannot fill memory. On failure `error` says why.
bool readInput(const QString &path, qint64 maxBytes, QByteArray &content, QString &error);

// `text` without leading and trailing ASCII white space; how the tools tell blank and comment
// lines of an event script.
std::string_view trimmed(std::string_view text);
