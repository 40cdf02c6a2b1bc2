// The side-file record and the four NFO records written onto their entities, saved to a real
// store file, and read back through a new store on the same file.
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"

#include <gtest/gtest.h>

namespace {

// Fills one entity of each kind inside a managed-context block, saves the stack, then drops the
// context and the manager and reads the rows back through a new pair over storePath. Values go
// from model struct to entity through fill, and come back through EntityRows and, for some
// records, fromEntity. The save has to succeed before reopen, because whatever lives only in the
// old context is lost with it. The original structs stay in memory across the reopen and serve as
// the expected values.
class SideFileEntities : public ShareStore {
protected:
    // A new store over the same file: what comes back was read from SQLite.
    void reopen() {
        // Both old handles are released before the new stack is built. Assigning straight to
        // manager would run make_unique first and so open the second stack on the file while the
        // first was still alive.
        ctx.reset();
        manager.reset();
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        ctx = manager->managedContext();
    }
};

TEST_F(SideFileEntities, EveryRecordKeepsItsFieldsThroughTheStore) {
    // The half second is exact in a double, so dates can be compared with == afterwards, and a
    // store that kept whole seconds only would fail.
    const Date when = Date::fromTimeIntervalSinceReferenceDate(700000123.5);
    LocalTVInfo show{UUID(), "Show", "Orig", "", 8.25, 1399, "TV-MA", "Drama,Crime", when, when, when};
    // Season 0 must come back as the number 0, not as unset, and the two empty optionals must come
    // back empty. The whole struct is compared later, so a change to any field that its == covers
    // shows up.
    LocalTVSeasonInfo season{UUID(), 0, std::nullopt, "Plot", when, std::nullopt, when};
    // 32767 is the largest signed 16-bit number, so this season checks the upper end of that
    // range.
    LocalTVEpisodeInfo episode{UUID(), 32767, 7, 6.5, "E7", std::nullopt, when, when, when};
    LocalMovieInfo movie{UUID(), "M", "P", "US", "MO", 7.5, -1, std::nullopt, "", std::nullopt, when, when};
    LocalScrapperFileInfo file;
    file.hasMatched = true;
    file.fileSourceID = share.id;
    file.fileSourceProviderID = UUID();
    file.fileSourceProviderType = FileSourceProviderType::GoogleDrive;
    file.fileName = "Season02-poster.jpg";
    file.fileType = LocalInfoFileType::image;
    file.localPath = "/LocalScrapper/x/Season02-poster.jpg";
    file.imageType = LocalInfoImageType::thumbnail;
    file.cloudDriveFileID = "g-1";
    file.realPath = "/S/Season02-poster.jpg";
    file.path = "/S/Season02-poster.jpg";
    file.createDate = when;
    LocalScrapperFileInfo bare; // only id and hasMatched

    const UUID itemID;
    ctx->performAndWait([&] {
        auto item = ctx->insertNew<MediaItemEntity>();
        item->setId(itemID);
        item->setFileSourceID(share.id);
        item->setIsEnable(true);
        auto s = ctx->insertNew<LocalTVInfoEntity>();
        s->fill(show);
        auto se = ctx->insertNew<LocalTVSeasonInfoEntity>();
        se->fill(season);
        auto e = ctx->insertNew<LocalTVEpisodeInfoEntity>();
        e->fill(episode);
        auto m = ctx->insertNew<LocalMovieInfoEntity>();
        m->fill(movie);
        // After the reopen the test reaches the four records only through the item, so these
        // relationships are tested along with the fields.
        item->setLocalTVInfo(s);
        item->setLocalTVSeasonInfo(se);
        item->setLocalTVEpisodeInfo(e);
        item->setLocalMovieInfo(m);
        ctx->insertNew<LocalScrapperFileInfoEntity>()->fill(file);
        ctx->insertNew<LocalScrapperFileInfoEntity>()->fill(bare);
    });
    // An ASSERT, so that a failed save is reported here and not as a row of missing records after
    // the reopen.
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    reopen();

    ctx->performAndWait([&] {
        auto item = manager->fetchMediaItemEntity(itemID, false);
        // The fetch result can fail, or succeed and hold no entity. Both levels are tested before
        // the double dereference below.
        ASSERT_TRUE(item && *item);
        auto row = EntityRows::mediaItem(**item);
        ASSERT_TRUE(row.localTVSeasonInfo && row.localTVEpisodeInfo && row.localTVInfo && row.localMovieInfo);
        EXPECT_EQ(LocalTVSeasonInfo::fromEntity(*row.localTVSeasonInfo), season);
        EXPECT_EQ(LocalTVEpisodeInfo::fromEntity(*row.localTVEpisodeInfo), episode);
        // Show and film are checked field by field, where season and episode above are compared
        // whole. A field added to either struct therefore needs its own line here to be covered.
        const auto& s = *row.localTVInfo;
        EXPECT_EQ(s.id, show.id);
        EXPECT_EQ(s.name, show.name);
        EXPECT_EQ(s.originalName, show.originalName);
        EXPECT_EQ(s.overview, std::optional<std::string>("")) << "an empty text stays a text";
        EXPECT_DOUBLE_EQ(s.voteAverage, show.voteAverage);
        EXPECT_EQ(s.tmdbID, show.tmdbID);
        EXPECT_EQ(s.genres, show.genres);
        EXPECT_EQ(s.releaseDate, when);
        const auto& m = *row.localMovieInfo;
        EXPECT_EQ(m.id, movie.id);
        EXPECT_EQ(m.originalCountry, movie.originalCountry);
        // -1 has to survive as a stored number; it must not turn into 0 or an empty value.
        EXPECT_EQ(m.tmdbID, -1);
        EXPECT_EQ(m.certification, std::nullopt);
        EXPECT_EQ(m.releaseDate, std::nullopt);
        EXPECT_EQ(m.updateDate, when);

        auto stored = manager->fetchLocalScrapperFileInfoEntity(file.id);
        ASSERT_TRUE(stored && *stored);
        // "Season02" gives 2, with the leading zero dropped. The entity answers here and the
        // rebuilt struct answers below, and the two must agree.
        EXPECT_EQ((*stored)->imageSeasonNumber(), 2) << "the capital S still gives the season";
        auto back = LocalScrapperFileInfo::fromEntity(EntityRows::localScrapperFileInfo(**stored));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->id, file.id);
        EXPECT_TRUE(back->hasMatched);
        EXPECT_EQ(back->fileSourceID, file.fileSourceID);
        EXPECT_EQ(back->fileSourceProviderID, file.fileSourceProviderID);
        EXPECT_EQ(back->fileSourceProviderType, file.fileSourceProviderType);
        EXPECT_EQ(back->fileName, file.fileName);
        EXPECT_EQ(back->fileType, file.fileType);
        EXPECT_EQ(back->localPath, file.localPath);
        EXPECT_EQ(back->imageType, file.imageType);
        EXPECT_EQ(back->cloudDriveFileID, file.cloudDriveFileID);
        EXPECT_EQ(back->realPath, file.realPath);
        EXPECT_EQ(back->path, file.path);
        EXPECT_EQ(back->createDate, when);
        // The test never set updateDate, so neither fill nor the save may put a time in it.
        EXPECT_EQ(back->updateDate, std::nullopt);
        EXPECT_EQ(back->imageSeasonNumber(), 2);

        // The nearly empty record shows that absent values stay absent: an unset type must not
        // come back as some enum value, nor an unset path as an empty text.
        auto bareBack = manager->fetchLocalScrapperFileInfoEntity(bare.id);
        ASSERT_TRUE(bareBack && *bareBack);
        auto b = LocalScrapperFileInfo::fromEntity(EntityRows::localScrapperFileInfo(**bareBack));
        ASSERT_TRUE(b);
        EXPECT_FALSE(b->hasMatched);
        EXPECT_EQ(b->fileSourceProviderType, std::nullopt);
        EXPECT_EQ(b->fileType, std::nullopt);
        EXPECT_EQ(b->path, std::nullopt);
    });
}

} // namespace
