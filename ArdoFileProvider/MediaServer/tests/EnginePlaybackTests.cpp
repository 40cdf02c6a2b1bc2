// The URL that playback information gives plays in both engines: the server's own static
// link with the token headers, and a stream on a foreign host without them, which that host
// never receives.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "ArdoMPV/tests/EngineTestSupport.h"
#include "KZPlayerCore/Player/Engine/tests/EngineHarness.h"
#include "Platform/Foundation/MediaRelay.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

std::string clip() {
    FixtureSpec fixture;
    fixture.name = "media-server-engines";
    fixture.duration = 6;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// As the app loads it: with the token headers through the item's relay, the engine without them.
void playsInMpv(const std::string& address, const std::vector<std::string>& headers) {
    Engine engine;
    MediaRelay::Headers fields;
    for (const auto& header : headers) {
        auto colon = header.find(": ");
        fields.emplace_back(header.substr(0, colon), header.substr(colon + 2));
    }
    std::shared_ptr<MediaRelay> relay;
    if (MediaRelay::needed(address, fields)) {
        relay = MediaRelay::open(address, fields, true);
        ASSERT_TRUE(relay);
        EXPECT_TRUE(relay->engineHeaders().empty());
        // The link's own token ("api_key") stays with the relay too.
        EXPECT_EQ(relay->address().find("api_key"), std::string::npos) << relay->address();
    } else {
        std::string joined;
        for (const auto& header : headers)
            joined += (joined.empty() ? "" : ",") + header;
        if (!joined.empty()) engine.manager->setString("http-header-fields", joined);
    }
    engine.manager->setFlag("pause", true);
    engine.load(relay ? relay->address() : address);
    ASSERT_TRUE(engine.delegate->waitFor("loaded"));
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    EXPECT_NEAR(engine.manager->getDouble("duration"), 6.0, 0.3);
    engine.manager->command("seek", {"2.5", "absolute"});
    ASSERT_TRUE(engine.delegate->waitFor("restart", 2));
    EXPECT_EQ(engine.delegate->indexOf("failed"), SIZE_MAX);
}

void playsInTheCore(const URL& address, const std::vector<std::string>& headers) {
    auto options = std::make_shared<KZOptions>();
    if (!headers.empty()) {
        auto format = options->avFmtCtxOptions.get();
        std::string lines;
        for (const auto& header : headers) lines += header + "\r\n";
        format["headers"] = lines;
        options->avFmtCtxOptions.set(format);
    }
    EngineRun run(address, options);
    ASSERT_TRUE(run.prepare(60)) << "the media opened";
    EXPECT_NEAR(run.player->duration(), 6.0, 0.3);
    run.player->play();
    ASSERT_TRUE(MainLoop::runUntil([&] { return run.player->playheadTime() > 0.2; }, 60));
    EXPECT_TRUE(run.delegate->errors().empty());
}

class MediaServerEngines : public MediaServerFakeTest {
protected:
    MediaServerFake server;
    MediaServerFake& fake = watch(server);
    std::shared_ptr<MediaServerFileProvider> client;

    void SetUp() override {
        ASSERT_TRUE(server.ready());
        server.addUser({"ann", "pw", "u1", "tok-1"});
        server.addItem({{"Id", "m1"},
                        {"Type", "Movie"},
                        {"MediaSources", {{{"Id", "v1"}, {"Protocol", "File"}, {"Container", "mkv"}}}}});
        server.setStream("m1", fileText(clip()));
        client = MediaServerFileProvider::make(*URL::string(server.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                               "dev-1", "2.3", "tok-1", "u1");
    }
    std::pair<std::optional<std::string>, std::optional<URL>> playbackInfo() {
        std::promise<std::pair<std::optional<std::string>, std::optional<URL>>> done;
        client->getPlaybackInfo("m1", std::string("v1"), std::string("mkv"),
                                [&](auto session, auto url) { done.set_value({session, url}); });
        auto future = done.get_future();
        if (future.wait_for(60s) != std::future_status::ready) return {};
        return future.get();
    }
    // What the players send with a stream: the token only on the server's own address.
    std::vector<std::string> headersFor(const URL& url) {
        if (!client->isOwnURL(url)) return {};
        return {"X-Emby-Token: " + *client->accessToken(),
                "X-Emby-Authorization: " + client->authorizationHeader()};
    }
};

TEST_F(MediaServerEngines, TheServersStaticLinkPlaysWithTheTokenHeaders) {
    auto [session, url] = playbackInfo();
    ASSERT_TRUE(session && url);
    ASSERT_EQ(headersFor(*url).size(), 2u);
    ASSERT_NE(url->absoluteString().find("api_key="), std::string::npos) << "the link carries its token";
    playsInMpv(url->absoluteString(), headersFor(*url));
    playsInTheCore(*url, headersFor(*url));
    auto streamed = fake.requests("videos/{itemId}/{file}");
    ASSERT_GE(streamed.size(), 2u);
    for (const auto& request : streamed) {
        EXPECT_EQ(request.header("X-Emby-Token"), "tok-1");
        EXPECT_NE(request.rawQuery.find("PlaySessionId=" + *session), std::string::npos) << request.rawQuery;
    }
    EXPECT_TRUE(std::any_of(streamed.begin(), streamed.end(),
                            [](const auto& r) { return !r.header("Range").empty(); }))
        << "read with byte ranges";
}

TEST_F(MediaServerEngines, AForeignStreamPlaysWithoutTheToken) {
    HttpFake foreign("127.0.0.2");
    foreign.route("/movie.mkv", HttpFake::Response::file(clip(), "video/x-matroska"));
    const std::string address = "http://127.0.0.2:" + std::to_string(foreign.port()) + "/movie.mkv";
    fake.setPlaybackInfo("m1", {{"PlaySessionId", "ps-x"},
                                {"MediaSources",
                                 {{{"Id", "v1"}, {"Protocol", "Http"}, {"XOriginDirectStreamUrl", address}}}}});
    auto [session, url] = playbackInfo();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), address);
    EXPECT_TRUE(headersFor(*url).empty());
    playsInMpv(url->absoluteString(), headersFor(*url));
    playsInTheCore(*url, headersFor(*url));
    auto arrived = foreign.requests();
    ASSERT_GE(arrived.size(), 2u);
    for (const auto& request : arrived) {
        EXPECT_EQ(request.header("X-Emby-Token"), "") << request.path;
        EXPECT_EQ(request.header("X-Emby-Authorization"), "") << request.path;
        EXPECT_EQ(request.query.find("tok-1"), std::string::npos) << request.query;
    }
}

} // namespace
