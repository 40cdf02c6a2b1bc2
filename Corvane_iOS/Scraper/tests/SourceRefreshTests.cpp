// The source refresh on Local trees changed between runs, over the app's own store (emptied for
// each test): missing files deleted, hidden ones enabled again, a sibling folder whose name
// begins with the refreshed one untouched, nothing deleted after a walk cut short, and a second
// request for a refreshing target without effect.
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/SourceRefresh.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/LibrarySeed.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace {

using Notices = NotificationCounts;

class SourceRefreshTest : public LibrarySeed {
protected:
    SourceRefreshTest() { onSharedStore = true; }

    void SetUp() override {
        LibrarySeed::SetUp();
        Date::setNowProvider({});
        sharedScrapperProxy(); // new files are scraped at the proxy fake, never elsewhere
        // Other tests of this program forget the proxy's cached address on their way out.
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(sharedScrapperProxy().hostName(), std::string("127.0.0.1"));
        cache->get(sharedScrapperProxy().hostName());
        root = freshFolder(std::string("source-refresh-") +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        account = FileSourceProvider(UUID(), "Documents", FileSourceProviderType::Local);
        account.path = root;
        source.id = UUID();
        source.name = "Local";
        source.path = root;
        source.providerId = account.id;
        source.providerType = FileSourceProviderType::Local;
        onContext([&] {
            ctx->insertNew<FileSourceProviderEntity>()->fill(account);
            ctx->insertNew<FileSourceEntity>()->fill(source);
        });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
        // Stored directly, not through the store's add: the walk checks the engine's cached list.
        ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(manager));
    }
    void TearDown() override {
        // New items get their thumbnails after the refresh: one still running when the program
        // exits would log through a logger already torn down.
        EXPECT_TRUE(MainLoop::runUntil(
            [] { return LocalDBManager::shared().getMediaThumbnailOperationQueue->operationCount() == 0; }, 60));
        LibrarySeed::TearDown();
    }

    void writeFile(const std::string& relative) {
        std::filesystem::create_directories(std::filesystem::path(root + relative).parent_path());
        std::ofstream(root + relative) << "x";
    }
    // A stored item of the source for the file at `relative` (there or not).
    UUID stored(const std::string& relative, bool enabled = true) {
        UUID id;
        onContext([&] {
            auto row = item(std::filesystem::path(relative).filename().string(), "Video", 1, source.id);
            row->setFileSourceProviderType(std::string("Local"));
            row->setPath(root + relative);
            row->setRealPath(root + relative);
            row->setIsEnable(enabled);
            id = row->id().value();
        });
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        return id;
    }
    std::optional<MediaItem> find(const UUID& id) {
        auto item = manager->fetchMediaItem(id, false);
        EXPECT_TRUE(item.ok());
        return item.ok() ? *item : std::nullopt;
    }
    // Runs one refresh and waits for its finish.
    void refresh(const std::optional<std::string>& folder) {
        Notices notices({kScrapperRefreshFileFinished});
        SourceRefresh::start(source, folder, std::nullopt);
        ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kScrapperRefreshFileFinished) > 0; }, 60));
        ASSERT_TRUE(MainLoop::runUntil([] { return MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty(); }, 60));
        onContext([] {});
    }

    std::string root;
    FileSourceProvider account;
    FileSource source;
};

TEST_F(SourceRefreshTest, AFolderIsBroughtInLineAndItsSiblingIsLeftAlone) {
    writeFile("/Movies/kept.mkv");
    writeFile("/Movies/hidden.mkv");
    writeFile("/Movies/new.mkv");
    writeFile("/Movies2/other.mkv");
    auto kept = stored("/Movies/kept.mkv");
    auto hidden = stored("/Movies/hidden.mkv", false);
    auto gone = stored("/Movies/gone.mkv");
    // Its file is missing too, but it lies in /Movies2, outside the refreshed folder.
    auto sibling = stored("/Movies2/gone.mkv");
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);

    refresh("/Movies");
    EXPECT_TRUE(find(kept));
    ASSERT_TRUE(find(hidden));
    EXPECT_TRUE(find(hidden)->isEnable) << "found again: shown again";
    EXPECT_FALSE(find(gone)) << "its file is gone";
    EXPECT_TRUE(find(sibling));
    auto added = manager->fetchMediaItemAtPath(source.id, root + "/Movies/new.mkv");
    ASSERT_TRUE(added.ok());
    EXPECT_TRUE(*added) << "a new file is scraped and stored before the refresh ends";
    EXPECT_TRUE(SharedSettings::lastCorvaneUpdateDate());

    // Renamed between runs: the old item goes with the whole-source refresh.
    std::filesystem::rename(root + "/Movies/kept.mkv", root + "/Movies/renamed.mkv");
    refresh(std::nullopt);
    EXPECT_FALSE(find(kept));
    EXPECT_FALSE(find(sibling));
    EXPECT_TRUE(find(hidden));
}

