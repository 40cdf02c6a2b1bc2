// Library groups on the seeded library: what each kind lists and counts (read with one
// condition, so the two agree), covers, eras that hold the whole of their last day, and totals.
#include "Corvane_iOS/App/Foundation/DateTexts.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LibraryStoreHelpers.h"
#include "Corvane_iOS/Model/LibrarySorting.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/DisplayMediaItemGroup.h"
#include "tests/support/LibrarySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

namespace {

class LibraryGroups : public LibrarySeed {
protected:
    std::vector<std::string> titles(const std::vector<DisplayMediaItem>& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles)
            out.push_back(rawValue(t.type) + " " + (t.title ? *t.title : t.fileName.value_or("?")));
        std::sort(out.begin(), out.end());
        return out;
    }
    void change(const std::function<void()>& edit) {
        onContext(edit);
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }
    static constexpr auto kByDate = MediaSortType::dateAdded;
    static constexpr auto kDescending = MediaSortOrderType::descending;
};

TEST_F(LibraryGroups, EachKindListsWhatItCounts) {
    // Both movies of the collection rated in one band: two titles, two tiles.
    change([&] { rows["Heat2.mkv"]->movieInfo()->setVoteAverage(8.5); });
    auto band = manager->fetchDisplayMediaItemsRating(8.0, 9.0, kByDate, kDescending);
    EXPECT_EQ(titles(band), (std::vector<std::string>{"Movie Heat", "Movie Heat 2"}));
    EXPECT_EQ(manager->countTitlesRating(8.0, 9.0), 2);

    // A genre shows the collection as one tile, and counts only files of a source.
    EXPECT_EQ(titles(manager->fetchDisplayMediaItemsGenre("Drama", kByDate, kDescending)),
              (std::vector<std::string>{"MovieCollection Saga"}));
    EXPECT_EQ(manager->countTitlesGenre("Drama"), 1);

    // A show with many files is one title.
    EXPECT_EQ(titles(manager->fetchDisplayMediaItemsRating(9.0, 10.1, kByDate, kDescending)),
              (std::vector<std::string>{"TV Show"}));
    EXPECT_EQ(manager->countTitlesRating(9.0, 10.1), 1);
    EXPECT_EQ(manager->countTitlesCertification("R"), 1);
    EXPECT_EQ(manager->fetchDisplayMediaItemsCertification("R", kByDate, kDescending).size(), 1u);
}

TEST_F(LibraryGroups, AnEraHoldsTheWholeOfItsLastDay) {
    auto lastEvening = *yearMonthDayDate("2029-12-31") + 23 * 3600.0;
    change([&] { rows["Heat2.mkv"]->movieInfo()->setReleaseDate(lastEvening); });
    auto era = DisplayMediaItemGroup::releaseEra(lastEvening, 2027);
    ASSERT_TRUE(era);
    EXPECT_EQ(manager->countTitlesReleaseDate(*era->filterMinDateValue, *era->filterMaxDateValue), 1);
    EXPECT_EQ(titles(manager->fetchDisplayMediaItemsReleaseDate(
                  *era->filterMinDateValue, *era->filterMaxDateValue, kByDate, kDescending)),
              (std::vector<std::string>{"Movie Heat 2"}));
}

