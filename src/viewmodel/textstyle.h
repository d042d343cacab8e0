#pragma once
// Text styles, tones and card shadows shared by every screen, and the sizing of role-keyed text.

#include "viewmodel/responsive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class FontOverrides;

namespace viewmodel {

using Argb = std::uint32_t;

namespace tone {
inline constexpr Argb dark = 0xFF1C1A17;
inline constexpr Argb caption = 0xFF9A928B;
inline constexpr Argb grey = 0xFFA79E95;
inline constexpr Argb red = 0xFFD3382B;
inline constexpr Argb accentText = 0xFFB85F1E;
inline constexpr Argb accentFill = 0xFFFBEEE1;
inline constexpr Argb neutralText = 0xFF6B6560;
inline constexpr Argb neutralFill = 0xFFF0EDE6;
inline constexpr Argb quantityText = 0xFF5C5650;
inline constexpr Argb rowText = 0xFF6B6560;
inline constexpr Argb saving = 0xFF1E7A46;
inline constexpr Argb pageBackground = 0xFFFBFAF8;
inline constexpr Argb panelFill = 0xFFF5F3EF;
inline constexpr Argb panelEdge = 0xFFE8E4DD;
inline constexpr Argb figure = 0xFF7A736C;
inline constexpr Argb metaDot = 0xFFCFC8BF;
inline constexpr Argb accentBar = 0xFFE8681A;
} // namespace tone

inline constexpr std::string_view kFontFamily = "HankenGrotesk";

// One resolved text style, as a view binds it.
struct TextStyle
{
    Argb color = tone::dark;
    std::optional<double> size;
    int weight = 400;
    // Logical pixels.
    std::optional<double> letterSpacing;
    // Line height as a multiple of the size.
    std::optional<double> height;
    bool tabular = false;

    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// The three text style makers; they do not scale.
class ProText
{
public:
    ProText() = delete;

    static TextStyle style(Argb color, double size, int weight = 400, bool tabular = false,
                           std::optional<double> letterSpacing = std::nullopt,
                           std::optional<double> height = std::nullopt);
    // Amounts: extra-bold, tabular figures, letter spacing of -2 % of the size.
    static TextStyle money(double size, Argb color = tone::dark);
    // Small upper-case headings: caption grey, bold, letter spacing of `tracking` times the size.
    static TextStyle caption(double size, double tracking = 0.16);
};

// A copy of `style` whose size is scaled by `factor` (from kUnsizedBase when it has none).
TextStyle responsive(const TextStyle &style, double factor);

// One card shadow.
struct CardShadow
{
    Argb color;
    double offsetX;
    double offsetY;
    double blurRadius;
    double spread;

    friend bool operator==(const CardShadow &, const CardShadow &) = default;
};

namespace card {
inline constexpr Argb fill = 0xFFFFFFFF;
inline constexpr Argb border = 0xFFE4DFD6;
inline constexpr double borderWidth = 1;
// Also used alone by other boxes of the main screen.
inline constexpr CardShadow plainShadow{0x0F1C1A17, 0, 6, 20, 0};
inline constexpr CardShadow raisedShadow{0x141C1A17, 0, 12, 36, 0};
inline constexpr const CardShadow &shadow(bool elevated) { return elevated ? raisedShadow : plainShadow; }
} // namespace card

// What sizes role-keyed text on one build: the window's orientation and scale factor and the
// override table.
class TextContext
{
public:
    TextContext(double width, double height, const FontOverrides &overrides);
    TextContext(double width, double height, const FontOverrides &&) = delete;

    Orientation orientation() const { return m_orientation; }
    bool landscape() const { return m_orientation == Orientation::Landscape; }
    double factor() const { return m_factor; }

    // The style of a text with role `key`: the override for the key, else `base`, scaled.
    TextStyle fontStyle(std::string_view key, double base, Argb color, int weight = 400) const;
    // A style without a role key, scaled but never overridden.
    TextStyle responsive(const TextStyle &style) const { return viewmodel::responsive(style, m_factor); }

private:
    Orientation m_orientation;
    double m_factor;
    const FontOverrides *m_overrides;
};

} // namespace viewmodel