// A walk that could not read everything is no sign that the files it missed are gone.
TEST_F(SourceRefreshTest, AWalkCutShortDeletesNothing) {
    writeFile("/Movies/kept.mkv");
    auto gone = stored("/Movies/gone.mkv");
    // A folder the walk cannot read, whoever runs it: its path outgrows PATH_MAX.
    std::string top = root + "/Movies/deep";
    std::filesystem::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string name(250, 'd');
    for (int level = 0; level < 17; ++level) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);

    refresh("/Movies");
    EXPECT_TRUE(find(gone)) << "not deleted after a walk that passed a folder it could not read";

    // The chain is removed from the bottom up, relative to open folders.
    std::function<void(int)> removeBelow = [&](int dirfd) {
        int child = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child < 0) return;
        removeBelow(child);
        ::close(child);
        ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
    };
    int topfd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    removeBelow(topfd);
    ::close(topfd);

    refresh("/Movies");
    EXPECT_FALSE(find(gone)) << "a whole walk does delete it";
}

// A folder whose files are all in the library, shown, with their side files recorded: the
// refresh commits nothing to the store file. Another connection's data_version moves with every
// commit of the app's, as the second refresh (a file gone) shows.
TEST_F(SourceRefreshTest, ARefreshOfAnUnchangedSourceWritesNothing) {
    for (const char* file : {"/Movies/Heat.mkv", "/Movies/Alien.mp4", "/Shows/Lost/S01E01.mkv", "/Shows/Lost/S01E02.mkv"}) {
        writeFile(file);
        stored(file);
    }
    writeFile("/Movies/Heat.nfo");
    LocalScrapperFileInfo nfo;
    nfo.id = UUID();
    nfo.fileSourceID = source.id;
    nfo.fileName = std::string("Heat.nfo");
    nfo.fileType = LocalInfoFileType::nfo;
    nfo.path = root + "/Movies/Heat.nfo";
    nfo.realPath = nfo.path;
    nfo.hasMatched = true;
    // Without its size and date, as a store of an earlier version holds it: the first refresh
    // reads it again, once.
    manager->insertLocalScrapperFileInfo(nfo);
    refresh(std::nullopt);
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            auto recorded = manager->fetchLocalScrapperFileInfo(source.id, nfo.path.value());
            return recorded.ok() && *recorded && (*recorded)->fileSize == 1 && (*recorded)->fileModifiedDate &&
                   MediaScrapper::shared().localScrapeFileInfoQueue()->operationCount() == 0 &&
                   MediaScrapper::shared().addNewLocalScrapeFileInfoQueue()->operationCount() == 0 &&
                   MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() == 0;
        },
        30))
        << "the side file of unknown size was not read again";

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    auto dataVersion = [&] {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr), SQLITE_OK);
        int64_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
        sqlite3_finalize(statement);
        return version;
    };
    const int64_t before = dataVersion();
    ASSERT_GE(before, 0);

    refresh(std::nullopt);
    EXPECT_EQ(dataVersion(), before) << "nothing changed, nothing written";
    auto items = manager->fetchMediaItemsWithPath(source.id, std::nullopt, std::nullopt);
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), 4u);

    std::filesystem::remove(root + "/Movies/Alien.mp4");
    refresh(std::nullopt);
    EXPECT_NE(dataVersion(), before) << "the deletion of the missing file's item is a commit";
    items = manager->fetchMediaItemsWithPath(source.id, std::nullopt, std::nullopt);
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), 3u);
    sqlite3_close(db);
}

