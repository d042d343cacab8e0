/*
 * Decides what the main screen shows, from its mode to the banner, the welcome page and the logo
 * source, with each function working from its arguments. No tap state is kept here: the caller
 * must store the LogoTaps it gets back and pass it in with the next tap.
 */
#include "viewmodel/mainscreen.h"


#include <algorithm>

namespace viewmodel {

std::string_view screenModeName(ScreenMode mode)
{
    switch (mode) {
    case ScreenMode::Payment:
        return "payment";
    case ScreenMode::Cart:
        return "cart";
    case ScreenMode::Carousel:
        return "carousel";
    case ScreenMode::Welcome:
        break;
    }
    return "welcome";
}

ScreenMode chooseScreenMode(bool showPaymentScreen, bool cartHasLines, Orientation orientation, bool hasImages)
{
    if (showPaymentScreen)
        return ScreenMode::Payment;
    if (cartHasLines)
        return ScreenMode::Cart;
    if (orientation == Orientation::Landscape && hasImages)
        return ScreenMode::Carousel;
    return ScreenMode::Welcome;
}

ConnectionBannerView connectionBanner(std::string_view connectionStatus)
{
    ConnectionBannerView banner;
    banner.visible = connectionStatus != "connected";
    banner.text.text = connectionStatus == "reconnecting" ? "Reconnecting\u2026" : "Connecting\u2026";
    banner.text.style = ProText::style(0xFFFFFFFF, 12, 600);
    return banner;
}

double welcomeCardWidth(double windowWidth)
{
    return std::min(0.88 * windowWidth, 680.0);
}

StyledText welcomeTitle(const TextContext &context)
{
    return {"Welcome", {}, context.responsive(ProText::style(tone::dark, 44, 800, false, -0.88, 1.0))};
}

std::string assetUrl(std::string_view assetPath)
{
    return "qrc:/" + std::string(assetPath);
}

std::string logoSource(std::string_view shopLogoUrl, std::string_view flavourLogoPath)
{
    // photoAddress gives an empty string for anything but an http(s) address with a host, and that
    // selects the bundled asset.
    std::string shop = photoAddress(shopLogoUrl);
    return shop.empty() ? assetUrl(flavourLogoPath) : shop;
}

LogoTaps _handleLogoTap(LogoTaps taps, qint64 nowMs)
{
    // The first tap of a run sets the count to 0, so the limit of 2 is met by the third: taps at
    // 1000, 1200 and 1400 ms count 0, 1, 2.
    if (nowMs - taps.lastLogoTapMs >= 300) {
        taps.logoTapCount = 0;
    } else if (++taps.logoTapCount >= 2) {
        taps.showLogo = !taps.showLogo;
    }
    taps.lastLogoTapMs = nowMs;
    return taps;
}

} // namespace viewmodel
