// Records deleted on another device removed from the real library store with what hangs on them:
// providers' sources, sources' items, folders, side files and remembered TV choices, servers'
// cached homes and choices, privacy folders' items shown again (on SMB and on the loopback 115
// drive), home rows one by one, media items' clean-up with one debounced refresh; and every
// failed delete answered false with nothing else changed.

#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/MediaServer/MediaServerItemSection.h"
#include "Corvane_iOS/Model/CachedPlayedItems.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Sync/tests/CloudApplyFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/DriveFake115.h"

#include <fstream>

namespace {

// Each test seeds rows through the local database manager, sends one or more cloud deletions
// through it, and then reads back the rows, the remembered choices and the count of posted
// notifications. The remembered TV and media server choices live in SharedSettings, outside the
// store, so the fixture empties them on both sides of a test. seedSource and expectSource work as
// a pair: the first stores a source with something of every dependent kind, the second checks that
// these went together or stayed together.
class CloudDeletes : public CloudApplyTest {
public:
    // The base is set up first. The choices must start empty because tests compare the whole list,
    // for example with exactly "kept" and "server".
    void SetUp() override {
        CloudApplyTest::SetUp();
        SharedSettings::setPlayedTVItems({});
        SharedSettings::setPlayedMediaServerItems({});
    }
    // Undone in reverse order: the choices are emptied before the base fixture is taken down, so
    // none of them reaches the next test.
    void TearDown() override {
        SharedSettings::setPlayedTVItems({});
        SharedSettings::setPlayedMediaServerItems({});
        CloudApplyTest::TearDown();
    }

    // Keeps the values and ids as they were seeded, so that a test can still ask for each row by
    // id after the deletion.
    struct Source {
        FileSource source;
        UUID item, hidden;
        PrivacyFolder folder;
        LocalScrapperFileInfo sideFile;
    };
    // A stored source with a visible item, an item in a privacy folder and a side-file record.
    Source seedSource(const UUID& providerID) {
        Source s;
        s.source = samples::fileSource(true);
        // A new id at each call lets one test hold several sources side by side, such as one to
        // delete and one that must survive.
        s.source.id = UUID();
        s.source.providerId = providerID;
        insert<FileSourceEntity>(s.source);
        s.item = seedItem(s.source.id, "/share/Movies/a.mkv");
        // Seeded as private, and its path has to lie under the sample folder's path: the folder
        // tests expect this item to be shown again once that folder is deleted.
        s.hidden = seedItem(s.source.id, "/share/Movies/Private/b.mkv", true, true);
        s.folder = samples::privacyFolder(true);
        s.folder.id = UUID();
        s.folder.fileSourceID = s.source.id;
        s.folder.fileSourceProviderID = providerID;
        insert<PrivacyFolderEntity>(s.folder);
        s.sideFile.id = UUID();
        s.sideFile.fileSourceID = s.source.id;
        s.sideFile.fileSourceProviderID = providerID;
        s.sideFile.fileSourceProviderType = FileSourceProviderType::SMB;
        s.sideFile.fileName = "a.nfo";
        s.sideFile.fileType = LocalInfoFileType::nfo;
        s.sideFile.path = s.sideFile.realPath = "/share/Movies/a.nfo";
        manager->insertLocalScrapperFileInfo(s.sideFile);
        return s;
    }
    // False both when the fetch gives no result and when it gives no row. The entity is looked at
    // only inside the context's block; just the flag leaves it.
    bool sideFileStored(const UUID& id) {
        bool found = false;
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(id);
            found = row && *row;
        });
        return found;
    }
    // Whether everything of the source is gone (true) or all still there (false).
    void expectSource(const Source& s, bool gone) {
        // The outer value is the fetch's result and the inner optional is the row. One flag drives
        // all five checks, so a cascade that stops halfway fails for either value of it, and each
        // leftover is reported separately.
        EXPECT_EQ(manager->fetchFileSource(s.source.id)->has_value(), !gone);
        EXPECT_EQ(item(s.item).exists, !gone);
        EXPECT_EQ(item(s.hidden).exists, !gone);
        EXPECT_EQ(manager->fetchPrivacyFolder(s.folder.id)->has_value(), !gone);
        EXPECT_EQ(sideFileStored(s.sideFile.id), !gone);
    }
    int64_t linksOfList(const UUID& playlist) {
        // Stays -1 when the playlist cannot be read or is not there. A test waiting for 0 is
        // therefore satisfied only by a stored playlist whose links have gone, not by a lost
        // playlist.
        int64_t n = -1;
        ctx->performAndWait([&] {
            auto row = manager->fetchPlaylistEntity(playlist);
            if (row && *row) n = int64_t((*row)->mediaItems().size());
        });
        return n;
    }
    // Callers pass one owner, a file source or a media server, and use the TV id as a label that
    // tvIds() reads back.
    CachedPlayedTVItem tvChoice(std::optional<UUID> fileSource, std::optional<UUID> server, std::string tv) {
        CachedPlayedTVItem c;
        c.fileSourceId = fileSource;
        c.mediaServerId = server;
        c.tvId = std::move(tv);
        return c;
    }
    // Keeps the stored order, so a comparison checks the order of the surviving choices as well as
    // which ones survived.
    static std::vector<std::string> tvIds() {
        std::vector<std::string> ids;
        for (const auto& c : SharedSettings::playedTVItems())
            ids.push_back(c.tvId);
        return ids;
    }
    // Takes the deletion as a member pointer, so tests can loop over several of them or list them
    // in a table. It fits the deletions that take UUIDs; the one for home rows takes display
    // types, so its test calls await itself.
    std::optional<bool> run(void (LocalDBManager::*op)(const std::vector<UUID>&,
                                                       LocalDBManager::CloudApplyCompletion),
                            std::vector<UUID> ids) {
        return await([&](auto done) { (manager.get()->*op)(ids, done); });
    }
};

