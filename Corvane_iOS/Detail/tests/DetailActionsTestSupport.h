/*
 * Prepares a detail page whose outward calls can be inspected. SetUp adds files to the seeded
 * library, then swaps the page's launcher and Trakt hooks for recorders and listens to four
 * notices. A test acts through tap, tapTile or chooseVersion, which settle before they return, and
 * then compares plays, trakt, notices() or the stored rows. The hooks and the image host setting
 * are shared beyond one fixture, so TearDown has to put them back.
 */
#pragma once
// The detail page's actions over the seeded store, with a few more files than the page tests
// need: a third version of the movie on a drive that addresses files by id (no real path), a
// second file of a collection movie, a second version of one episode, a local clip and a drive
// file without a name. The launcher and the Trakt mark are recorded; the download manager is
// the app's recording stand-in.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "tests/support/ScreenDownloads.h"
#include "Corvane_iOS/Detail/tests/DetailPageTestSupport.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIMenu.h"
#include "Platform/UIKit/UIStackView.h"
#include "Corvane_iOS/SharedUI/Controls/CXProgressBar.h"
#include "tests/support/Peers.h"
#include "tests/support/seed/ListLibrarySeed.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

// One launcher call. The item and the playlist are kept by value, so they can be compared after
// the page has changed; from is a strong reference and keeps that controller alive as long as the
// record.
struct PlayCall {
    std::shared_ptr<UIViewController> from;
    MediaItem item;
    std::vector<PlaylistPlayableMediaItem> playlist;
    bool onMain = false;
};

// One Trakt mark as the page asked for it, with the ids in the order they were passed.
struct TraktCall {
    bool watched = false;
    MediaType type = MediaType::Video;
    std::vector<int64_t> ids;
};

// One notice as it was posted. The userInfo values are std::any, so a test has to cast to the
// exact type the sender stored.
struct PostedNotice {
    std::string name;
    std::map<std::string, std::any> userInfo;
    bool onMain = false;
};

class DetailActionsTest : public DetailPageTest {
protected:
    void SetUp() override {
        registerAppInterfaceFiles();
        DetailPageTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure has to
        // be checked here before the seeded library is used.
        if (HasFatalFailure()) return;
        // thumbnail() builds the addresses it expects from this same host, and TearDown clears the
        // setting.
        CXDefaults::set(std::optional<std::string>(Peers::tmdbImageMirrorHost()), AppConstants::kTmdbImageMirrorHost);
        seedMore();
        // As the grouped lists give the collection's tile.
        library.tiles.at("collection").movieCollectionTmdbID = 8091;
        // Saved before the recorders go in. Both hooks are static and shared by all pages, and the
        // recorders capture this fixture, so they must not stay installed after it.
        savedPlayer_ = MediaDetailVC::mediaItemPlayer();
        savedTrakt_ = MediaDetailVC::traktWatchedSync();
        MediaDetailVC::mediaItemPlayer() = [this](const std::shared_ptr<UIViewController>& from, const MediaItem& item,
                                                  std::vector<PlaylistPlayableMediaItem> list) {
            plays.push_back({from, item, std::move(list), DispatchQueue::isMainThread()});
        };
        MediaDetailVC::traktWatchedSync() = [this](bool watched, MediaType type, const std::vector<int64_t>& ids) {
            trakt.push_back({watched, type, ids});
        };
        downloads_ = std::make_unique<ScreenDownloads>();
        for (const char* name : {kFavItemChanged, kRecentlyPlayedUpdated, kPlaylistItemChanged, kMediaMetadataChanged})
            tokens_.push_back(NotificationCenter::defaultCenter()->addObserver(name, nullptr, nullptr,
                                                                               [this](const Notification& n) {
                                                                                   std::lock_guard lock(noticesMutex_);
                                                                                   notices_.push_back(
                                                                                       {n.name, n.userInfo,
                                                                                        DispatchQueue::isMainThread()});
                                                                               }));
    }
    void TearDown() override {
        // Observers go first: their blocks capture the fixture, and notices posted by the rest of
        // the clean-up should not be recorded.
        for (auto& t : tokens_) NotificationCenter::defaultCenter()->removeObserver(t);
        tokens_.clear();
        MediaDetailVC::mediaItemPlayer() = savedPlayer_;
        MediaDetailVC::traktWatchedSync() = savedTrakt_;
        // A test can create this trigger through exec to make the store refuse a write. IF EXISTS
        // lets the statement pass for the tests that did not.
        exec("DROP TRIGGER IF EXISTS refuse_update");
        downloads_.reset();
        // A sheet may have been presented by the navigation controller or by the page, so both are
        // asked before the base class clears up.
        if (nav && nav->presentedViewController()) nav->dismiss(false);
        if (page && page->presentedViewController()) page->dismiss(false);
        ProgressHUD::dismiss();
        CXDefaults::set(std::optional<std::string>(), AppConstants::kTmdbImageMirrorHost);
        DetailPageTest::TearDown();
    }

