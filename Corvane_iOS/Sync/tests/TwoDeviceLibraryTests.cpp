// Two devices of one account keep one library: this process writes through its library store
// as the app does (the pushes reach the cloud store), the other device is the device test host
// in processes of its own (its own home, the same cloud store), which pulls into its library and
// prints it. Each host run is a restart of that device. Both back ends.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/RelationTrustManager.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/HomeResource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Sync/CloudPushChannel.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncEngineDelegate.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/host/LibraryText.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/CKTestHooks.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"
#include "tests/support/StoreFile.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Nothing saved or deleted in the zone since `since`.
bool unchangedSince(RecordZone zone, const std::optional<CKServerChangeToken>& since) {
    // Both lists count, because a deletion shows up without any record.
    auto changes = fetchZone(zone, since);
    return changes.records.empty() && changes.deletions.empty();
}

// Runs each test against one back end with this process as the first device. The engine, the push
// channel and the defaults are shared by the whole process, so SetUp and TearDown both reset what
// a test leaves in them. The second device shares nothing with this one except the cloud store.
class TwoLibraries : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        CKTestHooks::reset();
        forgetZoneDefaults();
        UserDefaults::standard()->set(true, "hasDoInitFetch");
        RelationTrustManager::shared().saveRecords({});
        backend_ = std::make_unique<CloudBackend>(GetParam());
        // A new directory for each test, so the second device starts without a library, while all
        // its runs within the test find the same one.
        otherHome_ = FileManager::defaultManager().temporaryDirectory() + "/second-device-" + UUID().uuidString();
        std::filesystem::create_directories(otherHome_);
        storePath_ = freshStorePath(std::string("two-libraries-") + backendTag(GetParam()));
        // Reset before openStore, which hands the engine the new store and delegate. The zone is
        // created last, once the back end, the store and the sync switch are in place, and before
        // a test writes anything.
        engine().resetForTesting();
        openStore();
        NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
        auto created = engine().createZone();
        ASSERT_TRUE(created.ok() && *created.value);
    }
    void TearDown() override {
        // Pushes still running may use the store and the back end, so they finish first. The
        // engine then lets go of its raw store pointer before the store is destroyed, and the
        // second device's home is deleted at the end.
        CloudPushChannel::shared().waitUntilIdle();
        engine().setPullStoreForTesting(nullptr);
        CKTestHooks::reset();
        engine().resetForTesting();
        UserDefaults::standard()->removeObject("hasDoInitFetch");
        store.reset();
        backend_.reset();
        std::filesystem::remove_all(otherHome_);
    }
    static SyncEngine& engine() { return SyncEngine::shared(); }
    // Opens the library file and connects everything that works on it: the pushes, the store that
    // pulls write to and the delegate. The engine gets a raw pointer and the delegate is built on
    // the store itself, so all of it has to be renewed whenever the store is.
    void openStore() {
        store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath_));
        SyncCloudPushes::installOn(*store);
        engine().setPullStoreForTesting(store.get());
        delegate_ = std::make_shared<LocalDBManagerSyncDelegate>(*store);
        engine().setDelegate(delegate_);
    }
    // This device quits and starts again on the same library file.
    void restart() {
        // Taken apart in the reverse order of use: pushes end, the engine drops its pointer, the
        // delegate goes before the store it was built on. The engine itself is not reset, so this
        // renews the library objects and not the whole process state.
        CloudPushChannel::shared().waitUntilIdle();
        engine().setPullStoreForTesting(nullptr);
        delegate_.reset();
        store.reset();
        openStore();
    }

    // Every push made so far is in the cloud store, merged media-item saves included.
    void settle() {
        // The order matters: pushes that are under way finish first, then the merged saves
        // collected so far are submitted, and the last call waits for those with a deadline of 60
        // past the clock's present time. Reading the cloud before this would race with the pushes.
        CloudPushChannel::shared().waitUntilIdle();
        engine().tryDealMergeSubmissionTask();
        ASSERT_TRUE(engine().waitForTerminationFlush(Clock::currentTime() + 60));
    }
    // Each call passes the same home and cloud, so a run finds the library that the previous one
    // left on disk. The call blocks until the process ends and returns its exit code and output.
    Subprocess::Result otherDevice(const std::vector<std::string>& command) {
        auto argv = secondDeviceCommand(otherHome_, backend_->cloud(), backend_->serverURL());
        argv.insert(argv.end(), command.begin(), command.end());
        return Subprocess::run(argv);
    }
    // The other device pulls, restarts and prints its library.
    std::set<std::string> otherLibrary() {
        // Pull and print are two processes, so what is printed was read from the library file and
        // not from the memory of the process that pulled.
        auto pull = otherDevice({"pull"});
        EXPECT_EQ(pull.exitCode, 0) << pull.out << pull.err;
        auto printed = otherDevice({"library"});
        EXPECT_EQ(printed.exitCode, 0) << printed.out << printed.err;
        // Sorted and without duplicates, so the order of printing does not matter. Only lines that
        // start with the word library and a space are kept, less those 8 characters, which gives
        // them the form libraryText returns here.
        std::set<std::string> lines;
        std::istringstream in(printed.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("library ", 0) == 0) lines.insert(line.substr(8));
        return lines;
    }
    // Looks for the id anywhere in a line, so a line that merely refers to it counts too. A false
    // result therefore means that neither the value nor a reference to it is left.
    static bool mentions(const std::set<std::string>& library, const UUID& id) {
        return std::any_of(library.begin(), library.end(),
                           [&](const std::string& line) { return line.find(id.uuidString()) != std::string::npos; });
    }
    // The SMB share of the smbd peer, as the account form stores it.
    FileSourceProvider addShare() {
        auto smb = smbPeerConfig("NAS");
        auto nas = store->addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt, CloudFileConfig(smb));
        EXPECT_TRUE(nas.ok());
        return nas.ok() ? *nas : FileSourceProvider{};
    }
    // The lines that name none of `ids`.
    static std::set<std::string> without(const std::set<std::string>& library, const std::vector<UUID>& ids) {
        // Drops lines that merely refer to one of the ids as well, such as an item that names its
        // source.
        std::set<std::string> kept;
        std::copy_if(library.begin(), library.end(), std::inserter(kept, kept.end()), [&](const std::string& line) {
            return std::none_of(ids.begin(), ids.end(),
                                [&](const UUID& id) { return line.find(id.uuidString()) != std::string::npos; });
        });
        return kept;
    }
    // Saves a new video through the store, as the app would. The name may contain folders: it is
    // appended to the source's path, so /films and played.mkv give /films/played.mkv.
    DisplayMediaItem saveItem(const FileSource& source, const std::string& name) {
        MediaItem item;
        item.fileSourceID = source.id;
        item.fileSourceProviderID = source.providerId;
        item.fileSourceProviderType = source.providerType;
        item.fileName = name;
        item.path = source.path + "/" + name;
        item.realPath = item.path;
        item.type = MediaType::Video;
        auto saved = store->saveNewMediaItem(item, std::nullopt, std::nullopt, false);
        EXPECT_TRUE(saved.ok() && *saved) << name;
        // Functions that return a value cannot use the fatal assertions of GoogleTest, so a
        // failure is recorded above and an empty item goes back to the caller.
        return saved.ok() && *saved ? **saved : DisplayMediaItem{};
    }

    std::unique_ptr<CloudBackend> backend_;
    std::string otherHome_, storePath_;
    std::unique_ptr<LocalDBManager> store;
    std::shared_ptr<LocalDBManagerSyncDelegate> delegate_;
};