// The same on smbd: the share's account deciphered, the share connected, the walk compared by
// the share's paths.
TEST_F(SourceRefreshTest, SideFilesAreRecordedAndTheRecordsOfMissingOnesRemoved) {
    writeFile("/Movies/Film.mkv");
    writeFile("/Movies/Film.nfo");
    auto stale = LocalScrapperFileInfo{};
    stale.id = UUID();
    stale.fileSourceID = source.id;
    stale.fileName = std::string("Old.nfo");
    stale.fileType = LocalInfoFileType::nfo;
    stale.path = root + "/Movies/Old.nfo";
    stale.realPath = root + "/Movies/Old.nfo";
    manager->insertLocalScrapperFileInfo(stale);
    // A sibling folder's record stays: /Movies2 is not /Movies.
    auto sibling = stale;
    sibling.id = UUID();
    sibling.path = root + "/Movies2/Old.nfo";
    sibling.realPath = sibling.path;
    manager->insertLocalScrapperFileInfo(sibling);

    refresh("/Movies");
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            auto recorded = manager->fetchLocalScrapperFileInfo(source.id, root + "/Movies/Film.nfo");
            return recorded.ok() && recorded->has_value();
        },
        30))
        << "the new NFO is recorded";
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            auto old = manager->fetchLocalScrapperFileInfo(source.id, root + "/Movies/Old.nfo");
            return old.ok() && !old->has_value();
        },
        30))
        << "the missing one's record goes";
    auto kept = manager->fetchLocalScrapperFileInfo(source.id, root + "/Movies2/Old.nfo");
    ASSERT_TRUE(kept.ok());
    EXPECT_TRUE(kept->has_value());
}

// Home's rescan refreshes every source at once: the side files of each are matched with its new
// videos, not only those of the source whose walk ended first.
TEST_F(SourceRefreshTest, SourcesRefreshedTogetherEachMatchTheirNewSideFiles) {
    const std::string otherRoot = freshFolder("source-refresh-together-other");
    FileSource other = source;
    other.id = UUID();
    other.name = "Other";
    other.path = otherRoot;
    onContext([&] { ctx->insertNew<FileSourceEntity>()->fill(other); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(manager));
    auto film = [](const std::string& folder, const std::string& name, const std::string& title) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/" + name + ".mkv") << "x";
        std::ofstream(folder + "/" + name + ".nfo")
            << "<movie><title>" << title << "</title><premiered>1995-06-01</premiered></movie>";
    };
    film(root + "/Films", "Heat.Wave.1995", "Heat Wave");
    film(otherRoot + "/Films", "Night.Ferry.2011", "Night Ferry");

    Notices notices({kScrapperRefreshFileFinished});
    SourceRefresh::start(source, std::nullopt, std::nullopt);
    SourceRefresh::start(other, std::nullopt, std::nullopt);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] {
            return notices.count(kScrapperRefreshFileFinished) > 0 &&
                   MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty();
        },
        60));
    auto matched = [&](const FileSource& of, const std::string& path) {
        auto recorded = manager->fetchLocalScrapperFileInfo(of.id, path);
        return recorded.ok() && recorded->has_value() && (*recorded)->hasMatched;
    };
    EXPECT_TRUE(MainLoop::runUntil([&] { return matched(source, root + "/Films/Heat.Wave.1995.nfo"); }, 30));
    EXPECT_TRUE(
        MainLoop::runUntil([&] { return matched(other, otherRoot + "/Films/Night.Ferry.2011.nfo"); }, 30));
}