TEST_F(CloudDeletes, AProviderGoesWithItsFileSourcesAndWhatBelongsToThem) {
    insert<FileSourceProviderEntity>(samples::provider(true));
    auto other = samples::provider(true);
    // The sample provider has the same id at each call, which is why the tests can name it again
    // by calling samples::provider(true). A second provider needs an id of its own.
    other.id = UUID();
    insert<FileSourceProviderEntity>(other);
    auto first = seedSource(samples::provider(true).id);
    auto second = seedSource(samples::provider(true).id);
    auto kept = seedSource(other.id);

    EXPECT_EQ(run(&LocalDBManager::deleteCloudFileSourceProviderToLocal, {samples::provider(true).id}),
              std::optional<bool>(true));
    EXPECT_FALSE(manager->fetchFileSourceProvider(samples::provider(true).id)->has_value());
    expectSource(first, true);
    expectSource(second, true);
    expectSource(kept, false);
    // The survivor's folder still hides its item: removing one provider's folders must not show
    // items that belong to another provider.
    EXPECT_TRUE(item(kept.hidden).isPrivacy);
    // One announcement for the whole deletion, although two sources went with the provider.
    EXPECT_EQ(countOf(kFileProviderChanged), 1);
}

TEST_F(CloudDeletes, AFileSourceTakesItsItemsFoldersSideFilesAndTVChoices) {
    itemCleanUpsPush = true;
    auto gone = seedSource(samples::provider(true).id);
    auto kept = seedSource(samples::provider(true).id);
    PlaylistMediaItem entry = samples::entry(false);
    entry.mediaItemId = gone.item;
    insert<PlaylistMediaItemEntity>(entry);
    FavoriteMediaItem favourite = samples::favorite(false);
    favourite.mediaItemId = gone.item;
    insert<FavoriteMediaItemEntity>(favourite);
    auto list = samples::playlist(true);
    insert<PlaylistEntity>(list);
    // Inserting the two rows does not put the entry in the list. The link is made here between the
    // entities, and it is what linksOfList counts later.
    ctx->performAndWait([&] {
        (*manager->fetchPlaylistEntity(list.id))
            ->addMediaItemsObject(*manager->fetchPlaylistMediaItemEntity(*entry.id));
    });
    saved();
    // One choice for each case: the deleted source, another source, and a server with no file
    // source. The last must stay, so a missing source id may not be taken as a match.
    SharedSettings::setPlayedTVItems({tvChoice(gone.source.id, std::nullopt, "gone"),
                                      tvChoice(kept.source.id, std::nullopt, "kept"),
                                      tvChoice(std::nullopt, UUID(), "server")});

    EXPECT_EQ(run(&LocalDBManager::deleteCloudFileSourceToLocal, {gone.source.id}),
              std::optional<bool>(true));
    expectSource(gone, true);
    expectSource(kept, false);
    EXPECT_EQ(tvIds(), (std::vector<std::string>{"kept", "server"}));
    // The items' entries and favourites follow them (queued clean-ups).
    EXPECT_TRUE(MainLoop::runUntil(
        [&] { return rows<FavoriteMediaItemEntity>() == 0 && linksOfList(list.id) == 0; }, kWait));
    EXPECT_EQ(countOf(kFileSourceChanged), 1);
}

