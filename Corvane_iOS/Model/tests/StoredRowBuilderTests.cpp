// Records built from the library store's rows.
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"

#include <gtest/gtest.h>

namespace {

// Checks how model records are built from rows of the library store and from local NFO rows. The
// rule behind most tests is that a row without an id builds nothing, and inside a list such a row
// is skipped while the others keep their order. Fixed ids show which rows survived: uuid(11) ends
// in 000000000011. The tests also keep an empty list apart from an absent one and check values
// derived while building, such as a show's season count or the season number in an image's file
// name.
UUID uuid(int n) {
    char text[40];
    // n is padded to twelve digits, which makes a text of 36 characters and fits the buffer. It
    // must not be negative: the minus sign would take a digit's place, the text would not parse,
    // and the result is dereferenced without a check.
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::fromString(text);
}

CreditInfoRow creditRow(int id, std::optional<std::string> job) {
    CreditInfoRow row;
    row.id = uuid(id);
    row.job = std::move(job);
    return row;
}

} // namespace

TEST(StoredRows, CreditJobReadsBackOrFallsToCast) {
    // Only the exact stored text is recognised: "guest star" with a space and in lower case is
    // found, while "Director" and "guest_star" are not. Unknown and absent texts both become Cast,
    // so the credit itself is never lost over its job.
    struct Case {
        std::optional<std::string> stored;
        CreditJob job;
    } cases[] = {
        {std::nullopt, CreditJob::Cast},      {"director", CreditJob::Director},
        {"guest star", CreditJob::GuestStar}, {"Director", CreditJob::Cast},
        {"guest_star", CreditJob::Cast},      {"novel", CreditJob::Novel},
    };
    for (const auto& c : cases) {
        auto credit = MediaItemCreditInfo::fromEntity(creditRow(1, c.stored));
        ASSERT_TRUE(credit);
        EXPECT_EQ(credit->job, c.job) << c.stored.value_or("<absent>");
    }
}

TEST(StoredRows, CreditsAndPersons) {
    auto row = creditRow(1, "cast");
    row.gender = -1;
    row.person = PersonInfoRow{};
    // Larger than a signed 32-bit number can hold (2147483647), so an id narrowed on the way would
    // be noticed.
    row.person->tmdbID = 3000000000LL;
    row.person->gender = -1;
    auto noPersonId = MediaItemCreditInfo::fromEntity(row);
    ASSERT_TRUE(noPersonId);
    // The credit survives and only the person is dropped, because each record answers for its own
    // id.
    EXPECT_FALSE(noPersonId->personInfo) << "person row without id";
    EXPECT_EQ(noPersonId->gender, -1);

    row.person->id = uuid(2);
    auto withPerson = MediaItemCreditInfo::fromEntity(row);
    ASSERT_TRUE(withPerson->personInfo);
    EXPECT_EQ(withPerson->personInfo->tmdbID, 3000000000LL);
    EXPECT_EQ(withPerson->personInfo->gender, -1);

    row.id.reset();
    EXPECT_FALSE(MediaItemCreditInfo::fromEntity(row)) << "credit without id, even with a person";
    EXPECT_FALSE(MediaItemPersonInfo::fromEntity(PersonInfoRow{}));
    EXPECT_FALSE(MediaItemGenresInfo::fromEntity(GenresInfoRow{}));
}

