// Rescrapes and the other writes onto one stored item, on a real store: shared metadata rows
// stay one per key however often a title is rescraped, a failed read or save leaves nothing
// behind and pushes nothing, and track choices and re-enabling land on the row.
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/PersonInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LastLoadSubtitle.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Writes changed copies of a stored item through LocalDBManager and checks what lands in a real
// store file. The static builders make plain model records with fixed ids, and it is these
// repeated ids that let a second write meet the rows of the first. A test stores one item with
// storedMovie or storedEpisode, writes a copy that keeps its id, then compares row counts, the row
// itself through onRow and the push log from calls(). Builder order matters too, since checks read
// genres, credits and seasons by index.
class ScrapeWriter : public ShareStore {
protected:
    // Credit and person carry the same name but separate keys. Passing nullopt leaves the credit
    // without a key while its person still has one, so such a credit adds a person row all the
    // same.
    static MediaItemCreditInfo credit(std::optional<std::string> creditID, const std::string& name,
                                      int64_t personID) {
        MediaItemCreditInfo c;
        c.tmdbCreditID = std::move(creditID);
        c.name = name;
        c.characterName = "Part of " + name;
        MediaItemPersonInfo person;
        person.tmdbID = personID;
        person.name = name;
        c.personInfo = person;
        return c;
    }
    // The name is optional so that a genre can be sent by id alone.
    static MediaItemGenresInfo genre(int64_t tmdbID, std::optional<std::string> name) {
        MediaItemGenresInfo g;
        g.tmdbID = tmdbID;
        g.name = std::move(name);
        g.updateDate = Date::now();
        return g;
    }
    // The id is 949 whatever the name, so movie("Heat", true) and movie("Heat (1995)", false) are
    // one movie to the store. Without withCollection the record carries no collection at all,
    // which a rescrape has to treat as a removal.
    static MediaItemMovieInfo movie(const std::string& name, bool withCollection) {
        MediaItemMovieInfo m;
        m.tmdbID = 949;
        m.name = name;
        if (withCollection) {
            MediaItemMovieCollectionInfo collection;
            collection.tmdbID = 10;
            collection.name = "Saga";
            m.collectionInfo = collection;
        }
        m.genresInfoList = std::vector<MediaItemGenresInfo>{genre(80, "Crime"), genre(18, "Drama")};
        // One credit has a key and one has none. The second cannot be found again by its credit
        // id, so it is the one that would pile up if a rescrape only matched keys.
        m.creditInfoList = std::vector<MediaItemCreditInfo>{credit("52fe4", "Pacino", 1158),
                                                            credit(std::nullopt, "Stand-in", 77)};
        return m;
    }
    // Ids follow from the number: season 2 gets id 102, its episode 1002 and its guest credit the
    // key "guest2". The guest is person 5 in each season, so three seasons bring three guest
    // credits but one guest person.
    static MediaItemTVSeasonInfo season(int64_t number, const std::string& name) {
        auto s = MediaItemTVSeasonInfo::fromSeasonNumber(number);
        s.tmdbID = 100 + number;
        s.name = name;
        auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(1);
        episode.tmdbID = 1000 + number;
        episode.creditInfoList =
            std::vector<MediaItemCreditInfo>{credit("guest" + std::to_string(number), "Guest", 5)};
        s.episodeInfoList = std::vector<MediaItemTVEpisodeInfo>{episode};
        return s;
    }
    // An empty vector is assigned like a full one, so the record then lists no seasons, which the
    // store takes as a statement about the show.
    static MediaItemTVInfo show(std::vector<MediaItemTVSeasonInfo> seasons) {
        MediaItemTVInfo s;
        s.tmdbID = 1396;
        s.name = "Show";
        s.seasonInfoList = std::move(seasons);
        s.creditInfoList = std::vector<MediaItemCreditInfo>{credit("c-cranston", "Cranston", 17419)};
        s.genresInfoList = std::vector<MediaItemGenresInfo>{genre(18, "Drama")};
        return s;
    }

