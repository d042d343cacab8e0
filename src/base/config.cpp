/*
 * Turns the flavour assigned at start-up into the REST address, logo and currency, using the enum
 * value as a row number in a constant table. The flavour and the address override are globals
 * shared by the whole program. setAppFlavor has to run before anything reads a setting, or the
 * read throws ConfigNotInitialised.
 */
#include "base/config.h"

#include <array>

#ifndef CD_API_HOST_ORBA
#define CD_API_HOST_ORBA "api.orba.example"
#endif
#ifndef CD_API_HOST_REGIONAL
#define CD_API_HOST_REGIONAL "regional.orba.example"
#endif
#ifndef CD_API_HOST_DEV
#define CD_API_HOST_DEV "dev.orba.example"
#endif
#ifndef CD_API_HOST_TARNWOOD
#define CD_API_HOST_TARNWOOD "api.tarnwood.example"
#endif

namespace {

struct FlavorRow
{
    std::string_view name;
    std::string_view host;
    std::string_view path;
};

// Rows must stay in the order of the Flavor values: lookups index by the value, and flavorFromName
// casts the row number back. Flavor::DEV is 2, so its row is the third.
constexpr std::array<FlavorRow, 4> kFlavors{{
    {"ORBA", CD_API_HOST_ORBA, "/public/api"},
    {"REGIONAL", CD_API_HOST_REGIONAL, "/orba-backend/public/api"},
    {"DEV", CD_API_HOST_DEV, "/dev_server/public/api"},
    {"TARNWOOD", CD_API_HOST_TARNWOOD, "/orba_server_live/public/api"},
}};

constexpr int kPartnerIndex = 3;

std::optional<Flavor> g_flavor;
std::string g_endPointOverride;

int assignedIndex()
{
    if (!g_flavor)
        throw ConfigNotInitialised();
    return flavorIndex(*g_flavor);
}

} // namespace

int flavorIndex(Flavor flavor)
{
    return static_cast<int>(flavor);
}

std::string_view flavorName(Flavor flavor)
{
    return kFlavors.at(static_cast<std::size_t>(flavorIndex(flavor))).name;
}

std::string flavorText(Flavor flavor)
{
    return "Flavor." + std::string(flavorName(flavor));
}

std::optional<Flavor> flavorFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kFlavors.size(); ++i) {
        if (kFlavors[i].name == name)
            return static_cast<Flavor>(i);
    }
    return std::nullopt;
}

ConfigNotInitialised::ConfigNotInitialised()
    : std::logic_error("Field 'appFlavor' has not been initialised.")
{
}

Flavor Config::appFlavor()
{
    if (!g_flavor)
        throw ConfigNotInitialised();
    return *g_flavor;
}

void Config::setAppFlavor(Flavor flavor)
{
    g_flavor = flavor;
}

std::string Config::endPoint()
{
    // Looked up before the override is tested, so an unassigned flavour throws even when an
    // override is set.
    const FlavorRow &row = kFlavors.at(static_cast<std::size_t>(assignedIndex()));
    if (!g_endPointOverride.empty())
        return g_endPointOverride;
    return "https://" + std::string(row.host) + std::string(row.path);
}

std::string Config::logo()
{
    return assignedIndex() == kPartnerIndex ? "assets/images/TARNWOOD-LOGO.png"
                                            : "assets/images/orbalogo2@4x.png";
}

std::string Config::currency()
{
    return assignedIndex() == kPartnerIndex ? "\u20B9" : "$";
}

void Config::setEndPointOverride(std::string base)
{
    // Keeps the promise of no trailing slash: "host/api//" becomes "host/api". A base of slashes
    // alone ends up empty, which clears the override.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    g_endPointOverride = std::move(base);
}

void Config::resetForTests()
{
    g_flavor.reset();
    g_endPointOverride.clear();
}
