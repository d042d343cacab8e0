#pragma once

#include <QByteArray>
#include <QString>

// Reads a whole file, or standard input for "-", refusing anything over `maxBytes` so that a
// runaway pipe cannot fill memory. On failure `error` says why.
bool readInput(const QString &path, qint64 maxBytes, QByteArray &content, QString &error);