// What this device adds, plays, lists, switches off and deletes through its store reaches the
// other device's library, which then equals this one; Local sources stay here.
TEST_P(TwoLibraries, TheOtherDeviceKeepsTheLibraryThisOneWrites) {
    auto nas = addShare();
    auto films = store->addFileSource("Films", "/films", nas, std::string("media"));
    auto shows = store->addFileSource("Shows", "/shows", nas, std::string("media"));
    ASSERT_TRUE(films.ok() && shows.ok());
    auto local = store->addFileSourceProvider(FileSourceProviderType::Local, "On this device", std::nullopt,
                                              std::nullopt);
    ASSERT_TRUE(local.ok());
    auto documents =
        store->addFileSource("Documents", FileManager::defaultManager().documentsDirectory(), *local, std::nullopt);
    ASSERT_TRUE(documents.ok());

    auto played = saveItem(*films, "played.mkv");
    auto watched = saveItem(*films, "watched.mkv");
    auto episode = saveItem(*shows, "episode.mkv");
    auto here = saveItem(*documents, "clip.mp4");
    // The two progress values cover both states: 0.4 leaves a position inside the file, 1.0 marks
    // it watched.
    ASSERT_TRUE(store->updateMediaItemsProgress({played.mediaItemID}, 0.4));
    ASSERT_TRUE(store->updateMediaItemsProgress({watched.mediaItemID}, 1.0));
    auto playlist = store->addPlaylist("Weekend");
    ASSERT_TRUE(playlist.ok() && *playlist);
    ASSERT_TRUE(store->addToPlaylist({played, episode}, **playlist));
    ASSERT_TRUE(store->addFavorite({watched}));
    MediaServerConfig emby;
    emby.server = "emby.local";
    emby.user = "kim";
    emby.password = "secret";
    auto server = store->addMediaServer(MediaServerType::Emby, "Den", emby);
    ASSERT_TRUE(server.ok());
    auto home = HomeResource::defaultResources();
    // One row differs from the defaults, so the comparison would notice a device that showed its
    // own default rows instead of the received ones.
    home.front().displayTypeList.front().isEnable = false;
    ASSERT_TRUE(store->saveHomeResources(home));
    auto hidden = store->addPrivacyFolder("/films/private", std::nullopt, films->id, nas.id,
                                          FileSourceProviderType::SMB, std::nullopt);
    ASSERT_TRUE(hidden.ok());
    settle();

    auto mine = libraryText(*store);
    // The tokens mark the cloud's state after this device's pushes and before the other device
    // runs. Anything newer in either zone would come from that device, which must not push back
    // what it has just pulled.
    auto mediaBefore = fetchZone(RecordZone::mediaItem).token;
    auto othersBefore = fetchZone(RecordZone::others).token;
    auto theirs = otherLibrary();
    EXPECT_TRUE(unchangedSince(RecordZone::mediaItem, mediaBefore)) << "the other device sent back";
    EXPECT_TRUE(unchangedSince(RecordZone::others, othersBefore)) << "the other device sent back";
    // The ids are checked one by one before the libraries are compared as a whole, so a failure
    // names the value that is missing.
    for (auto& id : {nas.id, films->id, shows->id, played.mediaItemID, watched.mediaItemID, episode.mediaItemID,
                     (*playlist)->id, server->id, hidden->id})
        EXPECT_TRUE(mentions(theirs, id)) << id.uuidString() << " did not reach the other device";
    const std::vector<UUID> localIDs{local->id, documents->id, here.mediaItemID};
    for (auto& id : localIDs)
        EXPECT_FALSE(mentions(theirs, id)) << "a Local value reached the other device";
    // The other library is compared unfiltered: a line too many there fails just as a missing one
    // does.
    EXPECT_EQ(theirs, without(mine, localIDs));

    // Changes and deletions follow.
    store->disableFileSource(shows->id);
    ASSERT_TRUE(store->deleteMediaItem(watched.mediaItemID, true));
    ASSERT_TRUE(store->deletePlaylist(**playlist));
    store->removeMediaServer(server->id);
    ASSERT_TRUE(store->deletePrivacyFolder(hidden->id, std::nullopt));
    settle();
    // Both sides are read again after settling; the earlier texts describe the library before
    // these changes.
    mine = libraryText(*store);
    theirs = otherLibrary();
    EXPECT_FALSE(mentions(theirs, watched.mediaItemID)) << "the deleted item is gone there";
    EXPECT_FALSE(mentions(theirs, (*playlist)->id)) << "the deleted playlist is gone there";
    EXPECT_FALSE(mentions(theirs, server->id)) << "the deleted server is gone there";
    EXPECT_FALSE(mentions(theirs, hidden->id)) << "the deleted privacy folder is gone there";
    EXPECT_TRUE(mentions(theirs, episode.mediaItemID));
    EXPECT_EQ(theirs, without(mine, localIDs)) << "the switched-off source and its items are off there too";

    restart();
    // The store was reopened from its file, so this equality shows that the changes were saved
    // here and not just held in memory.
    EXPECT_EQ(without(libraryText(*store), localIDs), theirs) << "equal after a restart";
}

