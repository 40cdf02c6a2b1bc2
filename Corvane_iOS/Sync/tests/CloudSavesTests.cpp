// New records of another device stored in the real library store: what each kind writes, the
// playlists of new entries, home rows' sequences, privacy folders on SMB and on the loopback
// Google drive (named, nameless, silent), the in-flight count of the asynchronous kinds, and the
// failures that must be reported instead of taken for success.

#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Sync/tests/CloudApplyFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/URLRequest.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/DriveFakeGoogle.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"

namespace {

// Adds to the shared fixture what the privacy folder tests need: a stored SMB account with a
// source, and folders that refer to a given source. The Google Drive fixture below builds on it
// and brings a source of its own.
class CloudSaves : public CloudApplyTest {
public:
    // The stored SMB account and source of the smbd peer, as the account screen stores them.
    FileSource smbSource() {
        auto config = smbPeerConfig("NAS", "media");
        auto provider = manager->addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt,
                                                       CloudFileConfig(config));
        // EXPECT is used because this method returns a value, and the ASSERT macros of GoogleTest
        // work only in functions that return void.
        EXPECT_TRUE(provider.ok());
        // The path of the source begins with the share name, /media/Movies for the share media.
        // The items and folders of the SMB tests use the same form.
        auto source = manager->addFileSource("Movies", "/media/Movies", *provider, std::string("media"));
        EXPECT_TRUE(source.ok());
        markSeeded();
        return *source;
    }
    // Takes the source id, provider id and provider type from the source, so that the folder
    // refers to a source that is really stored. The path is the caller's, in the form that this
    // kind of source uses.
    PrivacyFolder folderOf(const FileSource& source, const std::string& folderPath) {
        PrivacyFolder folder;
        folder.fileSourceID = source.id;
        folder.fileSourceProviderID = source.providerId;
        folder.fileSourceProviderType = source.providerType;
        folder.path = folderPath;
        folder.createDate = folder.updateDate = Date::now();
        return folder;
    }
};

TEST_F(CloudSaves, EachKindStoresItsRowsInOneSaveAndAnnouncesOnTheMainQueue) {
    auto local = samples::provider(true);
    // The local account gets an id of its own, since the other sample in the same list would
    // otherwise carry the same one and the look-up below could not tell them apart.
    local.id = UUID();
    local.type = FileSourceProviderType::Local;
    // The list mixes a local account with one that can be stored. Leaving out the local one is not
    // a failure, so the result is still true.
    ASSERT_TRUE(manager->saveCloudFileSourceProviderToLocal({local, samples::provider(true)}));
    auto localSource = samples::fileSource(true);
    localSource.id = UUID();
    localSource.providerType = FileSourceProviderType::Local;
    ASSERT_TRUE(manager->saveCloudFileSourceToLocal({samples::fileSource(true), localSource}));
    auto playlist = samples::playlist(true);
    // The list is given an entry on purpose, to check below that the entry is not stored along
    // with it.
    playlist.mediaItems = std::vector<PlaylistMediaItem>{samples::entry(false)};
    ASSERT_TRUE(manager->saveCloudPlaylistToLocal({playlist}));
    ASSERT_TRUE(manager->saveCloudMediaServerToLocal({samples::mediaServer(true)}));
    ASSERT_TRUE(manager->saveHomeResourceDisplayTypeToLocal({samples::homeRow(true)}));
    // Favorites are saved asynchronously and answer through a completion, unlike the direct
    // results above. The check needs an answer that arrived and is true.
    EXPECT_EQ(await([&](auto done) {
                  manager->saveCloudFavoriteMediaItemToLocal({samples::favorite(true)}, done);
              }),
              std::optional<bool>(true));

    // Local values of another device name its own Documents folder: never stored.
    EXPECT_EQ(rows<FileSourceProviderEntity>(), 1);
    EXPECT_EQ(rows<FileSourceEntity>(), 1);
    EXPECT_FALSE(manager->fetchFileSourceProvider(local.id)->has_value());
    EXPECT_FALSE(manager->fetchFileSource(localSource.id)->has_value());
    // A playlist comes without its entries; they have records of their own.
    auto storedList = manager->fetchPlaylist(playlist.id);
    ASSERT_TRUE(storedList.ok() && storedList->has_value());
    EXPECT_EQ((*storedList)->name, "Weekend");
    EXPECT_EQ((*storedList)->createDate, playlist.createDate);
    EXPECT_EQ(rows<PlaylistMediaItemEntity>(), 0);
    auto home = manager->fetchHomeResourceDisplayType(MediaDisplayType::favorite);
    ASSERT_TRUE(home.ok() && home->has_value());
    EXPECT_EQ((*home)->sequence, 7);
    EXPECT_FALSE((*home)->isEnable);
    EXPECT_TRUE(manager->fetchFavoriteMediaItem(samples::favorite(true).id.value())->has_value());
    EXPECT_TRUE(manager->fetchMediaServer(samples::mediaServer(true).id)->has_value());

    // The account and source lists had two records each with one left out, and still there is one
    // notification for each name. It is posted once for a save, not once for a record.
    for (const char* name : {kFileProviderChanged, kFileSourceChanged, kPlaylistItemChanged,
                             kMediaServerChanged, kHomeResourceChanged, kFavItemChanged}) {
        auto notes = postedOf(name);
        ASSERT_EQ(notes.size(), 1u) << name;
        EXPECT_TRUE(notes[0].onMain) << name;
    }
}

