// The media-server client made from a saved configuration, and its artwork headers.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"

#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <future>

using namespace std::chrono_literals;

namespace {

// Holds both arguments of the getUserInfo callback, so a test can tell a returned user from a
// reported error.
struct UserAnswer {
    std::optional<EmbyMediaServerUserInfo> user;
    std::optional<NSError> error;
};

// Turns the callback into a blocking call. The callback shares ownership of the promise, so an
// answer arriving after the wait has ended still finds a live object. An empty result means no
// answer came in time, while an answer carrying an error is still returned.
std::optional<UserAnswer> userOf(MediaServerFileProvider& provider) {
    auto done = std::make_shared<std::promise<UserAnswer>>();
    provider.getUserInfo([done](auto user, auto error) { done->set_value({user, error}); });
    // Asking for the future after the request has started is fine: the promise keeps a value that
    // was set earlier.
    auto future = done->get_future();
    if (future.wait_for(60s) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// The account values must equal those that SetUp registers with the fake, and the port is the one
// the fake reports. Only the path varies between callers, and nullopt leaves it unset.
MediaServerConfig configFor(const MediaServerFake& fake, std::optional<std::string> path) {
    MediaServerConfig config;
    config.name = "Den";
    config.server = "127.0.0.1";
    config.httpScheme = SchemaType::http;
    config.httpPort = fake.port();
    config.path = std::move(path);
    config.user = "ann";
    config.password = "pw";
    config.token = "tok-1";
    config.userId = "u1";
    return config;
}

} // namespace

class MediaServerFactory : public MediaServerFakeTest {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // fake that is not ready.
        ASSERT_TRUE(fake.ready());
        watch(fake);
        fake.addUser({"ann", "pw", "u1", "tok-1"});
    }
    MediaServerFake fake;
};

TEST_F(MediaServerFactory, AConfigurationGivesASignedInClientOnTheDefaultPath) {
    // An absent path, an empty one and "emby" without its slash must all lead to the same base
    // address, ending in exactly one slash.
    for (std::optional<std::string> path : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("emby")}) {
        auto provider = mediaServerFileProvider(configFor(fake, path));
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->baseURL()->absoluteString(), fake.baseURL() + "/");
        EXPECT_EQ(provider->client(), "Lumora_iOS");
        EXPECT_EQ(provider->device(), "iPhone");
        EXPECT_EQ(provider->deviceId(), SharedUtils::persistentUUID());
        EXPECT_EQ(provider->version(), SharedUtils::appVersion());
        EXPECT_EQ(provider->credential()->persistence, URLCredential::Persistence::forSession);
        EXPECT_FALSE(provider->isFunOS());
        auto answer = userOf(*provider);
        // The first condition rules out a timeout, the second an answer that carries an error
        // instead of a user.
        ASSERT_TRUE(answer && answer->user);
        EXPECT_EQ(answer->user->id, "u1");
    }
    // The general factory returns a base pointer for the wrapped configuration, so the cast proves
    // that it chose the media-server client.
    auto generic = fileProvider(CloudFileConfig(configFor(fake, std::nullopt)));
    EXPECT_TRUE(std::dynamic_pointer_cast<MediaServerFileProvider>(generic));
    auto funOS = configFor(fake, "/emby");
    funOS.isFunOS = true;
    EXPECT_TRUE(mediaServerFileProvider(funOS)->isFunOS());
    auto none = configFor(fake, "/emby");
    // Without a host no address can be built, and the factory returns a null pointer, which
    // callers have to check for.
    none.server.reset();
    EXPECT_FALSE(mediaServerFileProvider(none));
}

TEST(MediaServerFactoryAddress, TheSchemesOwnPortIsLeftOutOfTheBaseAddress) {
    struct Case {
        SchemaType scheme;
        std::optional<int64_t> port;
        std::string base;
    };
    const Case cases[] = {
        {SchemaType::http, 80, "http://emby.lan/emby/"},
        {SchemaType::https, 443, "https://emby.lan/emby/"},
        {SchemaType::http, std::nullopt, "http://emby.lan/emby/"},
        {SchemaType::https, std::nullopt, "https://emby.lan/emby/"},
        {SchemaType::http, 443, "http://emby.lan:443/emby/"},
        {SchemaType::https, 80, "https://emby.lan:80/emby/"},
        {SchemaType::http, 8096, "http://emby.lan:8096/emby/"},
        {SchemaType::https, 8920, "https://emby.lan:8920/emby/"},
    };
    for (const auto& c : cases) {
        MediaServerConfig config;
        config.server = "emby.lan";
        config.httpScheme = c.scheme;
        config.httpPort = c.port;
        auto provider = mediaServerFileProvider(config);
        ASSERT_TRUE(provider) << c.base;
        EXPECT_EQ(provider->baseURL()->absoluteString(), c.base);
    }
}

