// Newer records of another device written over their rows in the real library store: field by
// field (absent values clear), missing rows left alone, a file source's items switched with it,
// entries' playlist links brought in line, home rows found by display type, and failed lookups
// and switches reported instead of dropped.

#include "Corvane_iOS/Sync/tests/CloudApplyFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"

namespace {

// SetUp stores one provider and one file source with their optional values set. Samples made with
// true fill those values and samples made with false leave them absent under the same id, so a
// false sample meets the row that a true one stored.
class CloudUpdates : public CloudApplyTest {
public:
    void SetUp() override {
        CloudApplyTest::SetUp();
        insert<FileSourceProviderEntity>(samples::provider(true));
        insert<FileSourceEntity>(samples::fileSource(true));
    }
    // The playlists the entry's row is linked to, in order.
    std::vector<UUID> linksOf(const UUID& entry) {
        // A failed ASSERT leaves just the lambda, so after a failed lookup the test is marked
        // failed and the returned list is empty.
        std::vector<UUID> ids;
        ctx->performAndWait([&] {
            auto row = manager->fetchPlaylistMediaItemEntity(entry);
            ASSERT_TRUE(row.ok() && *row);
            for (const auto& p : (*row)->playlists())
                ids.push_back(*p->id());
        });
        return ids;
    }
    Playlist storedPlaylist(const std::string& name) {
        Playlist p;
        p.id = UUID();
        p.name = name;
        insert<PlaylistEntity>(p);
        return p;
    }
};

TEST_F(CloudUpdates, RowsAreOverwrittenFieldByFieldAndAbsentValuesClear) {
    insert<PlaylistEntity>(samples::playlist(true));
    insert<MediaServerEntity>(samples::mediaServer(true));
    insert<PrivacyFolderEntity>(samples::privacyFolder(true));

    // The records keep the stored ids and lack optional values. An update that skipped absent
    // values would leave the old password or token in place, which the nullopt checks below would
    // catch.
    auto provider = samples::provider(false);
    provider.name = "Renamed";
    ASSERT_TRUE(manager->updateCloudFileSourceProviderToLocal({provider}));
    auto source = samples::fileSource(false);
    source.name = "Films";
    ASSERT_TRUE(manager->updateCloudFileSourceToLocal({source}));
    auto playlist = samples::playlist(false);
    playlist.name = "Sunday";
    ASSERT_TRUE(manager->updateCloudPlaylistToLocal({playlist}));
    ASSERT_TRUE(manager->updateCloudMediaServerToLocal({samples::mediaServer(false)}));
    auto folder = samples::privacyFolder(false);
    folder.path = "/share/Movies/Elsewhere";
    ASSERT_TRUE(manager->updateCloudPrivacyFolderToLocal({folder}));

    auto p = manager->fetchFileSourceProvider(provider.id)->value();
    EXPECT_EQ(p.name, "Renamed");
    EXPECT_EQ(p.password, std::nullopt);
    EXPECT_EQ(p.updateDate, std::nullopt);
    auto s = manager->fetchFileSource(source.id)->value();
    EXPECT_EQ(s.name, "Films");
    EXPECT_EQ(s.createDate, std::nullopt);
    auto l = manager->fetchPlaylist(playlist.id)->value();
    EXPECT_EQ(l.name, "Sunday");
    EXPECT_EQ(l.updateDate, std::nullopt);
    auto m = manager->fetchMediaServer(samples::mediaServer(false).id)->value();
    EXPECT_EQ(m.server, std::nullopt);
    EXPECT_EQ(m.token, std::nullopt);
    EXPECT_EQ(manager->fetchPrivacyFolder(folder.id)->value().path, "/share/Movies/Elsewhere");
    // Each of these four lists held one record, and its change must be announced once, on the main
    // thread.
    for (const char* name :
         {kFileProviderChanged, kFileSourceChanged, kPlaylistItemChanged, kMediaServerChanged}) {
        auto notes = postedOf(name);
        ASSERT_EQ(notes.size(), 1u) << name;
        EXPECT_TRUE(notes[0].onMain) << name;
    }
}

TEST_F(CloudUpdates, MissingRowsAreLeftAloneAndLocalRowsKeepTheirValues) {
    // The id matches no row, yet the update succeeds and still announces a change; the count of 0
    // shows that it does not insert.
    auto unknown = samples::mediaServer(true);
    unknown.id = UUID();
    ASSERT_TRUE(manager->updateCloudMediaServerToLocal({unknown}));
    EXPECT_EQ(rows<MediaServerEntity>(), 0);
    EXPECT_EQ(countOf(kMediaServerChanged), 1);

    // A provider of type Local is the exception to overwriting: the record's id matches, but the
    // stored name must survive and the call still returns true.
    auto local = samples::provider(true);
    local.id = UUID();
    local.type = FileSourceProviderType::Local;
    local.name = "Documents";
    insert<FileSourceProviderEntity>(local);
    auto fromCloud = local;
    fromCloud.name = "Another device's Documents";
    ASSERT_TRUE(manager->updateCloudFileSourceProviderToLocal({fromCloud}));
    EXPECT_EQ(manager->fetchFileSourceProvider(local.id)->value().name, "Documents");
}

TEST_F(CloudUpdates, AFileSourceSwitchedInTheCloudSwitchesItsItemsFirst) {
    // The source's state in the store, its state in the record, and the record's update date,
    // which switched items are expected to take over.
    struct Case {
        const char* name;
        bool stored, fetched;
        std::optional<Date> fetchedDate;
    };
    // In the first case the source goes off with date 50, so its following item moves from date 10
    // to 50. The second has no date to hand on, so the item gets the current time. The third
    // carries date 60, but nothing switches and the item stays at 10.
    const std::vector<Case> cases{{"switched off", true, false, samples::at(50)},
                                  {"switched on, no date", false, true, std::nullopt},
                                  {"unchanged", true, true, samples::at(60)}};
    for (const auto& c : cases) {
        auto source = samples::fileSource(false);
        source.id = UUID();
        source.isEnable = c.stored;
        insert<FileSourceEntity>(source);
        const Date old = samples::at(10);
        // One item starts in the source's old state and one in its new state. Both carry the same
        // old date, so a moved date shows which item was written.
        auto following = seedItem(source.id, "/share/a.mkv", c.stored, false, old);
        auto already = seedItem(source.id, "/share/b.mkv", c.fetched, false, old);
        // A lower bound for the dateless case, where the exact time given to the item cannot be
        // known. An absent item date falls back to Date(0) below and so fails that check.
        const auto before = Date::now();
        source.isEnable = c.fetched;
        source.updateDate = c.fetchedDate;
        ASSERT_TRUE(manager->updateCloudFileSourceToLocal({source})) << c.name;

        EXPECT_EQ(manager->fetchFileSource(source.id)->value().isEnable, c.fetched) << c.name;
        EXPECT_EQ(item(following).isEnable, c.fetched) << c.name;
        if (c.stored == c.fetched)
            EXPECT_EQ(item(following).updateDate, old) << c.name;
        else if (c.fetchedDate)
            EXPECT_EQ(item(following).updateDate, c.fetchedDate) << c.name;
        else
            EXPECT_GE(item(following).updateDate.value_or(Date(0)), before) << c.name;
        // An item already in the new state keeps its date.
        EXPECT_EQ(item(already).updateDate, old) << c.name;
    }
}

TEST_F(CloudUpdates, AFailedSwitchLeavesTheSourceAndItsItemsAsTheyWere) {
    auto source = samples::fileSource(false);
    auto shown = seedItem(source.id, "/share/a.mkv");
    // The refusal hits the media item rows, not the source row. The source keeping its old name
    // and state therefore shows that it is not written once switching its items has failed.
    ASSERT_TRUE(refuseOnStore(path, "UPDATE", MediaItemEntity::entityName));
    source.isEnable = false;
    source.name = "Films";
    EXPECT_FALSE(manager->updateCloudFileSourceToLocal({source}));
    auto stored = manager->fetchFileSource(source.id)->value();
    EXPECT_TRUE(stored.isEnable);
    EXPECT_EQ(stored.name, "Movies");
    EXPECT_TRUE(item(shown).isEnable);
    EXPECT_EQ(countOf(kFileSourceChanged), 0);
}

TEST_F(CloudUpdates, EntryLinksFollowTheRecordWithoutMakingPlaylists) {
    // Kept is linked before and listed in the record, Dropped is linked but not listed, and Joined
    // is listed but not linked.
    auto kept = storedPlaylist("Kept");
    auto dropped = storedPlaylist("Dropped");
    auto joined = storedPlaylist("Joined");
    auto entry = samples::entry(false);
    insert<PlaylistMediaItemEntity>(entry);
    ctx->performAndWait([&] {
        auto row = *manager->fetchPlaylistMediaItemEntity(*entry.id);
        row->addPlaylistsObject(*manager->fetchPlaylistEntity(kept.id));
        row->addPlaylistsObject(*manager->fetchPlaylistEntity(dropped.id));
    });
    saved();
    Playlist missing;
    missing.id = UUID();
    missing.name = "Only elsewhere";
    auto fetched = entry;
    fetched.mediaItemPath = "/TV/moved.mkv";
    fetched.relatedPlaylists = std::vector<Playlist>{kept, joined, missing};

    EXPECT_EQ(await([&](auto done) { manager->updateCloudPlaylistItemToLocal({fetched}, done); }),
              std::optional<bool>(true));
    // Of the three listed playlists the one without a row is skipped, which leaves Kept and
    // Joined.
    EXPECT_EQ(linksOf(*entry.id), (std::vector<UUID>{kept.id, joined.id}));
    EXPECT_FALSE(manager->fetchPlaylist(missing.id)->has_value());
    EXPECT_EQ(manager->fetchPlaylistMediaItem(*entry.id)->value().mediaItemPath,
              std::optional<std::string>("/TV/moved.mkv"));
    // The links are also read from the playlists' side: Dropped must count 0 entries and Joined 1,
    // so both ends agree.
    ctx->performAndWait([&] {
        EXPECT_EQ(manager->fetchPlaylistEntity(dropped.id)->get()->mediaItemsCount(), 0);
        EXPECT_EQ(manager->fetchPlaylistEntity(joined.id)->get()->mediaItemsCount(), 1);
    });

    // No related playlists: every link goes, the entry stays.
    fetched.relatedPlaylists = std::nullopt;
    EXPECT_EQ(await([&](auto done) { manager->updateCloudPlaylistItemToLocal({fetched}, done); }),
              std::optional<bool>(true));
    EXPECT_TRUE(linksOf(*entry.id).empty());
    EXPECT_EQ(rows<PlaylistMediaItemEntity>(), 1);
    EXPECT_EQ(countOf(kPlaylistItemChanged), 2);
}

TEST_F(CloudUpdates, EntriesAndFavouritesWithoutIdAreSkipped) {
    insert<FavoriteMediaItemEntity>(samples::favorite(true));
    // Without an id the record cannot be matched to a row. Skipping it is no failure: the batch
    // completes with true and the stored favourite keeps its path.
    auto nameless = samples::favorite(false);
    nameless.id = std::nullopt;
    EXPECT_EQ(await([&](auto done) { manager->updateCloudFavoriteMediaItemToLocal({nameless}, done); }),
              std::optional<bool>(true));
    EXPECT_EQ(rows<FavoriteMediaItemEntity>(), 1);
    EXPECT_EQ(manager->fetchFavoriteMediaItem(*samples::favorite(true).id)->value().mediaItemPath,
              samples::favorite(true).mediaItemPath);
    // A batch that applied nothing still posts its change and one pair of start and finish.
    EXPECT_EQ(countOf(kFavItemChanged), 1);
    EXPECT_EQ(countOf(kCloudSyncStart), 1);
    EXPECT_EQ(countOf(kCloudSyncFinished), 1);
}

TEST_F(CloudUpdates, HomeRowsAreFoundByDisplayType) {
    // The two rows have different sequences, so a write to the wrong one would show: the
    // favourite's 3 must become 0, while the other keeps its 4.
    seedHomeRow(MediaDisplayType::favorite, 3);
    seedHomeRow(MediaDisplayType::allMovies, 4);
    HomeResourceDisplayType fetched(MediaDisplayType::favorite, false, std::nullopt);
    fetched.createDate = std::nullopt;
    ASSERT_TRUE(manager->updateHomeResourceDisplayTypeToLocal({fetched}));
    auto row = manager->fetchHomeResourceDisplayType(MediaDisplayType::favorite)->value();
    EXPECT_FALSE(row.isEnable);
    EXPECT_EQ(row.sequence, 0);
    EXPECT_EQ(row.createDate, std::nullopt);
    EXPECT_EQ(manager->fetchHomeResourceDisplayType(MediaDisplayType::allMovies)->value().sequence, 4);
    EXPECT_EQ(rows<HomeResourceEntity>(), 2);
}

TEST_F(CloudUpdates, AFailedLookupReportsTheListUnapplied) {
    // A lookup that fails differs from one that finds no row: the call returns false and announces
    // nothing.
    renameAside(MediaServerEntity::entityName);
    EXPECT_FALSE(manager->updateCloudMediaServerToLocal({samples::mediaServer(true)}));
    EXPECT_EQ(countOf(kMediaServerChanged), 0);
    renameAside(FavoriteMediaItemEntity::entityName);
    EXPECT_EQ(await([&](auto done) {
                  manager->updateCloudFavoriteMediaItemToLocal({samples::favorite(true)}, done);
              }),
              std::optional<bool>(false));
    EXPECT_EQ(countOf(kFavItemChanged), 0);
    // The failed batch must still give back its syncing items, or the count would stay above 0
    // after it ended.
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);
}

TEST_F(CloudUpdates, ARefusedSaveLeavesTheRowAsStored) {
    ASSERT_TRUE(refuseOnStore(path, "UPDATE", FileSourceProviderEntity::entityName));
    auto provider = samples::provider(true);
    provider.name = "Renamed";
    EXPECT_FALSE(manager->updateCloudFileSourceProviderToLocal({provider}));
    // Reading the old name back shows that the refused edit does not linger after the failed save.
    EXPECT_EQ(manager->fetchFileSourceProvider(provider.id)->value().name, "NAS");
    EXPECT_EQ(countOf(kFileProviderChanged), 0);
}

} // namespace
