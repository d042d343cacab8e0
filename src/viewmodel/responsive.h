#pragma once
// Scaling of text sizes to the window: the factor of a window and the bounded scaled size.

#include <string_view>

class FontOverrides;

namespace viewmodel {

enum class Orientation { Portrait, Landscape };

// Landscape only when the window is wider than high; a square window is portrait.
Orientation orientationOf(double width, double height);

// Landscape: width / 1280 * 0.8; portrait: height / 1280; then clamped to 0.5..1.5. A window
// whose size is not a number gets the lower bound.
double computeScaleFactor(double width, double height);

// `size` scaled by `factor`, kept within 0.7..1.3 times `size` and then within 10..40. A
// negative size (whose first range is upside down) and a size that is not a number give 10.
double getResponsiveFontSize(double factor, double size);

// Size a style without a size of its own is scaled from.
inline constexpr double kUnsizedBase = 16;

// The size drawn for a text of role `key`: its override, else `base`, then scaled.
double fontStyleSize(const FontOverrides &overrides, double factor, std::string_view key, double base);

} // namespace viewmodel
