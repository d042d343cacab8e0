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
    content = file.read(maxBytes + 1);
    if (content.size() > maxBytes) {
        error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return false;
    }
    return true;
}
