// Records built from scraped TMDB results: fresh ids and dates, bare image paths, list rules.
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Model/TMDBCreditList.h"

#include "Platform/Foundation/DateFormatter.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Follows scraped TMDB data through its two steps: JSON is read into plain TMDB structs, and these
// are built into model records. credit and heat supply ready structs for the second step, while
// the last two tests begin with JSON. Each build takes new ids, leaves image paths bare, and turns
// an empty path or list into an absent one. The job of a credit decides nothing about its person:
// a person record depends on the person id, and 0 gives none.
TMDBCredit credit(int64_t personId, CreditJob job, std::optional<std::string> profile = "/p.jpg") {
    TMDBCredit c;
    c.creditId = "52fe4250c3a36847f80149f3";
    c.personId = personId;
    c.gender = 2;
    c.name = "Al Pacino";
    c.profilePath = std::move(profile);
    c.job = job;
    c.characterName = "Vincent Hanna";
    return c;
}

// One filled-in movie with awkward values mixed in on purpose: an empty backdrop path, an absent
// logo, a genre without a name and a director with person id 0 and an empty profile path. The
// tests count on these, so a change here changes their expected numbers.
TMDBMovieInfo heat() {
    TMDBMovieInfo m;
    m.id = 949;
    m.imdbId = "tt0113277";
    m.name = "Heat";
    m.originalName = "Heat";
    m.overview = "Obsessive master thief...";
    m.posterPath = "/umSVjVdbVwtx5ryCA2QXL44Durm.jpg";
    m.backdropPath = "";
    m.logoPath = std::nullopt;
    m.releaseDate = "1995-12-15";
    m.popularity = 41.5;
    m.voteAverage = 7.9;
    m.certification = "R";
    m.genres = std::vector<TMDBGenres>{{80, "Crime"}, {18, std::nullopt}, {28, "Action"}};
    m.credits = std::vector<TMDBCredit>{credit(1158, CreditJob::Cast), credit(0, CreditJob::Director, "")};
    TMDBMovieCollectionInfo c;
    c.id = 1;
    c.name = "Heat Collection";
    c.posterPath = "/c.jpg";
    c.partIds = std::vector<int64_t>{1, 2, 3, 4, 5};
    m.collection = c;
    return m;
}

// Writes the time as well as the day, so a test can see that a release date such as 1995-12-15
// lands exactly on midnight in the formatter's own time zone.
std::string localDayText(const Date& date) {
    DateFormatter f;
    f.setDateFormat("yyyy-MM-dd HH:mm:ss");
    return f.string(date);
}

} // namespace

TEST(TMDBBuilders, MovieCopiesFieldsAndKeepsBareImagePaths) {
    auto movie = MediaItemMovieInfo::fromTmdbMovie(heat());
    EXPECT_EQ(movie.tmdbID, 949);
    EXPECT_EQ(movie.imdbID, "tt0113277");
    EXPECT_EQ(movie.certification, "R");
    ASSERT_TRUE(movie.posterImage);
    EXPECT_EQ(movie.posterImage->absoluteString(), "/umSVjVdbVwtx5ryCA2QXL44Durm.jpg");
    // The path is kept as TMDB gives it, with no scheme added, so it is not yet an address that
    // can be loaded.
    EXPECT_FALSE(movie.posterImage->scheme());
    EXPECT_FALSE(movie.backdropImage) << "empty path";
    EXPECT_FALSE(movie.logoImage);
    ASSERT_TRUE(movie.releaseDate);
    EXPECT_EQ(localDayText(*movie.releaseDate), "1995-12-15 00:00:00");
    EXPECT_TRUE(movie.createDate && movie.updateDate);
    EXPECT_FALSE(movie.localNfoGenres);

    ASSERT_TRUE(movie.collectionInfo);
    // The count starts at 1 for the movie being built; the five part ids in the source do not
    // enter into it.
    EXPECT_EQ(movie.collectionInfo->movieCount, 1);
    EXPECT_FALSE(movie.collectionInfo->mediaItems);
    EXPECT_EQ(movie.collectionInfo->posterImage->absoluteString(), "/c.jpg");

    // The genre without a name is still kept as a record. Only the joined text leaves it out,
    // which gives "Crime,Action" from three genres.
    ASSERT_EQ(movie.genresInfoList->size(), 3u);
    EXPECT_EQ(movie.genresText(), "Crime,Action");
    ASSERT_EQ(movie.creditInfoList->size(), 2u);
    const auto& cast = movie.creditInfoList->at(0);
    EXPECT_EQ(cast.job, CreditJob::Cast);
    EXPECT_EQ(cast.tmdbCreditID, "52fe4250c3a36847f80149f3");
    EXPECT_EQ(cast.characterName, "Vincent Hanna");
    ASSERT_TRUE(cast.personInfo);
    EXPECT_EQ(cast.personInfo->tmdbID, 1158);
    EXPECT_EQ(cast.personInfo->name, "Al Pacino");
    EXPECT_EQ(cast.personInfo->profileImage->absoluteString(), "/p.jpg");
    EXPECT_NE(cast.personInfo->id, cast.id);
    const auto& director = movie.creditInfoList->at(1);
    EXPECT_FALSE(director.personInfo) << "person id 0";
    EXPECT_FALSE(director.profileImage) << "empty profile path";
}