TEST_F(CloudDeletes, AMediaServerLosesItsCachedHomeAndChoicesOnlyWhenItsRowWent) {
    insert<MediaServerEntity>(samples::mediaServer(true));
    const auto id = samples::mediaServer(true).id;
    const auto& cache = mediaServerHomeCache();
    ASSERT_TRUE(cache);
    // setObject gives back an error, so false means it was stored. Even an empty list of sections
    // leaves data under the server's id, which the checks below look for.
    ASSERT_FALSE(cache->setObject(std::vector<MediaServerItemSection>{}, id.uuidString()));
    // Remembers one choice of each kind for this server, so that both lists have something to
    // lose.
    auto stay = [&] {
        SharedSettings::setPlayedMediaServerItems({{"key - 1", id, 1, {}, {}}});
        SharedSettings::setPlayedTVItems({tvChoice(std::nullopt, id, "server")});
    };
    stay();

    // First the store refuses the deletion. The row, the cached home and both choices must then be
    // untouched, since clearing them first would leave a server that is still stored without them.
    ASSERT_TRUE(refuseOnStore(path, "DELETE", MediaServerEntity::entityName));
    EXPECT_EQ(run(&LocalDBManager::deleteCloudMediaServerToLocal, {id}), std::optional<bool>(false));
    EXPECT_TRUE(manager->fetchMediaServer(id)->has_value());
    EXPECT_TRUE(cache->data(id.uuidString()));
    EXPECT_EQ(SharedSettings::playedMediaServerItems().size(), 1u);
    EXPECT_EQ(tvIds(), std::vector<std::string>{"server"});
    EXPECT_EQ(countOf(kMediaServerChanged), 0);

    // With the trigger dropped, the same deletion runs on the same seeded state, so the different
    // outcome comes from the row really going.
    ASSERT_TRUE(execOnStore(path, "DROP TRIGGER refuse_DELETE"));
    EXPECT_EQ(run(&LocalDBManager::deleteCloudMediaServerToLocal, {id}), std::optional<bool>(true));
    EXPECT_FALSE(manager->fetchMediaServer(id)->has_value());
    EXPECT_FALSE(cache->data(id.uuidString()));
    EXPECT_TRUE(SharedSettings::playedMediaServerItems().empty());
    EXPECT_TRUE(tvIds().empty());
    EXPECT_EQ(countOf(kMediaServerChanged), 1);
}