    // ---- The extra files ----------------------------------------------------------------------
    void seedMore() {
        // The two sources come first, because onDrive copies its ids from drive and the clip takes
        // its ids from localShare.
        auto& store = LocalDBManager::shared();
        auto provider = store.addFileSourceProvider(FileSourceProviderType::GoogleDrive, "My Drive", std::nullopt,
                                                    std::nullopt);
        ASSERT_TRUE(provider.ok());
        auto source = store.addFileSource("Films", "/", *provider, std::nullopt);
        ASSERT_TRUE(source.ok());
        drive = *source;
        const std::string documents = FileManager::defaultManager().documentsDirectory();
        auto local = store.addFileSourceProvider(FileSourceProviderType::Local, "This Device", documents, std::nullopt);
        ASSERT_TRUE(local.ok());
        auto localSource = store.addFileSource("Documents", documents, *local, std::nullopt);
        ASSERT_TRUE(localSource.ok());
        localShare = *localSource;

        // Heat's third version: on the drive, by id, with a size.
        auto heat = movieItem();
        auto third = onDrive("Heat.1995.720p.mkv", "file-heat-720");
        third.type = MediaType::Movie;
        // The movieInfo of the stored movie makes this file another version of it and not a new
        // movie.
        third.movieInfo = heat.movieInfo;
        // onDrive has already filled localInfo, so it can be written through directly. The changes
        // set this version apart from the defaults: 720P against 1080P, a duration of 2700 against
        // 5400, and a file size, which onDrive leaves unset.
        third.localInfo->resolution = "720P";
        third.localInfo->isHDR = false;
        third.localInfo->fileSize = 1500000000;
        third.localInfo->duration = 2700;
        save(third);

        // A second file of the collection's second movie.
        auto found = store.fetchMediaItem(library.itemIDs.at("Aliens.1986.mkv"), false);
        // Two checks: ok() says the store answered, and the optional inside says whether it has
        // such an item.
        ASSERT_TRUE(found.ok() && *found);
        auto aliens = *found;
        auto aliens4k = onDrive("Aliens.1986.x265.mkv", "file-aliens-x265");
        aliens4k.type = MediaType::Movie;
        aliens4k.movieInfo = aliens->movieInfo;
        save(aliens4k);

        // A second version of S1E2.
        auto show = store.fetchDisplayMediaItemDetail(library.tiles.at("S1E2"));
        ASSERT_TRUE(show.tvInfo);
        auto episode = onDrive("Harbor.Lights.S01E02.x265.mkv", "file-s1e2-x265");
        // The season and episode numbers, together with the show's record handed to save, place
        // this file beside the S1E2 that is already stored.
        episode.type = MediaType::TV;
        episode.seasonNumber = 1;
        episode.episodeNumber = 2;
        episode.tmdbSearchTitle = "Harbor Lights";
        save(episode, show.tvInfo);

        // A clip kept on the device, and a drive file the store knows by id alone.
        MediaItem clip;
        clip.fileName = "clip.mov";
        clip.path = "/clip.mov";
        // Unlike the drive files, the clip has a real path, made of the documents directory and
        // its name. seedMore only describes the file to the store and does not write it to disk.
        clip.realPath = documents + "/clip.mov";
        clip.fileParent = "/";
        clip.fileSourceID = localShare.id;
        clip.fileSourceProviderID = localShare.providerId;
        clip.fileSourceProviderType = FileSourceProviderType::Local;
        clip.type = MediaType::Video;
        MediaItemLocalInfo info;
        info.duration = 45;
        info.fileSize = 2048;
        clip.localInfo = info;
        save(clip);
        auto bare = onDrive("", "file-bare");
        bare.fileName.reset();
        bare.realPath.clear();
        bare.localInfo.reset();
        bare.fileSourceID.reset();
        bare.type = MediaType::Video;
        // With no file name to be listed under, the item needs a key of its own; save would
        // otherwise read an empty optional.
        save(bare, std::nullopt, "bare");
    }
    MediaItem onDrive(const std::string& fileName, const std::string& fileID) {
        MediaItem item;
        // The type is left for the caller to set. The id also forms the path: "file-heat-720"
        // becomes "/file-heat-720", and the real path stays empty.
        item.fileName = fileName;
        item.path = "/" + fileID;
        item.realPath = "";
        item.cloudDriveFileID = fileID;
        item.fileParent = "/";
        item.fileSourceID = drive.id;
        item.fileSourceProviderID = drive.providerId;
        item.fileSourceProviderType = FileSourceProviderType::GoogleDrive;
        // Each call dates its file one second after the last, which gives the files distinct,
        // repeatable dates: the Heat file gets 1.8e9, the Aliens file 1.8e9 + 1, the episode + 2
        // and the nameless file + 3.
        item.fileCreateDate = Date(1.8e9 + double(extra_++));
        item.createDate = item.fileCreateDate;
        MediaItemLocalInfo info;
        info.duration = 5400;
        info.resolution = "1080P";
        item.localInfo = info;
        return item;
    }
    void save(const MediaItem& item, const std::optional<MediaItemTVInfo>& show = std::nullopt, std::string key = {}) {
        auto tile = LocalDBManager::shared().saveNewMediaItem(item, show, std::nullopt, true);
        // ASSERT_TRUE can be used because save returns void. A failure leaves save but not its
        // caller, and the item is then not listed in itemIDs.
        ASSERT_TRUE(tile.ok() && *tile) << item.fileName.value_or(key);
        // Listed under the key if one is given, else under the file name, which is what id() and
        // stored() look up. Saving under a name already used replaces the earlier id.
        library.itemIDs[key.empty() ? *item.fileName : key] = item.id;
    }