    // The caller gets back the model that was saved, and its id is the handle for later writes and
    // onRow. The check is an EXPECT because gtest's ASSERT macros can only be used in functions
    // returning void.
    MediaItem storedMovie() {
        auto item = scanned("/media/Heat.1995.mkv");
        item.movieInfo = movie("Heat", true);
        auto saved = manager->saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(saved.ok() && *saved);
        return item;
    }
    // The item's relatedTmdbTVID equals the id that show() sets, 1396. The show record travels
    // beside the item as its own argument, unlike a movie, which sits inside it.
    MediaItem storedEpisode(std::vector<MediaItemTVSeasonInfo> seasons) {
        auto item = scanned("/media/Show.S01E01.mkv");
        item.seasonNumber = 1;
        item.episodeNumber = 1;
        item.relatedTmdbTVID = 1396;
        auto saved = manager->saveNewMediaItem(item, show(std::move(seasons)), std::nullopt, true);
        EXPECT_TRUE(saved.ok() && *saved);
        return item;
    }

    // The body runs on the context's queue and has finished when onRow returns, so it may capture
    // locals by reference. An ASSERT in it leaves only the lambda; the test goes on after the
    // failure is recorded. Changes the body makes to the row stay pending until saveContext.
    template <class F> void onRow(const UUID& id, F body) {
        ctx->performAndWait([&] {
            auto row = manager->fetchMediaItemEntity(id, false);
            ASSERT_TRUE(row.ok() && *row);
            body(**row);
        });
    }
};

TEST_F(ScrapeWriter, AMovieRescrapedTwiceKeepsOneRowPerCreditGenreAndPerson) {
    auto item = storedMovie();
    ASSERT_EQ(count("CreditInfoEntity"), 2);

    // The first pass updates rows made by the insert, the second rows already touched by a
    // rescrape. A duplicate added per rescrape would show as 3 or 4 credits instead of 2.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Each pass starts from the stored model again, which keeps the id, and swaps in a fresh
        // movie record.
        auto again = item;
        again.movieInfo = movie("Heat (1995)", false);
        // The server sent no name this time: the stored one stays.
        (*again.movieInfo->genresInfoList)[1].name.reset();
        auto tile = manager->updateMediaItem(again, std::nullopt);
        ASSERT_TRUE(tile.ok());
        ASSERT_TRUE(*tile);
        EXPECT_EQ((*tile)->type, MediaType::Movie);
    }
    EXPECT_EQ(count("CreditInfoEntity"), 2);
    EXPECT_EQ(count("PersonInfoEntity"), 2);
    EXPECT_EQ(count("GenresInfoEntity"), 2);
    EXPECT_EQ(count("MovieInfoEntity"), 1);
    onRow(item.id, [](MediaItemEntity& row) {
        auto stored = row.movieInfo();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->name(), std::optional<std::string>("Heat (1995)"));
        EXPECT_FALSE(stored->collection()); // the record has none now
        // Genres come back in the record's order, so index 1 is genre 18, the one sent without a
        // name.
        auto genres = stored->genres();
        ASSERT_EQ(genres.size(), 2u);
        EXPECT_EQ(genres[1]->name(), std::optional<std::string>("Drama"));
        auto credits = stored->credits();
        ASSERT_EQ(credits.size(), 2u);
        EXPECT_EQ(credits[0]->tmdbCreditID(), std::optional<std::string>("52fe4"));
        EXPECT_FALSE(credits[1]->tmdbCreditID());
    });
    // One push for each update and none for the insert that storedMovie made.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"updateMediaItemToCloud " + item.id.uuidString() + " merge:false",
                                        "updateMediaItemToCloud " + item.id.uuidString() + " merge:false"}));
}