// The favourite and the playlist entry of a file on this device go to the cloud; the other device
// cannot resolve them (the file's source stays here) and keeps them so. Its first start, pull and
// housekeeping, deletes neither here nor in the cloud, and the file's watched mark and position
// stay. The same after both restart.
TEST_P(TwoLibraries, RecordsOfThisDevicesOwnFilesSurviveTheOtherDevicesFirstStart) {
    auto local = store->addFileSourceProvider(FileSourceProviderType::Local, "On this device", std::nullopt,
                                              std::nullopt);
    ASSERT_TRUE(local.ok());
    auto documents =
        store->addFileSource("Documents", FileManager::defaultManager().documentsDirectory(), *local, std::nullopt);
    ASSERT_TRUE(documents.ok());
    auto film = saveItem(*documents, "Heat.1995.mkv");
    auto episode = saveItem(*documents, "Show.S01E01.mkv");
    ASSERT_TRUE(store->updateMediaItemsProgress({film.mediaItemID}, 0.4));
    ASSERT_TRUE(store->updateMediaItemsProgress({episode.mediaItemID}, 1.0));
    auto weekend = store->addPlaylist("Weekend");
    ASSERT_TRUE(weekend.ok() && *weekend);
    ASSERT_TRUE(store->addToPlaylist({film}, **weekend));
    ASSERT_TRUE(store->addFavorite({episode}));
    settle();

    // The store chose the ids of the favourite and the entry, so they are read back here. Exactly
    // one of each must exist for the names below to be the right ones.
    auto favorites = store->fetchAllFavorites();
    auto entries = store->fetchPlaylist((*weekend)->id);
    ASSERT_TRUE(favorites.ok() && favorites->size() == 1u);
    ASSERT_TRUE(entries.ok() && *entries && (*entries)->mediaItems && (*entries)->mediaItems->size() == 1u);
    const std::string favorite = favorites->front().id->uuidString(),
                      entry = (*entries)->mediaItems->front().id->uuidString();
    // The state every later check of this library is measured against, taken before the other
    // device runs for the first time.
    const auto mine = libraryText(*store);
    // Reads the whole zone anew on each call and looks for the record by name, which is the
    // value's UUID as text.
    auto inCloud = [&](const std::string& name) { return fetchZone(RecordZone::others).records.count(name) == 1; };
    ASSERT_TRUE(inCloud(favorite) && inCloud(entry)) << "both went up";

    auto started = otherDevice({"launch"});
    ASSERT_EQ(started.exitCode, 0) << started.out << started.err;
    EXPECT_TRUE(inCloud(favorite)) << "the other device deleted the favourite in the cloud";
    EXPECT_TRUE(inCloud(entry)) << "the other device deleted the playlist entry in the cloud";
    // A deletion made by the other device would arrive with this pull, so the library is compared
    // after it and not before.
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    EXPECT_EQ(libraryText(*store), mine);

    // Reads the item rows themselves: the position must still be 0.4, and the file played to 1.0
    // must still be marked watched. It runs once before the restart and once after it, when the
    // values come from the reopened file.
    auto kept = [&] {
        auto played = store->fetchMediaItem(film.mediaItemID, false);
        auto watched = store->fetchMediaItem(episode.mediaItemID, false);
        ASSERT_TRUE(played.ok() && *played && watched.ok() && *watched);
        EXPECT_DOUBLE_EQ((*played)->progress, 0.4);
        EXPECT_TRUE((*watched)->watched);
    };
    kept();
    restart();
    EXPECT_EQ(libraryText(*store), mine) << "after a restart here";
    kept();
    // Each run of the other device is a restart of it: it still holds both, unresolved.
    auto theirs = otherLibrary();
    // The lines are searched for the ids alone. They cannot equal the lines of this library, since
    // the other device does not know the file they refer to.
    EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(),
                            [&](const std::string& line) { return line.find(favorite) != std::string::npos; }));
    EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(),
                            [&](const std::string& line) { return line.find(entry) != std::string::npos; }));
    // Checked once more because the other device has pulled again since the first check.
    EXPECT_TRUE(inCloud(favorite) && inCloud(entry));
}