    // ---- Reading back -------------------------------------------------------------------------
    MediaItem movieItem() {
        auto detail = LocalDBManager::shared().fetchDisplayMediaItemDetail(library.tiles.at("movie"));
        EXPECT_TRUE(detail.movieMediaItem);
        // A function that returns a value cannot use ASSERT, so a movie that is not found is
        // recorded as a failure and a blank item is returned.
        return detail.movieMediaItem.value_or(MediaItem{});
    }
    MediaItem stored(const std::string& fileName) {
        // Reads the store and not the page's record, so a test sees what was really written. A
        // name that was never saved makes at() throw.
        auto found = LocalDBManager::shared().fetchMediaItem(library.itemIDs.at(fileName), false);
        EXPECT_TRUE(found.ok() && *found) << fileName;
        return found.ok() && *found ? **found : MediaItem{};
    }
    UUID id(const std::string& fileName) const { return library.itemIDs.at(fileName); }
    std::vector<UUID> ids(const std::vector<PlaylistPlayableMediaItem>& entries) const {
        std::vector<UUID> out;
        // The order is kept, so a test can compare the up-next list entry by entry.
        for (const auto& e : entries) out.push_back(e.mediaItemId);
        return out;
    }
    static std::vector<UUID> versionIDs(const MediaItem& item) {
        std::vector<UUID> out;
        for (const auto& v : item.relatedMediaItemSources) out.push_back(v.mediaItemId);
        return out;
    }
    std::string thumbnail(const std::string& imagePath) const {
        // The image path brings its own leading slash: "/a.jpg" ends up as "w400/a.jpg".
        return "https://" + Peers::tmdbImageMirrorHost() + "/t/p/w400" + imagePath;
    }

