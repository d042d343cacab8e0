/*
 * Tests what Config hands out for each flavour and with a run-time address, and which relay and
 * REST addresses BackendSettings accepts. Config is reached through static calls and its state
 * outlives a single test, so its tests share a fixture that resets it. The BackendSettings tests
 * build their own values and need no reset.
 */
#include "base/config.h"
#include "link/backendsettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Resets on both sides: before, so that a flavour set elsewhere cannot hide a missing check, and
// after, so that none leaks into later tests.
class ConfigTest : public ::testing::Test
{
protected:
    void SetUp() override { Config::resetForTests(); }
    void TearDown() override { Config::resetForTests(); }
};

TEST_F(ConfigTest, EveryMemberRefusesToBeReadBeforeTheFlavourIsAssigned)
{
    EXPECT_THROW(Config::appFlavor(), ConfigNotInitialised);
    EXPECT_THROW(Config::endPoint(), ConfigNotInitialised);
    EXPECT_THROW(Config::logo(), ConfigNotInitialised);
    EXPECT_THROW(Config::currency(), ConfigNotInitialised);
    // EXPECT_THROW checks only the type, so the call is made again to read the message. Should it
    // not throw here, the check above has already reported that.
    try {
        Config::currency();
    } catch (const ConfigNotInitialised &error) {
        EXPECT_NE(std::string(error.what()).find("has not been initialised"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("appFlavor"), std::string::npos);
    }
}

TEST_F(ConfigTest, EachFlavourSelectsItsRow)
{
    struct Case
    {
        Flavor flavor;
        int index;
        std::string text;
        std::string path;
        std::string logo;
        std::string currency;
    };
    const std::vector<Case> cases = {
        {Flavor::ORBA, 0, "Flavor.ORBA", "/public/api", "assets/images/orbalogo2@4x.png", "$"},
        {Flavor::REGIONAL, 1, "Flavor.REGIONAL", "/orba-backend/public/api", "assets/images/orbalogo2@4x.png", "$"},
        {Flavor::DEV, 2, "Flavor.DEV", "/dev_server/public/api", "assets/images/orbalogo2@4x.png", "$"},
        {Flavor::TARNWOOD, 3, "Flavor.TARNWOOD", "/orba_server_live/public/api", "assets/images/TARNWOOD-LOGO.png",
         "\u20B9"},
    };
    std::vector<std::string> endPoints;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // There is no reset between the cases, so the loop also shows that a flavour can be
        // replaced by another.
        Config::setAppFlavor(c.flavor);
        EXPECT_EQ(flavorIndex(c.flavor), c.index);
        EXPECT_EQ(flavorText(c.flavor), c.text);
        EXPECT_EQ(flavorFromName(flavorName(c.flavor)), c.flavor);
        const std::string endPoint = Config::endPoint();
        EXPECT_EQ(endPoint.rfind("https://", 0), 0u) << endPoint;
        // "/public/api" ends all four addresses, so for ORBA this check alone would not tell the
        // flavours apart; the comparisons after the loop do that.
        EXPECT_TRUE(endPoint.ends_with(c.path)) << endPoint;
        EXPECT_NE(endPoint.substr(8, endPoint.size() - 8 - c.path.size()), "") << "host missing";
        EXPECT_EQ(Config::logo(), c.logo);
        EXPECT_EQ(Config::currency(), c.currency);
        endPoints.push_back(endPoint);
    }
    // The three flavours that share logo and currency differ in their address.
    EXPECT_NE(endPoints[0], endPoints[1]);
    EXPECT_NE(endPoints[1], endPoints[2]);
    EXPECT_EQ(std::string("\u20B9").size(), 3u) << "one character, three UTF-8 bytes";
}

TEST_F(ConfigTest, RunTimeRestBaseReplacesTheFlavourAddress)
{
    Config::setAppFlavor(Flavor::ORBA);
    Config::setEndPointOverride("http://127.0.0.1:8080/api/");
    // The trailing slash of the override is gone.
    EXPECT_EQ(Config::endPoint(), "http://127.0.0.1:8080/api");
    Config::setEndPointOverride("");
    // The override ended in "/api" without "/public", so this passes only once the flavour's
    // address is back.
    EXPECT_TRUE(Config::endPoint().ends_with("/public/api"));
}

TEST(BackendSettingsTest, PlainSchemesOnlyOnLoopback)
{
    struct Case
    {
        const char *relay;
        const char *key;
        const char *rest;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"wss://relay.example.com", "abcdefghij0123456789", "", true},
        {"ws://127.0.0.1:6001", "abcdefghij0123456789", "", true},
        {"ws://localhost:6001", "abcdefghij0123456789", "http://localhost:8080/api", true},
        {"ws://[::1]:6001", "abcdefghij0123456789", "", true},
        {"ws://relay.example.com", "abcdefghij0123456789", "", false},
        {"ws://192.168.1.20:6001", "abcdefghij0123456789", "", false},
        {"http://127.0.0.1:6001", "abcdefghij0123456789", "", false},
        {"wss://relay.example.com", "abcdefghij0123456789", "http://api.example.com", false},
        {"wss://relay.example.com", "abcdefghij0123456789", "https://api.example.com/public/api", true},
        {"wss://relay.example.com", "../admin", "", false},
        {"wss://relay.example.com", "", "", false},
        {"not a url", "abcdefghij0123456789", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.relay) + " " + c.key + " " + c.rest);
        BackendSettings settings{QUrl(QString::fromUtf8(c.relay)), QString::fromUtf8(c.key), QString::fromUtf8(c.rest)};
        const QString problem = settings.validate();
        // validate() returns an empty text for usable settings and otherwise the problem, which is
        // printed when a case fails.
        EXPECT_EQ(problem.isEmpty(), c.ok) << problem.toStdString();
    }
}

TEST(BackendSettingsTest, RelayAddressIsBasePlusAppKeyWithoutQuery)
{
    // The base has both a "/" path and a query: the result must have neither a double slash nor
    // "?x=1".
    BackendSettings settings{QUrl(QStringLiteral("wss://relay.example.com/?x=1")),
                             QStringLiteral("abcdefghij0123456789"), QString()};
    EXPECT_EQ(settings.relayUrl().toString().toStdString(), "wss://relay.example.com/app/abcdefghij0123456789");
    EXPECT_TRUE(BackendSettings::defaults().validate().isEmpty()) << "the development default must be usable";
}

} // namespace
