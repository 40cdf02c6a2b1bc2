// The TMDB readers on answers written from TMDB's forms: kinds and guards, the season, episode
// and credit rules, and the language rules under the language settings that decide them.
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/TMDBMovieInfo.h"
#include "Corvane_iOS/Model/TMDBTVInfo.h"
#include "Corvane_iOS/Scraper/TMDBSearchResult.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/TimeZone.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// Each test starts with its own log folder, a fixed time zone and English. These are process-wide
// settings that the readers consult while parsing, so a test that needs another language sets it
// before calling fromJSON, and TearDown undoes the settings so that the next test does not inherit
// them.
class TMDBRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder carries the running test's name, so the logs of two tests do not land in one
        // place.
        folder = freshFolder(std::string("tmdb-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        CXLogger::configure({systemLog, folder + "/logs"});
        // West of UTC, where a UTC midnight read in the device's zone fell a day early.
        TimeZone::setCurrent(TimeZone::withIdentifier("America/Los_Angeles"));
        // English is the starting point for the tests that do not choose a language. It also
        // decides texts such as the "Guest Star" title checked below.
        setLanguage(LocalLanguageType::lt_English);
    }
    // The stored language and the zone override outlive the fixture object, so they have to be
    // cleared here. Pending log lines are flushed before the logger is reset.
    void TearDown() override {
        UserDefaults::standard()->removeObject(kLocalLanguageTypeKey);
        TimeZone::setCurrent(std::nullopt);
        CXLogger::flush();
        CXLogger::reset();
    }
    // Stores the raw value under the key the app reads. It affects records read afterwards; a
    // record that has already been read keeps its fields.
    static void setLanguage(LocalLanguageType type) {
        UserDefaults::standard()->set(rawValue(type), kLocalLanguageTypeKey);
    }
    // Flushes before looking, because a line just logged may not have reached the captured log
    // yet.
    std::vector<std::string> infoLines() {
        CXLogger::flush();
        return systemLog->lines();
    }

    std::string folder;
    // Created with the fixture, so it exists when SetUp hands it to the logger. Shared ownership
    // lets the logger and the test hold the same log.
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
};

// The smallest season that reads. The episodes key is written even for an empty list, since a
// season without that key is rejected. Votes, credits and dates are left for the test to add.
json season(int64_t id, int64_t number, json episodes) {
    return {{"id", id}, {"season_number", number}, {"episodes", std::move(episodes)}};
}

// A vote of 0 stands for an unrated episode and stays out of the season's average. The id and the
// episode number must both be integers for the episode to read.
json episode(int64_t id, int64_t number, double vote = 0, json crew = json::array()) {
    return {{"id", id}, {"episode_number", number}, {"vote_average", vote}, {"crew", std::move(crew)}};
}

// Wraps the fields in the "tv" object the show reader expects. A show needs a season that reads,
// so season 1 without episodes is added when the caller gives none; seasons passed by the caller
// are left as they are.
json show(json tv) {
    if (!tv.contains("seasons")) tv["seasons"] = json::array({season(1, 1, json::array())});
    return {{"tv", std::move(tv)}};
}