// Two WebDAV folders whose videos this device added, with their NFOs and posters beside them:
// each device that joins later receives both sources and their videos, reads their side files
// itself and shows the NFOs' titles with their posters, the third one as the second one.
TEST_P(TwoLibraries, EachDeviceThatJoinsReadsTheSideFilesOfTheSourcesItReceives) {
    Peers::requireNginx();
    // The published directory is shared with whatever else the peer serves, so the name is unique
    // to the run and to the back end under test.
    const std::string name = "synced-sidefiles-" + UUID().uuidString();
    const auto folder = std::filesystem::path(Peers::publishDirectory()) / name;
    const auto thirdHome =
        FileManager::defaultManager().temporaryDirectory() + "/third-device-" + UUID().uuidString();
    // Removes the directories when the test ends, an early return from a failed assertion
    // included. It is set up before they are created, which is harmless because remove_all accepts
    // a missing path. TearDown does not know the third home.
    struct Cleanup {
        std::vector<std::filesystem::path> paths;
        ~Cleanup() {
            for (auto& path : paths)
                std::filesystem::remove_all(path);
        }
    } cleanup{{folder, thirdHome}};
    std::filesystem::create_directories(thirdHome);
    auto write = [](const std::filesystem::path& path, const std::string& text) {
        // A stream creates no directories, so they come first. The temporary stream closes at the
        // end of its statement, and the file is complete before the next step.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(folder / "Films" / "Collateral.2004.mkv", "video");
    write(folder / "Films" / "Collateral.2004.nfo",
          "<movie><title>Collateral</title><premiered>2004-08-06</premiered></movie>");
    write(folder / "Films" / "Collateral.2004-poster.png", "picture");
    write(folder / "Shows" / "Deadwood" / "Season 1" / "Deadwood.S01E01.mkv", "video");
    write(folder / "Shows" / "Deadwood" / "Season 1" / "Deadwood.S01E01.nfo",
          "<episodedetails><title>Pilot</title><season>1</season><episode>1</episode></episodedetails>");
    // The show's title is in the NFO above the season folder. The episode's own NFO says Pilot, so
    // the expected line for Deadwood needs this file to be read as well.
    write(folder / "Shows" / "Deadwood" / "tvshow.nfo", "<tvshow><title>Deadwood</title></tvshow>");
    write(folder / "Shows" / "Deadwood" / "poster.png", "picture");

    auto base = *URL::string(Peers::nginxURL());
    WebDAVServerConfig dav;
    dav.name = "Peer dav";
    dav.server = base.host().value_or("127.0.0.1");
    dav.httpPort = base.port().value_or(80);
    auto account = store->addFileSourceProvider(FileSourceProviderType::WebDAV, "Peer dav", std::nullopt,
                                                CloudFileConfig(dav));
    ASSERT_TRUE(account.ok());
    // Cuts the server's address off the directory's URL, which must begin with it, and leaves the
    // path on the server. If the rest is /pub, the films are at /pub, then the unique name, then
    // /Films.
    const std::string published = Peers::publishDirectoryURL().substr(Peers::nginxURL().size()) + "/" + name;
    auto films = store->addFileSource("Films", published + "/Films", *account, std::nullopt);
    auto shows = store->addFileSource("Shows", published + "/Shows", *account, std::nullopt);
    ASSERT_TRUE(films.ok() && shows.ok());
    // Saved with a file name and path but no title, and the side files are not mentioned: the
    // other devices have to find them beside the videos.
    saveItem(*films, "Collateral.2004.mkv");
    saveItem(*shows, "Deadwood/Season 1/Deadwood.S01E01.mkv");
    settle();

    // A device that joins, as the app starts: its pull, then what the pull started, then its
    // pushes.
    auto joined = [&](const std::string& home) {
        // Built here and not through otherDevice, which is bound to the second device's home.
        auto argv = secondDeviceCommand(home, backend_->cloud(), backend_->serverURL());
        argv.insert(argv.end(), {"side-files", "Collateral", "Deadwood"});
        auto run = Subprocess::run(argv);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        std::set<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("movie ", 0) == 0 || line.rfind("show ", 0) == 0) lines.insert(line);
        // The whole line must match, so the title and the poster have to be there together.
        EXPECT_TRUE(lines.count("movie Collateral poster")) << home << "\n" << run.out;
        EXPECT_TRUE(lines.count("show Deadwood poster")) << home << "\n" << run.out;
    };
    joined(otherHome_);
    // Runs after the second device has finished its pushes, so the third one joins a cloud that
    // both have written to and must still end up with the same titles and posters.
    joined(thirdHome);
}