TEST_F(CloudSaves, CredentialsAreStoredExactlyAsTheRecordCarriesThem) {
    ASSERT_TRUE(manager->saveCloudFileSourceProviderToLocal({samples::provider(true)}));
    ASSERT_TRUE(manager->saveCloudMediaServerToLocal({samples::mediaServer(true)}));
    // The entities belong to the context, so they are read inside its block. The stored fields are
    // compared directly, without going through the value types that the other tests fetch.
    ctx->performAndWait([&] {
        auto provider = manager->fetchFileSourceProviderEntity(samples::provider(true).id, false);
        ASSERT_TRUE(provider.ok() && *provider);
        EXPECT_EQ((*provider)->password(), samples::provider(true).password);
        EXPECT_EQ((*provider)->username(), samples::provider(true).username);
        EXPECT_EQ((*provider)->token(), samples::provider(true).token);
        auto server = manager->fetchMediaServerEntity(samples::mediaServer(true).id);
        ASSERT_TRUE(server.ok() && *server);
        EXPECT_EQ((*server)->password(), samples::mediaServer(true).password);
        EXPECT_EQ((*server)->plexAccessToken(), samples::mediaServer(true).plexAccessToken);
    });
}

// The first entry belongs to both playlists, the second only to the missing one, and the third to
// none. This covers joining an existing list, making a new one, reusing the one just made and
// storing an entry alone.
TEST_F(CloudSaves, EntriesJoinTheirPlaylistsAndAMissingOneIsMadeOnceFromTheEntrysCopy) {
    auto stored = samples::playlist(true);
    insert<PlaylistEntity>(stored);
    Playlist missing;
    missing.id = UUID();
    missing.name = "Later";
    // The creation date is set and the update date is left empty, so the checks below can show
    // that both come from the entry's copy and are not filled in.
    missing.createDate = samples::at(5);
    auto first = samples::entry(true);
    first.relatedPlaylists = std::vector<Playlist>{stored, missing};
    auto second = samples::entry(true);
    second.id = UUID();
    second.relatedPlaylists = std::vector<Playlist>{missing};
    auto loose = samples::entry(false);
    loose.id = UUID();

    EXPECT_EQ(await([&](auto done) {
                  manager->saveCloudPlaylistItemToLocal({first, second, loose}, done);
              }),
              std::optional<bool>(true));

    // Two entries name the missing playlist, yet the total is 1 stored + 1 made = 2. The second
    // entry must find the list made for the first, although both are handled in the same save.
    EXPECT_EQ(rows<PlaylistEntity>(), 2);
    auto made = manager->fetchPlaylist(missing.id);
    ASSERT_TRUE(made.ok() && made->has_value());
    EXPECT_EQ((*made)->name, "Later");
    EXPECT_EQ((*made)->createDate, missing.createDate);
    EXPECT_EQ((*made)->updateDate, std::nullopt);
    ctx->performAndWait([&] {
        // Collects the ids in the order the playlist holds them, so the comparisons below check
        // the order of the entries as well as their presence.
        auto entriesOf = [&](const UUID& id) {
            std::vector<UUID> ids;
            for (const auto& e : manager->fetchPlaylistEntity(id)->get()->mediaItems())
                ids.push_back(*e->id());
            return ids;
        };
        EXPECT_EQ(entriesOf(stored.id), std::vector<UUID>{*first.id});
        EXPECT_EQ(entriesOf(missing.id), (std::vector<UUID>{*first.id, *second.id}));
        // The stored count is a field of its own and must agree with the two entries found above.
        EXPECT_EQ(manager->fetchPlaylistEntity(missing.id)->get()->mediaItemsCount(), 2);
        EXPECT_TRUE(manager->fetchPlaylistMediaItemEntity(*loose.id)->get()->playlists().empty());
    });
    EXPECT_EQ(countOf(kPlaylistItemChanged), 1);
}