TEST_F(TMDBRecords, SearchHitsReadTheirKindAndFallBacks) {
    // The guards in turn: the kind is matched with its case, the record must sit under the key of
    // its kind, and the id must be an integer. JSON parses 1.0 as a floating-point number, so it
    // fails although its value is whole.
    EXPECT_FALSE(TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"movie","movie":{"id":1}})")));
    EXPECT_FALSE(TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"MOVIE","tvShow":{"id":1}})")));
    EXPECT_FALSE(TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"TV","tvShow":{"id":1.0}})")));
    EXPECT_FALSE(TMDBSearchResult::fromJSON(json::object()));

    // An id is enough for a hit. Missing numbers become 0 and a missing flag false, while missing
    // texts, dates and lists stay empty optionals.
    auto bare = TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"MOVIE","movie":{"id":949}})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, 949);
    EXPECT_EQ(bare->mediaType, MediaType::Movie);
    EXPECT_EQ(bare->popularity, 0);
    EXPECT_FALSE(bare->adult);
    EXPECT_FALSE(bare->name || bare->releaseDate || bare->originalCountry);

    // Both dates are given, and release_date wins over first_air_date. Midnight UTC on 20 January
    // is 16:00 on 19 January in Los Angeles, so formatting in the device's zone would give
    // 2008-01-19.
    auto hit = TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"TV","tvShow":{
        "id":1396, "title":"Breaking Bad", "original_title":"Breaking Bad", "popularity":5, "adult":true,
        "release_date":"2008-01-20T00:00:00.000Z", "first_air_date":"2007-01-01T00:00:00.000Z",
        "origin_country":["US","CA"], "vote_average":"8.9"}})"));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->mediaType, MediaType::TV);
    EXPECT_EQ(hit->name, "Breaking Bad");
    EXPECT_EQ(hit->originalName, "Breaking Bad");
    EXPECT_EQ(hit->releaseDate, "2008-01-20") << "the day TMDB gives, also west of UTC";
    EXPECT_EQ(hit->popularity, 5);
    EXPECT_TRUE(hit->adult);
    EXPECT_EQ(hit->voteAverage, 0) << "a number written as text is no number";
    EXPECT_EQ(hit->originalCountry, (std::vector<std::string>{"US", "CA"}));

    // Here one number among the countries discards the whole list, "US" included. Genres and
    // credits behave differently: a bad element is skipped and the others stay.
    auto bareDate = TMDBSearchResult::fromJSON(json::parse(R"({"media_type":"MOVIE","movie":{
        "id":2, "release_date":"2008-01-20", "first_air_date":"2007-01-01T00:00:00.000Z",
        "origin_country":["US",1]}})"));
    ASSERT_TRUE(bareDate);
    EXPECT_FALSE(bareDate->releaseDate) << "a bare date gives none, and the other key is not tried";
    EXPECT_FALSE(bareDate->originalCountry) << "a list with an element of another kind is missing";
}

TEST_F(TMDBRecords, ShowsNeedAnIdAndASeasonThatReads) {
    // Season numbers without a "tv" object make no show, and neither does an id written as text.
    EXPECT_FALSE(TMDBTVInfo::fromJSON(json::parse(R"({"season_numbers":[1]})")));
    EXPECT_FALSE(TMDBTVInfo::fromJSON(show({{"id", "1396"}})));
    // The season has an id and a number but no episodes key, so it does not read, and the show is
    // left without a season.
    json withoutEpisodes = {
        {"tv", {{"id", 1396}, {"seasons", json::array({{{"id", 3572}, {"season_number", 1}}})}}}};
    EXPECT_FALSE(TMDBTVInfo::fromJSON(withoutEpisodes));

    // The same show now reads, because current_season supplies the season that was lacking. The
    // unreadable one is still dropped, so allSeasons is present but empty. Both added keys sit
    // beside "tv", not inside it.
    json current = withoutEpisodes;
    current["current_season"] = season(3572, 1, json::array());
    current["season_numbers"] = {0, 1, 2};
    auto tv = TMDBTVInfo::fromJSON(current);
    ASSERT_TRUE(tv);
    ASSERT_TRUE(tv->allSeasons);
    EXPECT_TRUE(tv->allSeasons->empty());
    ASSERT_TRUE(tv->currentSeason);
    EXPECT_EQ(tv->currentSeason->tvId, 1396) << "the show's id is handed to its seasons";
    EXPECT_EQ(tv->seasonNumbers, (std::vector<int64_t>{0, 1, 2})) << "the reader keeps the proxy's order";

    // Since equality looks at the id alone, comparing two whole records would not notice a wrong
    // name or date. That is why the tests here check fields one by one.
    json other = show({{"id", 1}, {"name", "Heat"}});
    TMDBTVInfo a = *TMDBTVInfo::fromJSON(other);
    other["tv"]["name"] = "Other";
    EXPECT_EQ(a, *TMDBTVInfo::fromJSON(other)) << "records are equal by id";
    EXPECT_EQ(a.releaseDate, std::nullopt);
}

