// Which image requests carry a media server's headers: only those to the server's own origin,
// never another server's, a third-party host's, or the TMDB and mirror hosts' (by name or by
// cached address); Plex entries strip them. Over two loopback server fakes and a plain host.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/Model/FileSourceProvider+FileProvider.h"
#include "Corvane_iOS/Model/KFEmbyHeaderPlugin.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::shared_ptr<MediaServerFileProvider> signedInClient(MediaServerFake& fake, const std::string& token) {
    MediaServerConfig config;
    config.server = "127.0.0.1";
    config.httpScheme = SchemaType::http;
    config.httpPort = fake.port();
    config.user = "ann";
    config.password = "secret";
    config.token = token;
    config.userId = "u1";
    return std::dynamic_pointer_cast<MediaServerFileProvider>(fileProvider(CloudFileConfig(config)));
}

// Loads through the shared downloader and its default modifier, as the screens do.
bool load(const std::string& address) {
    // 0 means still pending, 1 loaded and 2 failed. It is atomic so that the completion may set it
    // from whichever thread it runs on.
    std::atomic<int> state{0};
    ImageDownloader::shared().downloadImage(*URL::string(address), [&](Result<Data> result) {
        state = result.ok() ? 1 : 2;
    });
    MainLoop::runUntil([&] { return state != 0; }, 30);
    // A wait that runs out leaves the state at 0, so a timeout counts as a failed load just as an
    // error does.
    return state == 1;
}

// For item "a" the path is /Items/a/Images/Primary, which the fake files under the route
// "Items/{itemId}/Images/{kind}" that the test asks for later.
std::string image(MediaServerFake& fake, const char* item) { return fake.baseURL() + "/Items/" + item + "/Images/Primary?maxWidth=200"; }

TEST(ImageRequestHeaders, AServersHeadersGoOnlyToThatServer) {
    // The two servers share the user name, password and user id and differ only in the token, so a
    // token seen in a request tells whose headers it carries.
    MediaServerFake one, two;
    one.addUser({"ann", "secret", "u1", "tok-1"});
    two.addUser({"ann", "secret", "u1", "tok-2"});
    HttpFake other;
    // The body is just the eight-byte PNG signature; the test needs the request to succeed, not a
    // picture to draw.
    other.route("/poster.png", HttpFake::Response::bytes(std::string("\x89PNG\r\n\x1a\n", 8), "image/png"));
    // Only the first server has a client during the next three loads. The second must stay without
    // one until they are done, or it would rightly receive headers of its own.
    auto first = signedInClient(one, "tok-1");
    ASSERT_TRUE(first);

    ASSERT_TRUE(load(image(one, "a")));
    ASSERT_TRUE(load(image(two, "b")));
    ASSERT_TRUE(load(other.baseURL() + "/poster.png"));
    auto seen = one.requests("Items/{itemId}/Images/{kind}");
    // Exactly one request shows that the load meant for the other server did not arrive here, and
    // it makes the call to back() valid.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back().header("X-Emby-Token"), "tok-1");
    EXPECT_EQ(seen.back().header("X-Emby-Authorization"), first->escapedAuthorizationHeader());
    auto elsewhere = two.requests("Items/{itemId}/Images/{kind}");
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_FALSE(elsewhere.back().hasHeader("X-Emby-Token")) << "the last built client must not decide";
    EXPECT_FALSE(elsewhere.back().hasHeader("X-Emby-Authorization"));
    EXPECT_TRUE(other.requests().back().header("X-Emby-Token").empty());
    EXPECT_TRUE(other.requests().back().header("X-Emby-Authorization").empty());

    // A second server's client adds its own entry; the first keeps its own.
    auto second = signedInClient(two, "tok-2");
    ASSERT_TRUE(second);
    ASSERT_TRUE(load(image(one, "c")));
    ASSERT_TRUE(load(image(two, "d")));
    // Each server has two image requests by now, and back() picks the one sent after the second
    // client was built. Had that client replaced the first one's entry, "tok-1" would no longer
    // arrive here.
    EXPECT_EQ(one.requests("Items/{itemId}/Images/{kind}").back().header("X-Emby-Token"), "tok-1");
    EXPECT_EQ(two.requests("Items/{itemId}/Images/{kind}").back().header("X-Emby-Token"), "tok-2");
    one.reportProtocolFailures();
    two.reportProtocolFailures();
}

