#pragma once
// Plain view-model values turned into the maps QML binds to.

#include "screens/viewmodel/linetile.h"
#include "screens/viewmodel/textstyle.h"

#include <QString>
#include <QVariantMap>

#include <string_view>

namespace qmlvalues {

QString str(std::string_view text);
// "#AARRGGBB", which QML reads as a colour.
QString color(viewmodel::Argb argb);
// {text, size, weight, color, letterSpacing, lineHeight (0: the font's own), tabular, roleKey}.
QVariantMap text(const viewmodel::StyledText &text);
QVariantMap text(std::string_view content, const viewmodel::TextStyle &style);

} // namespace qmlvalues
