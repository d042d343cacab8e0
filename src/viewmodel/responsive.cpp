/*
 * Derives one scale factor from the window size and applies it to text sizes, with bounds at each
 * step so that extreme windows still give readable text.
 */
#include "viewmodel/responsive.h"

#include "base/fontoverrides.h"

#include <algorithm>
#include <cmath>

namespace viewmodel {

namespace {

// std::clamp with NaN mapped to the lower bound, so a broken input never yields a NaN size.
double bounded(double value, double low, double high)
{
    if (std::isnan(value))
        return low;
    return std::min(std::max(value, low), high);
}

} // namespace

Orientation orientationOf(double width, double height)
{
    return width > height ? Orientation::Landscape : Orientation::Portrait;
}

double computeScaleFactor(double width, double height)
{
    // A 1920 x 1080 window gives 1920 / 1280 * 0.8 = 1.2.
    const double factor = orientationOf(width, height) == Orientation::Landscape
                              ? width / 1280 * 0.8
                              : height / 1280;
    return bounded(factor, 0.5, 1.5);
}

double getResponsiveFontSize(double factor, double size)
{
    if (std::isnan(size) || size < 0)
        return 10;
    // The relative range comes first and the absolute one has the last word: size 12 at factor 0.5
    // goes from 6 to 8.4, then to 10.
    const double scaled = bounded(factor * size, 0.7 * size, 1.3 * size);
    return bounded(scaled, 10, 40);
}

double fontStyleSize(const FontOverrides &overrides, double factor, std::string_view key, double base)
{
    return getResponsiveFontSize(factor, overrides.font(key, base));
}

} // namespace viewmodel
