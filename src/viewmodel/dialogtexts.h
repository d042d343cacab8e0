#pragma once
// Texts and styles of the dialogs drawn over the main screen: weight, pairing code, device
// information and the fee description. None of them is overridden or scaled.

#include "viewmodel/linetile.h"
#include "viewmodel/textstyle.h"

#include <optional>
#include <string>
#include <string_view>

namespace viewmodel {

namespace dialogtone {
inline constexpr Argb bodyGrey = 0xFF6B6560;
inline constexpr Argb softGrey = 0xFF7A736C;
inline constexpr Argb lightGrey = 0xFF9A928B;
inline constexpr Argb hintGrey = 0xFFA79E95;
inline constexpr Argb action = 0xFFE8681A;
inline constexpr Argb lightFill = 0xFFF5F3EF;
inline constexpr Argb border = 0xFFE4DFD6;
inline constexpr Argb background = 0xFFFBFAF8;
} // namespace dialogtone

struct WeightDialogView
{
    StyledText caption;  // "NET WEIGHT"
    StyledText weight;   // three decimals
    StyledText unit;     // "kg"
    bool showPrice = false;
    StyledText priceCaption; // "PRICE"
    StyledText price;        // currency and two decimals
};

// `currency` is written directly before the price.
WeightDialogView weightDialog(double weight, double price, std::string_view currency);

struct PairingDialogView
{
    StyledText caption; // "PAIRING CODE"
    StyledText code;
};

PairingDialogView pairingDialog(std::string_view code);

struct DeviceInfoDialogView
{
    StyledText caption;      // "DEVICE INFO"
    StyledText idLabel;      // "Display ID"
    StyledText displayId;
    StyledText addressLabel; // "Server Address"
    StyledText address;      // the stored address, or empty
    StyledText hint;         // "Not configured"
    bool showHint = false;
    StyledText closeLabel;
    StyledText copyLabel;
    // What "Copy ID" puts on the clipboard: exactly the display ID.
    std::string copyText;
};

// `address` is the stored "ADDRESS" text; none or empty shows the hint.
DeviceInfoDialogView deviceInfoDialog(std::string_view displayId, const std::optional<std::string> &address);

// The fee description dialog opened from a line's information button.
struct FeeInfoDialogView
{
    StyledText title;
    StyledText text;
    StyledText closeLabel;
};

FeeInfoDialogView feeInfoDialog(std::string_view title, std::string_view description);

} // namespace viewmodel
