#pragma once
// Build flavours and the per-flavour settings every screen and request reads.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

enum class Flavor { ORBA = 0, REGIONAL = 1, DEV = 2, TARNWOOD = 3 };

int flavorIndex(Flavor flavor);
std::string_view flavorName(Flavor flavor);
// "Flavor." followed by the name, e.g. "Flavor.ORBA".
std::string flavorText(Flavor flavor);
std::optional<Flavor> flavorFromName(std::string_view name);

// Thrown when a Config member is read before the flavour of the run has been assigned.
class ConfigNotInitialised : public std::logic_error
{
public:
    ConfigNotInitialised();
};

// Static settings derived from the flavour of this run. Not instantiable.
class Config
{
public:
    Config() = delete;

    static Flavor appFlavor();
    static void setAppFlavor(Flavor flavor);

    // REST API base address of the flavour ("https://host/path", no trailing slash), or the
    // run-time override when one was given.
    static std::string endPoint();
    // Asset path of the fallback logo.
    static std::string logo();
    // Currency symbol written directly before every amount.
    static std::string currency();

    // REST base given at run time for development and tests; empty clears it.
    static void setEndPointOverride(std::string base);

    // Back to the state before start-up assigned the flavour (tests only).
    static void resetForTests();
};
