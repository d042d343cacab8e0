/*
 * Bounded reading of a file or standard input, and white space trimming that returns a view into
 * the caller's text without copying.
 */
#include "readinput.h"

#include <QFile>

#include <cstdio>

bool readInput(const QString &path, qint64 maxBytes, QByteArray &content, QString &error)
{
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    // Asking for one byte more than allowed reveals an oversized input without reading it all:
    // with a limit of 10, content of 10 bytes passes and an 11th byte refuses it.
    content = file.read(maxBytes + 1);
    if (content.size() > maxBytes) {
        error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}