TEST_F(TMDBRecords, ShowFieldsAndTheirCredits) {
    // Without a release_date the first_air_date gives the day, and the first of the two countries
    // is taken. The genre with a text id is dropped. In the crew, "DIRECTOR" matches despite its
    // case, but "Director of Photography" does not, so the whole job text is compared.
    // "Screenplay" is not a kept job, and the writer has no id.
    auto tv = TMDBTVInfo::fromJSON(show(json::parse(R"({
        "id": 1396, "name": "Breaking Bad", "first_air_date": "2008-01-20T00:00:00.000Z",
        "origin_country": ["US", "CA"], "genres": [{"id": 18, "name": "Drama"}, {"id": "80"}],
        "credits": {"cast": [{"id": 17419, "credit_id": "c1", "name": "Bryan Cranston"}, {"name": "no id"}],
                    "crew": [{"id": 66633, "credit_id": "c2", "job": "DIRECTOR"},
                             {"id": 1, "credit_id": "c3", "job": "Director of Photography"},
                             {"id": 2, "credit_id": "c4", "job": "Screenplay"},
                             {"credit_id": "c5", "job": "Writer"}],
                    "guest_stars": [{"id": 3, "credit_id": "c6"}]}})")));
    ASSERT_TRUE(tv);
    EXPECT_EQ(tv->releaseDate, "2008-01-20");
    EXPECT_EQ(tv->originalCountry, "US");
    ASSERT_TRUE(tv->genres);
    ASSERT_EQ(tv->genres->size(), 1u);
    EXPECT_EQ(tv->genres->at(0).name, "Drama");
    ASSERT_TRUE(tv->credits);
    ASSERT_EQ(tv->credits->size(), 2u) << "cast, then the kept crew; a show's guest stars are not read";
    EXPECT_EQ(tv->credits->at(0).job, CreditJob::Cast);
    EXPECT_EQ(tv->credits->at(1).job, CreditJob::Director);

    // An empty value of the right kind gives an empty list. A missing key, or credits given as an
    // array instead of an object, gives no list at all.
    auto none = TMDBTVInfo::fromJSON(show({{"id", 1},
                                           {"credits", json::object()},
                                           {"genres", json::array()},
                                           {"origin_country", json::array()}}));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->credits, std::vector<TMDBCredit>{})
        << "a credits object without lists gives an empty list";
    EXPECT_EQ(none->genres, std::vector<TMDBGenres>{});
    EXPECT_FALSE(none->originalCountry);
    auto missing = TMDBTVInfo::fromJSON(show({{"id", 1}, {"credits", json::array()}}));
    EXPECT_FALSE(missing->credits);
    EXPECT_FALSE(missing->genres);
}