    // The store lists only the episodes it has files of; a show's full record also lists the
    // others. Puts such an episode into the page's current season at `at`.
    void addEpisodeWithoutFile(int64_t number, const std::string& name, int64_t tmdbID, size_t at) {
        // The page must already have loaded a show, since the record, the season list and the
        // episode list are read without a check. Only the page's copy in memory changes; nothing
        // is refreshed here, and a later load replaces the record.
        auto& detail = *page->displayMediaItemDetail;
        for (auto& season : *detail.tvInfo->seasonInfoList)
            if (season.seasonNumber == detail.currentSeasonNumber) {
                auto episode = MediaItemTVEpisodeInfo::fromEpisodeNumber(number);
                episode.name = name;
                episode.tmdbID = tmdbID;
                auto& list = *season.episodeInfoList;
                // A position beyond the end appends: at 9 in a list of three, the episode goes in
                // at index 3.
                list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), episode);
                return;
            }
        ADD_FAILURE() << "no current season";
    }

    // ---- Acting -------------------------------------------------------------------------------
    void tap(const std::weak_ptr<UIButton>& button) {
        auto b = button.lock();
        ASSERT_TRUE(b);
        // Goes through the button's own event, so the test also covers how the button is wired to
        // the page. The local shared_ptr keeps the button alive while its action runs.
        b->sendActions(UIControlEvents::touchUpInside);
        settle();
    }
    void tapTile(MediaDetailType type, int item) {
        const int section = sectionOf(type);
        // A negative section means the page has no such row at the moment.
        ASSERT_GE(section, 0);
        auto collection = page->contentCollectionView.lock();
        // Calls the delegate method directly, as a tap on the tile would. In IndexPath the item
        // comes before the section.
        page->didSelectItemAt(*collection, IndexPath{item, section});
        settle();
    }
    // The pull-down's entries as the menu shows them.
    std::vector<std::shared_ptr<UIAction>> versionEntries() const {
        auto b = page->mediaSourceBtn.lock();
        // Empty when the button is gone or has no menu.
        return b && b->menu ? b->menu->children : std::vector<std::shared_ptr<UIAction>>{};
    }
    void chooseVersion(const std::string& title) {
        // The loop runs over a copy of the entries, so the chosen one stays alive even if
        // performing it makes the page rebuild its menu. The title must match exactly, and the
        // first match ends the search.
        for (const auto& entry : versionEntries())
            if (entry->title == title) {
                entry->perform();
                settle();
                return;
            }
        ADD_FAILURE() << "no version " << title;
    }

    std::vector<PostedNotice> notices(const std::string& name) {
        // The matches are copied out under the lock, in order of arrival, so a test can look at
        // them while other threads go on posting.
        std::lock_guard lock(noticesMutex_);
        std::vector<PostedNotice> out;
        for (const auto& n : notices_)
            if (n.name == name) out.push_back(n);
        return out;
    }
    void clearNotices() {
        // Called between two steps of a test, so that later counts cover the second step alone.
        std::lock_guard lock(noticesMutex_);
        notices_.clear();
    }
    std::unique_ptr<ScreenDownloads> downloads_;
    static ::testing::AssertionResult exec(const std::string& sql) {
        // Opens a second connection to the store's file and so goes round LocalDBManager, which
        // lets a test change the database in ways the app's own calls do not offer.
        const auto path = storeFilePath(LocalDBManager::shared());
        sqlite3* db = nullptr;
        int rc = sqlite3_open(path.c_str(), &db);
        // The app's connection may hold a lock at this moment. SQLite then retries for up to 30
        // seconds before it reports the database as busy. Each step runs only if the one before it
        // succeeded.
        if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(db, 30000);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        // Copied into a string before the close, because the text belongs to the connection.
        // SQLite can hand out a handle even when opening fails, so the close is not conditional;
        // for a null handle it does nothing.
        std::string message = db ? sqlite3_errmsg(db) : "no connection";
        sqlite3_close(db);
        if (rc == SQLITE_OK) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << sql << ": " << message;
    }

    // Filled by seedMore; onDrive must not be called before that, or its items carry no valid
    // source.
    FileSource drive;
    FileSource localShare;
    std::vector<PlayCall> plays;
    std::vector<TraktCall> trakt;

private:
    MediaDetailVC::MediaItemPlayer savedPlayer_;
    MediaDetailVC::TraktWatchedSync savedTrakt_;
    std::vector<NotificationToken> tokens_;
    // Guards notices_, which posting threads add to while the test reads or clears it.
    std::mutex noticesMutex_;
    std::vector<PostedNotice> notices_;
    int extra_ = 0;
};