TEST_F(CloudSaves, AFailedPlaylistLookupStoresNoEntryAndMakesNoPlaylist) {
    // With its table renamed, the playlist cannot be looked up at all. Taking that error for "no
    // such playlist" would create a second list beside the existing one.
    renameAside(PlaylistEntity::entityName);
    EXPECT_EQ(await([&](auto done) { manager->saveCloudPlaylistItemToLocal({samples::entry(true)}, done); }),
              std::optional<bool>(false));
    EXPECT_EQ(rows<PlaylistMediaItemEntity>(), 0);
    // The change is not announced because nothing was stored, but the finish checked below still
    // is: it reports the end of the work and not its success.
    EXPECT_EQ(countOf(kPlaylistItemChanged), 0);
    // The count still comes down with its announcement.
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);
    EXPECT_EQ(countOf(kCloudSyncFinished), 1);
}

// One row for each kind of record: the table whose inserts are refused, the save to run, and the
// notification that may be posted only when the save succeeds.
struct RefusedCase {
    const char* table;
    std::function<bool(CloudSaves&)> save;
    const char* notification;
};

TEST_F(CloudSaves, ARefusedSaveAnswersFalseAndAnnouncesNothing) {
    const std::vector<RefusedCase> cases{
        {FileSourceProviderEntity::entityName,
         [](CloudSaves& t) {
             return t.manager->saveCloudFileSourceProviderToLocal({samples::provider(true)});
         },
         kFileProviderChanged},
        {FileSourceEntity::entityName,
         [](CloudSaves& t) { return t.manager->saveCloudFileSourceToLocal({samples::fileSource(true)}); },
         kFileSourceChanged},
        {PlaylistEntity::entityName,
         [](CloudSaves& t) { return t.manager->saveCloudPlaylistToLocal({samples::playlist(true)}); },
         kPlaylistItemChanged},
        {MediaServerEntity::entityName,
         [](CloudSaves& t) { return t.manager->saveCloudMediaServerToLocal({samples::mediaServer(true)}); },
         kMediaServerChanged},
        {HomeResourceEntity::entityName,
         [](CloudSaves& t) {
             return t.manager->saveHomeResourceDisplayTypeToLocal({samples::homeRow(true)});
         },
         kHomeResourceChanged},
        {FavoriteMediaItemEntity::entityName,
         [](CloudSaves& t) {
             // Turns the asynchronous answer into a plain bool, so that this kind fits the table.
             // A missing answer counts as false, just like a refused one.
             return t.await([&](auto done) {
                 t.manager->saveCloudFavoriteMediaItemToLocal({samples::favorite(true)}, done);
             }) == std::optional<bool>(true);
         },
         kFavItemChanged},
    };
    for (const auto& c : cases) {
        // The trigger is placed on the table of the current case only and is dropped before the
        // second try, so the cases do not disturb each other.
        ASSERT_TRUE(refuseOnStore(path, "INSERT", c.table));
        EXPECT_FALSE(c.save(*this)) << c.table;
        EXPECT_EQ(countOf(c.notification), 0) << c.table;
        ASSERT_TRUE(execOnStore(path, "DROP TRIGGER refuse_INSERT"));
        // The store is usable afterwards: nothing of the refused list stays pending.
        EXPECT_TRUE(c.save(*this)) << c.table;
        // The count covers both tries. A total of 1 after the successful one confirms that the
        // refused save did not announce anything late.
        EXPECT_EQ(countOf(c.notification), 1) << c.table;
    }
}