TEST_F(TMDBRecords, SeasonsReadTheirGuardEpisodesVotesAndDirectors) {
    json director = {{"id", 66633}, {"credit_id", "d1"}, {"job", "Director"}};
    json otherDirector = {{"id", 7}, {"credit_id", "d2"}, {"job", "director"}};
    // The episodes come as 3, 1, 2 to show that the reader sorts them by number. The first
    // director appears in episodes 3 and 1, and the second one's job is in lower case.
    json s = season(3572, 1,
                    json::array({episode(3, 3, 6.0, {director}),
                                 episode(1, 1, 8.0, {director, otherDirector}),
                                 episode(2, 2, 0),
                                 {{"id", 9}, {"name", "no number"}}}));
    // The season's own credits object is what lets the episode directors be added. The 2.0 below
    // is a decoy that must not become the season's vote.
    s["credits"] = {{"cast", json::array({{{"id", 17419}, {"credit_id", "c1"}}})},
                    {"crew", json::array({director})}};
    s["vote_average"] = 2.0;
    s["air_date"] = "2008-01-20T00:00:00.000Z";
    s["title"] = "Season 1";
    auto tv = TMDBTVInfo::fromJSON(show({{"id", 1396}, {"seasons", {s}}}));
    ASSERT_TRUE(tv && tv->allSeasons && tv->allSeasons->size() == 1u);
    const auto& read = tv->allSeasons->front();
    EXPECT_EQ(read.name, "Season 1");
    EXPECT_EQ(read.releaseDate, "2008-01-20");
    ASSERT_TRUE(read.episodes);
    ASSERT_EQ(read.episodes->size(), 3u) << "an episode without a number is left out";
    EXPECT_EQ(read.episodes->at(0).episodeNumber, 1);
    EXPECT_EQ(read.episodes->at(2).episodeNumber, 3);
    EXPECT_EQ(read.episodes->at(0).seasonId, 3572);
    EXPECT_EQ(read.episodes->at(0).tvId, 1396);
    // (8.0 + 6.0) / 2 = 7.0. Counting the unrated episode 2 would give about 4.67.
    EXPECT_DOUBLE_EQ(read.voteAverage, 7.0) << "the episodes' positive votes, not the season's own";
    ASSERT_TRUE(read.credits);
    // Cast, the season's crew, then each episode director once (the season's own director again).
    ASSERT_EQ(read.credits->size(), 4u);
    EXPECT_EQ(read.credits->at(1).creditId, "d1");
    EXPECT_EQ(read.credits->at(2).creditId, "d1");
    EXPECT_EQ(read.credits->at(3).creditId, "d2");

    // One season has rated episodes but no credits, one has no episodes, and one has a text
    // number. The last is dropped without failing the show, and an average over no episodes is 0.
    json bare = season(10, 2, json::array({episode(1, 1, 5.0, {director})}));
    json empty = season(11, 3, json::array());
    json textNumber = season(12, 4, json::array());
    textNumber["season_number"] = "4";
    auto more = TMDBTVInfo::fromJSON(show({{"id", 1396}, {"seasons", {bare, empty, textNumber}}}));
    ASSERT_TRUE(more && more->allSeasons);
    ASSERT_EQ(more->allSeasons->size(), 2u) << "a season numbered by text does not read";
    EXPECT_FALSE(more->allSeasons->at(0).credits) << "without its own credits the directors are dropped";
    EXPECT_EQ(more->allSeasons->at(1).episodes, std::vector<TMDBTVEpisodeInfo>{});
    EXPECT_EQ(more->allSeasons->at(1).voteAverage, 0);
}

TEST_F(TMDBRecords, EpisodesReadGuestStarsThenTheKeptCrew) {
    // The season and show ids come from the caller, as the episode's JSON does not hold them. A
    // "cast" key is not read for an episode, so "x" is missing from the result, and the
    // photography credit is not a kept job. That leaves two guest stars and the writer.
    auto e = TMDBTVEpisodeInfo::fromJSON(
        json::parse(R"({"id": 62092, "episode_number": 7, "title": "Cat's in the Bag",
        "guest_stars": [{"id": 1, "credit_id": "g1"}, {"id": 2, "credit_id": "g2"}],
        "cast": [{"id": 5, "credit_id": "x"}],
        "crew": [{"id": 3, "credit_id": "w1", "job": "Writer"}, {"id": 4, "job": "Director of Photography"}]})"),
        3572, 1396);
    ASSERT_TRUE(e && e->credits);
    EXPECT_EQ(e->name, "Cat's in the Bag");
    ASSERT_EQ(e->credits->size(), 3u);
    EXPECT_EQ(e->credits->at(0).job, CreditJob::GuestStar);
    EXPECT_EQ(e->credits->at(1).job, CreditJob::GuestStar);
    EXPECT_EQ(e->credits->at(2).job, CreditJob::Writer);
    // Unlike a show or a season, an episode without credit keys gets an empty list instead of
    // none. An episode number of 1.5 is not an integer, so that episode does not read.
    auto plain = TMDBTVEpisodeInfo::fromJSON(json::parse(R"({"id": 1, "episode_number": 1})"), 0, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->credits, std::vector<TMDBCredit>{}) << "an episode always has a credit list";
    EXPECT_FALSE(TMDBTVEpisodeInfo::fromJSON(json::parse(R"({"id": 1, "episode_number": 1.5})"), 0, 0));
}