TEST(TMDBBuilders, EveryBuildTakesFreshIds) {
    auto a = MediaItemMovieInfo::fromTmdbMovie(heat());
    auto b = MediaItemMovieInfo::fromTmdbMovie(heat());
    // A set drops repeats, so its size matches the full count only if no id is used twice, within
    // one movie or between the two.
    std::set<UUID> ids;
    for (const auto* m : {&a, &b}) {
        ids.insert(m->id);
        ids.insert(m->collectionInfo->id);
        for (const auto& g : *m->genresInfoList)
            ids.insert(g.id);
        for (const auto& c : *m->creditInfoList) {
            ids.insert(c.id);
            if (c.personInfo) ids.insert(c.personInfo->id);
        }
    }
    // For each movie: itself, its collection, three genres, two credits and one person, which
    // makes 8, and 16 for both. There is one person and not two because the director has person id
    // 0.
    EXPECT_EQ(ids.size(), 2u * (1 + 1 + 3 + 2 + 1));
}

TEST(TMDBBuilders, EmptyOrAbsentListsStayAbsent) {
    auto m = heat();
    // An empty list and an absent one end up the same here. Rows from the library store behave
    // differently: there an empty list stays present.
    m.genres = std::vector<TMDBGenres>{};
    m.credits = std::nullopt;
    m.collection = std::nullopt;
    m.name = std::nullopt;
    m.imdbId = std::nullopt;
    // A date without its day does not fit the expected form and gives no release date, not the
    // first of the month.
    m.releaseDate = "1995-12";
    auto movie = MediaItemMovieInfo::fromTmdbMovie(m);
    EXPECT_FALSE(movie.genresInfoList);
    EXPECT_FALSE(movie.creditInfoList);
    EXPECT_FALSE(movie.collectionInfo);
    EXPECT_FALSE(movie.name) << "originalName does not stand in";
    EXPECT_FALSE(movie.imdbID);
    EXPECT_FALSE(movie.releaseDate);
    EXPECT_FALSE(movie.genresText());
    // Absent lists must leave no key in the encoded text, neither null nor an empty array.
    auto j = nlohmann::json::parse(*ModelJSON::encode(movie));
    EXPECT_FALSE(j.contains("genresInfoList"));
    EXPECT_FALSE(j.contains("creditInfoList"));
}

