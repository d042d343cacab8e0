#pragma once

#include <QString>

// Makes the entries of a folder (files just created or renamed in it) durable on disk; the one
// place where this POSIX-only call lives. Does nothing, successfully, on Windows.
bool syncFolder(const QString &folder, QString *error = nullptr);
