#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The screen a deployment names for the display (a machine whose customer monitor is not the
// primary one): an exact screen name first, else a whole number counting the screens from 0 in
// the system's order. Nothing for an empty setting or one that matches no screen.
std::optional<qsizetype> chooseScreen(const QString &setting, const QStringList &screenNames);