TEST(TMDBBuilders, ShowTakesOnlyTheCurrentSeason) {
    TMDBTVInfo tv;
    tv.id = 1396;
    tv.name = "Breaking Bad";
    tv.posterPath = "/ggFHVNu6YYI5L9pCfOacjizRGt.jpg";
    tv.releaseDate = "2008-01-20";
    tv.genres = std::vector<TMDBGenres>{};
    tv.credits = std::vector<TMDBCredit>{};
    // Season numbers and five season entries are present, but neither is used: without a current
    // season there is no season list, and seasonsCount stays 0.
    tv.seasonNumbers = std::vector<int64_t>{1, 2, 3, 4, 5};
    tv.allSeasons = std::vector<TMDBTVSeasonsInfo>(5);
    auto noCurrent = MediaItemTVInfo::fromTmdbTV(tv);
    EXPECT_FALSE(noCurrent.seasonInfoList);
    EXPECT_FALSE(noCurrent.genresInfoList);
    EXPECT_FALSE(noCurrent.creditInfoList);
    EXPECT_EQ(noCurrent.seasonsCount, 0);
    EXPECT_EQ(noCurrent.posterImage->absoluteString(), "/ggFHVNu6YYI5L9pCfOacjizRGt.jpg");

    TMDBTVSeasonsInfo specials;
    specials.id = 3577;
    // Season 0 is a proper season and must be built like any other, not taken for a missing one.
    specials.seasonNumber = 0;
    specials.posterPath = "";
    specials.releaseDate = "2009-02-17";
    specials.episodes = std::vector<TMDBTVEpisodeInfo>(2);
    specials.episodes->at(0).episodeNumber = 1;
    specials.episodes->at(0).id = 62085;
    specials.episodes->at(0).stillPath = "/s.jpg";
    specials.episodes->at(0).credits = std::vector<TMDBCredit>{credit(7, CreditJob::GuestStar)};
    specials.episodes->at(1).episodeNumber = 2;
    specials.credits = std::vector<TMDBCredit>{};
    tv.currentSeason = specials;
    auto show = MediaItemTVInfo::fromTmdbTV(tv);
    // One season, although allSeasons still holds five entries.
    ASSERT_EQ(show.seasonInfoList->size(), 1u);
    const auto& season = show.seasonInfoList->at(0);
    EXPECT_EQ(season.seasonNumber, 0);
    EXPECT_EQ(season.tmdbID, 3577);
    EXPECT_FALSE(season.posterImage);
    EXPECT_FALSE(season.creditInfoList) << "empty TMDB list";
    EXPECT_EQ(localDayText(*season.releaseDate), "2009-02-17 00:00:00");
    ASSERT_EQ(season.episodeInfoList->size(), 2u);
    const auto& first = season.episodeInfoList->at(0);
    EXPECT_EQ(first.tmdbID, 62085);
    EXPECT_EQ(first.stillImage->absoluteString(), "/s.jpg");
    EXPECT_EQ(first.creditInfoList->at(0).job, CreditJob::GuestStar);
    EXPECT_FALSE(first.mediaItem);
    // This episode was given no credits, so it has no list, while its neighbour keeps its guest
    // star.
    EXPECT_FALSE(season.episodeInfoList->at(1).creditInfoList);
    EXPECT_NE(MediaItemTVSeasonInfo::fromTmdbSeason(specials).id,
              MediaItemTVSeasonInfo::fromTmdbSeason(specials).id);
}

TEST(TMDBBuilders, CreditFromTmdbJsonEntry) {
    auto entry = nlohmann::json::parse(
        R"({"id": 17419, "credit_id": "5ab", "name": "Bryan Cranston", "profile_path": "/7J.jpg",
            "character": "Walter White", "gender": 2})");
    // The job comes from the caller, not from the entry, so the same entry can be read again below
    // as a writer.
    auto c = TMDBCredit::fromJSON(entry, CreditJob::Cast);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->personId, 17419);
    EXPECT_EQ(c->characterName, "Walter White");
    EXPECT_EQ(c->gender, 2);
    // Optional fields forgive a wrong type: a text gender reads as 0 and a null name as absent,
    // and the credit is still made.
    entry["gender"] = "male";
    entry["name"] = nullptr;
    c = TMDBCredit::fromJSON(entry, CreditJob::Writer);
    EXPECT_EQ(c->gender, 0);
    EXPECT_FALSE(c->name);
    EXPECT_EQ(c->job, CreditJob::Writer);
    // The person id is different: as a text it is not converted, and the whole entry is refused.
    entry["id"] = "17419";
    EXPECT_FALSE(TMDBCredit::fromJSON(entry, CreditJob::Cast));
}

