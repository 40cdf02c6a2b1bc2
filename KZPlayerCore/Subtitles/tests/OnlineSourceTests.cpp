/*
 * Runs the two online subtitle sources against a fake HTTP service. A test sets the answer for a
 * path, searches, then checks both the results and the requests the service recorded. Setting a
 * path again replaces its answer, which lets one test go through several failures in turn. The
 * last part follows a result further, through download and parsing to a drawn cue.
 */
#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "KZPlayerCore/Subtitles/tests/SubtitleTestSupport.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SubtitleServiceFakes.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using json = nlohmann::json;

// Turns the callback interface into a plain return value, so that a test can search and check in
// sequence. The language defaults to English for tests that don't look at it.
Result<URLSubtitleInfos> search(SubtitleAPIDataSource& source, std::optional<std::string> query,
                                std::optional<int> tmdbID = std::nullopt,
                                std::vector<std::string> languages = {"en"}) {
    return awaitValue<Result<URLSubtitleInfos>>(
        [&](auto done) { source.searchSubtitle(query, tmdbID, languages, done); });
}

// The service fake with the data source under test on it.
struct OpenSubtitlesFake : OpenSubtitlesServiceFake {
    std::shared_ptr<OpenSubtitleDataSource> source = std::make_shared<OpenSubtitleDataSource>(
        "test-key", std::nullopt, std::nullopt, *URL::string(fake.baseURL()));
};

} // namespace

TEST(OpenSubtitles, QueryItemsAndTheKeyHeader) {
    OpenSubtitlesFake os;
    os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({})));
    ASSERT_TRUE(search(*os.source, "Heat", 949, {"en", "zh-cn"}));
    auto requests = os.fake.requests("/api/v1/subtitles");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].header("Api-Key"), "test-key");
    EXPECT_EQ(queryItems(requests[0]), (std::map<std::string, std::string>{
                                        {"query", "Heat"}, {"tmdb_id", "949"}, {"languages", "en,zh-cn"}}));

    // Languages alone, or nothing at all, make no request.
    auto none = search(*os.source, std::nullopt, std::nullopt, {"en"});
    // Having nothing to search for is a success with an empty list, not an error. The final
    // request count of 1 shows that neither of these two calls reached the service.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    auto empty = awaitValue<Result<URLSubtitleInfos>>(
        [&](auto done) { os.source->searchSubtitle(std::map<std::string, std::string>{}, done); });
    EXPECT_TRUE(empty && empty->empty());
    EXPECT_EQ(os.fake.requestCount("/api/v1/subtitles"), 1u);
}

TEST(OpenSubtitles, OnlyTheFirstTenHitsAskForLinks) {
    OpenSubtitlesFake os;
    std::vector<json> ratings(25, json(5));
    os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer(ratings, 2)));
    auto results = search(*os.source, "Heat");
    ASSERT_TRUE(results);
    // Of 25 hits with two files each, the first ten are followed up: 10 * 2 = 20 link requests,
    // and as many results.
    EXPECT_EQ(os.fake.requestCount("/api/v1/download"), 20u);
    ASSERT_EQ(results->size(), 20u);
    auto first = (*results)[0];
    EXPECT_EQ(first->subtitleID(), "100");
    EXPECT_EQ(first->name(), "sub-100.srt");
    EXPECT_EQ(first->downloadURL().absoluteString(), os.fake.url("/files/100.srt"));
    EXPECT_EQ(first->site(), "OpenSubtitles");
    EXPECT_EQ((*results)[1]->subtitleID(), "101"); // files of one hit in file order
    // The score belongs to the hit, so both of its files carry it.
    EXPECT_EQ((*results)[1]->voteScore(), first->voteScore());
    auto posts = os.fake.requests("/api/v1/download");
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].header("Api-Key"), "test-key");
}

TEST(OpenSubtitles, RatingsBecomeVoteScores) {
    OpenSubtitlesFake os;
    // A rating is multiplied by ten: 6.5 becomes 65. Null and the string "8" are not numbers and
    // count as 0. 9999 would give 99990 and is held at 32767, the largest signed 16-bit value.
    os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({7, 6.5, nullptr, "8", 9999})));
    auto results = search(*os.source, "Heat");
    ASSERT_TRUE(results);
    std::vector<int> scores;
    for (const auto& r : *results)
        scores.push_back(r->voteScore());
    EXPECT_EQ(scores, (std::vector<int>{70, 65, 0, 0, 32767}));
}

