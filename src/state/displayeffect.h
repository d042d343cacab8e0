#pragma once
// What a change asks the world to do once it is stored, as plain values.

#include <string>
#include <variant>
#include <vector>

namespace effect {

// One line for the debug log.
struct Log
{
    std::string line;
    friend bool operator==(const Log &, const Log &) = default;
};

// A text value for the settings store ("RES_ID", "KEY").
struct WriteSetting
{
    std::string key;
    std::string text;
    friend bool operator==(const WriteSetting &, const WriteSetting &) = default;
};

// The font overrides as they stand, into the settings store ("FONT_CONFIG").
struct PersistFontConfig
{
    friend bool operator==(const PersistFontConfig &, const PersistFontConfig &) = default;
};

// The promotional images of the bound store; `force` skips the cache.
struct ReloadImages
{
    bool force = false;
    friend bool operator==(const ReloadImages &, const ReloadImages &) = default;
};

// Every open dialog, topmost first.
struct CloseDialogs
{
    friend bool operator==(const CloseDialogs &, const CloseDialogs &) = default;
};

// The weight dialog for `weight` at the state's weight price.
struct OpenWeightDialog
{
    double weight = 0;
    friend bool operator==(const OpenWeightDialog &, const OpenWeightDialog &) = default;
};

struct OpenPairingDialog
{
    std::string code;
    friend bool operator==(const OpenPairingDialog &, const OpenPairingDialog &) = default;
};

} // namespace effect

using DisplayEffect = std::variant<effect::Log, effect::WriteSetting, effect::PersistFontConfig, effect::ReloadImages,
                                   effect::CloseDialogs, effect::OpenWeightDialog, effect::OpenPairingDialog>;
// In the order they run.
using DisplayEffects = std::vector<DisplayEffect>;