TEST_F(LibraryGroups, GroupsOfEachKindWithCountsAndCovers) {
    const URL backdrop = *URL::string("https://image.example/heat.jpg");
    change([&] { heat->setBackdropImage(backdrop); });

    auto bands = manager->getDisplayMediaItemGroup(MediaGroupType::Rating, 15, false);
    ASSERT_EQ(bands.size(), 3u); // 9 (the show), 8 (Heat), 6 (Heat 2)
    EXPECT_EQ(bands[0].filterMinDoubleValue, 9.0);
    EXPECT_EQ(bands[1].filterMinDoubleValue, 8.0);
    EXPECT_EQ(bands[2].filterMinDoubleValue, 6.0);
    EXPECT_EQ(bands[1].backgroundImage, backdrop);
    // Titles without any backdrop still make their group, without a picture.
    EXPECT_EQ(bands[0].count, 1);
    EXPECT_FALSE(bands[0].backgroundImage);

    auto eras = manager->getDisplayMediaItemGroup(MediaGroupType::ReleaseDate, 0, true);
    ASSERT_EQ(eras.size(), 2u); // the decades of 2020 and 1990, newest first
    EXPECT_EQ(eras[0].filterMinDateValue, yearMonthDayDate("2020-01-01"));
    EXPECT_EQ(eras[1].filterMinDateValue, yearMonthDayDate("1990-01-01"));
    EXPECT_EQ(eras[1].backgroundImage, backdrop);

    auto certifications = manager->getDisplayMediaItemGroup(MediaGroupType::Certification, 0, true);
    ASSERT_EQ(certifications.size(), 1u);
    EXPECT_EQ(certifications[0].name, "R");

    auto genres = manager->getDisplayMediaItemGroup(MediaGroupType::Genres, 0, true);
    ASSERT_EQ(genres.size(), 1u);
    EXPECT_EQ(genres[0].filterStringValue, std::optional<std::string>("Drama"));
    EXPECT_EQ(genres[0].count, 1);

    EXPECT_EQ(manager->getDisplayMediaItemGroup(MediaGroupType::Rating, 1, false).size(), 1u);
}