TEST(OpenSubtitles, RefusalsAndBadAnswers) {
    OpenSubtitlesFake os;
    // A refused key is an error, not an empty list.
    os.fake.route("/api/v1/subtitles", jsonResponse({{"message", "You cannot consume this service"}}, 401));
    auto refused = search(*os.source, "Heat");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, "OpenSubtitles");
    // The HTTP status is passed on as the error code.
    EXPECT_EQ(refused.error().code, 401);

    // A body that isn't JSON is an error. Valid JSON whose data is not a list, as in the next
    // answer, counts as no hits.
    os.fake.route("/api/v1/subtitles", HttpFake::Response::text("<html>busy</html>", "text/html"));
    EXPECT_FALSE(search(*os.source, "Heat"));

    os.fake.route("/api/v1/subtitles", jsonResponse({{"data", "nothing"}}));
    auto odd = search(*os.source, "Heat");
    EXPECT_TRUE(odd && odd->empty());

    // A link answer without a file name drops that file only.
    os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({5, 5})));
    // Makes the link answer for file 100 come without a name; file 101 still gets through.
    os.withoutName.insert("100");
    auto partial = search(*os.source, "Heat");
    ASSERT_TRUE(partial);
    ASSERT_EQ(partial->size(), 1u);
    EXPECT_EQ((*partial)[0]->subtitleID(), "101");
}

TEST(OnlineSources, BaseURLsAndKeysAreSettings) {
    auto defaults = UserDefaults::standard();
    EXPECT_EQ(OpenSubtitleDataSource::defaultBaseURL().absoluteString(), "https://api.opensubtitles.com");
    EXPECT_EQ(AssrtSubtitleDataSource::defaultBaseURL().absoluteString(), "https://api.assrt.net");
    EXPECT_EQ(OpenSubtitleDataSource::defaultAPIKey(), "");
    // The settings are read at each call, so a changed value takes effect without building
    // anything anew.
    defaults->set("http://127.0.0.1:9/os", "subtitles.openSubtitlesBaseURL");
    defaults->set("k-1", "subtitles.openSubtitlesAPIKey");
    defaults->set("t-1", "subtitles.assrtAPIToken");
    EXPECT_EQ(OpenSubtitleDataSource::defaultBaseURL().absoluteString(), "http://127.0.0.1:9/os");
    EXPECT_EQ(OpenSubtitleDataSource::defaultAPIKey(), "k-1");
    EXPECT_EQ(AssrtSubtitleDataSource::defaultAPIToken(), "t-1");
    // The standard defaults are shared, so values left here would redirect sources created by
    // other tests. Removing a key brings the built-in value back, as the last check shows.
    for (const char* key :
         {"subtitles.openSubtitlesBaseURL", "subtitles.openSubtitlesAPIKey", "subtitles.assrtAPIToken"})
        defaults->removeObject(key);
    EXPECT_EQ(OpenSubtitleDataSource::defaultBaseURL().absoluteString(), "https://api.opensubtitles.com");
}

namespace {

// As with the other service, the source talks to the fake through its base URL and is built with a
// fixed token that the header check expects.
struct AssrtFake : AssrtServiceFake {
    std::shared_ptr<AssrtSubtitleDataSource> source =
        std::make_shared<AssrtSubtitleDataSource>("token-1", *URL::string(fake.baseURL()));
};

} // namespace

TEST(Assrt, BestVotedHitsAskForDetailsInOrder) {
    AssrtFake assrt;
    json subs = json::array();
    // The hit's number is its position plus one: the two scores of 90 belong to hits 2 and 4, and
    // the 12 at the end to hit 15.
    std::vector<json> scores = {5, 90, nullptr, 90, 3, 2, 1, 4, 6, 7, 8, 9, 10, 11, 12};
    for (size_t i = 0; i < scores.size(); ++i)
        subs.push_back(assrtHit(int(i) + 1, scores[i]));
    assrt.fake.route("/v1/sub/search", jsonResponse(assrtAnswer(subs)));
    auto results = search(*assrt.source, "Heat", 949, {"fr"});
    ASSERT_TRUE(results);
    // 90, 90 (service order), 12, 11, 10, 9, 8, 7, 6, 5: the ten best; the hit without a score
    // is not among them and would be skipped anyway.
    EXPECT_EQ(assrt.detailOrder(),
              (std::vector<std::string>{"2", "4", "15", "14", "13", "12", "11", "10", "9", "1"}));
    // Ten hits with one file each give ten results, in the order the details were asked for.
    ASSERT_EQ(results->size(), 10u);
    auto first = (*results)[0];
    EXPECT_EQ(first->voteScore(), 90);
    EXPECT_EQ(first->vendor(), "YYeTs");
    EXPECT_EQ(first->site(), "射手伪");
    EXPECT_EQ(first->sizeDesc(), "12KB");
    // This service's results are identified by the file's address, not by a number.
    EXPECT_EQ(first->subtitleID(), assrt.fake.url("/f/2.srt"));

    // From here on the name means this request and hides the helper function, so search again
    // above this line if the test grows.
    auto search = assrt.fake.requests("/v1/sub/search")[0];
    EXPECT_EQ(search.method, "POST");
    EXPECT_EQ(search.header("Authorization"), "Bearer token-1");
    // The query text is all that is sent: neither the id 949 nor the language "fr" reaches the
    // service.
    EXPECT_EQ(queryItems(search), (std::map<std::string, std::string>{{"q", "Heat"}}));
}

