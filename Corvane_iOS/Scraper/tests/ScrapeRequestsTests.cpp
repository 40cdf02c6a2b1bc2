// The name scrapes and the content-hash endpoints against the fake proxy: the items each
// request carries, every answer form with its corrections and hints, the movie retry, and one
// completion per call.
#include "Corvane_iOS/Scraper/tests/ScrapperTestSupport.h"

#include <nlohmann/json.hpp>

namespace {

using Response = ScrapperProxyFake::Response;
using Names = std::vector<std::string>;

FileNameExtractedMediaInfo heatInfo() {
    FileNameExtractedMediaInfo info;
    info.fileName = "Heat.1995.1080p.mkv";
    info.title = "Heat";
    info.year = 1995;
    info.filePath = "";
    return info;
}

FileNameExtractedMediaInfo episodeInfo(std::optional<int64_t> season) {
    FileNameExtractedMediaInfo info;
    info.fileName = "Breaking.Bad.E02.mkv";
    info.title = "Breaking Bad";
    info.season = season;
    info.episode = 2;
    info.mediaType = MediaType::TV;
    return info;
}

class ScrapeRequests : public ScrapperClientTest {
protected:
    std::optional<TMDBScrapeResult> scrapeMovie(const FileNameExtractedMediaInfo& info,
                                                std::optional<std::string> hash = std::nullopt) {
        Answers<TMDBScrapeResult> answers;
        client->scrapeMoive(info.fileName.value_or(""), info, hash, 2, answers.take());
        EXPECT_TRUE(answers.wait());
        EXPECT_EQ(answers.count, 1);
        return answers.value().value_or(std::nullopt);
    }
    std::optional<TMDBScrapeResult> scrapeTV(const FileNameExtractedMediaInfo& info,
                                             std::optional<std::string> hash = std::nullopt) {
        Answers<TMDBScrapeResult> answers;
        client->scrapeTV(info.fileName.value_or(""), info, hash, 2, answers.take());
        EXPECT_TRUE(answers.wait());
        EXPECT_EQ(answers.count, 1);
        return answers.value().value_or(std::nullopt);
    }
};

TEST_F(ScrapeRequests, ItemsGoInTheProxysOrderUnderTheirConditions) {
    proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-code-3.json"));
    proxy.serve("GET", "scrape/tv", ScrapperProxyFake::fixture("scrape-tv-match.json"));
    scrapeMovie(heatInfo());
    auto movie = proxy.requests("scrape/movie").at(0);
    EXPECT_TRUE(movie.signatureValid);
    EXPECT_EQ(movie.itemNames(), (Names{"file_name", "language", "title", "year"}));
    EXPECT_EQ(movie.item("year"), "1995");

    FileNameExtractedMediaInfo all = episodeInfo(1);
    all.filePath = "/TV/Breaking Bad/Season 1/Breaking.Bad.E02.mkv";
    all.alternativeTitle = "绝命毒师";
    all.year = 2008;
    all.tmdbid = 1396;
    all.resolution = "1080p";
    all.relatedTmdbTVID = 5;
    scrapeTV(all, "h1");
    auto tv = proxy.requests("scrape/tv").at(0);
    EXPECT_EQ(tv.itemNames(),
              (Names{"file_name", "language", "title", "episode", "file_path", "season", "alternative_title",
                     "year", "tmdb_id", "content_hash", "provider_type"}));
    EXPECT_EQ(tv.item("file_path"), all.filePath);
    EXPECT_EQ(tv.item("alternative_title"), "绝命毒师");
    EXPECT_EQ(tv.item("provider_type"), "2");

    FileNameExtractedMediaInfo negative = heatInfo();
    negative.year = -1;
    scrapeMovie(negative, "");
    auto hashed = proxy.requests("scrape/movie").at(1);
    EXPECT_EQ(hashed.itemNames(),
              (Names{"file_name", "language", "title", "year", "content_hash", "provider_type"}));
    EXPECT_EQ(hashed.item("content_hash"), "") << "an empty hash is sent too";
    EXPECT_EQ(hashed.item("year"), "-1");
}

TEST_F(ScrapeRequests, MovieAnswersReachTheCompletionOnceAsTheyRead) {
    enum class Kind { none, failed, unmatched, movie, show };
    struct Case {
        std::string name;
        Response response;
        Kind kind;
        bool failed = false;
    };
    for (const auto& c : std::vector<Case>{
             {"match", ScrapperProxyFake::fixture("scrape-movie-match.json"), Kind::movie},
             {"code 500", ScrapperProxyFake::fixture("scrape-code-500.json"), Kind::unmatched, true},
             {"code 3", ScrapperProxyFake::fixture("scrape-code-3.json"), Kind::unmatched},
             {"code 0 without data", ScrapperProxyFake::fixture("scrape-code-0-no-data.json"),
              Kind::unmatched},
             {"only a message", ScrapperProxyFake::fixture("msg-only.json"), Kind::none},
             {"an empty list", Response::json("[]"), Kind::none},
             {"not JSON", Response::html(ScrapperProxyFake::fixtureText("not-json.txt")), Kind::failed, true},
             {"hash hint tv, whatever the code", ScrapperProxyFake::fixture("hash-hint-tv.json"), Kind::show},
             {"a movie hint without data", ScrapperProxyFake::fixture("hash-hint-movie-no-data.json"),
              Kind::unmatched},
             {"a hint of another kind", ScrapperProxyFake::fixture("hash-hint-other-kind.json"),
              Kind::unmatched},
             {"a movie that does not read", Response::json(R"({"code":0,"data":{"id":"949"}})"), Kind::failed,
              true},
         }) {
        proxy.serveOnce("GET", "scrape/movie", c.response);
        auto result = scrapeMovie(heatInfo());
        if (c.kind == Kind::none) {
            EXPECT_FALSE(result) << c.name;
            continue;
        }
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->isScrapeFailed, c.failed) << c.name;
        MediaType type = c.kind == Kind::movie  ? MediaType::Movie
                         : c.kind == Kind::show ? MediaType::TV
                                                : MediaType::Video;
        EXPECT_EQ(result->mediaType, type) << c.name;
        EXPECT_EQ(result->movieInfo.has_value(), c.kind == Kind::movie) << c.name;
        EXPECT_EQ(result->tvInfo.has_value(), c.kind == Kind::show) << c.name;
        ASSERT_TRUE(result->fileNameExtractedMediaInfo) << c.name;
        if (c.kind == Kind::movie) EXPECT_EQ(result->fileNameExtractedMediaInfo->title, "Heat Returns");
        if (c.kind == Kind::show) {
            const auto& corrected = *result->fileNameExtractedMediaInfo;
            EXPECT_EQ(corrected.season, 1);
            EXPECT_EQ(corrected.episode, 2) << "a hint may correct the episode";
            EXPECT_EQ(corrected.relatedTmdbTVID, 1396);
            EXPECT_EQ(corrected.title, "Breaking Bad");
        }
    }
    EXPECT_TRUE(logged("[scrapeMoive] - Error while decoding response: ")) << logText();
}

