/*
 * Checks the functions that turn screen state into what the main screen and its dialogs show:
 * screen mode, connection banner, welcome card, logo and dialog texts. Most tests walk a table of
 * inputs and expected results, calling one function per row and comparing the returned text, style
 * or flag. Nothing is drawn and no state passes between tests; the logo taps alone need a
 * sequence, in which each call receives the state the previous one returned.
 */
#include "viewmodel/dialogtexts.h"
#include "viewmodel/mainscreen.h"

#include "base/fontoverrides.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace viewmodel;

namespace {

// Payment beats cart, and cart beats the idle screens, whatever the other flags say. With neither
// set, images lead to the carousel in landscape only; everything else ends at "welcome".
TEST(ScreenModeTest, firstRuleThatHoldsWins)
{
    const struct
    {
        bool payment;
        bool cart;
        Orientation orientation;
        bool images;
        std::string_view mode;
    } cases[] = {
        {true, true, Orientation::Landscape, true, "payment"},
        {true, false, Orientation::Portrait, false, "payment"},
        {false, true, Orientation::Landscape, true, "cart"},
        {false, true, Orientation::Portrait, false, "cart"},
        {false, false, Orientation::Landscape, true, "carousel"},
        // In portrait the images never take the whole screen.
        {false, false, Orientation::Portrait, true, "welcome"},
        {false, false, Orientation::Landscape, false, "welcome"},
    };
    for (const auto &c : cases) {
        // Several rows share a mode name, so the inputs are added to the trace to tell a failing
        // row from its neighbours.
        SCOPED_TRACE(std::string(c.mode) + (c.payment ? " payment" : "") + (c.cart ? " cart" : "")
                     + (c.images ? " images" : "") + (c.orientation == Orientation::Portrait ? " portrait" : ""));
        EXPECT_EQ(screenModeName(chooseScreenMode(c.payment, c.cart, c.orientation, c.images)), c.mode);
    }
}

// The match is case-sensitive: "Connected" and an empty status still show the banner. Only
// "reconnecting" has its own text, and the hidden banner carries the default one too.
TEST(ConnectionBannerTest, shownUnlessExactlyConnected)
{
    const struct
    {
        std::string_view status;
        bool visible;
        std::string_view text;
    } cases[] = {
        {"connecting", true, "Connecting\u2026"},
        {"reconnecting", true, "Reconnecting\u2026"},
        {"disconnected", true, "Connecting\u2026"},
        {"", true, "Connecting\u2026"},
        {"Connected", true, "Connecting\u2026"},
        {"connected", false, "Connecting\u2026"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.status));
        const ConnectionBannerView banner = connectionBanner(c.status);
        EXPECT_EQ(banner.visible, c.visible);
        EXPECT_EQ(banner.text.text, c.text);
    }
    const TextStyle style = connectionBanner("connecting").text.style;
    EXPECT_EQ(style.color, 0xFFFFFFFFu);
    EXPECT_EQ(style.size, 12) << "not scaled";
    EXPECT_EQ(style.weight, 600);
}

TEST(WelcomePageTest, cardWidthAndTitle)
{
    // The rows fit 88% of the width with a cap of 680: 500 gives 440, while 1000 would give 880
    // and is cut. 772.7272 lands a hair below the cap, hence the tolerance.
    const struct
    {
        double width;
        double card;
    } widths[] = {{1000, 680}, {500, 440}, {772.7272, 680}, {0, 0}};
    for (const auto &c : widths) {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(welcomeCardWidth(c.width), c.card, 1e-3);
    }

    FontOverrides overrides;
    overrides.set("welcome", 10); // no role key: overrides never reach the title
    // Letter spacing comes from the unscaled size: -0.88 is -0.02 times 44, not times 35.2.
    const StyledText small = welcomeTitle(TextContext(1280, 800, overrides));
    EXPECT_EQ(small.text, "Welcome");
    EXPECT_DOUBLE_EQ(*small.style.size, 35.2) << "44 at factor 0.8";
    EXPECT_EQ(small.style.weight, 800);
    EXPECT_EQ(small.style.letterSpacing, -0.88);
    EXPECT_EQ(small.style.height, 1.0);
    EXPECT_DOUBLE_EQ(*welcomeTitle(TextContext(1920, 1080, overrides)).style.size, 40) << "never above 40";
}

// The count is the number of quick taps after the first, so a lone tap leaves 0 and the third
// quick tap reaches 2 and flips the logo. A slow tap sets it back to 0.
TEST(LogoTapTest, theThirdQuickTapTogglesTheLogo)
{
    // A realistic millisecond clock value, too large for 32 bits, so the tap times must stay
    // 64-bit.
    constexpr qint64 t0 = 1'700'000'000'000;
    const struct
    {
        std::vector<qint64> taps; // offsets from t0
        bool showLogo;
        int count;
    } cases[] = {
        {{0, 200, 400}, false, 2},
        {{0, 200, 600}, true, 0},   // 400 ms gap: the third tap starts a new run
        {{0, 299, 598}, false, 2},
        {{0, 300, 600}, true, 0},   // exactly 300 ms is not quick
        {{0, 200}, true, 1},
        {{0, 100, 200, 300}, true, 3}, // every further quick tap inverts it again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.taps));
        LogoTaps taps;
        for (qint64 offset : c.taps)
            taps = _handleLogoTap(taps, t0 + offset);
        EXPECT_EQ(taps.showLogo, c.showLogo);
        EXPECT_EQ(taps.logoTapCount, c.count);
        // The time of the last tap is stored on every path, also when a slow tap starts a new run;
        // the next gap is measured from it.
        EXPECT_EQ(taps.lastLogoTapMs, t0 + c.taps.back());
    }
}