TEST_F(TMDBRecords, CreditJobsMatchTheirRawTextsExactly) {
    // Raw texts are matched with their case, whereas crew jobs in an answer are read whatever
    // their case.
    EXPECT_EQ(CreditJobFromRawValue("guest star"), CreditJob::GuestStar);
    EXPECT_EQ(CreditJobFromRawValue("GuestStar"), std::nullopt);
    EXPECT_EQ(CreditJobFromRawValue("Director"), std::nullopt);
    // The jobs are listed by hand, so a new one has to be added here to have its raw text and
    // title checked.
    for (CreditJob job : {CreditJob::Director, CreditJob::Producer, CreditJob::Writer, CreditJob::Novel,
                          CreditJob::Cast, CreditJob::GuestStar}) {
        EXPECT_EQ(CreditJobFromRawValue(rawValue(job)), job);
        EXPECT_FALSE(localizedTitle(job).empty()) << rawValue(job);
    }
    EXPECT_EQ(localizedTitle(CreditJob::GuestStar), "Guest Star");
}

TEST_F(TMDBRecords, MoviesReadTheirCompanyCountryAndCollection) {
    EXPECT_FALSE(TMDBMovieInfo::fromJSON(json::parse(R"({"id": "949"})")));
    // The company list is empty, so there is no country to take, even with "US" on the movie
    // itself. The collection's name comes from its title, and the part with a text id is skipped
    // while the others keep their order.
    auto movie = TMDBMovieInfo::fromJSON(json::parse(R"({"id": 949, "title": "Heat", "imdb_id": "tt0113277",
        "release_date": "1995-12-15T00:00:00.000Z", "origin_country": ["US"], "production_companies": [],
        "belongs_to_collection": {"id": 10, "title": "Heat Collection", "parts": [{"id": 10}, {"id": "x"}, {"id": 20}]}})"));
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->name, "Heat");
    EXPECT_EQ(movie->releaseDate, "1995-12-15");
    EXPECT_FALSE(movie->originalCountry) << "a movie's own origin_country is not read";
    ASSERT_TRUE(movie->collection);
    EXPECT_EQ(movie->collection->name, "Heat Collection");
    EXPECT_EQ(movie->collection->partIds, (std::vector<int64_t>{10, 20}));

    // The first company decides the country. A collection whose id is text is dropped without
    // failing the movie, and an empty parts list gives an empty list of ids.
    auto company = TMDBMovieInfo::fromJSON(json::parse(R"({"id": 1, "production_companies":
        [{"origin_country": "FR"}, {"origin_country": "US"}], "belongs_to_collection": {"id": "10"}})"));
    EXPECT_EQ(company->originalCountry, "FR");
    EXPECT_FALSE(company->collection);
    auto noParts =
        TMDBMovieInfo::fromJSON(json::parse(R"({"id": 1, "belongs_to_collection": {"id": 3, "parts": []}})"));
    EXPECT_EQ(noParts->collection->partIds, std::vector<int64_t>{});
}

