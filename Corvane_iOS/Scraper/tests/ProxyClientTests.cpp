// The proxy client's lookups against the fake proxy: signing, the address path and the host
// name, the URL of each lookup, and every answer form of the envelope.
#include "Corvane_iOS/Scraper/tests/ScrapperTestSupport.h"

#include "Platform/Foundation/Date.h"

namespace {

using Response = ScrapperProxyFake::Response;

TEST_F(ScrapperClientTest, SearchesAreSignedAndSentToTheCachedAddress) {
    EXPECT_EQ(client->apiBaseURL(), "https://127.0.0.1:" + std::to_string(proxy.port()) + "/api/v2/tmdb/");
    proxy.setSigningTime(1700000000);
    Date::setNowProvider([] { return 1700000000.9; });
    proxy.serve("GET", "search", ScrapperProxyFake::fixture("search-three.json"));
    Answers<std::vector<TMDBSearchResult>> answers;
    client->searchByName("Breaking Bad & Co+ 絶命", true, 1, answers.take());
    ASSERT_TRUE(answers.wait());
    Date::setNowProvider({});

    auto hits = answers.value();
    ASSERT_TRUE(hits && *hits);
    ASSERT_EQ((*hits)->size(), 2u) << "the hit with a lower-case kind drops out";
    EXPECT_EQ((*hits)->at(0).id, 1396);
    EXPECT_EQ((*hits)->at(1).id, 949);

    auto request = proxy.requests("search").at(0);
    EXPECT_TRUE(request.signatureValid);
    EXPECT_EQ(request.timestamp, "1700000000");
    EXPECT_EQ(request.token, ScrapperProxyFake::expectedToken("1700000000"));
    EXPECT_EQ(request.token.size(), 44u);
    EXPECT_EQ(request.token.back(), '=');
    EXPECT_EQ(request.host, proxy.apiHost()) << "the address in the URL, the host in the header";
    EXPECT_EQ(request.accept, "application/json");
    EXPECT_EQ(request.itemNames(), (std::vector<std::string>{"query", "page", "isTVFirst", "language"}));
    EXPECT_EQ(request.item("query"), "Breaking Bad & Co+ 絶命");
    EXPECT_EQ(request.item("page"), "1");
    EXPECT_EQ(request.item("isTVFirst"), "1");
    EXPECT_EQ(request.item("language"), "en-US");
}

TEST_F(ScrapperClientTest, WithoutACachedAddressTheHostNameIsUsed) {
    ScrapperProxyFake local("localhost");
    ASSERT_TRUE(local.ready());
    auto named = ScrapperServerApiV2::make(
        {local.apiHost(), ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
    EXPECT_EQ(named->apiBaseURL(), "https://" + local.apiHost() + "/api/v2/tmdb/");
    // Only an address stands for the host: the resolver keeps its answer as it came.
    cacheAddress("localhost", "proxy.example.net");
    EXPECT_EQ(named->apiBaseURL(), "https://" + local.apiHost() + "/api/v2/tmdb/");
    EXPECT_EQ(DNSResolver::shared().resolvedCached->get("never.resolved.test"), std::nullopt)
        << "whatever other hosts hold";
    local.serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
    Answers<TMDBMovieInfo> answers;
    named->getMovieInfo(949, answers.take());
    ASSERT_TRUE(answers.wait());
    cacheAddress("localhost", std::nullopt);
    ASSERT_TRUE(answers.value() && *answers.value());
    EXPECT_EQ((*answers.value())->name, "Heat");
    EXPECT_EQ(local.requests("movie/949").at(0).itemNames(), std::vector<std::string>{"language"});
}

TEST_F(ScrapperClientTest, ACertificateForAnotherNameFailsAsATransportError) {
    ScrapperProxyFake impostor("other.lumora.test");
    ASSERT_TRUE(impostor.ready());
    // The proxy's name and address, but a server whose certificate names another host.
    auto pinned = ScrapperServerApiV2::make({proxy.hostName() + ":" + std::to_string(impostor.port()),
                                             ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
    impostor.serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
    Answers<TMDBMovieInfo> answers;
    pinned->getMovieInfo(949, answers.take());
    ASSERT_TRUE(answers.wait());
    EXPECT_FALSE(*answers.value());
    EXPECT_TRUE(impostor.requests().empty());
    EXPECT_TRUE(logged("getMovieInfo - Failed to get TMDB Movie info by id: ")) << logText();
}

TEST_F(ScrapperClientTest, MovieAnswersOnlySucceedWithAnIntegerCodeZero) {
    struct Case {
        std::string name;
        Response response;
        bool record;
        std::string log; // an error line that must be there; empty: none at all
    };
    std::vector<Case> cases{
        {"match", ScrapperProxyFake::fixture("movie-heat.json"), true, ""},
        {"HTTP 500 with a success envelope", ScrapperProxyFake::fixture("movie-heat.json", 500), true, ""},
        {"code 1", ScrapperProxyFake::fixture("code-1-msg.json"), false,
         "getMovieInfo - Failed to get TMDB Movie info by id: Optional(\"x\")"},
        {"code as text", ScrapperProxyFake::fixture("code-as-text.json"), false,
         "getMovieInfo - Failed to get TMDB Movie info by id: nil"},
        {"a list", ScrapperProxyFake::fixture("list-body.json"), false, ""},
        {"empty body", Response::json(""), false, "getMovieInfo - Error while decoding response: "},
        {"not JSON", Response::html(ScrapperProxyFake::fixtureText("not-json.txt")), false,
         "getMovieInfo - Error while decoding response: "},
        {"a bare number", Response::json("42"), false, "getMovieInfo - Error while decoding response: "},
    };
    for (const auto& c : cases) {
        systemLog = std::make_shared<CapturedSystemLog>();
        CXLogger::configure({systemLog, folder + "/logs"});
        proxy.serveOnce("GET", "movie/949", c.response);
        Answers<TMDBMovieInfo> answers;
        client->getMovieInfo(949, answers.take());
        ASSERT_TRUE(answers.wait()) << c.name;
        EXPECT_EQ(answers.value()->has_value(), c.record) << c.name;
        std::string errors;
        for (const auto& line : systemLog->lines())
            if (line.find("getMovieInfo") != std::string::npos) errors += line + "\n";
        if (c.log.empty())
            EXPECT_EQ(errors, "") << c.name;
        else
            EXPECT_NE(errors.find(c.log), std::string::npos) << c.name << ": " << errors;
    }
    EXPECT_EQ(proxy.requests("movie/949").size(), cases.size());
}

TEST_F(ScrapperClientTest, SearchListsMayBeEmptyButNotObjects) {
    proxy.serveOnce("GET", "search", ScrapperProxyFake::fixture("search-empty-list.json"));
    Answers<std::vector<TMDBSearchResult>> empty;
    client->searchByName("Heat", false, 1, empty.take());
    ASSERT_TRUE(empty.wait());
    ASSERT_TRUE(*empty.value());
    EXPECT_TRUE((*empty.value())->empty());
    EXPECT_EQ(proxy.requests("search").at(0).item("isTVFirst"), "0");

    proxy.serveOnce("GET", "search", ScrapperProxyFake::fixture("search-empty-object.json"));
    Answers<std::vector<TMDBSearchResult>> object;
    client->searchByName("Heat", false, 1, object.take());
    ASSERT_TRUE(object.wait());
    EXPECT_FALSE(*object.value());
    EXPECT_TRUE(logged("searchByName - Failed to get search TMDB by name: nil\n")) << logText();
}

TEST_F(ScrapperClientTest, ShowsComeWithTheSpecialsSeasonLast) {
    proxy.serve("GET", "tv/1396/season/1", ScrapperProxyFake::fixture("tv-breaking-bad.json"));
    Answers<TMDBTVInfo> edit, refresh;
    client->getTVInfoWithSeasonNumber(1396, 1, true, edit.take());
    ASSERT_TRUE(edit.wait());
    client->getTVInfoWithSeasonNumber(1396, 1, false, refresh.take());
    ASSERT_TRUE(refresh.wait());
    ASSERT_TRUE(*edit.value());
    auto tv = **edit.value();
    EXPECT_EQ(tv.seasonNumbers, (std::vector<int64_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(tv.releaseDate, "2008-01-20");
    ASSERT_TRUE(tv.currentSeason);
    EXPECT_EQ(tv.currentSeason->name, "Specials");
    auto requests = proxy.requests("tv/1396/season/1");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].itemNames(), (std::vector<std::string>{"language", "forEdit"}));
    EXPECT_EQ(requests[0].item("forEdit"), "True");
    EXPECT_EQ(requests[1].itemNames(), std::vector<std::string>{"language"});
}

TEST_F(ScrapperClientTest, UnsignedRequestsAreRefused) {
    proxy.serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
    auto url = URL::string(client->apiBaseURL() + "movie/949");
    ASSERT_TRUE(url);
    URLRequest request(*url);
    request.setValue(proxy.apiHost(), "host");
    auto result = URLSession::make()->synchronousDataTask(request, 60);
    ASSERT_TRUE(result.response);
    EXPECT_EQ(result.response->statusCode, 401);
    EXPECT_FALSE(proxy.requests("movie/949").at(0).signatureValid);
}

} // namespace