// The record lists credits "52fe4", unkeyed, "52fe4" and genres 80, 18, 80. Each repeated key
// folds into its first row, leaving two of each, and the people 1158, 77, 1158 fold to two as
// well.
TEST_F(ScrapeWriter, ACreditListedTwiceInOneRecordIsOneRow) {
    auto item = scanned("/media/Twice.mkv");
    item.movieInfo = movie("Twice", false);
    item.movieInfo->creditInfoList->push_back(credit("52fe4", "Pacino", 1158));
    item.movieInfo->genresInfoList->push_back(genre(80, "Crime"));
    ASSERT_TRUE(manager->saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
    EXPECT_EQ(count("CreditInfoEntity"), 2);
    EXPECT_EQ(count("GenresInfoEntity"), 2);
    EXPECT_EQ(count("PersonInfoEntity"), 2);
}

// The people of a record's credits are one row each, whether two of its credits or another
// stored title name them; a rescrape renames the stored row.
TEST_F(ScrapeWriter, APersonNamedByTwoCreditsOrTwoTitlesIsOneRow) {
    auto first = storedMovie();  // Pacino (1158) and an unkeyed credit of person 77
    auto item = scanned("/media/Director.mkv");
    item.movieInfo = movie("Director", false);
    // A movie id other than 949 makes this a second title; with the default id it would share the
    // first one's movie row.
    item.movieInfo->tmdbID = 950;
    // Two separately keyed credits name person 525, and the third names person 1158, whom the
    // first title already brought in.
    item.movieInfo->creditInfoList =
        std::vector<MediaItemCreditInfo>{credit("d-dir", "Nolan", 525), credit("d-wri", "Nolan", 525),
                                         credit("d-act", "Pacino", 1158)};
    ASSERT_TRUE(manager->saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
    // Two credits from the first title and three from this one make 5. The people are 1158, 77 and
    // 525, so 3 rows.
    EXPECT_EQ(count("CreditInfoEntity"), 5);
    EXPECT_EQ(count("PersonInfoEntity"), 3);
    // Lists a title's people in credit order as id and name, with "none" for a credit without a
    // person and "-" for a person without a name.
    auto personsOf = [&](const MediaItem& title) {
        std::vector<std::string> out;
        onRow(title.id, [&](MediaItemEntity& row) {
            for (const auto& c : row.movieInfo()->credits()) {
                auto person = c->person();
                out.push_back(person ? std::to_string(person->tmdbID()) + " " + person->name().value_or("-") : "none");
            }
        });
        return out;
    };
    EXPECT_EQ(personsOf(item), (std::vector<std::string>{"525 Nolan", "525 Nolan", "1158 Pacino"}));
    onRow(item.id, [](MediaItemEntity& row) {
        auto credits = row.movieInfo()->credits();
        ASSERT_EQ(credits.size(), 3u);
        // Matching text could come from two rows with the same contents, so this compares the
        // persons the two credits point at.
        EXPECT_EQ(credits[0]->person(), credits[1]->person());
    });

    auto again = item;
    again.movieInfo = movie("Director", false);
    again.movieInfo->tmdbID = 950;
    auto renamed = credit("d-act", "Al Pacino", 1158);
    // The new record renames person 1158, swaps the order and leaves out "d-wri". The title's
    // credits must follow it in all three respects.
    again.movieInfo->creditInfoList = std::vector<MediaItemCreditInfo>{renamed, credit("d-dir", "Nolan", 525)};
    ASSERT_TRUE(manager->updateMediaItem(again, std::nullopt).ok());
    EXPECT_EQ(count("PersonInfoEntity"), 3);
    EXPECT_EQ(personsOf(again), (std::vector<std::string>{"1158 Al Pacino", "525 Nolan"}));
    // The first title was not written again. It shows the new name only because its credit points
    // at the shared person row.
    EXPECT_EQ(personsOf(first)[0], "1158 Al Pacino");
}

TEST_F(ScrapeWriter, AShowRescrapeBringsItsSeasonsFirstAndKeepsTheOthers) {
    auto item = storedEpisode({season(1, "S1"), season(2, "S2"), season(3, "S3")});
    // Three guest credits, "guest1" to "guest3", plus the show's own "c-cranston".
    EXPECT_EQ(count("CreditInfoEntity"), 4);

    auto again = item;
    // The item's own numbers move from 1 and 1 to 2 and 5, so the same write has to change the row
    // and its show together.
    again.seasonNumber = 2;
    again.episodeNumber = 5;
    // The record lists seasons 3 and 2 and leaves out 1. The stored order becomes 3, 2, 1: listed
    // seasons first in the record's order, then those it did not mention.
    auto tile = manager->updateMediaItem(again, show({season(3, "Third"), season(2, "Second")}));
    ASSERT_TRUE(tile.ok() && *tile);
    EXPECT_EQ((*tile)->type, MediaType::TV); // the show's tile, not the episode's
    onRow(item.id, [](MediaItemEntity& row) {
        EXPECT_EQ(row.seasonNumber(), 2);
        EXPECT_EQ(row.episodeNumber(), 5);
        auto seasons = row.tvInfo()->seasons();
        ASSERT_EQ(seasons.size(), 3u);
        EXPECT_EQ(seasons[0]->name(), std::optional<std::string>("Third"));
        EXPECT_EQ(seasons[1]->name(), std::optional<std::string>("Second"));
        EXPECT_EQ(seasons[2]->name(), std::optional<std::string>("S1"));
        EXPECT_EQ(seasons[0]->episodes().size(), 1u);
    });
    // Seasons 3 and 2 came with the numbers and ids they already had, so their rows, episodes and
    // credits are reused and the totals stay put.
    EXPECT_EQ(count("TVSeasonInfoEntity"), 3);
    EXPECT_EQ(count("TVEpisodeInfoEntity"), 3);
    EXPECT_EQ(count("CreditInfoEntity"), 4);

    // An empty season list empties the show's seasons (the rows stay for other shows' sake).
    auto empty = show({});
    ASSERT_TRUE(manager->updateMediaItem(again, empty).ok());
    onRow(item.id, [](MediaItemEntity& row) { EXPECT_TRUE(row.tvInfo()->seasons().empty()); });
}

TEST_F(ScrapeWriter, NoTitleIsHalfWrittenOntoARowThatHasNone) {
    auto video = scanned("/media/clip.mp4");
    ASSERT_TRUE(manager->saveNewMediaItem(video, std::nullopt, std::nullopt, true).ok());
    // Set straight on the row and saved below, so that the update can be seen to leave the flag
    // standing when it attaches no title.
    onRow(video.id, [](MediaItemEntity& row) { row.setIsScrapedFailed(true); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    auto asShow = video;
    // Only a season number is added; neither an episode number nor a relatedTmdbTVID is given.
    asShow.seasonNumber = 1;
    ASSERT_TRUE(manager->updateMediaItem(asShow, show({season(1, "S1")})).ok());
    onRow(video.id, [](MediaItemEntity& row) {
        EXPECT_EQ(row.type(), std::optional<std::string>("Video"));
        EXPECT_FALSE(row.tvInfo());
        // The season number is stored even though the show is not attached. The type, the missing
        // show and the failed flag stay as they were.
        EXPECT_EQ(row.seasonNumber(), 1);
        EXPECT_TRUE(row.isScrapedFailed());
    });

    // A movie rescraped without any title becomes a plain video.
    auto item = storedMovie();
    auto plain = item;
    plain.movieInfo.reset();
    ASSERT_TRUE(manager->updateMediaItem(plain, std::nullopt).ok());
    onRow(item.id, [](MediaItemEntity& row) {
        EXPECT_EQ(row.type(), std::optional<std::string>("Video"));
        EXPECT_FALSE(row.movieInfo());
    });
}

TEST_F(ScrapeWriter, AFailedReadOrSaveLeavesTheRowAsItWasAndPushesNothing) {
    auto item = storedMovie();
    auto again = item;
    again.movieInfo = movie("Renamed", true);

    // Each case breaks the store by SQL on its file and then mends it. The trigger lets the reads
    // pass and refuses the save; the renamed table makes the genre read fail before there is
    // anything to save.
    struct Case {
        const char* name;
        const char* breakIt;
        const char* mendIt;
    } cases[] = {
        {"refusedSave",
         R"(CREATE TRIGGER refuse BEFORE UPDATE ON "MediaItemEntity" BEGIN SELECT RAISE(ABORT, 'no'); END)",
         "DROP TRIGGER refuse"},
        {"failedGenreRead", R"(ALTER TABLE "GenresInfoEntity" RENAME TO "GenresAside")",
         R"(ALTER TABLE "GenresAside" RENAME TO "GenresInfoEntity")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(execOnStore(storePath, c.breakIt));
        // Counted just before the update, so only a push made by the failing call could change it.
        const size_t before = pushesSoFar();
        EXPECT_FALSE(manager->updateMediaItem(again, std::nullopt).ok());
        // Mended before the next write, which needs a working store to show whether the name
        // "Renamed" was still pending.
        ASSERT_TRUE(execOnStore(storePath, c.mendIt));
        EXPECT_EQ(pushesSoFar(), before);
        // Nothing stays pending for the next save to carry in.
        ASSERT_TRUE(manager->updateLastAudioIndex(item.id, 2));
        onRow(item.id, [](MediaItemEntity& row) {
            EXPECT_EQ(row.movieInfo()->name(), std::optional<std::string>("Heat"));
        });
    }
}

TEST_F(ScrapeWriter, AnItemWhoseSourceIsGoneIsNotWritten) {
    auto item = storedMovie();
    // Deleted by SQL on the file, so the item's row stays and still names a source that no longer
    // exists.
    ASSERT_TRUE(execOnStore(storePath, R"(DELETE FROM "FileSourceEntity")"));
    auto again = item;
    again.movieInfo = movie("Renamed", true);
    auto tile = manager->updateMediaItem(again, std::nullopt);
    // The call succeeds with an empty value. That tells an item that was not written apart from a
    // failed read or save, where ok() is false.
    ASSERT_TRUE(tile.ok());
    EXPECT_FALSE(*tile);
    EXPECT_TRUE(calls().empty());
    // A later save on the same context would carry in any half-made change, so the movie name is
    // read only after it.
    ASSERT_TRUE(manager->updateLastAudioIndex(item.id, 1));
    onRow(item.id, [](MediaItemEntity& row) {
        EXPECT_EQ(row.movieInfo()->name(), std::optional<std::string>("Heat"));
    });
    // An id with no row gives nothing.
    auto unknown = again;
    unknown.id = UUID();
    auto none = manager->updateMediaItem(unknown, std::nullopt);
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
}

TEST_F(ScrapeWriter, TrackChoicesAreStoredByKind) {
    auto item = storedMovie();
    // A row keeps a path or an index, and -1 means no index. The "file" case gives both
    // "Subs/heat.srt" and 3; the path wins and the index is stored as -1.
    struct Case {
        const char* name;
        std::optional<LastLoadSubtitle> subtitle;
        std::optional<std::string> path;
        int64_t index;
    } cases[] = {
        {"none", std::nullopt, std::nullopt, -1},
        {"embedded", LastLoadSubtitle{std::nullopt, 2, false, false}, std::nullopt, 2},
        {"file", LastLoadSubtitle{"Subs/heat.srt", 3, true, false}, "Subs/heat.srt", -1},
    };
    // The cases run on one row in order, so each must also clear what the one before left: "file"
    // has to replace the index 2 set by "embedded".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the main subtitle in each round, so the checks show that the main choice
        // does not touch the second one.
        ASSERT_TRUE(manager->updateLastSecondSubtitle(
            item.id, LastLoadSubtitle{"keep.ass", std::nullopt, true, false}));
        ASSERT_TRUE(manager->updateLastMainSubtitle(item.id, c.subtitle));
        onRow(item.id, [&](MediaItemEntity& row) {
            EXPECT_EQ(row.lastMainSubtitlePath(), c.path);
            EXPECT_EQ(row.lastMainSubtitleIndex(), c.index);
            EXPECT_EQ(row.lastSecondSubtitlePath(), std::optional<std::string>("keep.ass"));
            EXPECT_EQ(row.lastSecondSubtitleIndex(), -1);
        });
    }
    ASSERT_TRUE(manager->updateLastAudioIndex(item.id, 4));
    onRow(item.id, [](MediaItemEntity& row) { EXPECT_EQ(row.lastAudioIndex(), 4); });
    // An id without a row gives false, and no row is made for it.
    EXPECT_FALSE(manager->updateLastAudioIndex(UUID(), 4));
    // Track choices are saved without a push to the cloud.
    EXPECT_TRUE(calls().empty());
}

TEST_F(ScrapeWriter, EnablingShowsADisabledItemOnceAndAnnouncesIt) {
    auto item = storedMovie();
    std::atomic<int> updates{0};
    // Counts announcements from any sender. The counter is atomic because the block may run on
    // whichever thread posts.
    auto observer = NotificationCenter::defaultCenter()->addObserver("kMediaItemUpdated", nullptr, nullptr,
                                                                     [&](const Notification&) { ++updates; });

    // A stored movie starts out enabled, so there is nothing to change: the call succeeds with an
    // empty value and announces nothing.
    auto already = manager->enableMediaItem(item.id);
    ASSERT_TRUE(already.ok());
    EXPECT_FALSE(*already);
    EXPECT_EQ(updates, 0);

    // Disabled directly on the row, which neither pushes nor announces, so the counts below come
    // from enableMediaItem alone.
    onRow(item.id, [](MediaItemEntity& row) { row.setIsEnable(false); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    auto enabled = manager->enableMediaItem(item.id);
    ASSERT_TRUE(enabled.ok() && *enabled);
    EXPECT_TRUE((*enabled)->isEnable);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(calls(),
              (std::vector<std::string>{"updateMediaItemToCloud " + item.id.uuidString() + " merge:false"}));
    onRow(item.id, [](MediaItemEntity& row) { EXPECT_TRUE(row.isEnable()); });

    // A refused save: reported, not pushed, not announced.
    onRow(item.id, [](MediaItemEntity& row) { row.setIsEnable(false); });
    // The disabling has to be saved before the refusal is installed, since this save is itself an
    // update of the same table.
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(refuseOnStore(storePath, "UPDATE", "MediaItemEntity"));
    EXPECT_FALSE(manager->enableMediaItem(item.id).ok());
    // Both counts still stand at the one successful enabling.
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(calls().size(), 1u);
    // The block refers to the local counter, so it must be gone before the test returns.
    NotificationCenter::defaultCenter()->removeObserver(observer);
}

// Both files are stored first with the show's id but no show record. One has season and episode
// numbers, the other only an episode number.
TEST_F(ScrapeWriter, ANewShowTakesOnlyTheFilesWaitingForIt) {
    auto waiting = scanned("/media/Show.S01E02.mkv");
    waiting.relatedTmdbTVID = 1396;
    waiting.seasonNumber = 1;
    waiting.episodeNumber = 2;
    auto noSeason = scanned("/media/Show.extra.mkv");
    noSeason.relatedTmdbTVID = 1396;
    noSeason.episodeNumber = 3;
    for (const auto& item : {waiting, noSeason})
        ASSERT_TRUE(manager->saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());

    // Saving S01E01 brings the show record in, and this same save links the waiting file to it.
    storedEpisode({season(1, "S1")});
    onRow(waiting.id, [](MediaItemEntity& row) {
        ASSERT_TRUE(row.tvInfo());
        EXPECT_EQ(row.type(), std::optional<std::string>("TV"));
        EXPECT_EQ(row.episodeNumber(), 2);
    });
    // A matching show id is not enough; without a season number the file stays unlinked.
    onRow(noSeason.id, [](MediaItemEntity& row) { EXPECT_FALSE(row.tvInfo()); });
}

} // namespace
