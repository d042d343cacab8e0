#pragma once
// The main screen's own rules: which mode shows, the connection banner, the welcome page, the
// logo and its hidden tap gesture.

#include "viewmodel/linetile.h"
#include "viewmodel/textstyle.h"

#include <QtGlobal>

#include <string>
#include <string_view>

namespace viewmodel {

enum class ScreenMode { Payment, Cart, Carousel, Welcome };

// "payment", "cart", "carousel" or "welcome".
std::string_view screenModeName(ScreenMode mode);

// First rule that holds: a payment in progress, a cart with lines, promotional images in a
// landscape window, else the welcome page (in portrait the images never take the whole screen).
ScreenMode chooseScreenMode(bool showPaymentScreen, bool cartHasLines, Orientation orientation, bool hasImages);

inline constexpr Argb kBannerRed = 0xFFD3382B;

struct ConnectionBannerView
{
    bool visible = false;
    StyledText text;
};

// Shown unless the status is exactly "connected"; "Reconnecting…" for "reconnecting", else
// "Connecting…". Fixed size, not scaled.
ConnectionBannerView connectionBanner(std::string_view connectionStatus);

// Width of the welcome page's image card: 0.88 of the window, at most 680.
double welcomeCardWidth(double windowWidth);

// "Welcome", scaled to the window but never overridden.
StyledText welcomeTitle(const TextContext &context);

// The logo box: `size` wide and half as high; the logo is shown at 280 on the welcome page,
// 140 in the checkout summary panel and 58 in the advertisement badge.
inline constexpr double kWelcomeLogoSize = 280;
inline constexpr double kSummaryLogoSize = 140;
inline constexpr double kBadgeLogoSize = 58;

// What the logo shows: the shop logo when its address is an http(s) address, else the flavour
// asset (a path such as "assets/images/x.png", served from the application's resources).
std::string logoSource(std::string_view shopLogoUrl, std::string_view flavourLogoPath);
std::string assetUrl(std::string_view assetPath);

// The logo tap fields of the display state.
struct LogoTaps
{
    qint64 lastLogoTapMs = 0;
    int logoTapCount = 0;
    bool showLogo = true;

    friend bool operator==(const LogoTaps &, const LogoTaps &) = default;
};

// One tap at `nowMs`: a tap 300 ms or more after the last starts a new run; the third tap of a
// run (each under 300 ms after the one before) inverts showLogo.
LogoTaps _handleLogoTap(LogoTaps taps, qint64 nowMs);

} // namespace viewmodel