TEST_F(TMDBRecords, LogosFollowTheLanguageThenTheOriginalLanguage) {
    // The vote counts work against the language rules: the logo without a language has the most
    // votes and the English one the fewest, so a pick by votes alone would fail the first cases.
    json logos = json::parse(R"({"logos": [
        {"file_path": "/en.png", "iso_639_1": "en", "vote_count": 5},
        {"file_path": "/zh.png", "iso_639_1": "zh", "vote_count": 10},
        {"file_path": "/none.png", "iso_639_1": null, "vote_count": 20}]})");
    // An empty original leaves the original_language key out of the JSON altogether.
    struct Case {
        LocalLanguageType language;
        std::optional<std::string> original;
        std::string logo;
    };
    // Chinese finds its own logo. French has none, so the original language decides, and "EN"
    // matches "en". German has no logo either, which leaves the one without a language.
    for (const auto& c : std::vector<Case>{{LocalLanguageType::lt_ChineseSimplified, "en", "/zh.png"},
                                           {LocalLanguageType::lt_French, "en", "/en.png"},
                                           {LocalLanguageType::lt_French, "EN", "/en.png"},
                                           {LocalLanguageType::lt_French, "de", "/none.png"},
                                           {LocalLanguageType::lt_French, std::nullopt, "/none.png"}}) {
        setLanguage(c.language);
        json movie = {{"id", 1}, {"images", logos}};
        if (c.original) movie["original_language"] = *c.original;
        EXPECT_EQ(TMDBMovieInfo::fromJSON(movie)->logoPath, c.logo) << c.original.value_or("none");
        // The same fields are read again as a show, so both readers are held to one rule.
        json tv = movie;
        EXPECT_EQ(TMDBTVInfo::fromJSON(show(tv))->logoPath, c.logo);
    }
    setLanguage(LocalLanguageType::lt_French);
    // Here the English logo has 30 votes against 5, which separates the language rule from a pick
    // by votes. The second logo lacks the language key instead of holding null.
    json lessVoted = json::parse(R"({"id": 1, "images": {"logos": [
        {"file_path": "/en.png", "iso_639_1": "en", "vote_count": 30},
        {"file_path": "/none.png", "vote_count": 5}]}})");
    EXPECT_EQ(TMDBMovieInfo::fromJSON(lessVoted)->logoPath, "/none.png")
        << "without an original language the first logo without one matches";
    EXPECT_FALSE(TMDBMovieInfo::fromJSON(json::parse(R"({"id": 1, "images": {"logos": []}})"))->logoPath);
    // One element that is not an object costs the whole list, so "/a" is not used.
    EXPECT_FALSE(
        TMDBMovieInfo::fromJSON(json::parse(R"({"id": 1, "images": {"logos": [{"file_path": "/a"}, 1]}})"))
            ->logoPath);
}

TEST_F(TMDBRecords, CertificationsPreferTheRegionThenTheUnitedStates) {
    // Reads the entries as one movie's releases. The language is not a parameter, so it has to be
    // set before the call.
    auto rating = [](const char* entries) {
        json movie = {{"id", 1}, {"releases", {{"countries", json::parse(entries)}}}};
        return TMDBMovieInfo::fromJSON(movie)->certification;
    };
    // Simplified Chinese looks for CN first. An empty CN text falls back to the US "R", and "cn"
    // in lower case still matches and wins over the US entry.
    setLanguage(LocalLanguageType::lt_ChineseSimplified);
    EXPECT_EQ(rating(R"([{"iso_3166_1":"US","certification":"R"},{"iso_3166_1":"CN","certification":""}])"),
              "R");
    EXPECT_EQ(rating(R"([{"iso_3166_1":"cn","certification":"PG"},{"iso_3166_1":"US","certification":"R"}])"),
              "PG");
    // A later CN entry without a certification cancels the earlier "PG". The result is then the US
    // "R", or nothing when there is no US entry, as in the next check.
    EXPECT_EQ(rating(R"([{"iso_3166_1":"US","certification":"R"},{"iso_3166_1":"CN","certification":"PG"},
                         {"iso_3166_1":"CN"}])"),
              "R");
    EXPECT_EQ(rating(R"([{"iso_3166_1":"CN","certification":"PG"},{"iso_3166_1":"CN"}])"), std::nullopt);
    setLanguage(LocalLanguageType::lt_English);
    // With US as the region, a later entry with an empty text does not displace the earlier "PG".
    EXPECT_EQ(rating(R"([{"iso_3166_1":"US","certification":"PG"},{"iso_3166_1":"US","certification":""}])"),
              "PG");

    // Shows keep their ratings under other keys than movies: content_ratings, results and rating
    // in place of releases, countries and certification.
    json tv =
        show({{"id", 1},
              {"content_ratings", {{"results", json::parse(R"([{"iso_3166_1":"US","rating":"TV-MA"}])")}}}});
    EXPECT_EQ(TMDBTVInfo::fromJSON(tv)->certification, "TV-MA");
    // Countries given as an object instead of a list leave the certification empty, but the movie
    // still reads.
    EXPECT_FALSE(
        TMDBMovieInfo::fromJSON(json::parse(R"({"id":1,"releases":{"countries":{}}})"))->certification);
}

