/*
 * Registers the .ttf files under :/fonts, then makes the app's family name the default font,
 * substituted by the family the files report.
 */
#include "screens/fonts.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

bool installAppFonts()
{
    bool any = false;
    QString family;
    const QDir dir(QStringLiteral(":/fonts"));
    for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name)) {
        const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
        if (id < 0)
            continue;
        any = true;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // Files come in name order; the last one reporting a family wins.
        if (!families.isEmpty())
            family = families.constFirst();
    }
    if (any && family != QLatin1String(kAppFontFamily))
        QFont::insertSubstitution(QString::fromLatin1(kAppFontFamily), family);
    // Set even when no file was registered.
    QFont font(QString::fromLatin1(kAppFontFamily));
    QGuiApplication::setFont(font);
    return any;
}