// Only http and https addresses pass through unchanged. An empty, local or malformed value falls
// back to the bundled asset, whose path gets the "qrc:/" prefix.
TEST(LogoSourceTest, shopLogoOnlyWhenItIsAWebAddress)
{
    const struct
    {
        std::string_view shop;
        std::string_view source;
    } cases[] = {
        {"", "qrc:/assets/images/logo.png"},
        {"https://cdn.example.com/shop.png", "https://cdn.example.com/shop.png"},
        {"http://cdn.example.com/shop.png", "http://cdn.example.com/shop.png"},
        {"file:///etc/passwd", "qrc:/assets/images/logo.png"},
        {"not a url", "qrc:/assets/images/logo.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shop));
        EXPECT_EQ(logoSource(c.shop, "assets/images/logo.png"), c.source);
    }
}

// Weights are rounded to three decimals without grouping, so 1234.5678 becomes "1234.568". A price
// of 0 hides the price and leaves its text empty, but 0.005 still counts and shows as "$0.01".
TEST(WeightDialogTest, weightWithThreeDecimalsAndPriceOnlyWhenNotZero)
{
    const struct
    {
        double weight;
        double price;
        std::string_view weightText;
        bool showPrice;
        std::string_view priceText;
    } cases[] = {
        {1.25, 12.5, "1.250", true, "$12.50"},
        {0.3, 0, "0.300", false, ""},
        {1234.5678, 0.005, "1234.568", true, "$0.01"},
        {2, 9, "2.000", true, "$9.00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.weightText);
        const WeightDialogView view = weightDialog(c.weight, c.price, "$");
        EXPECT_EQ(view.caption.text, "NET WEIGHT");
        EXPECT_EQ(view.weight.text, c.weightText);
        EXPECT_EQ(view.unit.text, "kg");
        EXPECT_EQ(view.showPrice, c.showPrice);
        EXPECT_EQ(view.price.text, c.priceText);
    }
    const WeightDialogView view = weightDialog(1, 1, "\u20B9");
    EXPECT_EQ(view.price.text, "\u20B9" "1.00");
    EXPECT_EQ(view.weight.style, ProText::style(tone::dark, 150, 800, true, -5.25, 0.9));
    // The comparison is exact, so the expected value is the product itself rather than a typed-in
    // 3.64.
    EXPECT_EQ(view.caption.style.letterSpacing, 14 * 0.26);
    EXPECT_EQ(view.priceCaption.text, "PRICE");
    EXPECT_EQ(view.price.style, ProText::money(32));
}

// A missing address and an empty one are treated alike: both show the hint. The hint text is
// filled in even when showHint is false, so the flag decides.
TEST(DeviceInfoDialogTest, addressOrHintAndCopyTextIsTheWholeId)
{
    const struct
    {
        std::optional<std::string> address;
        std::string_view shown;
        bool hint;
    } cases[] = {
        {std::nullopt, "", true},
        {std::string(), "", true},
        {std::string("wss://relay.local:6001"), "wss://relay.local:6001", false},
    };
    // Long enough to reveal any shortening, in the text on screen as well as in the copied one.
    const std::string longId(200, '7');
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.shown));
        const DeviceInfoDialogView view = deviceInfoDialog(longId, c.address);
        EXPECT_EQ(view.address.text, c.shown);
        EXPECT_EQ(view.showHint, c.hint);
        EXPECT_EQ(view.hint.text, "Not configured");
        EXPECT_EQ(view.copyText, longId);
        EXPECT_EQ(view.displayId.text, longId);
    }
    const DeviceInfoDialogView view = deviceInfoDialog("42", std::nullopt);
    EXPECT_EQ(view.caption.text, "DEVICE INFO");
    EXPECT_EQ(view.idLabel.text, "Display ID");
    EXPECT_EQ(view.addressLabel.text, "Server Address");
    EXPECT_EQ(view.closeLabel.text, "Close");
    EXPECT_EQ(view.copyLabel.text, "Copy ID");
}

TEST(PairingDialogTest, captionAndCodeStyles)
{
    // "0" must come through as an ordinary code, not be taken for a missing one.
    const PairingDialogView view = pairingDialog("0");
    EXPECT_EQ(view.caption.text, "PAIRING CODE");
    EXPECT_EQ(view.caption.style, ProText::caption(13, 0.22));
    EXPECT_EQ(view.code.text, "0");
    EXPECT_EQ(view.code.style, ProText::money(40));
}

} // namespace