TEST_F(TMDBRecords, ChineseRegionNamesTakeAChineseAlternativeTitle) {
    // The candidates in order: TW is another region, the first CN title is empty, "cn" matches
    // despite its case and is taken, and "fire" comes later and has no Chinese characters.
    json heat = json::parse(
        R"({"id": 949, "title": "Heat", "original_title": "Heat", "alternative_titles": {"titles": [
        {"iso_3166_1": "TW", "title": "烈火悍將"}, {"iso_3166_1": "CN", "title": ""},
        {"iso_3166_1": "cn", "title": "盗火线"}, {"iso_3166_1": "CN", "title": "fire"}]}})");
    setLanguage(LocalLanguageType::lt_ChineseSimplified);
    auto movie = TMDBMovieInfo::fromJSON(heat);
    EXPECT_EQ(movie->name, "盗火线");
    EXPECT_EQ(movie->originalName, "Heat");
    // Counts matching lines, so a replacement logged twice would fail too. The replaced name goes
    // to the log while originalName stays "Heat".
    int logged = 0;
    for (const auto& line : infoLines())
        logged += line.find("No Chinese Movie Name, Update from Heat to 盗火线") != std::string::npos;
    EXPECT_EQ(logged, 1);

    // "Heat" is added after the Chinese title and still keeps the name, so the whole list is
    // checked for the current name before a replacement is chosen.
    json listed = heat;
    listed["alternative_titles"]["titles"].push_back({{"iso_3166_1", "CN"}, {"title", "Heat"}});
    EXPECT_EQ(TMDBMovieInfo::fromJSON(listed)->name, "Heat") << "the name is itself a Chinese title";
    // Some Chinese characters in the name are enough to keep it, even mixed with Latin letters and
    // not among the listed titles.
    json han = heat;
    han["title"] = "Heat 盗火";
    EXPECT_EQ(TMDBMovieInfo::fromJSON(han)->name, "Heat 盗火");

    json tv = show(
        {{"id", 1396},
         {"name", "Breaking Bad"},
         {"alternative_titles", {{"results", json::parse(R"([{"iso_3166_1":"CN","title":"绝命毒师"}])")}}}});
    EXPECT_EQ(TMDBTVInfo::fromJSON(tv)->name, "绝命毒师") << "a show's titles may come as results";

    // The list does hold a TW title, but Traditional Chinese does not take it, nor does it borrow
    // the CN one.
    setLanguage(LocalLanguageType::lt_ChineseTraditional);
    EXPECT_EQ(TMDBMovieInfo::fromJSON(heat)->name, "Heat") << "only the CN region";
    EXPECT_EQ(TMDBTVInfo::fromJSON(tv)->name, "Breaking Bad");
}

} // namespace