// A film played to 62 %, watched, a favourite and in a playlist, whose file is then moved or
// renamed inside the source: a refresh that finds the old file gone and exactly one new file that
// is it keeps the item with all that hangs on it, and the moved NFO describes it again. Two files
// that could each be it carry nothing over: the old item goes and both are new.
TEST_F(SourceRefreshTest, AFileMovedOrRenamedInsideTheSourceKeepsItsItem) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> moves; // from, to (below the root)
        std::vector<std::string> copies;                        // of the film, its date kept
        std::string newPath;                                    // the kept item's file
    };
    const std::vector<Case> cases = {
        {"moved with its side files into a subfolder",
         {{"/Films/Heat.Wave.1995.mkv", "/Films/Heat Wave/Heat.Wave.1995.mkv"},
          {"/Films/Heat.Wave.1995.nfo", "/Films/Heat Wave/Heat.Wave.1995.nfo"},
          {"/Films/Heat.Wave.1995-poster.png", "/Films/Heat Wave/Heat.Wave.1995-poster.png"}},
         {},
         "/Films/Heat Wave/Heat.Wave.1995.mkv"},
        {"renamed in its folder",
         {{"/Films/Heat.Wave.1995.mkv", "/Films/Heat Wave (1995).mkv"},
          {"/Films/Heat.Wave.1995.nfo", "/Films/Heat Wave (1995).nfo"}},
         {},
         "/Films/Heat Wave (1995).mkv"},
        {"renamed beside a copy of itself",
         {{"/Films/Heat.Wave.1995.mkv", "/Films/Heat Wave (1995).mkv"}},
         {"/Films/Heat Wave copy.mkv"},
         ""},
    };
    const std::string top = root;
    for (size_t n = 0; n < cases.size(); ++n) {
        const auto& c = cases[n];
        SCOPED_TRACE(c.name);
        // Each case in a folder of its own: the earlier cases' files stay where they are.
        const std::string root = top + "/case" + std::to_string(n);
        fs::create_directories(root + "/Films");
        std::ofstream(root + "/Films/Heat.Wave.1995.mkv") << std::string(4096, 'v');
        std::ofstream(root + "/Films/Heat.Wave.1995.nfo")
            << "<movie><title>Heat Wave</title><premiered>1995-06-01</premiered></movie>";
        std::ofstream(root + "/Films/Heat.Wave.1995-poster.png") << "picture";
        refresh(std::nullopt);
        auto first = manager->fetchMediaItemAtPath(source.id, root + "/Films/Heat.Wave.1995.mkv");
        ASSERT_TRUE(first.ok() && first->has_value());
        const UUID id = (*first)->id;
        ASSERT_TRUE(manager->updateMediaItemsProgress({id}, 0.62));
        auto tile = manager->fetchDisplayMediaItem(id, false, MediaType::Video);
        ASSERT_TRUE(tile.ok() && tile->has_value());
        auto playlist = manager->addPlaylist(std::string("Weekend ") + c.name);
        ASSERT_TRUE(playlist.ok() && *playlist);
        ASSERT_TRUE(manager->addToPlaylist({**tile}, **playlist));
        ASSERT_TRUE(manager->addFavorite({**tile}));

        for (const auto& [from, to] : c.moves) {
            fs::create_directories(fs::path(root + to).parent_path());
            fs::rename(root + from, root + to); // keeps the modification date, as a move does
        }
        for (const auto& copy : c.copies) {
            fs::copy_file(root + c.moves.front().second, root + copy);
            fs::last_write_time(root + copy, fs::last_write_time(root + c.moves.front().second));
        }
        refresh(std::nullopt);

        auto kept = find(id);
        auto entries = manager->fetchPlaylist((*playlist)->id);
        ASSERT_TRUE(entries.ok() && *entries && (*entries)->mediaItems);
        auto favorites = manager->fetchAllFavorites();
        ASSERT_TRUE(favorites.ok());
        auto listed = [&](const auto& list) {
            return std::any_of(list.begin(), list.end(),
                               [&](const auto& entry) { return entry.mediaItemId == id; });
        };
        if (c.newPath.empty()) {
            EXPECT_FALSE(kept) << "two files could be it: none carries the item over";
            for (const auto& path : {std::string("/Films/Heat Wave (1995).mkv"), c.copies.front()}) {
                auto found = manager->fetchMediaItemAtPath(source.id, root + path);
                EXPECT_TRUE(found.ok() && found->has_value()) << path << " is a new item";
            }
            EXPECT_FALSE(listed(*(*entries)->mediaItems));
            continue;
        }
        ASSERT_TRUE(kept) << "the item of the moved file was deleted";
        EXPECT_EQ(kept->path, root + c.newPath);
        EXPECT_EQ(kept->realPath, root + c.newPath);
        EXPECT_EQ(kept->fileName, fs::path(c.newPath).filename().string());
        EXPECT_DOUBLE_EQ(kept->progress, 0.62);
        EXPECT_TRUE(listed(*(*entries)->mediaItems)) << "the playlist entry went";
        EXPECT_TRUE(listed(*favorites)) << "the favourite went";
        auto atOldPath = manager->fetchMediaItemAtPath(source.id, root + "/Films/Heat.Wave.1995.mkv");
        EXPECT_TRUE(atOldPath.ok() && !atOldPath->has_value());
        auto all = manager->fetchMediaItemsWithPath(source.id, root, std::nullopt);
        ASSERT_TRUE(all.ok());
        EXPECT_EQ(all->size(), 1u) << "no second item for the moved file";
        const std::string nfo = root + fs::path(c.newPath).replace_extension(".nfo").string();
        EXPECT_TRUE(MainLoop::runUntil(
            [&] {
                auto recorded = manager->fetchLocalScrapperFileInfo(source.id, nfo);
                return recorded.ok() && recorded->has_value() && (*recorded)->hasMatched;
            },
            30))
            << "the moved NFO describes the item again";
        EXPECT_TRUE(MainLoop::runUntil(
            [&] {
                auto old = manager->fetchLocalScrapperFileInfo(source.id, root + "/Films/Heat.Wave.1995.nfo");
                return old.ok() && !old->has_value();
            },
            30));
    }
}