TEST(StoredRows, MovieListsKeepOrderSkipIdlessAndTellEmptyFromAbsent) {
    MovieInfoRow movie;
    movie.id = uuid(10);
    movie.tmdbID = 603;
    // Three rows, of which the middle one gets no id. The list 11, none, 13 must become 11, 13, so
    // the second record built is uuid(13).
    movie.genres = std::vector<GenresInfoRow>(3);
    movie.genres->at(0).id = uuid(11);
    movie.genres->at(0).name = "Action";
    movie.genres->at(2).id = uuid(13);
    movie.genres->at(2).name = "Science Fiction";
    // A list that is present but empty must stay present, unlike the absent genres tested further
    // down.
    movie.credits = std::vector<CreditInfoRow>{};
    movie.collection = MovieCollectionInfoRow{}; // no id
    auto info = MediaItemMovieInfo::fromEntity(movie);
    ASSERT_TRUE(info);
    ASSERT_EQ(info->genresInfoList->size(), 2u);
    EXPECT_EQ(info->genresInfoList->at(1).id, uuid(13));
    EXPECT_EQ(info->genresText(), "Action,Science Fiction");
    ASSERT_TRUE(info->creditInfoList);
    EXPECT_TRUE(info->creditInfoList->empty());
    EXPECT_FALSE(info->collectionInfo);

    movie.genres = std::nullopt;
    EXPECT_FALSE(MediaItemMovieInfo::fromEntity(movie)->genresInfoList);
    movie.id.reset();
    EXPECT_FALSE(MediaItemMovieInfo::fromEntity(movie));
}

TEST(StoredRows, CollectionCountsItsMovies) {
    MovieCollectionInfoRow row;
    row.id = uuid(20);
    struct Case {
        std::optional<int64_t> members;
        int64_t count;
    } cases[] = {{3, 3}, {0, 0}, {std::nullopt, 1}};
    // A stored count is taken as it is, including 0. Only an absent count becomes 1.
    for (const auto& c : cases) {
        row.moviesCount = c.members;
        EXPECT_EQ(MediaItemMovieCollectionInfo::fromEntity(row)->movieCount, c.count);
    }
}

TEST(StoredRows, NfoMovieKeepsHandedCreditsAndDefaults) {
    LocalMovieInfoRow row;
    row.id = uuid(30);
    row.name = "Heat";
    row.genres = "";
    // The credits are handed in beside the row. Comparing an id below shows that they are kept as
    // given and not rebuilt with new ids.
    std::vector<MediaItemCreditInfo> credits(2);
    auto info = MediaItemMovieInfo::fromLocalEntity(row, credits);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->adult);
    EXPECT_EQ(info->popularity, 0);
    EXPECT_FALSE(info->posterImage || info->imdbID || info->originalLanguage || info->collectionInfo);
    EXPECT_FALSE(info->genresInfoList);
    EXPECT_EQ(info->creditInfoList->size(), 2u);
    EXPECT_EQ(info->creditInfoList->at(1).id, credits[1].id);
    // The genre list is added after the build to set the two sources against each other: the row's
    // empty genre text must win over "Crime".
    info->genresInfoList = std::vector<MediaItemGenresInfo>(1);
    info->genresInfoList->at(0).name = "Crime";
    EXPECT_EQ(info->genresText(), "") << "present NFO text wins, even empty";
    row.id.reset();
    EXPECT_FALSE(MediaItemMovieInfo::fromLocalEntity(row, std::nullopt));
}