// Calls the plugin directly, so no request leaves the process and the addresses need not exist.
TEST(ImageRequestHeaders, SkippedHostsPlexEntriesAndLetterCase) {
    const std::string tmdb = AppConstants::tmdbImageHost();
    const std::string mirror = AppConstants::tmdbImageMirrorHost();
    // The resolver and its cache are shared by the whole process, so both entries set here are
    // taken out again further down; otherwise later tests would see these addresses.
    auto& cache = *DNSResolver::shared().resolvedCached;
    cache.set(tmdb, std::string("203.0.113.7"));
    cache.set(mirror, std::string("203.0.113.8"));
    KFEmbyHeaderPlugin plugin(nullptr);
    // The hosts to be skipped get an entry too. A header that is absent for them therefore comes
    // from the skip rule and not from the lack of an entry.
    for (const std::string host : {tmdb, mirror, std::string("203.0.113.7"), std::string("203.0.113.8"),
                                   std::string("media.example"), std::string("plex.example")})
        plugin.setEntry(*URL::string("https://" + host), std::string("tok"), std::string("auth"));
    // Setting both values to nullopt replaces the "tok" entry the loop made for this host; the
    // table then expects its requests to leave without either header.
    plugin.setEntry(*URL::string("https://plex.example"), std::nullopt, std::nullopt);

    struct Case {
        std::string address;
        bool headers;
    };
    const std::vector<Case> cases = {
        {"https://" + tmdb + "/t/p/w200/a.jpg", false},
        {"https://IMAGE.TMDB.ORG/t/p/w200/a.jpg", false},
        {"https://" + mirror + "/t/p/w200/a.jpg", false},
        {"https://203.0.113.7/t/p/w200/a.jpg", false},
        {"https://203.0.113.8/t/p/w200/a.jpg", false},
        {"https://media.example/Items/1/Images/Primary", true},
        {"https://MEDIA.Example/Items/1/Images/Primary", true},
        {"https://media.example:8443/Items/1/Images/Primary", false},
        {"http://media.example/Items/1/Images/Primary", false},
        {"https://plex.example/photo", false},
        {"https://unknown.example/photo", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        URLRequest request(*URL::string(c.address));
        // The stale values make both outcomes visible: "tok" proves that an old header is
        // overwritten, and nullopt proves that it is removed rather than merely not added.
        request.setValue(std::string("stale"), "X-Emby-Token");
        request.setValue(std::string("stale"), "X-Emby-Authorization");
        auto changed = plugin.modified(request);
        ASSERT_TRUE(changed);
        EXPECT_EQ(changed->value("X-Emby-Token"), c.headers ? std::optional<std::string>("tok") : std::nullopt);
        EXPECT_EQ(changed->value("X-Emby-Authorization"), c.headers ? std::optional<std::string>("auth") : std::nullopt);
    }
    // Without a cached address only the name matches.
    cache.set(tmdb, std::nullopt);
    URLRequest byAddress(*URL::string("https://203.0.113.7/t/p/w200/a.jpg"));
    EXPECT_EQ(plugin.modified(byAddress)->value("X-Emby-Token"), "tok");
    cache.set(mirror, std::nullopt);

    // Without a URL there is no origin to compare, so the request comes back with its header
    // untouched. That differs from an unknown host, whose stale header is stripped.
    URLRequest noURL;
    noURL.setValue(std::string("kept"), "X-Emby-Token");
    EXPECT_EQ(plugin.modified(noURL)->value("X-Emby-Token"), "kept");
}

} // namespace