TEST_F(CloudDeletes, ARemovedFolderShowsItsItemsAgainExceptThoseUnderAnotherFolder) {
    auto s = seedSource(samples::provider(true).id);
    auto inner = samples::privacyFolder(true);
    inner.id = UUID();
    inner.fileSourceID = s.source.id;
    // Nested in the folder to be deleted. An item below it is under both folders, so it has to
    // stay private after the outer one has gone.
    inner.path = s.folder.path + "/Inner";
    insert<PrivacyFolderEntity>(inner);
    auto stillHidden = seedItem(s.source.id, inner.path + "/c.mkv", true, true);
    // With a folder path P, this item is at P + "X/d.mkv". The text starts with P, but the item is
    // not below P + "/", so a bare prefix comparison would wrongly show it.
    auto sibling = seedItem(s.source.id, s.folder.path + "X/d.mkv", true, true);

    EXPECT_EQ(run(&LocalDBManager::deleteCloudPrivacyFolderToLocal, {s.folder.id}),
              std::optional<bool>(true));
    EXPECT_FALSE(manager->fetchPrivacyFolder(s.folder.id)->has_value());
    EXPECT_FALSE(item(s.hidden).isPrivacy);
    EXPECT_TRUE(item(stillHidden).isPrivacy);
    EXPECT_TRUE(item(sibling).isPrivacy);
}

// The items may be shown only after the folder's row has gone. Otherwise a refused deletion would
// leave a stored folder whose items are visible.
TEST_F(CloudDeletes, AFolderWhoseDeleteFailedKeepsItsItemsHidden) {
    auto s = seedSource(samples::provider(true).id);
    ASSERT_TRUE(refuseOnStore(path, "DELETE", PrivacyFolderEntity::entityName));
    EXPECT_EQ(run(&LocalDBManager::deleteCloudPrivacyFolderToLocal, {s.folder.id}),
              std::optional<bool>(false));
    EXPECT_TRUE(manager->fetchPrivacyFolder(s.folder.id)->has_value());
    EXPECT_TRUE(item(s.hidden).isPrivacy);
}

TEST_F(CloudDeletes, AFailedReadOfTheFoldersDeletesNothing) {
    auto s = seedSource(samples::provider(true).id);
    // Renaming the column makes reading the folders fail while the table and its rows stay. The
    // deletion must answer false instead of treating the failed read as an empty list.
    ASSERT_TRUE(execOnStore(path, "ALTER TABLE \"PrivacyFolderEntity\" RENAME COLUMN \"path\" TO \"aside\""));
    EXPECT_EQ(run(&LocalDBManager::deleteCloudPrivacyFolderToLocal, {s.folder.id}),
              std::optional<bool>(false));
    // The column gets its name back before the checks, because fetchPrivacyFolder reads the same
    // table.
    ASSERT_TRUE(execOnStore(path, "ALTER TABLE \"PrivacyFolderEntity\" RENAME COLUMN \"aside\" TO \"path\""));
    EXPECT_TRUE(manager->fetchPrivacyFolder(s.folder.id)->has_value());
    EXPECT_TRUE(item(s.hidden).isPrivacy);
}

TEST_F(CloudDeletes, FailedDeletesAnswerFalseAndCascadeNothing) {
    insert<FileSourceProviderEntity>(samples::provider(true));
    auto s = seedSource(samples::provider(true).id);
    // Pairs the table that refuses the deletion with the operation, the id to delete and the
    // notification that must not be posted.
    struct Case {
        const char* table;
        void (LocalDBManager::*op)(const std::vector<UUID>&, LocalDBManager::CloudApplyCompletion);
        UUID id;
        const char* notification;
    };
    const std::vector<Case> cases{
        {FileSourceProviderEntity::entityName, &LocalDBManager::deleteCloudFileSourceProviderToLocal,
         samples::provider(true).id, kFileProviderChanged},
        {FileSourceEntity::entityName, &LocalDBManager::deleteCloudFileSourceToLocal, s.source.id,
         kFileSourceChanged},
        {MediaItemEntity::entityName, &LocalDBManager::deleteCloudMediaItemsToLocal, s.item,
         "kMediaItemUpdated"},
    };
    // All cases share one seeded store, which works only because a failed deletion changes
    // nothing. The trigger is dropped by the same name whichever table it was on, so each turn
    // removes its own before the next is made.
    for (const auto& c : cases) {
        ASSERT_TRUE(refuseOnStore(path, "DELETE", c.table));
        EXPECT_EQ(run(c.op, {c.id}), std::optional<bool>(false)) << c.table;
        ASSERT_TRUE(execOnStore(path, "DROP TRIGGER refuse_DELETE"));
        EXPECT_EQ(countOf(c.notification), 0) << c.table;
    }
    EXPECT_TRUE(manager->fetchFileSourceProvider(samples::provider(true).id)->has_value());
    // In the source's case only the source's own table refuses, so its items, folder and side file
    // could have been deleted. Finding them all here shows that the cascade does not outlive a
    // refused parent.
    expectSource(s, false);
}

