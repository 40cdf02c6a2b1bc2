// Opening a saved Plex server through the provider factory: the account's resources are read,
// an address is chosen, and the client is made on it within a bounded wait.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/FailOnUIKitErrors.h"
#include "tests/support/PlexFakes.h"

#include <gtest/gtest.h>

#include <future>

using nlohmann::json;

namespace {

// Both ends are fakes: the account service lists one server, "srv", whose single address is the
// media server fake. The factory learns the account fake's origin through UserDefaults, so SetUp
// has to run before a provider is asked for.
class PlexFactory : public ::testing::Test {
protected:
    PlexAccountFake account;
    PlexMediaServerFake server{"127.0.0.2"};

    void SetUp() override {
        UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
        UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
        // A 401 still counts as an answer: the address is reachable, and the first test gets its
        // client on it. A 500 does not, as the next test shows.
        server.setProbe(401);
        json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
        account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                                 {"accessToken", "server-token"}, {"connections", connections}}}));
    }
    void TearDown() override {
        // The defaults store is shared by the whole process, so the keys are removed here,
        // including the wait that a single test changes.
        for (const char* key : {PlexAccountSettings::accountServiceOriginKey, PlexAccountSettings::probeTimeoutKey,
                                PlexAccountSettings::openServerWaitKey})
            UserDefaults::standard()->removeObject(key);
    }
    // The two tokens differ, so a factory that mixed up the account's and the server's would fail
    // the comparisons. They are in clear text here, unlike those in savedPlex().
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
    // rfind with start 0 can match at position 0 alone, so this is a prefix test: a path or query
    // after the origin is allowed.
    EXPECT_EQ(provider->baseURL()->absoluteString().rfind(server.origin(), 0), 0u);
    EXPECT_EQ(provider->serverId, "srv");
    EXPECT_EQ(provider->accessToken, "server-token");
    EXPECT_EQ(provider->plexAccessToken, "account-token");
    EXPECT_EQ(provider->platform, "Lumora_iOS");
    EXPECT_EQ(provider->clientId, SharedUtils::persistentUUID());
    EXPECT_EQ(provider->appVersion, SharedUtils::appVersion());
    auto lists = account.requests("resources");
    // A successful open reads the resource list exactly once.
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].header("X-Plex-Client-Identifier"), SharedUtils::persistentUUID());
}

TEST_F(PlexFactory, NoServerTokenOrNoAddressGivesNothing) {
    // The account's list still offers "server-token", yet a configuration without a token of its
    // own gets no client.
    auto noToken = config();
    noToken.token.reset();
    EXPECT_FALSE(fileProvider(CloudFileConfig(noToken)));

    // The address now replies with an error status and is not usable. The request count below is a
    // total for the test, not for this call alone.
    server.setProbe(500);
    EXPECT_FALSE(fileProvider(CloudFileConfig(config())));
    // Both attempts were made before giving up.
    EXPECT_GE(account.requests("resources").size(), 3u);
}

TEST_F(PlexFactory, AnAnswerAfterTheWaitIsDropped) {
    // 0.5 is well under the probe timeout of 2.0, so the caller's wait ends first, with the probe
    // still pending.
    UserDefaults::standard()->set(0.5, PlexAccountSettings::openServerWaitKey);
    server.setProbe(200, {}, true);
    EXPECT_FALSE(fileProvider(CloudFileConfig(config())));
    // The probe is still held: its late answer must not reach a caller that went away.
    ASSERT_TRUE(server.waitForRequests("probe", 1));
    // Lets the late reply go out while both fakes still exist, after the factory has already
    // returned nothing.
    server.release();
}

namespace {

// The record as it is stored: its tokens are enciphered, so makeFileProvider() has to decipher
// them before it can use them.
MediaServer savedPlex() {
    MediaServer saved(UUID(), "Den", MediaServerType::Plex);
    saved.plexServerId = "srv";
    saved.plexAccessToken = aesEncrypted("account-token");
    saved.token = aesEncrypted("server-token");
    return saved;
}

// The record's client, made on a worker as the screens do.
std::shared_ptr<FileProvider> madeOnWorker(const MediaServer& saved) {
    // std::launch::async forces a separate thread. A deferred task would run inside get(), on the
    // test's own main thread, which is the case the last test expects to be reported.
    auto made = std::async(std::launch::async, [saved] { return saved.makeFileProvider(); });
    return made.get();
}

} // namespace

TEST_F(PlexFactory, ASavedPlexServerDeciphersItsTokensAndCarriesItsId) {
    auto saved = savedPlex();
    auto provider = std::dynamic_pointer_cast<PlexServerFileProvider>(madeOnWorker(saved));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->mediaServerId, saved.id);
    EXPECT_EQ(provider->accessToken, "server-token");
    EXPECT_EQ(provider->plexAccessToken, "account-token");
    EXPECT_EQ(provider->serverId, "srv");
    // Taken after the good open, so any growth by the end of the test can come only from the
    // broken records.
    const auto asked = account.requests("resources").size();

    // Without the account token or with one that does not decipher there is no client, and
    // the account service is not asked.
    for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("clear")}) {
        // Starts from the good record each time, so the account token is the one thing wrong with
        // it.
        auto broken = saved;
        broken.plexAccessToken = token;
        EXPECT_FALSE(madeOnWorker(broken));
    }
    // Both tokens are fine here but no server is named, which also has to end before the account
    // service is asked.
    auto noServer = saved;
    noServer.plexServerId.reset();
    EXPECT_FALSE(madeOnWorker(noServer));
    EXPECT_EQ(account.requests("resources").size(), asked);
}

TEST_F(PlexFactory, APlexClientMadeOnTheMainQueueIsReported) {
    lumora_test::ExpectUIKitErrors errors;
    auto saved = savedPlex();
    ASSERT_TRUE(DispatchQueue::isMainThread()) << "the test body runs on the main thread";
    // Called directly and not through madeOnWorker(), which keeps it on the main thread. The
    // outcome is one report together with a client, not a refusal.
    auto provider = saved.makeFileProvider();
    EXPECT_TRUE(provider) << "the client is still made";
    ASSERT_EQ(errors.messages().size(), 1u);
    EXPECT_NE(errors.messages()[0].find("main queue"), std::string::npos);
}
