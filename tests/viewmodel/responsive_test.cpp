/*
 * Checks how text sizes follow the window and how the shared text and shadow styles are built.
 * Window size gives an orientation and a clamped factor; the factor scales a base size, which an
 * override may have replaced, and the result is bounded again. The tests follow that path step by
 * step, then check the style makers, so a changed constant shows up at its own stage.
 */
#include "viewmodel/responsive.h"
#include "viewmodel/textstyle.h"

#include "base/fontoverrides.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace viewmodel;

namespace {

// Landscape divides the width by 1600, portrait the height by 1280, and the result is held between
// 0.5 and 1.5. So 1920x1080 gives 1.2, and a zero or NaN size ends at the lower bound.
TEST(Responsive, ScaleFactorByWindow)
{
    struct Case
    {
        double width, height, factor;
        Orientation orientation;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 1.2, Orientation::Landscape},
        {1024, 768, 0.64, Orientation::Landscape},
        {1080, 1920, 1.5, Orientation::Portrait},
        {3840, 2160, 1.5, Orientation::Landscape},  // 2.4 clamped
        {800, 1280, 1.0, Orientation::Portrait},     // the height, not the width
        {1280, 800, 0.8, Orientation::Landscape},
        {1000, 1000, 1000.0 / 1280, Orientation::Portrait}, // square is portrait
        {300, 200, 0.5, Orientation::Landscape},     // 0.1875 clamped up
        {0, 0, 0.5, Orientation::Portrait},
        {900, std::numeric_limits<double>::quiet_NaN(), 0.5, Orientation::Portrait},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(orientationOf(c.width, c.height), c.orientation);
        EXPECT_DOUBLE_EQ(computeScaleFactor(c.width, c.height), c.factor);
    }
}

// Two limits apply in order: first 0.7 to 1.3 times the base, then 10 to 40 overall. Zero,
// negative and NaN bases therefore end at 10.
TEST(Responsive, ScaledSizeStaysWithinBounds)
{
    struct Case
    {
        double width, height, base, expected;
    };
    const std::vector<Case> cases = {
        {1920, 1080, 15, 18},   {1920, 1080, 12, 14.4}, {1920, 1080, 26, 31.2},
        {1920, 1080, 44, 40},   // 52.8 capped at 40
        {1024, 768, 12, 10},    // 7.68 -> 8.4 (0.7 x) -> 10
        {1024, 768, 15, 10.5},  // 9.6 -> 10.5 (0.7 x)
        {1080, 1920, 15, 19.5}, // 22.5 -> 1.3 x 15
        {1080, 1920, 12, 15.6}, {3840, 2160, 15, 19.5},
        {1920, 1080, 100, 40},  {1920, 1080, 0, 10},    {1920, 1080, -5, 10},
        {1920, 1080, std::numeric_limits<double>::quiet_NaN(), 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " base " + std::to_string(c.base));
        EXPECT_NEAR(getResponsiveFontSize(computeScaleFactor(c.width, c.height), c.base), c.expected, 1e-9);
    }
}

TEST(Responsive, OverrideReplacesBaseBeforeScaling)
{
    FontOverrides overrides;
    overrides.set("subTotalLabel", 22);
    overrides.set("totalValueBold", 100);
    // Zero is a real override, not "unset": it yields the minimum 10, whereas the base 18 would
    // give 21.6.
    overrides.set("itemName", 0);
    const TextContext context(1920, 1080, overrides);

    EXPECT_NEAR(*context.fontStyle("subTotalLabel", 15, tone::dark).size, 26.4, 1e-9);
    EXPECT_NEAR(*context.fontStyle("subTotalValue", 15, tone::dark).size, 18, 1e-9);
    EXPECT_DOUBLE_EQ(*context.fontStyle("totalValueBold", 26, tone::dark, 800).size, 40);
    EXPECT_DOUBLE_EQ(*context.fontStyle("itemName", 18, tone::dark).size, 10);
    EXPECT_EQ(context.fontStyle("subTotalLabel", 15, 0xFF123456, 700).weight, 700);
    EXPECT_EQ(context.fontStyle("subTotalLabel", 15, 0xFF123456, 700).color, 0xFF123456u);
}

TEST(ProTextStyles, MakersAndResponsiveCopy)
{
    // Money text is tightened by 0.02 of its size, hence -1.44 at 72.
    const TextStyle money = ProText::money(72);
    EXPECT_DOUBLE_EQ(*money.letterSpacing, -1.44);
    EXPECT_EQ(money.weight, 800);
    EXPECT_TRUE(money.tabular);
    EXPECT_EQ(money.color, tone::dark);
    EXPECT_EQ(ProText::money(20, 0xFF00FF00).color, 0xFF00FF00u);

    const TextStyle caption = ProText::caption(13, 0.22);
    EXPECT_NEAR(*caption.letterSpacing, 2.86, 1e-12);
    EXPECT_EQ(caption.weight, 700);
    EXPECT_EQ(caption.color, tone::caption);
    // Without a second argument the spacing factor is 0.16.
    EXPECT_NEAR(*ProText::caption(10).letterSpacing, 1.6, 1e-12);

    const TextStyle plain = ProText::style(tone::grey, 12);
    EXPECT_EQ(plain.weight, 400);
    EXPECT_FALSE(plain.tabular);
    EXPECT_FALSE(plain.letterSpacing);

    // A style without a size scales from 16; the copy keeps everything else.
    TextStyle unsized = caption;
    unsized.size.reset();
    EXPECT_NEAR(*responsive(unsized, 1.2).size, 19.2, 1e-9);
    const TextStyle scaled = responsive(caption, 1.2);
    EXPECT_NEAR(*scaled.size, 15.6, 1e-9);
    // Only the size is scaled; the spacing stays at 2.86 although the text grows from 13 to 15.6.
    EXPECT_EQ(scaled.letterSpacing, caption.letterSpacing);
    EXPECT_EQ(scaled.weight, caption.weight);
}

TEST(ProCardShadows, PlainAndRaised)
{
    // The extra parentheses keep the macro from splitting the braces at their commas. Raising the
    // card keeps the shadow's base colour but increases its alpha from 0F to 14.
    EXPECT_EQ(card::shadow(false), (CardShadow{0x0F1C1A17, 0, 6, 20, 0}));
    EXPECT_EQ(card::shadow(true), (CardShadow{0x141C1A17, 0, 12, 36, 0}));
}

} // namespace
