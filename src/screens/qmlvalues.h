#pragma once
// Plain view-model values turned into the maps QML binds to.

#include "viewmodel/linetile.h"
#include "viewmodel/textstyle.h"

#include <QString>
#include <QVariantMap>

#include <string_view>
#include <utility>
#include <vector>

namespace qmlvalues {

QString str(std::string_view text);
// "#AARRGGBB", which QML reads as a colour.
QString color(viewmodel::Argb argb);
// {text, size, weight, color, letterSpacing, lineHeight (0: the font's own), tabular, roleKey}.
QVariantMap text(const viewmodel::StyledText &text);
QVariantMap text(std::string_view content, const viewmodel::TextStyle &style);
// The style part of a text map alone: {size, weight, color, letterSpacing, lineHeight, tabular}.
QVariantMap style(const viewmodel::TextStyle &style);

// One style map per distinct style, handed out again for an equal style. Equal maps then share
// their data: building them costs no allocation, comparing them is a pointer comparison, and
// QML sees an unchanged value. The screen uses a few dozen styles; the cache starts afresh
// when a run of font overrides has filled it.
class StyleMaps
{
public:
    const QVariantMap &get(const viewmodel::TextStyle &style);
    // The looks of a chip, {kind, fill, style}, shared the same way.
    const QVariantMap &chipLooks(const QString &kind, viewmodel::Argb fill, const viewmodel::TextStyle &style);
    std::size_t size() const { return m_maps.size() + m_chips.size(); }

    static constexpr std::size_t kCapacity = 128;

private:
    struct Chip
    {
        QString kind;
        viewmodel::Argb fill;
        viewmodel::TextStyle style;
        QVariantMap looks;
    };
    std::vector<std::pair<viewmodel::TextStyle, QVariantMap>> m_maps;
    std::vector<Chip> m_chips;
};

} // namespace qmlvalues