// A change pushed on the other device is read here by the next pull.
TEST_P(TwoLibraries, ProgressPlayedOnTheOtherDeviceIsReadHere) {
    auto films = store->addFileSource("Films", "/films", addShare(), std::string("media"));
    ASSERT_TRUE(films.ok());
    auto item = saveItem(*films, "film.mkv");
    settle();
    // This pull gives the other device the item; without it the progress command below would have
    // no stored item to change.
    ASSERT_TRUE(mentions(otherLibrary(), item.mediaItemID));

    auto played = otherDevice({"progress", item.mediaItemID.uuidString(), "0.6"});
    ASSERT_EQ(played.exitCode, 0) << played.out << played.err;
    ASSERT_TRUE(engine().syncToLocal(false, false).ok());
    auto rows = store->fetchCloudSyncMediaItemsIDs({item.mediaItemID});
    ASSERT_TRUE(rows && rows->size() == 1u);
    // The progress is optional, so it is checked before it is dereferenced.
    ASSERT_TRUE(rows->front().progress);
    EXPECT_DOUBLE_EQ(*rows->front().progress, 0.6);
    // No Local source was added in this test, so the two libraries are compared without leaving
    // anything out.
    EXPECT_EQ(otherLibrary(), libraryText(*store)) << "both libraries compare equal";
}

// Runs every test of the fixture twice, once for each back end, with the back end in the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, TwoLibraries, testing::Values(Backend::file, Backend::server), backendName);

} // namespace