// Each row uses a different display type because rows are looked up by type afterwards. Two cases
// with one type could not be told apart.
TEST_F(CloudSaves, HomeRowsStoreZeroWithoutSequenceAndClampTo16Bits) {
    struct Case {
        MediaDisplayType type;
        std::optional<int64_t> sequence;
        int64_t stored;
    };
    // The limits are -32768 and 32767, so 40000 and -40000 end at the nearer one. The last value
    // is 2 to the power of 40, whose low 16 bits are all zero: plain truncation would store 0,
    // while clamping gives 32767.
    const std::vector<Case> cases{{MediaDisplayType::recentlyPlayed, std::nullopt, 0},
                                  {MediaDisplayType::favorite, 7, 7},
                                  {MediaDisplayType::allMovies, 40000, 32767},
                                  {MediaDisplayType::allTVShows, -40000, -32768},
                                  {MediaDisplayType::others, int64_t(1) << 40, 32767}};
    std::vector<HomeResourceDisplayType> list;
    for (const auto& c : cases) {
        HomeResourceDisplayType row(c.type, true, c.sequence);
        list.push_back(row);
    }
    ASSERT_TRUE(manager->saveHomeResourceDisplayTypeToLocal(list));
    for (const auto& c : cases) {
        auto stored = manager->fetchHomeResourceDisplayType(c.type);
        ASSERT_TRUE(stored.ok() && stored->has_value()) << rawValue(c.type);
        EXPECT_EQ((*stored)->sequence, c.stored) << rawValue(c.type);
    }
}

TEST_F(CloudSaves, OverlappingAsynchronousSavesBracketTheCountTogether) {
    // The context is held so that both applies are in flight at once.
    auto release = std::make_shared<DispatchSemaphore>(0);
    // This block occupies the context until the semaphore is signalled, so the two saves started
    // next cannot finish and are both counted.
    ctx->perform([release] { release->wait(); });
    // The answers may arrive on another thread than the one that checks them, so the counter is
    // atomic. Adding the bool means that a failed save would keep it below 2 and the wait would
    // not succeed.
    std::atomic<int> answers{0};
    manager->saveCloudFavoriteMediaItemToLocal({samples::favorite(true)}, [&](bool ok) { answers += ok; });
    manager->saveCloudPlaylistItemToLocal({}, [&](bool ok) { answers += ok; });
    // Both saves are counted while the context is still blocked, so the count is raised by the
    // call itself and not when the work begins.
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 2);
    postedOf("");
    EXPECT_TRUE(UIApplication::shared().isIdleTimerDisabled());
    release->signal();
    ASSERT_TRUE(MainLoop::runUntil([&] { return answers.load() == 2; }, kWait));

    auto starts = postedOf(kCloudSyncStart);
    ASSERT_EQ(starts.size(), 2u);
    // Each start is posted after its own save has been added, which gives 1 for the first and 2
    // for the second.
    EXPECT_EQ(starts[0].countThen, 1);
    EXPECT_EQ(starts[1].countThen, 2);
    auto finishes = postedOf(kCloudSyncFinished);
    // The first save to end brings the count from 2 to 1 and posts nothing. Only the step from 1
    // to 0 posts the finish.
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_EQ(finishes[0].countThen, 0);
    EXPECT_FALSE(finishes[0].onMain);
    EXPECT_EQ(SyncEngine::shared().syncingItemCount(), 0);
    // The last apply to end lets the screen sleep again (nothing else is busy here).
    EXPECT_FALSE(UIApplication::shared().isIdleTimerDisabled());
    // The empty list is applied all the same, and announced.
    EXPECT_EQ(countOf(kPlaylistItemChanged), 1);
}

