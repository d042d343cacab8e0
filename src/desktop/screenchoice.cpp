/*
 * Turns a screen setting into a position in the list of names, trying an exact, case-sensitive
 * name before a zero-based index.
 */
#include "desktop/screenchoice.h"

#include <algorithm>

std::optional<qsizetype> chooseScreen(const QString &setting, const QStringList &screenNames)
{
    const QString wanted = setting.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    if (const qsizetype byName = screenNames.indexOf(wanted); byName >= 0)
        return byName;
    bool isNumber = false;
    const qlonglong index = wanted.toLongLong(&isNumber);
    // Digits only: "+1" is a typing mistake, not an index.
    const bool digitsOnly = std::all_of(wanted.cbegin(), wanted.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // With two screens "1" gives 1 and "2" gives nothing; a number too large for qlonglong leaves
    // isNumber false.
    if (isNumber && digitsOnly && index < screenNames.size())
        return qsizetype(index);
    return std::nullopt;
}