TEST_F(ScrapeRequests, ShowAnswersAndTheMovieRetry) {
    enum class Kind { none, failed, unmatched, show, movie };
    struct Case {
        std::string name;
        Response response;
        Kind kind;   // with a season: the show answer's own outcome
        bool failed; // of that outcome
    };
    // Without a season the retry's movie answer (code 3, unmatched) replaces all but a show.
    proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-code-3.json"));
    for (const auto& c : std::vector<Case>{
             {"match", ScrapperProxyFake::fixture("scrape-tv-match.json"), Kind::show, false},
             {"only a message", ScrapperProxyFake::fixture("msg-only.json"), Kind::failed, true},
             {"corrections", ScrapperProxyFake::fixture("scrape-tv-corrections.json"), Kind::unmatched,
              false},
             {"no data", ScrapperProxyFake::fixture("scrape-tv-no-data.json"), Kind::unmatched, false},
             {"code 500", ScrapperProxyFake::fixture("scrape-code-500.json"), Kind::unmatched, true},
             {"code 0 without a show", ScrapperProxyFake::fixture("scrape-tv-no-show.json"), Kind::failed,
              true},
             {"movie hint", ScrapperProxyFake::fixture("hash-hint-movie.json"), Kind::movie, false},
             {"an empty list", Response::json("[]"), Kind::none, false},
         }) {
        for (bool withSeason : {true, false}) {
            size_t moviesBefore = proxy.requests("scrape/movie").size();
            proxy.serveOnce("GET", "scrape/tv", c.response);
            auto result = scrapeTV(episodeInfo(withSeason ? std::optional<int64_t>(1) : std::nullopt));
            size_t retries = proxy.requests("scrape/movie").size() - moviesBefore;
            std::string label = c.name + (withSeason ? ", with a season" : ", without a season");
            if (c.kind == Kind::show) {
                ASSERT_TRUE(result && result->tvInfo) << label;
                EXPECT_EQ(retries, 0u) << label;
                EXPECT_EQ(result->fileNameExtractedMediaInfo->season, 2) << "corrected by updateTVInfo";
                EXPECT_EQ(result->fileNameExtractedMediaInfo->episode, 2)
                    << "a show answer's episode is not applied";
                EXPECT_EQ(result->fileNameExtractedMediaInfo->relatedTmdbTVID, 1396);
                continue;
            }
            if (!withSeason) {
                EXPECT_EQ(retries, 1u) << label;
                ASSERT_TRUE(result) << label;
                EXPECT_EQ(result->mediaType, MediaType::Video) << label;
                EXPECT_FALSE(result->isScrapeFailed) << label;
                auto retry = proxy.requests("scrape/movie").back();
                EXPECT_FALSE(retry.item("episode")) << label;
                EXPECT_EQ(retry.item("title"), "Breaking Bad") << "the passed information, not the answer's";
                continue;
            }
            EXPECT_EQ(retries, 0u) << label;
            if (c.kind == Kind::none) {
                EXPECT_FALSE(result) << label;
                continue;
            }
            ASSERT_TRUE(result) << label;
            EXPECT_EQ(result->isScrapeFailed, c.failed) << label;
            EXPECT_EQ(result->mediaType, c.kind == Kind::movie ? MediaType::Movie : MediaType::Video)
                << label;
            if (c.name == "corrections") {
                EXPECT_EQ(result->fileNameExtractedMediaInfo->season, 2);
                EXPECT_EQ(result->fileNameExtractedMediaInfo->relatedTmdbTVID, 1396);
            }
        }
    }
    EXPECT_TRUE(logged("[scrapeTV] - Error while no error code ")) << logText();

    // A season that only the answer supplied does not stop the retry.
    proxy.serveOnce("GET", "scrape/tv", ScrapperProxyFake::fixture("scrape-tv-corrections.json"));
    size_t before = proxy.requests("scrape/movie").size();
    scrapeTV(episodeInfo(std::nullopt));
    EXPECT_EQ(proxy.requests("scrape/movie").size(), before + 1);
}

