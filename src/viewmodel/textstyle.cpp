/*
 * Builds the text styles that views bind. The ProText makers use a size exactly as given, while a
 * TextContext works out one scale factor from the window size and hands it to each style it makes,
 * looking up role-keyed sizes in the override table.
 */
#include "viewmodel/textstyle.h"

#include "base/fontoverrides.h"

namespace viewmodel {

TextStyle ProText::style(Argb color, double size, int weight, bool tabular,
                         std::optional<double> letterSpacing, std::optional<double> height)
{
    TextStyle style;
    style.color = color;
    style.size = size;
    style.weight = weight;
    style.tabular = tabular;
    style.letterSpacing = letterSpacing;
    style.height = height;
    return style;
}

TextStyle ProText::money(double size, Argb color)
{
    // The spacing is in logical pixels: a size of 72 gives -1.44.
    return style(color, size, 800, true, -0.02 * size);
}

TextStyle ProText::caption(double size, double tracking)
{
    return style(tone::caption, size, 700, false, tracking * size);
}

TextStyle responsive(const TextStyle &style, double factor)
{
    TextStyle scaled = style;
    scaled.size = getResponsiveFontSize(factor, style.size.value_or(kUnsizedBase));
    return scaled;
}

// Keeps only the address of `overrides`, so the table must outlive the context.
TextContext::TextContext(double width, double height, const FontOverrides &overrides)
    : m_orientation(orientationOf(width, height))
    , m_factor(computeScaleFactor(width, height))
    , m_overrides(&overrides)
{
}

TextStyle TextContext::fontStyle(std::string_view key, double base, Argb color, int weight) const
{
    return ProText::style(color, fontStyleSize(*m_overrides, m_factor, key, base), weight);
}

} // namespace viewmodel