TEST(Assrt, FilesAreFilteredByTypeWhateverTheirCase) {
    AssrtFake assrt;
    assrt.fake.route("/v1/sub/search", jsonResponse(assrtAnswer(json::array({assrtHit(7, 10)}))));
    // Three of the six entries must drop out: the .idx file, the one without an extension and the
    // one without an address. "Movie.SRT" stays and keeps its spelling.
    json files = json::array({{{"url", assrt.fake.url("/a")}, {"f", "Movie.chs.srt"}},
                              {{"url", assrt.fake.url("/b")}, {"f", "Movie.cht.ass"}},
                              {{"url", assrt.fake.url("/c")}, {"f", "Movie.idx"}},
                              {{"url", assrt.fake.url("/d")}, {"f", "Movie.SRT"}},
                              {{"url", assrt.fake.url("/e")}, {"f", "README"}},
                              {{"f", "nourl.srt"}}});
    // Answers are set per hit number and replace the fake's usual detail for that hit.
    assrt.details["7"] = jsonResponse(assrtDetail(files));
    auto results = search(*assrt.source, "Heat");
    ASSERT_TRUE(results);
    std::vector<std::string> names;
    for (const auto& r : *results)
        names.push_back(r->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Movie.chs.srt", "Movie.cht.ass", "Movie.SRT"}));
    EXPECT_EQ((*results)[0]->sizeDesc(), "");
}

TEST(Assrt, RefusalsAndBadDetails) {
    AssrtFake assrt;
    // The left operand runs first, so the count is taken after the search without a query has
    // finished.
    EXPECT_TRUE(search(*assrt.source, std::nullopt) && assrt.fake.requestCount("/v1/sub/search") == 0);

    // The refusal sits in the JSON body, and its status field becomes the error code.
    assrt.fake.route("/v1/sub/search",
                     jsonResponse({{"status", 101}, {"errmsg", "search keyword too short"}}));
    auto refused = search(*assrt.source, "H");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().domain, "assrt");
    EXPECT_EQ(refused.error().code, 101);

    assrt.fake.route("/v1/sub/search", HttpFake::Response::text("not json"));
    EXPECT_FALSE(search(*assrt.source, "Heat"));

    // A detail that is not JSON, or lists two releases, costs only that hit's extra files.
    assrt.fake.route("/v1/sub/search",
                     jsonResponse(assrtAnswer(json::array({assrtHit(1, 9), assrtHit(2, 8)}))));
    assrt.details["1"] = HttpFake::Response::text("oops");
    // Two releases in one detail, with a file each. The first is used and the second ignored, so
    // "y.srt" never shows up.
    json two = assrtAnswer(
        json::array({{{"filelist", json::array({{{"url", assrt.fake.url("/x")}, {"f", "x.srt"}}})}},
                     {{"filelist", json::array({{{"url", assrt.fake.url("/y")}, {"f", "y.srt"}}})}}}));
    assrt.details["2"] = jsonResponse(two);
    auto results = search(*assrt.source, "Heat");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0]->name(), "x.srt");
}

TEST(OnlineResults, APickedResultDownloadsAndParses) {
    OpenSubtitlesFake os;
    os.fake.route("/api/v1/subtitles", jsonResponse(openSubtitlesAnswer({8})));
    os.fake.route("/files/100.srt",
                  HttpFake::Response::text("1\n00:00:01,000 --> 00:00:02,000\nOnline cue\n"));
    auto results = search(*os.source, "Heat");
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    auto picked = (*results)[0];
    // Shared with the callback, which the result keeps and which may therefore outlive this scope.
    // A promise takes one value, so the callback must fire once.
    auto promise = std::make_shared<std::promise<Status>>();
    // Set before enabling, because enabling starts the download and its end could otherwise go
    // unnoticed.
    picked->onParseFinished = [promise](Status s) { promise->set_value(s); };
    picked->setIsEnabled(true);
    // The time limit turns a download that never finishes into a failure instead of a hanging run.
    ASSERT_EQ(promise->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto shown = searchNow(*picked, 1.5, CGSize{640, 360});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->render.isLeft());
}

TEST(Assrt, AHitWithoutAScoreFetchesNoDetail) {
    AssrtFake assrt;
    assrt.fake.route(
        "/v1/sub/search",
        jsonResponse(assrtAnswer(json::array({assrtHit(1, nullptr), assrtHit(2, 1.5), assrtHit(3, 0)}))));
    auto results = search(*assrt.source, "Heat");
    ASSERT_TRUE(results);
    // Zero is a score, so hit 3 is followed up. Null and the fraction 1.5 both count as having
    // none.
    EXPECT_EQ(assrt.detailOrder(), std::vector<std::string>{"3"});
}