TEST(StoredRows, ShowCountsDistinctNonNegativeSeasons) {
    TVInfoRow row;
    row.id = uuid(40);
    // Repeats count once and negative numbers not at all: 1, 1, 2, 0, -1 leaves 0, 1 and 2, so
    // seasonsCount is 3. Season 0 counts like the others. The figure comes from these numbers, not
    // from the season rows below, of which only two have an id.
    row.mediaItemSeasonNumbers = std::vector<int16_t>{1, 1, 2, 0, -1};
    row.genres = std::vector<GenresInfoRow>{};
    row.seasons = std::vector<TVSeasonInfoRow>(3);
    row.seasons->at(0).id = uuid(41);
    row.seasons->at(0).seasonNumber = 2;
    row.seasons->at(0).episodes = std::vector<TVEpisodeInfoRow>(3);
    row.seasons->at(0).episodes->at(0).id = uuid(51);
    row.seasons->at(0).episodes->at(2).id = uuid(53);
    // A negative episode number passes through unchanged; negative numbers are left out only when
    // seasons are counted.
    row.seasons->at(0).episodes->at(2).episodeNumber = -3;
    row.seasons->at(2).id = uuid(43);
    row.seasons->at(2).seasonNumber = 1;
    auto show = MediaItemTVInfo::fromEntity(row);
    ASSERT_TRUE(show);
    EXPECT_EQ(show->seasonsCount, 3);
    EXPECT_TRUE(show->genresInfoList && show->genresInfoList->empty());
    EXPECT_FALSE(show->creditInfoList);
    ASSERT_EQ(show->seasonInfoList->size(), 2u);
    EXPECT_EQ(show->seasonInfoList->at(0).seasonNumber, 2) << "stored order, not sorted";
    const auto& episodes = *show->seasonInfoList->at(0).episodeInfoList;
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0].id, uuid(51));
    EXPECT_EQ(episodes[1].episodeNumber, -3);
    EXPECT_FALSE(show->seasonInfoList->at(1).episodeInfoList);

    // Without the numbers the count is 0, even though the row still carries season rows.
    row.mediaItemSeasonNumbers.reset();
    EXPECT_EQ(MediaItemTVInfo::fromEntity(row)->seasonsCount, 0);
    row.id.reset();
    EXPECT_FALSE(MediaItemTVInfo::fromEntity(row));
    EXPECT_FALSE(MediaItemTVInfo::fromLocalEntity(LocalTVInfoRow{}));
}

TEST(StoredRows, LocalSeasonAndBareNumbers) {
    LocalTVSeasonInfoRow local;
    local.id = uuid(60);
    local.seasonNumber = 4;
    local.name = "Season 4";
    auto season = MediaItemTVSeasonInfo::fromLocalSeasonEntity(local);
    ASSERT_TRUE(season);
    // A local season has no TMDB id to copy, and -1 stands for that.
    EXPECT_EQ(season->tmdbID, -1);
    EXPECT_EQ(season->voteAverage, 0);
    EXPECT_FALSE(season->posterImage || season->episodeInfoList || season->creditInfoList);
    EXPECT_EQ(season->name, "Season 4");

    auto bare = MediaItemTVSeasonInfo::fromSeasonNumber(3);
    EXPECT_EQ(bare.seasonNumber, 3);
    EXPECT_FALSE(bare.createDate || bare.name || bare.releaseDate);
    // Every call makes a new id, so two seasons built from the same number are still different
    // records.
    EXPECT_NE(bare.id, MediaItemTVSeasonInfo::fromSeasonNumber(3).id);
    auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(7);
    EXPECT_EQ(episode.episodeNumber, 7);
    EXPECT_EQ(episode.tmdbID, -1);
    EXPECT_FALSE(episode.mediaItem);
}

TEST(StoredRows, SideFileSeasonNumber) {
    // A number is read only from a row of type image whose name starts with "season" in any case,
    // followed by digits and a hyphen. So "SEASON10-fanart.png" gives 10, while "season03.jpg"
    // gives none for lack of the hyphen. Digits too large for int64_t also give none instead of a
    // wrapped number.
    struct Case {
        const char* fileType;
        std::optional<std::string> fileName;
        std::optional<int64_t> season;
    } cases[] = {
        {"image", "season02-poster.jpg", 2},
        {"image", "Season01-poster.jpg", 1},
        {"image", "SEASON10-fanart.png", 10},
        {"image", "season-specials-poster.jpg", std::nullopt},
        {"image", "poster.jpg", std::nullopt},
        {"image", "season03.jpg", std::nullopt},
        {"nfo", "season01-poster.nfo", std::nullopt},
        {"image", std::nullopt, std::nullopt},
        {"image", "season99999999999999999999-poster.jpg", std::nullopt},
    };
    for (const auto& c : cases) {
        LocalScrapperFileInfoRow row;
        row.fileType = c.fileType;
        row.fileName = c.fileName;
        EXPECT_EQ(row.imageSeasonNumber(), c.season) << c.fileName.value_or("<none>");
    }
}