TEST(TMDBBuilders, RecordedCreditsAnswerBecomesCreditRecords) {
    // Trimmed from a TMDB episode credits answer.
    auto answer = nlohmann::json::parse(R"({
      "cast": [{"id": 17419, "credit_id": "52542282760ee313280017f9", "name": "Bryan Cranston",
                "character": "Walter White", "gender": 2, "profile_path": "/7Jahy5LZX2Fo8fGJltMreAI49hC.jpg"}],
      "guest_stars": [{"id": 92495, "credit_id": "5254228a760ee3132800191b", "name": "John de Lancie",
                       "character": "Donald Margolis", "gender": 2, "profile_path": null}],
      "crew": [{"id": 66633, "credit_id": "52542287760ee31328001af1", "name": "Vince Gilligan",
                "job": "Director", "gender": 2},
               {"id": 1, "credit_id": "x", "name": "Someone", "job": "Director of Photography"},
               {"id": 2, "credit_id": "y", "name": "Story", "job": "Novel"},
               {"credit_id": "z", "name": "No id", "job": "Writer"}]})");
    // An episode reads its guest stars and the kept crew; a show's or season's credits read "cast".
    auto cast = tmdbCreditList(answer);
    // One cast entry and two of the four crew entries. "Director of Photography" is dropped
    // because the job must match as a whole, and the last entry because it has no id. The guest
    // star is not read on this path.
    ASSERT_EQ(cast.size(), 3u);
    EXPECT_EQ(cast[0].job, CreditJob::Cast);
    // The same answer is given the two fields that let it be read as an episode, so both ways of
    // reading credits are tested on identical data.
    answer["id"] = 62092;
    answer["episode_number"] = 7;
    auto episode = TMDBTVEpisodeInfo::fromJSON(answer, 3572, 1396);
    ASSERT_TRUE(episode && episode->credits);
    const auto& credits = *episode->credits;
    // Again three, but a different three: the guest star and the two kept crew entries. The cast
    // entry is left out for an episode, and guest stars come before crew.
    ASSERT_EQ(credits.size(), 3u);
    EXPECT_EQ(credits[0].job, CreditJob::GuestStar);
    EXPECT_FALSE(credits[0].profilePath);
    EXPECT_EQ(credits[1].job, CreditJob::Director);
    EXPECT_EQ(credits[2].job, CreditJob::Novel);

    // The second step, from the TMDB struct to the model record, must keep the order: index 0 is
    // still the guest star and index 1 the director.
    auto record = MediaItemTVEpisodeInfo::fromTmdbEpisode(*episode);
    ASSERT_EQ(record.creditInfoList->size(), 3u);
    EXPECT_EQ(record.creditInfoList->at(0).personInfo->tmdbID, 92495);
    EXPECT_FALSE(record.creditInfoList->at(0).profileImage);
    EXPECT_EQ(record.creditInfoList->at(1).tmdbCreditID, "52542287760ee31328001af1");
    auto castRecord = MediaItemCreditInfo::fromTmdbCredit(cast[0]);
    EXPECT_EQ(castRecord.profileImage->absoluteString(), "/7Jahy5LZX2Fo8fGJltMreAI49hC.jpg");

    // The entry whose id is the text "80" is dropped, while the one whose name is a number stays
    // without a name. Three entries therefore give two, and the second has id 80.
    auto genres = tmdbGenres(nlohmann::json::parse(
        R"({"genres": [{"id":18,"name":"Drama"},{"id":"80","name":"Crime"},{"id":80,"name":7}]})"));
    ASSERT_TRUE(genres);
    ASSERT_EQ(genres->size(), 2u);
    EXPECT_EQ(genres->at(1).id, 80);
    EXPECT_FALSE(genres->at(1).name);
}