TEST_F(ScrapeRequests, ShowScrapesWithoutAnEpisodeSendNoShowRequest) {
    proxy.serve("GET", "scrape/movie", ScrapperProxyFake::fixture("scrape-movie-match.json"));
    FileNameExtractedMediaInfo noEpisode = episodeInfo(1);
    noEpisode.episode.reset();
    Answers<TMDBScrapeResult> withSeason;
    EXPECT_FALSE(client->scrapeTV("Breaking.Bad.S01.mkv", noEpisode, std::nullopt, 0, withSeason.take()));
    EXPECT_EQ(withSeason.count, 1) << "answered before scrapeTV returned";
    EXPECT_FALSE(*withSeason.value());

    noEpisode.season.reset();
    Answers<TMDBScrapeResult> movie;
    EXPECT_FALSE(client->scrapeTV("Breaking.Bad.mkv", noEpisode, std::nullopt, 0, movie.take()));
    ASSERT_TRUE(movie.wait());
    ASSERT_TRUE(*movie.value());
    EXPECT_EQ((*movie.value())->mediaType, MediaType::Movie);
    EXPECT_TRUE(proxy.requests("scrape/tv").empty());
    auto retry = proxy.requests("scrape/movie");
    ASSERT_EQ(retry.size(), 1u);
    EXPECT_FALSE(retry[0].item("episode"));

    FileNameExtractedMediaInfo untitled = heatInfo();
    untitled.title.reset();
    Answers<TMDBScrapeResult> none;
    EXPECT_FALSE(client->scrapeMoive("Heat.mkv", untitled, std::nullopt, 0, none.take()));
    ASSERT_TRUE(none.wait());
    EXPECT_FALSE(*none.value());
    EXPECT_EQ(proxy.requests("scrape/movie").size(), 1u) << "nothing to look up without a title";
}

TEST_F(ScrapeRequests, CorrectedTitlesArePercentDecoded) {
    proxy.serveOnce("GET", "scrape/tv", ScrapperProxyFake::fixture("bad-escape.json"));
    auto result = scrapeTV(episodeInfo(3));
    ASSERT_TRUE(result && result->fileNameExtractedMediaInfo);
    EXPECT_FALSE(result->fileNameExtractedMediaInfo->title) << "a bad escape leaves no title";
    EXPECT_EQ(result->fileNameExtractedMediaInfo->season, 3) << "a season as text is ignored";
}

TEST_F(ScrapeRequests, CancellingASlowScrapeFailsItOnce) {
    proxy.serve("GET", "scrape/movie", Response::stalled());
    Answers<TMDBScrapeResult> answers;
    auto task = client->scrapeMoive("Heat.mkv", heatInfo(), std::nullopt, 0, answers.take());
    ASSERT_TRUE(task);
    ASSERT_TRUE(proxy.waitForRequests("scrape/movie", 1));
    task->cancel();
    ASSERT_TRUE(answers.wait());
    proxy.releaseStalled();
    ASSERT_TRUE(*answers.value());
    EXPECT_TRUE((*answers.value())->isScrapeFailed);
    EXPECT_EQ((*answers.value())->mediaType, MediaType::Video);
    EXPECT_EQ(answers.count, 1);
    EXPECT_TRUE(logged("[scrapeMoive] - Failed to scrape from TMDB by filename: ")) << logText();
}

