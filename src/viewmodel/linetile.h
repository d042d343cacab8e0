#pragma once
// Everything one cart line tile and its fee label show, computed from the line.

#include "viewmodel/textstyle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TicketObject;

namespace viewmodel {

// A text with the role key that sizes it (empty when it has none) and its resolved style.
struct StyledText
{
    std::string text;
    std::string roleKey;
    TextStyle style;

    friend bool operator==(const StyledText &, const StyledText &) = default;
};

// One label of the chip row: a chip on the accent or the neutral background, or a price tag
// (plain grey text).
struct TileChip
{
    enum class Kind { Accent, Neutral, PriceTag };
    Kind kind = Kind::Accent;
    StyledText label;
    // Background fill; 0 (transparent) for a price tag.
    Argb fill = 0;

    friend bool operator==(const TileChip &, const TileChip &) = default;
};

struct ComboHeaderView
{
    StyledText name;
    // The fixed "Combo" chip: accent, size 12, neither overridden nor scaled.
    StyledText pill;
    StyledText price;

    friend bool operator==(const ComboHeaderView &, const ComboHeaderView &) = default;
};

// The name of a line with the information button of an automatic fee that has a description.
struct FeeInfoLabelView
{
    std::string title;
    std::string description;
    bool showInfoButton = false;
    // "About " followed by the title.
    std::string tooltip;
    // The dialog the button opens: its title, its selectable text and its one action.
    std::string dialogTitle;
    std::string dialogText;
    std::string closeLabel;

    friend bool operator==(const FeeInfoLabelView &, const FeeInfoLabelView &) = default;
};

struct LineTileView
{
    Orientation orientation = Orientation::Portrait;

    // Thumbnail: a photo square when the item has a photo text, else the initials square.
    bool showPhoto = false;
    // The http(s) address to load; empty when the photo text is no such address, in which case
    // the square keeps the plain fill it shows while loading or after a failure.
    std::string photoUrl;
    StyledText initials;

    StyledText quantity;
    StyledText name;
    bool voided = false;
    FeeInfoLabelView feeLabel;

    std::vector<TileChip> chips;

    enum class AmountKind { None, Amount, CloseMark };
    AmountKind amountKind = AmountKind::None;
    StyledText amount;
    // The grey line under the amount: the amount before discount (struck through) or
    // "count × unit price".
    std::optional<StyledText> amountDetail;
    bool amountDetailStruck = false;

    std::optional<ComboHeaderView> comboHeader;
    std::optional<StyledText> voidReason;

    friend bool operator==(const LineTileView &, const LineTileView &) = default;
};

// Builds the tile of `line` for the window size and overrides in `context`.
LineTileView buildLineTile(const TicketObject &line, bool showComboHeader, const TextContext &context);

// Up to two upper-case characters for a name without a photo; "?" for an empty name.
std::string _initials(std::string_view name);
// A whole number as its integer digits ("2"), otherwise the shortest decimal text ("1.5").
std::string _fmtQty(double number);
// A whole number as its digits, otherwise at most two decimals without trailing zeros
// ("12.5", "33.33", and 0.999 gives "1").
std::string _fmtPercent(double number);
// The address of a photo text when it is an http or https address with a host, else empty.
std::string photoAddress(std::string_view photo);

FeeInfoLabelView feeInfoLabel(std::string_view title, std::string_view description);

} // namespace viewmodel
