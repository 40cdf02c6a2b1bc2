// Opening a saved Plex server through the provider factory: the account's resources are read,
// an address is chosen, and the client is made on it within a bounded wait.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

class PlexFactory : public ::testing::Test {
protected:
    PlexAccountFake account;
    PlexMediaServerFake server{"127.0.0.2"};

    void SetUp() override {
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        server.setProbe(401);
        json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
    }
    void TearDown() override {
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey,
                                PlexAccountSettings::openServerWaitKey})
            UserDefaults::standard()->removeObject(key);
    }
    static MediaServerConfig config() {
        MediaServerConfig c;
        c.name = "Den";
        c.plexServerId = "srv";
        c.plexAccessToken = "account-token";
        c.token = "server-token";
        return c;
    }
};

} // namespace

TEST_F(PlexFactory, MakesTheClientOnTheAddressThatAnswers) {
    auto provider = std::dynamic_pointer_cast<PlexServerFileProvider>(fileProvider(CloudFileConfig(config())));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->baseURL()->absoluteString().rfind(server.origin(), 0), 0u);
    EXPECT_EQ(provider->serverId, "srv");
    EXPECT_EQ(provider->accessToken, "server-token");
    EXPECT_EQ(provider->plexAccessToken, "account-token");
    EXPECT_EQ(provider->platform, "Lumora_iOS");
    EXPECT_EQ(provider->clientId, SharedUtils::persistentUUID());
    EXPECT_EQ(provider->appVersion, SharedUtils::appVersion());
    auto lists = account.requests("resources");
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].header("X-Plex-Client-Identifier"), SharedUtils::persistentUUID());
}

TEST_F(PlexFactory, NoServerTokenOrNoAddressGivesNothing) {
    auto noToken = config();
    noToken.token.reset();
    EXPECT_FALSE(fileProvider(CloudFileConfig(noToken)));

    server.setProbe(500);
    EXPECT_FALSE(fileProvider(CloudFileConfig(config())));
    // Both attempts were made before giving up.
    EXPECT_GE(account.requests("resources").size(), 3u);
}

TEST_F(PlexFactory, AnAnswerAfterTheWaitIsDropped) {
    UserDefaults::standard()->set(0.5, PlexAccountSettings::openServerWaitKey);
    server.setProbe(200, {}, true);
    EXPECT_FALSE(fileProvider(CloudFileConfig(config())));
    // The probe is still held: its late answer must not reach a caller that went away.
    ASSERT_TRUE(server.waitForRequests("probe", 1));
    server.release();
}