TEST_F(CloudSaves, AnSmbPrivacyFolderHidesExactlyItsOwnFolderWithoutAskingTheServer) {
    auto source = smbSource();
    // Taken before the save, so that the update dates of the hidden items can be shown to come
    // from it.
    const auto before = Date::now();
    // Four items surround the folder: one directly inside, one a level deeper, one in a folder
    // whose name only begins the same, and one beside it. PrivateX would be hidden by a prefix
    // match that ignores the separator.
    auto inside = seedItem(source.id, "/media/Movies/Private/a.mkv");
    auto deeper = seedItem(source.id, "/media/Movies/Private/inner/b.mkv");
    auto sibling = seedItem(source.id, "/media/Movies/PrivateX/c.mkv");
    auto outside = seedItem(source.id, "/media/Movies/d.mkv");
    auto folder = folderOf(source, "/media/Movies/Private");

    ASSERT_TRUE(manager->saveCloudPrivacyFolderToLocal({folder}));

    EXPECT_TRUE(manager->fetchPrivacyFolder(folder.id)->has_value());
    EXPECT_TRUE(item(inside).isPrivacy);
    EXPECT_TRUE(item(deeper).isPrivacy);
    // Hiding an item also gives it a new update date. value_or turns a missing date into 0, which
    // fails the comparison and does not break the test off.
    EXPECT_GE(item(inside).updateDate.value_or(Date(0)), before);
    EXPECT_FALSE(item(sibling).isPrivacy);
    EXPECT_FALSE(item(outside).isPrivacy);
    // The items were seeded without a date, so an empty one shows that the sibling was not written
    // at all, not merely left visible.
    EXPECT_EQ(item(sibling).updateDate, std::nullopt);
    // Privacy folders are silent and not counted.
    EXPECT_EQ(countOf(kCloudSyncStart), 0);
    // The list of posted notifications is shared with the code that records them, so it is read
    // here under its mutex.
    std::lock_guard lock(mutex);
    for (const auto& p : posted)
        EXPECT_EQ(p.name, "kMediaItemUpdated");
}

TEST_F(CloudSaves, ARefusedPrivacyFolderSaveHidesNothing) {
    auto source = smbSource();
    auto inside = seedItem(source.id, "/media/Movies/Private/a.mkv");
    ASSERT_TRUE(refuseOnStore(path, "INSERT", PrivacyFolderEntity::entityName));
    EXPECT_FALSE(manager->saveCloudPrivacyFolderToLocal({folderOf(source, "/media/Movies/Private")}));
    // The items depend on the folder row: when the row is refused they must stay visible, or they
    // would be hidden with no folder to explain it.
    EXPECT_FALSE(item(inside).isPrivacy);
    EXPECT_EQ(rows<PrivacyFolderEntity>(), 0);
}

TEST_F(CloudSaves, AFailedSourceLookupStoresNoFolder) {
    auto source = smbSource();
    // The source is seeded first and the account table is moved away afterwards, so the save fails
    // in its look-up and not for lack of an account.
    renameAside(FileSourceProviderEntity::entityName);
    EXPECT_FALSE(manager->saveCloudPrivacyFolderToLocal({folderOf(source, "/media/Movies/Private")}));
    EXPECT_EQ(rows<PrivacyFolderEntity>(), 0);
}