// An origin is scheme, host and port together. The second address differs from the server's in its
// port and the third in its scheme, and either difference is enough to withhold the token and the
// authorization header.
TEST_F(MediaServerFactory, ArtworkHeadersGoOnlyToTheServersOwnOrigin) {
    auto provider = mediaServerFileProvider(configFor(fake, "/emby"));
    ASSERT_TRUE(provider);
    auto modifier = ImageDownloader::shared().defaultRequestModifier();
    ASSERT_TRUE(modifier);
    struct Case {
        std::string url;
        bool headers;
    };
    const Case cases[] = {
        {fake.baseURL() + "/Items/1/Images/Primary?tag=a", true},
        {"http://127.0.0.1:" + std::to_string(fake.port() + 1) + "/emby/Items/1/Images/Primary", false},
        {"https://127.0.0.1:" + std::to_string(fake.port()) + "/emby/Items/1/Images/Primary", false},
        {"https://image.tmdb.org/t/p/w500/x.jpg", false},
    };
    for (const auto& c : cases) {
        // The modifier hands back a request even for a foreign address; the image is still
        // fetched, just without the account headers.
        auto changed = modifier->modified(URLRequest(*URL::string(c.url)));
        ASSERT_TRUE(changed) << c.url;
        EXPECT_EQ(changed->value("X-Emby-Token").has_value(), c.headers) << c.url;
        EXPECT_EQ(changed->value("X-Emby-Authorization").has_value(), c.headers) << c.url;
        if (c.headers) {
            // The value must be the client's own escaped header, so artwork requests identify
            // themselves just as that client does.
            EXPECT_EQ(changed->value("X-Emby-Authorization"), provider->escapedAuthorizationHeader());
        }
    }
}

// User name, password and token are stored enciphered while the user id is plain. makeFileProvider
// deciphers the three, so the client holds "tok-1" and "pw" in clear, and the fake recognises the
// account.
TEST_F(MediaServerFactory, ASavedServerDeciphersItsAccount) {
    MediaServer saved(UUID(), "Den", MediaServerType::Emby);
    saved.server = "127.0.0.1";
    saved.httpScheme = SchemaType::http;
    saved.httpPort = fake.port();
    saved.username = aesEncrypted("ann");
    saved.password = aesEncrypted("pw");
    saved.token = aesEncrypted("tok-1");
    saved.userId = "u1";
    auto provider = std::dynamic_pointer_cast<MediaServerFileProvider>(saved.makeFileProvider());
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->mediaServerId(), saved.id);
    EXPECT_EQ(provider->embyMediaServerName(), "Den");
    EXPECT_EQ(provider->accessToken(), "tok-1");
    EXPECT_EQ(provider->credential()->password, "pw");
    auto answer = userOf(*provider);
    ASSERT_TRUE(answer && answer->user);

    // The same record is reused with another type. Of the three types tried, FNOS alone sets
    // isFunOS and Emby alone passes on a server name, while the record's id reaches the client
    // each time.
    saved.type = MediaServerType::FNOS;
    auto fn = std::dynamic_pointer_cast<MediaServerFileProvider>(saved.makeFileProvider());
    ASSERT_TRUE(fn);
    EXPECT_TRUE(fn->isFunOS());
    EXPECT_FALSE(fn->embyMediaServerName());
    EXPECT_EQ(fn->mediaServerId(), saved.id);

    saved.type = MediaServerType::Jellyfin;
    auto jelly = std::dynamic_pointer_cast<MediaServerFileProvider>(saved.makeFileProvider());
    ASSERT_TRUE(jelly);
    EXPECT_FALSE(jelly->isFunOS());
    EXPECT_FALSE(jelly->embyMediaServerName());
    EXPECT_EQ(jelly->mediaServerId(), saved.id);

    // A damaged record without its port or scheme makes no client rather than a guessed one.
    for (int missing = 0; missing < 2; ++missing) {
        // Each round damages a fresh copy, so exactly one field is missing and the saved record
        // stays whole for the checks below.
        auto damaged = saved;
        if (missing == 0) damaged.httpPort.reset();
        else damaged.httpScheme.reset();
        EXPECT_FALSE(damaged.makeFileProvider()) << missing;
    }
    saved.type = MediaServerType::FNOS;

    // The count is taken here because the sign-in lookup above may already have reached the fake;
    // only a difference from this point on matters.
    const auto requestsBefore = fake.requests().size();
    // A password that cannot be deciphered and one that is absent both yield no client, so a
    // broken account is never tried with an empty or garbled password.
    saved.password = "not cipher text";
    EXPECT_FALSE(saved.makeFileProvider());
    saved.password.reset();
    EXPECT_FALSE(saved.makeFileProvider());
    // Nothing was asked of the server for the records that made no client.
    EXPECT_EQ(fake.requests().size(), requestsBefore);
}