TEST_F(LibraryGroups, EachKindReadTogetherAgreesWithItsGroupsReadOneByOne) {
    // Titles that share groups, each with its own backdrop, and two files of different titles
    // created at the same moment, so that the cover of a shared group falls to the tie's order.
    const URL heatBackdrop = *URL::string("https://image.example/heat.jpg"),
              heat2Backdrop = *URL::string("https://image.example/heat2.jpg"),
              showBackdrop = *URL::string("https://image.example/show.jpg");
    change([&] {
        heat->setBackdropImage(heatBackdrop);
        auto heat2 = rows["Heat2.mkv"]->movieInfo();
        heat2->setBackdropImage(heat2Backdrop);
        heat2->setVoteAverage(8.4);
        heat2->setCertification(std::string("R"));
        heat2->setReleaseDate(Date(8.17e8)); // Heat's
        show->setBackdropImage(showBackdrop);
        show->setCertification(std::string("TV-MA"));
        show->setReleaseDate(Date(8.17e8));
        auto crime = ctx->insertNew<GenresInfoEntity>();
        crime->setId(UUID());
        crime->setTmdbID(80);
        crime->setName(std::string("Crime"));
        heat2->addGenresObject(crime);
        show->addGenresObject(crime);
        // A second record of an existing name: the name's group takes the titles of both.
        auto drama = ctx->insertNew<GenresInfoEntity>();
        drama->setId(UUID());
        drama->setTmdbID(18);
        drama->setName(std::string("Drama"));
        show->addGenresObject(drama);
        // Heat.1080p.mkv's moment; it was written first, so it leads the tie.
        rows["Heat2.mkv"]->setFileCreateDate(kNow - 3 * kDay);
        rows["Show.S03E01.mkv"]->setFileCreateDate(kNow - 3 * kDay);
    });

    struct Case {
        MediaGroupType type;
        size_t groups;
        std::function<int64_t(const DisplayMediaItemGroup&)> count;
        std::function<std::optional<DisplayMediaItem>(const DisplayMediaItemGroup&)> cover;
    };
    const std::vector<Case> cases = {
        {MediaGroupType::Rating, 2,
         [&](const auto& g) {
             return manager->countTitlesRating(*g.filterMinDoubleValue, *g.filterMaxDoubleValue);
         },
         [&](const auto& g) {
             return manager->fetchCoverItemRating(*g.filterMinDoubleValue, *g.filterMaxDoubleValue);
         }},
        {MediaGroupType::ReleaseDate, 1,
         [&](const auto& g) {
             return manager->countTitlesReleaseDate(*g.filterMinDateValue, *g.filterMaxDateValue);
         },
         [&](const auto& g) {
             return manager->fetchCoverItemReleaseDate(*g.filterMinDateValue, *g.filterMaxDateValue);
         }},
        {MediaGroupType::Certification, 2,
         [&](const auto& g) { return manager->countTitlesCertification(*g.filterStringValue); },
         [&](const auto& g) { return manager->fetchCoverItemCertification(*g.filterStringValue); }},
        {MediaGroupType::Genres, 2,
         [&](const auto& g) { return manager->countTitlesGenre(*g.filterStringValue); },
         [&](const auto& g) { return manager->fetchCoverItemGenre(*g.filterStringValue); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        auto groups = manager->getDisplayMediaItemGroup(c.type, 0, true);
        ASSERT_EQ(groups.size(), c.groups);
        for (const auto& group : groups) {
            SCOPED_TRACE(group.name);
            EXPECT_EQ(group.count, c.count(group));
            auto cover = c.cover(group);
            ASSERT_TRUE(cover);
            EXPECT_EQ(group.backgroundImage, cover->backdropImage);
        }
    }
    // The shared groups hold both Heat movies and the show; their cover is the tie's first row.
    auto genres = manager->getDisplayMediaItemGroup(MediaGroupType::Genres, 0, true);
    ASSERT_EQ(genres.size(), 2u);
    EXPECT_EQ(genres[1].name, "Drama");
    EXPECT_EQ(genres[1].count, 2);
    EXPECT_EQ(genres[1].backgroundImage, heatBackdrop);
    auto eras = manager->getDisplayMediaItemGroup(MediaGroupType::ReleaseDate, 0, true);
    ASSERT_EQ(eras.size(), 1u);
    EXPECT_EQ(eras[0].count, 3);
    EXPECT_EQ(eras[0].backgroundImage, heatBackdrop);
}

TEST_F(LibraryGroups, RecordsWithoutIdsAndFilesWithoutDatesReadTogetherAsOneByOne) {
    // Two movie records without ids read as one title (the same empty pair); the newest file
    // with a backdrop has no creation date, so it sorts last and the dated one is the cover; a
    // file whose movie and show are both in the genre is one file of it.
    const URL undated = *URL::string("https://image.example/undated.jpg"),
              dated = *URL::string("https://image.example/dated.jpg");
    change([&] {
        auto noir = ctx->insertNew<GenresInfoEntity>();
        noir->setId(UUID());
        noir->setTmdbID(99);
        noir->setName(std::string("Noir"));
        for (auto [name, backdrop, age] :
             {std::tuple{"undated.mkv", undated, 0.5}, std::tuple{"dated.mkv", dated, 6.0}}) {
            auto record = ctx->insertNew<MovieInfoEntity>();
            record->setVoteAverage(5.5);
            record->setBackdropImage(backdrop);
            record->addGenresObject(noir);
            item(name, "Movie", age, share)->setMovieInfo(record);
        }
        rows["undated.mkv"]->setFileCreateDate(std::nullopt);
        auto both = ctx->insertNew<MovieInfoEntity>();
        both->setId(UUID());
        both->setVoteAverage(5.2);
        both->addGenresObject(noir);
        show->addGenresObject(noir);
        auto file = item("both.mkv", "Movie", 7, share);
        file->setMovieInfo(both);
        file->setTvInfo(show);
    });

    struct Case {
        MediaGroupType type;
        std::string name;
        int64_t count; // the idless pair, the show's files, and the movie-and-show file
        std::function<int64_t(const DisplayMediaItemGroup&)> countOne;
        std::function<std::optional<DisplayMediaItem>(const DisplayMediaItemGroup&)> coverOne;
    };
    const std::vector<Case> cases = {
        {MediaGroupType::Genres, "Noir", 3,
         [&](const auto& g) { return manager->countTitlesGenre(*g.filterStringValue); },
         [&](const auto& g) { return manager->fetchCoverItemGenre(*g.filterStringValue); }},
        {MediaGroupType::Rating, "5", 2,
         [&](const auto& g) {
             return manager->countTitlesRating(*g.filterMinDoubleValue, *g.filterMaxDoubleValue);
         },
         [&](const auto& g) {
             return manager->fetchCoverItemRating(*g.filterMinDoubleValue, *g.filterMaxDoubleValue);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto groups = manager->getDisplayMediaItemGroup(c.type, 0, true);
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) {
            return c.type == MediaGroupType::Genres ? g.name == c.name : g.filterMinDoubleValue == 5.0;
        });
        ASSERT_NE(group, groups.end());
        EXPECT_EQ(group->count, c.count);
        EXPECT_EQ(group->count, c.countOne(*group));
        auto cover = c.coverOne(*group);
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->fileName, std::optional<std::string>("dated.mkv"));
        EXPECT_EQ(group->backgroundImage, cover->backdropImage);
    }
}

TEST_F(LibraryGroups, AGenreListsTheTilesOfItsRowObjects) {
    // The genre's files in every form a tile can take: the collection's movies (one of them with
    // three files, one without a source), a movie outside it whose newest file has no creation
    // date, two movie records without ids, the show's episodes and a file with side-file images
    // (both read as row objects apart from the others), a file of movie and show, and hidden
    // files, each of which is left out.
    change([&] {
        auto noir = ctx->insertNew<GenresInfoEntity>();
        noir->setId(UUID());
        noir->setName(std::string("Noir"));
        heat->addGenresObject(noir);
        rows["Heat2.mkv"]->movieInfo()->addGenresObject(noir);
        show->addGenresObject(noir);
        auto movie = [&](std::optional<UUID> id, const std::string& name, double rating, double released) {
            auto record = ctx->insertNew<MovieInfoEntity>();
            record->setId(id);
            record->setName(name);
            record->setVoteAverage(rating);
            record->setReleaseDate(Date(released));
            record->addGenresObject(noir);
            return record;
        };
        auto alone = movie(UUID(), "Alone", 7.1, 1.2e9);
        item("alone.mkv", "Movie", 0.75, share)->setMovieInfo(alone);
        item("alone.new.mkv", "Movie", 0.1, share)->setMovieInfo(alone);
        rows["alone.new.mkv"]->setFileCreateDate(std::nullopt);
        item("unnamed-a.mkv", "Movie", 10, share)->setMovieInfo(movie(std::nullopt, "Unnamed", 5.0, 1.0e9));
        item("unnamed-b.mkv", "Movie", 11, share)->setMovieInfo(movie(std::nullopt, "Unnamed", 5.5, 1.1e9));
        auto poster = ctx->insertNew<LocalScrapperFileInfoEntity>();
        poster->setId(UUID());
        poster->setFileType(std::string("image"));
        poster->setImageType(std::string("poster"));
        poster->setLocalPath(std::string("posters/pictured.jpg"));
        auto pictured = item("pictured.mkv", "Movie", 1.5, share);
        pictured->setMovieInfo(movie(UUID(), "Pictured", 6.6, 1.3e9));
        pictured->addLocalImagesListObject(poster);
        auto both = item("both.mkv", "Movie", 12, share);
        both->setMovieInfo(movie(UUID(), "Both", 4.0, 9.0e8));
        both->setTvInfo(show);
        item("private.mkv", "Movie", 0.2, share)->setMovieInfo(movie(UUID(), "Private", 9.9, 1.0e9));
        rows["private.mkv"]->setIsPrivacy(true);
        item("disabled.mkv", "Movie", 0.3, share)->setMovieInfo(movie(UUID(), "Disabled", 9.9, 1.0e9));
        rows["disabled.mkv"]->setIsEnable(false);
    });
    auto shown = [](const std::vector<DisplayMediaItem>& tiles) {
        std::vector<std::string> out;
        for (const auto& t : tiles) out.push_back(t.title.value_or(t.fileName.value_or("?")));
        return out;
    };
    // What the list made of the genre's row objects: one file per title in the fetch's order,
    // each tile once, then the tiles sorted.
    auto ofRowObjects = [&](MediaSortType sort, MediaSortOrderType order) {
        std::vector<DisplayMediaItem> tiles;
        auto rowObjects = manager->fetchAllEnabledMediaItemEntitiesGenreName("Noir");
        EXPECT_TRUE(rowObjects.ok());
        onContext([&] {
            std::set<std::string> seen;
            for (const auto& row : uniqueTitleEntities(*rowObjects))
                if (auto tile = displayMediaItem(*row, true, MediaType::TV))
                    if (!tile->compareString || seen.insert(*tile->compareString).second) tiles.push_back(*tile);
        });
        return sortDisplayMediaItems(std::move(tiles), sort, order);
    };
    // A movie record without an id gives no movie tile: its files stay plain file tiles.
    EXPECT_EQ(shown(manager->fetchDisplayMediaItemsGenre("Noir", kByDate, kDescending)),
              (std::vector<std::string>{"Show", "Alone", "Pictured", "Saga", "unnamed-a.mkv", "unnamed-b.mkv",
                                        "Both"}));
    for (bool localFirst : {false, true}) {
        UserDefaults::standard()->set(localFirst, "useLocalScrapperNfoFirst");
        for (auto sort : settingsEnumAllCases<MediaSortType>())
            for (auto order : {MediaSortOrderType::ascending, MediaSortOrderType::descending}) {
                SCOPED_TRACE(std::to_string(rawValue(sort)) + " " + std::to_string(rawValue(order)) +
                             (localFirst ? ", side files first" : ""));
                auto tiles = manager->fetchDisplayMediaItemsGenre("Noir", sort, order);
                auto expected = ofRowObjects(sort, order);
                ASSERT_EQ(shown(tiles), shown(expected));
                for (size_t i = 0; i < tiles.size(); ++i)
                    EXPECT_EQ(nlohmann::json(tiles[i]).dump(), nlohmann::json(expected[i]).dump());
            }
    }
}

TEST_F(LibraryGroups, TotalsCountTitlesOnceAndEveryOtherVideo) {
    change([&] { item("clip.mp4", "Video", 1, share); }); // no file facts, like holiday.mp4
    auto totals = manager->getDisplayMediaItemCount();
    EXPECT_EQ(totals[MediaType::TV], 1);
    EXPECT_EQ(totals[MediaType::Movie], 2);
    EXPECT_EQ(totals[MediaType::Video], 2);
}

TEST_F(LibraryGroups, APersonsTitlesListACreditedShowOnce) {
    UUID personID;
    change([&] {
        auto person = ctx->insertNew<PersonInfoEntity>();
        person->setId(personID);
        person->setTmdbID(17419);
        auto credit = [&](double age) {
            auto c = ctx->insertNew<CreditInfoEntity>();
            c->setId(UUID());
            c->setPerson(person);
            c->setUpdateDate(kNow - age * kDay);
            return c;
        };
        show->addCreditsObject(credit(3));
        // The same show again through a credited season, and the movie Heat.
        credit(2)->addTvSeasonObject(show->seasons()[1]);
        heat->addCreditsObject(credit(1));
    });
    auto tiles = manager->fetchDisplayMediaItemsPersonID(personID, kByDate, kDescending);
    EXPECT_EQ(titles(tiles), (std::vector<std::string>{"Movie Heat", "TV Show"}));
}

} // namespace