TEST_F(CloudDeletes, AProviderWhoseSourcesCannotBeReadStays) {
    insert<FileSourceProviderEntity>(samples::provider(true));
    // Only the sources' table is made unreadable; the provider's own row could still be deleted.
    // It must stay, or its sources would be left without a provider.
    renameAside(FileSourceEntity::entityName);
    EXPECT_EQ(run(&LocalDBManager::deleteCloudFileSourceProviderToLocal, {samples::provider(true).id}),
              std::optional<bool>(false));
    EXPECT_TRUE(manager->fetchFileSourceProvider(samples::provider(true).id)->has_value());
    EXPECT_EQ(countOf(kFileProviderChanged), 0);
}

TEST_F(CloudDeletes, HomeRowsGoOneByOneAndAnUnstoredTypeIsSkipped) {
    seedHomeRow(MediaDisplayType::favorite, 1);
    seedHomeRow(MediaDisplayType::allMovies, 2);
    EXPECT_EQ(await([&](auto done) {
                  // The type with no stored row comes first, so the favourite row going shows that
                  // a missing row does not end the run. The list of two is announced once.
                  manager->deleteHomeResourceDisplayTypeToLocal(
                      {MediaDisplayType::allTVShows, MediaDisplayType::favorite}, done);
              }),
              std::optional<bool>(true));
    EXPECT_FALSE(manager->fetchHomeResourceDisplayType(MediaDisplayType::favorite)->has_value());
    EXPECT_TRUE(manager->fetchHomeResourceDisplayType(MediaDisplayType::allMovies)->has_value());
    EXPECT_EQ(countOf(kHomeResourceChanged), 1);
}