TEST_F(SourceRefreshTest, AnSMBShareIsBroughtInLine) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto folder = SmbPeer::makeFolder();
    auto write = [&](const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(folder.local + name).parent_path());
        std::ofstream(folder.local + name) << "x";
    };
    write("/kept.mkv");
    write("/Sub/new.mkv");
    FileSourceProvider smb(UUID(), "nas", FileSourceProviderType::SMB);
    smb.server = SmbPeer::url();
    smb.username = aesEncrypted(SmbPeer::user());
    smb.password = aesEncrypted(SmbPeer::password());
    source.id = UUID();
    source.path = folder.path;
    source.share = std::string("media");
    source.providerId = smb.id;
    source.providerType = FileSourceProviderType::SMB;
    onContext([&] {
        ctx->insertNew<FileSourceProviderEntity>()->fill(smb);
        ctx->insertNew<FileSourceEntity>()->fill(source);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(manager));
    auto storedAt = [&](const std::string& path) {
        UUID id;
        onContext([&] {
            auto row = item(std::filesystem::path(path).filename().string(), "Video", 1, source.id);
            row->setFileSourceProviderType(std::string("SMB"));
            row->setPath(path);
            row->setRealPath(path);
            id = row->id().value();
        });
        EXPECT_TRUE(manager->coreDataStack().saveContext());
        return id;
    };
    auto kept = storedAt(folder.path + "/kept.mkv");
    auto gone = storedAt(folder.path + "/gone.mkv");

    refresh(std::nullopt);
    EXPECT_TRUE(find(kept));
    EXPECT_FALSE(find(gone));
    auto added = manager->fetchMediaItemAtPath(source.id, folder.path + "/Sub/new.mkv");
    ASSERT_TRUE(added.ok());
    EXPECT_TRUE(*added);
}