TEST_F(ScrapeRequests, HashLookupsReadHintsOnly) {
    std::optional<TMDBScrapeResult> result;
    auto lookup = [&](Response response) {
        proxy.serveOnce("GET", "scrape/hash", std::move(response));
        Answers<TMDBScrapeResult> answers;
        EXPECT_TRUE(client->scrapeHash("h", 2, answers.take()));
        EXPECT_TRUE(answers.wait());
        EXPECT_EQ(answers.count, 1);
        return answers.value().value_or(std::nullopt);
    };
    result = lookup(ScrapperProxyFake::fixture("hash-hint-tv.json"));
    auto request = proxy.requests("scrape/hash").at(0);
    EXPECT_EQ(request.itemNames(), (Names{"language", "content_hash", "provider_type"}));
    EXPECT_EQ(request.item("content_hash"), "h");
    EXPECT_EQ(request.item("provider_type"), "2");
    ASSERT_TRUE(result && result->tvInfo && result->fileNameExtractedMediaInfo);
    EXPECT_EQ(result->fileNameExtractedMediaInfo->mediaType, MediaType::TV);
    EXPECT_EQ(result->fileNameExtractedMediaInfo->title, "Breaking Bad");
    EXPECT_FALSE(result->fileNameExtractedMediaInfo->fileName);
    EXPECT_EQ(result->fileNameExtractedMediaInfo->episode, 2);

    result = lookup(ScrapperProxyFake::fixture("hash-hint-movie.json"));
    ASSERT_TRUE(result && result->movieInfo);
    EXPECT_EQ(result->fileNameExtractedMediaInfo->mediaType, MediaType::Movie);
    EXPECT_EQ(result->fileNameExtractedMediaInfo->title, "Heat");

    EXPECT_FALSE(lookup(Response::json("")));
    EXPECT_FALSE(lookup(Response::json("[]")));
    EXPECT_FALSE(lookup(ScrapperProxyFake::fixture("scrape-code-3.json")));
    result = lookup(Response::html(ScrapperProxyFake::fixtureText("not-json.txt")));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isScrapeFailed);
    EXPECT_FALSE(result->fileNameExtractedMediaInfo);
    EXPECT_TRUE(logged("[scrapeHash] - Error while decoding response: ")) << logText();

    // A transport failure: the proxy refuses the connection once it is gone.
    auto gone = ScrapperServerApiV2::make(
        {"127.0.0.1:1", ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
    Answers<TMDBScrapeResult> failed;
    gone->scrapeHash("h", 2, failed.take());
    ASSERT_TRUE(failed.wait());
    ASSERT_TRUE(*failed.value());
    EXPECT_TRUE((*failed.value())->isScrapeFailed);
    EXPECT_EQ((*failed.value())->mediaType, MediaType::Video);
}

TEST_F(ScrapeRequests, ReportsSendTheConfirmedMatch) {
    proxy.serve("POST", "scrape/hash", Response::json(R"({"code":0})"));
    client->updateMediaHashScrape("h1", "Heat.mkv", 2, 949, false, 1, 2);
    client->updateMediaHashScrape("h2", "Breaking.Bad.S01E02.mkv", 8, 1396, true, 1, 2);
    client->updateMediaHashScrape("h3", "NA", 0, 1396, true, 1, std::nullopt);
    ASSERT_TRUE(proxy.waitForRequests("scrape/hash", 3));
    std::map<std::string, nlohmann::json> bodies;
    for (const auto& request : proxy.requests("scrape/hash")) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.signatureValid);
        EXPECT_EQ(request.contentType, "application/json");
        EXPECT_TRUE(request.items.empty());
        auto body = nlohmann::json::parse(request.body);
        bodies[body["content_hash"]] = body;
    }
    EXPECT_EQ(bodies["h1"],
              nlohmann::json::parse(R"({"content_hash":"h1","provider_type":2,"file_name":"Heat.mkv",
        "more_confidence_tmdb_id":949,"is_tv":false})"));
    EXPECT_EQ(bodies["h2"]["season"], 1);
    EXPECT_EQ(bodies["h2"]["episode"], 2);
    EXPECT_EQ(bodies["h2"]["provider_type"], 8);
    EXPECT_FALSE(bodies["h3"].contains("season"));
    EXPECT_FALSE(bodies["h3"].contains("episode"));
}

} // namespace