TEST_F(CloudDeletes, APlaylistDeleteHasAnsweredWhenItReturnsAndLeavesTheEntries) {
    insert<PlaylistEntity>(samples::playlist(true));
    insert<PlaylistMediaItemEntity>(samples::entry(false));
    std::optional<bool> answer;
    // Called directly instead of through run, which would wait for the answer. Here the completion
    // has to have been called by the time the method returns.
    manager->deleteCloudPlaylistToLocal({samples::playlist(true).id}, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(rows<PlaylistEntity>(), 0);
    // The playlist's entry outlives it and goes only when deleted by its own id in the next step.
    EXPECT_EQ(rows<PlaylistMediaItemEntity>(), 1);
    EXPECT_EQ(run(&LocalDBManager::deleteCloudPlaylistItemToLocal, {*samples::entry(false).id}),
              std::optional<bool>(true));
    EXPECT_EQ(rows<PlaylistMediaItemEntity>(), 0);
    insert<FavoriteMediaItemEntity>(samples::favorite(true));
    EXPECT_EQ(run(&LocalDBManager::deleteCloudFavoriteMediaItemToLocal, {*samples::favorite(true).id}),
              std::optional<bool>(true));
    EXPECT_EQ(rows<FavoriteMediaItemEntity>(), 0);
    // Two in all: one from deleting the playlist and one from deleting its entry.
    EXPECT_EQ(countOf(kPlaylistItemChanged), 2);
    EXPECT_EQ(countOf(kFavItemChanged), 1);
}

TEST_F(CloudDeletes, EmptyOrUnknownListsAnswerTrueAndAllButItemsAndFoldersAnnounce) {
    ScopedManualClock clock(0);
    for (auto op :
         {&LocalDBManager::deleteCloudFileSourceProviderToLocal,
          &LocalDBManager::deleteCloudFileSourceToLocal, &LocalDBManager::deleteCloudPlaylistItemToLocal,
          &LocalDBManager::deleteCloudFavoriteMediaItemToLocal,
          &LocalDBManager::deleteCloudMediaServerToLocal, &LocalDBManager::deleteCloudMediaItemsToLocal,
          &LocalDBManager::deleteCloudPrivacyFolderToLocal}) {
        EXPECT_EQ(run(op, {}), std::optional<bool>(true));
        // A new UUID matches no row. Having nothing to delete counts as success, the same as an
        // empty list.
        EXPECT_EQ(run(op, {UUID()}), std::optional<bool>(true));
    }
    // Each operation ran twice, once with an empty list and once with an unknown id, and announced
    // itself both times, hence 2.
    for (const char* name : {kFileProviderChanged, kFileSourceChanged, kFavItemChanged, kMediaServerChanged})
        EXPECT_EQ(countOf(name), 2) << name;
    EXPECT_EQ(countOf(kPlaylistItemChanged), 2);
    // Nothing deleted: no clean-up and no refresh, even once the debounce would be due.
    clock.advance(5);
    EXPECT_EQ(countOf("kMediaItemUpdated"), 0);
}

// The manual clock puts the deletions at 0, 0.5 and 1.0 seconds. Each restarts the one-second
// wait, so the refresh is due at 2.0 and not at 1.0, where the first deletion alone would have put
// it.
TEST_F(CloudDeletes, ABurstOfItemDeletionsRefreshesTheHomeOnceASecondAfterTheLast) {
    ScopedManualClock clock(0);
    auto source = UUID();
    std::vector<UUID> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(seedItem(source, "/share/" + std::to_string(i) + ".mkv"));
    for (const auto& id : items) {
        EXPECT_EQ(run(&LocalDBManager::deleteCloudMediaItemsToLocal, {id}), std::optional<bool>(true));
        EXPECT_EQ(countOf("kMediaItemUpdated"), 0);
        clock.advance(0.5);
    }
    // The loop ended at 1.5, so this reaches 1.9, just short of the due time. The next step of 0.1
    // reaches 2.0.
    clock.advance(0.4);
    EXPECT_EQ(countOf("kMediaItemUpdated"), 0);
    clock.advance(0.1);
    EXPECT_TRUE(MainLoop::runUntil([&] { return countOf("kMediaItemUpdated") == 1; }, kWait));
    // Well past any second wait, so a refresh left over from an earlier deletion would show up as
    // a count above 1.
    clock.advance(5);
    EXPECT_EQ(countOf("kMediaItemUpdated"), 1);
    EXPECT_EQ(rows<MediaItemEntity>(), 0);
}

TEST_F(CloudDeletes, DeletedItemsTakeTheirScrapeRecordsEntriesAndFavouritesAlong) {
    itemCleanUpsPush = true;
    const UUID source;
    auto gone = seedItem(source, "/share/gone.mkv");
    auto kept = seedItem(source, "/share/kept.mkv");
    const UUID movie;
    ctx->performAndWait([&] {
        // Only the item to be deleted gets a movie record, so the clean-up must bring the number
        // of those rows down to 0.
        auto row = ctx->insertNew<MovieInfoEntity>();
        row->setId(movie);
        row->setTmdbID(949);
        (*manager->fetchMediaItemEntity(gone, false))->setMovieInfo(row);
    });
    saved();
    auto list = samples::playlist(true);
    insert<PlaylistEntity>(list);
    // Both items get an entry and a favourite, so a clean-up that takes too much shows as well as
    // one that takes too little. Inside the loop, item is the id and hides the fixture's item().
    for (const auto& item : {gone, kept}) {
        auto entry = samples::entry(false);
        // Samples repeat their ids, so each pass needs new ones for the entry and the favourite to
        // be rows of their own.
        entry.id = UUID();
        entry.mediaItemId = item;
        insert<PlaylistMediaItemEntity>(entry);
        ctx->performAndWait([&] {
            (*manager->fetchPlaylistEntity(list.id))
                ->addMediaItemsObject(*manager->fetchPlaylistMediaItemEntity(*entry.id));
        });
        saved();
        auto favourite = samples::favorite(false);
        favourite.id = UUID();
        favourite.mediaItemId = item;
        insert<FavoriteMediaItemEntity>(favourite);
    }

    EXPECT_EQ(run(&LocalDBManager::deleteCloudMediaItemsToLocal, {gone}), std::optional<bool>(true));
    EXPECT_FALSE(item(gone).exists);
    EXPECT_TRUE(item(kept).exists);
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            // One movie record for the deleted item leaves 0; two favourites and two links, one
            // for each item, leave 1 of each. The clean-ups may end after the deletion has
            // answered, so the test waits for all three together.
            return rows<MovieInfoEntity>() == 0 && rows<FavoriteMediaItemEntity>() == 1 &&
                   linksOfList(list.id) == 1;
        },
        kWait));
}