// A drive whose walk ends with an error mid-way (a listing page refused) deletes nothing; the
// next whole walk does.
TEST_F(SourceRefreshTest, ADriveWalkEndedByAnErrorDeletesNothing) {
    DriveFake api, content;
    ASSERT_TRUE(api.ready() && content.ready());
    URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
    CXDefaults::set(std::optional<std::string>(api.baseURL()), DropboxFileProvider::apiHostSettingKey);
    CXDefaults::set(std::optional<std::string>(content.baseURL()), DropboxFileProvider::contentHostSettingKey);
    DropboxFakeAPI dropbox(api, content, "token-d");
    dropbox.addFolder("/Films");
    dropbox.addFile("/Films/a.mkv", "a");
    dropbox.addFile("/Films/b.mkv", "b");
    dropbox.setPageSize(1);
    FileSourceProvider drive(UUID(), "dropbox", FileSourceProviderType::Dropbox);
    drive.username = std::string("someone");
    drive.email = std::string("a@example.org");
    drive.token = aesEncrypted("token-d");
    drive.refreshToken = aesEncrypted("refresh-d");
    drive.tokenExpireDate = Date::now() + 86400;
    source.id = UUID();
    source.path = "/Films";
    source.providerId = drive.id;
    source.providerType = FileSourceProviderType::Dropbox;
    onContext([&] {
        ctx->insertNew<FileSourceProviderEntity>()->fill(drive);
        ctx->insertNew<FileSourceEntity>()->fill(source);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(manager));
    UUID gone;
    onContext([&] {
        auto row = item("gone.mkv", "Video", 1, source.id);
        row->setFileSourceProviderType(std::string("Dropbox"));
        row->setPath(std::string("/Films/gone.mkv"));
        row->setRealPath(std::string("/Films/gone.mkv"));
        gone = row->id().value();
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    api.script("POST", "/2/files/list_folder/continue", {DriveFake::Response::withStatus(500, "{}")});
    refresh(std::nullopt);
    ASSERT_GE(api.requestCount("/2/files/list_folder/continue"), 1u) << "the refused page was asked for";
    EXPECT_TRUE(find(gone)) << "a walk ended by an error has not seen the whole folder";

    refresh(std::nullopt);
    EXPECT_FALSE(find(gone));
    CXDefaults::set(std::optional<std::string>(), DropboxFileProvider::apiHostSettingKey);
    CXDefaults::set(std::optional<std::string>(), DropboxFileProvider::contentHostSettingKey);
}

TEST_F(SourceRefreshTest, ASecondRequestForARefreshingTargetHasNoEffect) {
    writeFile("/Movies/a.mkv");
    Notices notices({kScrapperRefreshFileStart, kScrapperRefreshFileFinished});
    // Both before the first walk starts: the target is listed at once.
    SourceRefresh::start(source, std::string("/Movies"), std::nullopt);
    SourceRefresh::start(source, std::string("/Movies"), std::nullopt);
    ASSERT_TRUE(MainLoop::runUntil([&] { return notices.count(kScrapperRefreshFileFinished) > 0; }, 60));
    ASSERT_TRUE(MainLoop::runUntil([] { return MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty(); }, 60));
    EXPECT_EQ(notices.count(kScrapperRefreshFileStart), 1);
}

// The stored rows are read while the walk runs. When they cannot be read the refresh ends and
// touches nothing, whether the walk or the read ends first: no new video scraped, no side file
// recorded, no item deleted, no update date.
TEST_F(SourceRefreshTest, UnreadableStoredItemsLeaveTheLibraryAsItWas) {
    writeFile("/Movies/new.mkv");
    writeFile("/Movies/new.nfo");
    auto gone = stored("/Movies/gone.mkv");
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, R"(ALTER TABLE "MediaItemEntity" RENAME TO "Aside")", nullptr, nullptr, nullptr),
        SQLITE_OK);
    Notices notices({kMediaItemUpdated});
    refresh(std::nullopt);
    auto& scrapper = MediaScrapper::shared();
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            return scrapper.addNewScrapeMovieQueue()->operationCount() == 0 &&
                   scrapper.addNewScrapeTvQueue()->operationCount() == 0 &&
                   scrapper.addNewLocalScrapeFileInfoQueue()->operationCount() == 0;
        },
        60));
    ASSERT_EQ(
        sqlite3_exec(db, R"(ALTER TABLE "Aside" RENAME TO "MediaItemEntity")", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    auto nfo = manager->fetchLocalScrapperFileInfo(source.id, root + "/Movies/new.nfo");
    ASSERT_TRUE(nfo.ok());
    EXPECT_FALSE(*nfo) << "the side file was recorded";
    EXPECT_FALSE(SharedSettings::lastCorvaneUpdateDate());
    EXPECT_EQ(notices.count(kMediaItemUpdated), 0);
    EXPECT_TRUE(find(gone));
    auto items = manager->fetchMediaItemsWithPath(source.id, std::nullopt, std::nullopt);
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), 1u) << "the new video was stored";

    // With the rows readable again the same refresh brings the source in line.
    refresh(std::nullopt);
    EXPECT_TRUE(SharedSettings::lastCorvaneUpdateDate());
    EXPECT_FALSE(find(gone));
}

TEST_F(SourceRefreshTest, ASourceWithoutItsAccountEndsWithoutADateChange) {
    source.providerId = UUID(); // no such account
    auto item = stored("/Movies/gone.mkv");
    SharedSettings::setLastCorvaneUpdateDate(std::nullopt);
    refresh(std::nullopt);
    EXPECT_FALSE(SharedSettings::lastCorvaneUpdateDate());
    EXPECT_TRUE(find(item));
}

} // namespace
