/*
 * Builds the view structs of the dialogs as plain functions of their arguments, pairing each text
 * with its style. The middle member of each StyledText, where the line tiles put a font key, is
 * left empty. Incoming string views are copied into owned strings, so a view stays valid after its
 * arguments are gone.
 */
#include "viewmodel/dialogtexts.h"

#include "base/textform.h"

namespace viewmodel {

WeightDialogView weightDialog(double weight, double price, std::string_view currency)
{
    WeightDialogView view;
    view.caption = {"NET WEIGHT", {}, ProText::caption(14, 0.26)};
    // A weight of 1.25 reads "1.250".
    view.weight = {textform::formatFixed(weight, 3), {}, ProText::style(tone::dark, 150, 800, true, -5.25, 0.9)};
    view.unit = {"kg", {}, ProText::style(dialogtone::softGrey, 40, 700)};
    // Compared with zero before rounding: a price of 0.004 still shows its row, as "0.00" after
    // the currency. At exactly zero the price texts stay default-constructed.
    view.showPrice = price != 0;
    if (view.showPrice) {
        view.priceCaption = {"PRICE", {}, ProText::style(dialogtone::lightGrey, 12, 600, false, 0.48)};
        view.price = {std::string(currency) + textform::formatFixed(price, 2), {}, ProText::money(32)};
    }
    return view;
}

PairingDialogView pairingDialog(std::string_view code)
{
    return {{"PAIRING CODE", {}, ProText::caption(13, 0.22)}, {std::string(code), {}, ProText::money(40)}};
}

DeviceInfoDialogView deviceInfoDialog(std::string_view displayId, const std::optional<std::string> &address)
{
    DeviceInfoDialogView view;
    view.caption = {"DEVICE INFO", {}, ProText::caption(13)};
    view.idLabel = {"Display ID", {}, ProText::style(dialogtone::bodyGrey, 12, 600)};
    view.displayId = {std::string(displayId), {}, ProText::style(tone::dark, 30, 800)};
    view.addressLabel = {"Server Address", {}, ProText::style(dialogtone::bodyGrey, 12, 600)};
    // A missing address becomes an empty text, so the single test for the hint covers both cases.
    // Nothing is trimmed: an address made only of blanks counts as one.
    view.address = {address.value_or(std::string()), {}, ProText::style(tone::dark, 14)};
    view.hint = {"Not configured", {}, ProText::style(dialogtone::hintGrey, 14)};
    view.showHint = view.address.text.empty();
    view.closeLabel = {"Close", {}, ProText::style(dialogtone::bodyGrey, 14, 600)};
    view.copyLabel = {"Copy ID", {}, ProText::style(0xFFFFFFFF, 14, 700)};
    view.copyText = std::string(displayId);
    return view;
}

FeeInfoDialogView feeInfoDialog(std::string_view title, std::string_view description)
{
    return {{std::string(title), {}, ProText::style(tone::dark, 20, 700)},
            {std::string(description), {}, ProText::style(dialogtone::bodyGrey, 14)},
            {"Close", {}, ProText::style(dialogtone::action, 14, 600)}};
}

} // namespace viewmodel