// A 115 source names its items below its folder's name, which the drive is asked for first.
class CloudDeletesOn115 : public CloudDeletes {
public:
    void SetUp() override {
        CloudDeletes::SetUp();
        // A static local runs once in the process, so later tests reuse the stored result instead
        // of adding the certificate again.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        ASSERT_TRUE(fake.ready());
        // The drive's address has to point at the fake before the provider and the source are
        // added below.
        UserDefaults::standard()->set(fake.baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
        Drive115QPSFactory::resetShared();
        folderID = api.addFolder("Films");
        Drive115Config config;
        config.name = "115";
        config.username = "deletes-115";
        // Must equal the token that the fake API is built with at the end of this class.
        config.token = "token-115";
        auto provider = manager->addFileSourceProvider(FileSourceProviderType::Drive115, "115", std::nullopt,
                                                       CloudFileConfig(config));
        ASSERT_TRUE(provider.ok());
        // The source is stored with the folder's id, not its name, so the name "Films" in item
        // paths has to be learned from the drive.
        auto stored = manager->addFileSource("Films", folderID, *provider, std::nullopt);
        ASSERT_TRUE(stored.ok());
        source = *stored;
        markSeeded();
    }
    void TearDown() override {
        // Stalled requests are let go and the address setting is removed before the base is taken
        // down, so that later tests do not go to this fake.
        fake.releaseStalled();
        UserDefaults::standard()->set(std::nullopt, Drive115FileProvider::apiRootSettingKey);
        CloudDeletes::TearDown();
    }
    DriveFake fake;
    // Built from fake, and members are built in the order they are declared, so fake has to stay
    // above it.
    Drive115FakeAPI api{fake, "token-115"};
    std::string folderID;
    FileSource source;
};

TEST_F(CloudDeletesOn115, TheItemsUnderTheFolderAndUnderItsNamedPathAreShownAgain) {
    PrivacyFolder folder;
    folder.fileSourceID = source.id;
    folder.fileSourceProviderID = source.providerId;
    folder.fileSourceProviderType = FileSourceProviderType::Drive115;
    // The folder's path leaves out the source's folder name. It therefore covers
    // "/Films/Clips/a.mkv" once "Films" is put in front, and "/Clips/b.mkv" as it stands, but not
    // "/Films/Other/c.mkv" in either form.
    folder.path = "/Clips";
    insert<PrivacyFolderEntity>(folder);
    auto named = seedItem(source.id, "/Films/Clips/a.mkv", true, true);
    auto plain = seedItem(source.id, "/Clips/b.mkv", true, true);
    auto other = seedItem(source.id, "/Films/Other/c.mkv", true, true);

    EXPECT_EQ(run(&LocalDBManager::deleteCloudPrivacyFolderToLocal, {folder.id}), std::optional<bool>(true));
    // Shows that the drive really was asked for the folder's information. The check sets a lower
    // bound, so further requests do not matter.
    EXPECT_GE(fake.requestCount(Drive115FakeAPI::infoPath), 1u);
    EXPECT_FALSE(item(named).isPrivacy);
    EXPECT_FALSE(item(plain).isPrivacy);
    EXPECT_TRUE(item(other).isPrivacy);
}

} // namespace