// A Google Drive source names its items below its folder's name, which only the drive knows.
class CloudSavesOnGoogleDrive : public CloudSaves {
public:
    // Points the provider at the local drive and stores an account with one source. The account
    // token has to be the one the fake API was built with, and the seeded items come last because
    // they need the source id.
    void SetUp() override {
        CloudSaves::SetUp();
        // A static local is initialised once in a program run, so the certificate is added for the
        // first test and its result is reused by the others.
        static const bool trusted =
            URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        ASSERT_TRUE(trusted);
        ASSERT_TRUE(fake.ready());
        UserDefaults::standard()->set(fake.baseURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
        google.addFolder("f1", "Films", "root");
        GoogleDriveConfig config;
        config.name = "Drive";
        config.username = "gail";
        config.email = "gail@example.com";
        config.token = "token-g";
        auto provider = manager->addFileSourceProvider(FileSourceProviderType::GoogleDrive, "Drive",
                                                       std::nullopt, CloudFileConfig(config));
        ASSERT_TRUE(provider.ok());
        // The second argument is the drive's id f1 and not a path. The name Films belongs to the
        // folder on the drive, which is why the save has to ask for it.
        auto stored = manager->addFileSource("Films", "f1", *provider, std::nullopt);
        ASSERT_TRUE(stored.ok());
        source = *stored;
        markSeeded();
        // The three items tell the cases apart: one below the drive's folder name, one at the bare
        // path, and one below the folder name but in another folder.
        named = seedItem(source.id, "/Films/Clips/a.mkv");
        plain = seedItem(source.id, "/Clips/b.mkv");
        other = seedItem(source.id, "/Films/Other/c.mkv");
    }
    void TearDown() override {
        // Answers still held are let go first, so that no request is left waiting when the base
        // fixture is taken down.
        fake.releaseStalled();
        // The host setting is kept in the shared defaults and would otherwise send later tests to
        // a server that is gone.
        UserDefaults::standard()->set(std::nullopt, GoogleDriveFileProvider::apiHostSettingKey);
        CloudSaves::TearDown();
    }

    // The server is declared before the API that refers to it. Members are built in this order and
    // destroyed in reverse, so the reference stays valid throughout.
    DriveFake fake;
    GoogleDriveFakeAPI google{fake, "token-g"};
    FileSource source;
    UUID named, plain, other;
};

TEST_F(CloudSavesOnGoogleDrive, TheFolderIsHiddenUnderTheDrivesNameForTheSourceFolder) {
    ASSERT_TRUE(manager->saveCloudPrivacyFolderToLocal({folderOf(source, "/Clips")}));
    // A single request gives the name Films. The folder /Clips then covers /Films/Clips as well as
    // /Clips itself, which is why both items are hidden below.
    EXPECT_EQ(fake.requestCount("/drive/v3/files/f1"), 1u);
    EXPECT_TRUE(item(named).isPrivacy);
    EXPECT_TRUE(item(plain).isPrivacy);
    EXPECT_FALSE(item(other).isPrivacy);
}

TEST_F(CloudSavesOnGoogleDrive, AnAnswerWithoutAnItemHidesByThePathAlone) {
    fake.script("GET", "/drive/v3/files/f1", {DriveFake::Response::json(R"({"error":{"code":404}})", 404)});
    // An error answer from the drive does not fail the save. The folder is stored without the
    // drive's name, so only items at the bare path can match it.
    ASSERT_TRUE(manager->saveCloudPrivacyFolderToLocal({folderOf(source, "/Clips")}));
    EXPECT_FALSE(item(named).isPrivacy);
    EXPECT_TRUE(item(plain).isPrivacy);
}

TEST_F(CloudSavesOnGoogleDrive, ASilentDriveDelaysTheFolderByItsTimeOutAndNeverHoldsTheStore) {
    ScopedManualClock clock(1000);
    fake.script("GET", "/drive/v3/files/f1", {DriveFake::Response::stalled()});
    // The save blocks until the drive answers or the wait ends, so it runs in a task of its own
    // and leaves the test free to read the store and move the clock.
    auto save = Task<bool>::detached(
        [&] { return manager->saveCloudPrivacyFolderToLocal({folderOf(source, "/Clips")}); });
    // The clock must not move before the request is out, or the time-out could not be that of this
    // request.
    ASSERT_TRUE(fake.waitForRequests("/drive/v3/files/f1", 1, std::chrono::seconds(60)));
    // While the drive is silent the store answers others.
    auto read = Task<bool>::detached([&] { return manager->fetchAllPrivacyFolders().ok(); });
    ASSERT_TRUE(read.waitFor(kWait));
    EXPECT_TRUE(read.value());
    // The save is still waiting although the read has come back, so the request is made without
    // holding the store.
    EXPECT_FALSE(save.isFinished());
    // Past the provider's request time-out the folder goes on without a name.
    clock.advance(URLRequest::defaultTimeoutInterval + 1);
    ASSERT_TRUE(save.waitFor(kWait));
    EXPECT_TRUE(save.value());
    // The folder is stored even though the drive never answered. The time-out costs only the name,
    // as the visible item under /Films shows below.
    EXPECT_EQ(rows<PrivacyFolderEntity>(), 1);
    EXPECT_TRUE(item(plain).isPrivacy);
    EXPECT_FALSE(item(named).isPrivacy);
}

} // namespace
