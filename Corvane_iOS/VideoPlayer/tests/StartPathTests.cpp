// The classic screen starting every kind of item on real libmpv, over the real library store:
// library items with their versions, tiles, local files, requests and plain URLs, media-server
// items from loopback servers, the resume rule and its prompt, and the failure alerts whose
// confirm closes the screen.

#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "ArdoFileProvider/Drives/AliyunVipInfo.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UILabel.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/MediaFixtures.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace {

using nlohmann::json;

// Presents a VideoPlayerVC over the launcher's `from` controller, calls one of its play entry
// points and watches what reaches the player manager. A start that works ends with
// currentPlayableMediaItem set, which loaded() waits for; one that fails ends in the shared
// CXAlert, whose confirm button dismisses the screen. Because loaded() returns whatever item is
// present, a test that starts a second item on the same screen clears that field first, and a test
// whose screen was closed opens a new one. User defaults, the library store and the alerts are
// shared by the whole process, so the fixtures reset the keys they touch. The derived fixtures add
// a fake media server and a fake drive.
std::string clip(const std::string& name) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = 4;
    fixture.audio = {AudioTrackSpec()};
    fixture.keyframeInterval = 5;
    return MediaFixtures::path(fixture);
}

class StartPaths : public LauncherTest {
protected:
    // Null after a test has closed and released its screen; TearDown and the looping tests check
    // for that before using it.
    std::shared_ptr<VideoPlayerVC> screen;

    void SetUp() override {
        LauncherTest::SetUp();
        CXDefaults::set(false, "use2_0Core");
        // Values left by another test would change which source is chosen or bring up a reminder,
        // so the keys are removed before the screen exists and again in TearDown.
        for (const char* key : {"defaultCloudDrivePlaybackType", "isRemindBaiduDrive"}) CXDefaults::set(std::nullopt, key);
        // Has to come before openScreen, which instantiates the screen from its storyboard by
        // name.
        VideoPlayerVC::registerInterfaceFile();
        openScreen();
    }
    // A fresh screen from its builder, on display, its engine silent and paused.
    void openScreen() {
        screen = std::dynamic_pointer_cast<VideoPlayerVC>(
            UIStoryboard::named(VideoPlayerVC::storyboardName)->instantiateViewController(VideoPlayerVC::identifier));
        ASSERT_TRUE(screen);
        from->present(screen, false);
        // Being visible is not enough: the presentation must also have finished, because the tests
        // go on to present prompts over this screen and to dismiss it.
        ASSERT_TRUE(waitFor([&] { return screen->isVisible() && !screen->isBeingPresented(); }));
        manager().mpvManager->setString("ao", "null");
        // Paused, the 4 s clip does not run on to its end while a test is still comparing start
        // positions.
        manager().mpvManager->setFlag("pause", true);
    }
    void TearDown() override {
        // The engine is stopped while the screen still owns its manager, then the screen is
        // dismissed if it is still presented. The main loop runs for 0.3 s so that work queued by
        // both can finish before the last reference here goes.
        if (screen) {
            manager().stop(false);
            if (screen->presentingViewController()) screen->dismiss(false);
            MainLoop::runFor(0.3);
            screen.reset();
        }
        for (const char* key : {"defaultCloudDrivePlaybackType", "isRemindBaiduDrive"}) CXDefaults::set(std::nullopt, key);
        LauncherTest::TearDown();
    }
    // Dereferences the screen, so it may be called just while `screen` is set.
    MPVPlayerManager& manager() { return *screen->playerManager(); }

    // A copy of a fixture under Documents/Lumora_Downloads, stored in the library with a duration
    // of 4 s and a watched fraction.
    MediaItem storedDownload(const std::string& name, double progress) {
        std::string folder = FileManager::defaultManager().documentsDirectory() + "/Lumora_Downloads";
        std::filesystem::create_directories(folder);
        std::string path = folder + "/" + name;
        // Overwriting lets a loop store the same name again for its next case.
        std::filesystem::copy_file(clip("classic-start"), path, std::filesystem::copy_options::overwrite_existing);
        // The promise is shared with the callback, so it stays alive for as long as the store
        // holds on to that callback, whatever this function does.
        auto answer = std::make_shared<std::promise<std::optional<MediaItem>>>();
        auto future = answer->get_future();
        sharedScrapperProxy(); // the store scrapes the new file, at the proxy fake
        LocalDBManager::shared().saveMediaItem(URL::fileURLWithPath(path), 0,
                                               [answer](std::optional<MediaItem> item) { answer->set_value(item); });
        // A zero wait asks whether the answer is there without blocking, so waitFor can go on
        // polling.
        EXPECT_TRUE(waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        auto stored = future.get();
        EXPECT_TRUE(stored);
        // Hands back an empty item after the failed expectation above instead of dereferencing an
        // empty optional.
        if (!stored) return MediaItem();
        // The stored length matters for the resume prompt: with 4.0 s and a progress of 0.5 the
        // saved position is 2 s, shown as 00:02.
        EXPECT_TRUE(LocalDBManager::shared().updatePlaybackMediaInfo(stored->id, 320, 240, 4.0, false, false));
        EXPECT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({stored->id}, progress));
        // `stored` was taken before the two updates and lacks the length and progress, so the item
        // is read again; the older copy is returned if that read fails.
        auto back = LocalDBManager::shared().fetchMediaItem(stored->id, false);
        return back.ok() && *back ? **back : *stored;
    }
    // The item the controller was handed, once it is loading it.
    std::optional<PlayableMediaItem> loaded() {
        // The wait's result is dropped on purpose of the return type: after 30 s without an item
        // the optional is empty, and callers assert on it. An item left from an earlier start
        // would satisfy the wait at once, so callers clear it before starting another.
        waitFor([&] { return manager().currentPlayableMediaItem.has_value(); }, 30);
        return manager().currentPlayableMediaItem;
    }
    bool inLoadingState() const {
        // All four signs must hold together: the spinner runs, the centre label shows, play/pause
        // is disabled and no playingTimeChanged handler is set yet.
        return screen->loadingIndicator->isAnimating() && !screen->centerSpeedLabel->isHidden() &&
               !screen->playPauseBtn->isEnabled() && !screen->playingTimeChanged;
    }
    // The prompt over the screen, once it is up.
    std::shared_ptr<UIAlertController> prompt() {
        std::shared_ptr<UIAlertController> alert;
        // The cast yields null when nothing, or something other than an alert controller, is
        // presented. Waiting for visibility matters because callers tap a button of the alert
        // next.
        waitFor([&] {
            alert = std::dynamic_pointer_cast<UIAlertController>(screen->presentedViewController());
            return alert && alert->isVisible();
        }, 30);
        return alert;
    }
    // Answers the prompt and waits until it has gone.
    void answer(UIAlertController& alert, const UIAlertAction& action) {
        tap(*alert.buttonForAction(action));
        // An answer may close the whole screen, so a missing screen also counts as the prompt
        // having gone.
        waitFor([&] { return !screen || !screen->presentedViewController(); });
    }
    // Confirms the failure alert showing `message`; the screen closes.
    void confirmFailure(const std::string& message) {
        // The order matters: the message, the hidden cancel button and the loading state are read
        // while the alert is up, since the tap takes away both alert and screen. `screen` itself
        // still points to the dismissed controller afterwards, so a loop has to reset it and open
        // another.
        ASSERT_TRUE(waitFor([&] { return alertShowing(message); }, 30)) << message;
        EXPECT_TRUE(CXAlert::shared()->cancelBtn->isHidden()) << message;
        EXPECT_TRUE(inLoadingState()) << "the screen waits behind the alert";
        tap(*CXAlert::shared()->confirmBtn);
        ASSERT_TRUE(waitFor([&] { return !from->presentedViewController(); })) << message;
    }
};

TEST_F(StartPaths, ALibraryItemPlaysWithItsListSelectionTitleAndSavedPosition) {
    auto item = storedDownload("library.mkv", 0.5);
    // The list entry shares the item's id, which is how the start can find it in the list and take
    // its episode name. The copy below gets a fresh id so that just one entry matches.
    PlaylistPlayableMediaItem entry = PlaylistPlayableMediaItem::fromMediaItem(item);
    entry.episodeName = "Pilot";
    PlaylistPlayableMediaItem other = entry;
    other.mediaItemId = UUID();
    screen->playMediaItem(item, {entry, other}, std::nullopt);
    // Checked right after the call with no wait between, so the loading state and the playlist
    // selection must be set synchronously.
    EXPECT_TRUE(inLoadingState());
    auto popover = screen->playlistPopoverVC();
    EXPECT_EQ(popover->selectedMediaItemId, item.id);
    EXPECT_EQ(popover->playableMediaItemList.size(), 2u);
    EXPECT_TRUE(screen->playlistBtn->isEnabled());
    EXPECT_TRUE(screen->castPlaylistBtn->isEnabled());

    auto playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->url.path(), FileManager::defaultManager().documentsDirectory() + "/Lumora_Downloads/library.mkv");
    // The item was stored at 0.5, and this test sets no resume preference.
    EXPECT_DOUBLE_EQ(playing->progress, 0.5) << "resumed by default";
    EXPECT_EQ(playing->episodeName, "Pilot");
    EXPECT_EQ(screen->videoTitleLabel->text(), playing->title);
    // The episode name comes from the list entry, not from the stored item, and is joined to the
    // title with a dash. Both title labels must show that same text.
    EXPECT_NE(playing->title.find(" - Pilot"), std::string::npos) << playing->title;
    EXPECT_EQ(screen->mirrorCastTitleLabel->text(), playing->title);
    EXPECT_EQ(manager().playableMediaItemList.size(), 2u);

    // A list of one leaves both playlist buttons off.
    screen->playMediaItem(item, {entry}, std::nullopt);
    // Read before the new load can finish: the buttons go off at once, and the manager's list of
    // two from the first start is already gone.
    EXPECT_FALSE(screen->playlistBtn->isEnabled());
    EXPECT_FALSE(screen->castPlaylistBtn->isEnabled());
    EXPECT_TRUE(manager().playableMediaItemList.empty()) << "the start empties the controller's lists";
}

// The library saw a 2 s file under this name before the 4 s one replaced it: the bar goes by
// the playing file's own length, and the stored length is corrected to it.
TEST_F(StartPaths, AFileReplacedByALongerOneShowsAndStoresItsOwnLength) {
    auto item = storedDownload("replaced.mkv", 0);
    // storedDownload records 4.0 s; this overwrites it with 2.0 so that library and file disagree.
    ASSERT_TRUE(LocalDBManager::shared().updatePlaybackMediaInfo(item.id, 320, 240, 2.0, false, false));
    // Fetched again because `item` still carries the old length, and the start must be given the
    // wrong one for the test to mean something.
    auto stale = LocalDBManager::shared().fetchMediaItem(item.id, false);
    ASSERT_TRUE(stale.ok() && *stale && (*stale)->localInfo);
    ASSERT_DOUBLE_EQ((*stale)->localInfo->duration.value_or(0), 2.0);
    screen->playMediaItem(**stale, {}, std::nullopt);
    // The length is known after the file has been opened, so both the loaded flag and a positive
    // duration are awaited.
    ASSERT_TRUE(waitFor([&] { return manager().isVideoLoaded && manager().currentDuration.load() > 0; }, 30));
    // Half a second of tolerance allows for a container length that is not exactly 4 s and still
    // tells 4 from the stored 2.
    EXPECT_NEAR(manager().currentDuration.load(), 4.0, 0.5) << "the file's own length";
    ASSERT_TRUE(manager().currentPlayableMediaItem);
    EXPECT_NEAR(manager().currentPlayableMediaItem->duration.value_or(0), 4.0, 0.5);
    // The store is written separately from the manager's fields, so it is polled until the new
    // length appears.
    EXPECT_TRUE(waitFor([&] {
        auto now = LocalDBManager::shared().fetchMediaItem(item.id, false);
        return now.ok() && *now && (*now)->localInfo && std::abs((*now)->localInfo->duration.value_or(0) - 4.0) < 0.5;
    })) << "the stored length follows the file";
}

TEST_F(StartPaths, AMoviesOtherFilesComeAsVersionsAndASingleFileHasNone) {
    auto& store = LocalDBManager::shared();
    const std::string documents = FileManager::defaultManager().documentsDirectory();
    // The provider and source are rooted at the documents folder, so an item path such as
    // "/Ronin.mkv" resolves to a file there. The UUID in the name keeps it distinct from other
    // tests' providers.
    auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "local-" + UUID().uuidString(),
                                               documents, std::nullopt);
    ASSERT_TRUE(account.ok());
    auto source = store.addFileSource("Documents", documents, *account, std::nullopt);
    ASSERT_TRUE(source.ok());
    // Builds the item by hand instead of having the file scraped, because the test needs control
    // of the movie id: files are versions of one another when they share it.
    auto stored = [&](const std::string& name, int64_t tmdbID) {
        std::filesystem::copy_file(clip("classic-start"), documents + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
        MediaItem item;
        item.path = "/" + name;
        item.realPath = item.path;
        item.fileName = name;
        item.fileSourceID = source->id;
        item.fileSourceProviderID = source->providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.type = MediaType::Movie;
        MediaItemMovieInfo movie;
        movie.tmdbID = tmdbID;
        movie.name = "Movie " + std::to_string(tmdbID);
        item.movieInfo = movie;
        EXPECT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
        // Read back by source and path to get the item as the store holds it, including the id
        // compared further down.
        auto back = store.fetchMediaItemAtPath(source->id, item.path);
        EXPECT_TRUE(back.ok() && *back);
        return back.ok() && *back ? **back : item;
    };
    // Two files carry 949 and one carries 8195, so the first start should find two versions and
    // the later one none.
    auto first = stored("Heat.1080p.mkv", 949);
    auto second = stored("Heat.720p.mkv", 949);
    auto single = stored("Ronin.mkv", 8195);
    screen->playMediaItem(first, {}, std::nullopt);
    auto playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->url.path(), documents + "/Heat.1080p.mkv");
    ASSERT_EQ(playing->relatedMediaItemSources.size(), 2u);
    // The order of the versions is not part of the rule, so each id is searched for.
    std::vector<UUID> ids{playing->relatedMediaItemSources[0].mediaItemId, playing->relatedMediaItemSources[1].mediaItemId};
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), first.id) != ids.end()) << "the played file is among them";
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), second.id) != ids.end());

    // Without this, loaded() would return the first movie immediately and the check for no
    // versions would look at the wrong item.
    manager().currentPlayableMediaItem.reset();
    screen->playMediaItem(single, {}, std::nullopt);
    playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_TRUE(playing->relatedMediaItemSources.empty());
}

// Unset and 1 both resume, 2 starts from zero. 0 asks, but not for a position at the very start or
// end: 0.0001 of 4 s is 0.0004 s and 1.0 is the end, and both load unchanged without a question.
TEST_F(StartPaths, TheResumeSettingDecidesTheStartWithoutAPrompt) {
    struct Case {
        double progress;
        std::optional<int64_t> setting;
        double started;
    } cases[] = {{0.5, std::nullopt, 0.5}, {0.5, 1, 0.5}, {0.5, 2, 0}, {0.0001, 0, 0.0001}, {1.0, 0, 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.progress) + " " + std::to_string(c.setting.value_or(-1)));
        // An empty setting removes the key, which is how the unset case is made; the trace above
        // shows it as -1.
        CXDefaults::set(c.setting, "resumePlaySetType");
        auto item = storedDownload("resume-rule.mkv", c.progress);
        manager().currentPlayableMediaItem.reset();
        screen->playMediaItem(item, {}, std::nullopt);
        auto playing = loaded();
        ASSERT_TRUE(playing);
        EXPECT_DOUBLE_EQ(playing->progress, c.started);
        // Checked after the item has loaded, when a prompt would already have held the start back.
        EXPECT_FALSE(screen->presentedViewController()) << "no prompt";
    }
    // The key is process-wide, so it is removed again for the tests that rely on the default.
    CXDefaults::set(std::nullopt, "resumePlaySetType");
}

TEST_F(StartPaths, TheResumePromptOffersTheSavedTimeAndItsAnswersLoadOrClose) {
    // 0 is the setting that asks; with a saved position of 0.5 it has something to ask about.
    CXDefaults::set(int64_t(0), "resumePlaySetType");
    struct Case {
        std::string action;
        std::optional<double> started; // none: the screen closes
    } cases[] = {{localized("ResumePlayAlert.Action.Resume") + " (00:02)", 0.5},
                 {localized("ResumePlayAlert.Action.Replay"), 0.0},
                 {localized("ResumePlayAlert.Action.Cancel"), std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto item = storedDownload("ask.mkv", 0.5);
        manager().currentPlayableMediaItem.reset();
        screen->playMediaItem(item, {}, std::nullopt);
        auto alert = prompt();
        ASSERT_TRUE(alert);
        // The question is in the alert's message and its title stays empty, so a check on the
        // title alone would miss the text.
        EXPECT_TRUE(alert->title.empty());
        EXPECT_EQ(alert->message, localized("ResumePlayAlert.Title"));
        ASSERT_EQ(alert->actions().size(), 3u);
        // The action is looked up by its title, which checks the wording, including the formatted
        // time, and does not depend on the order of the buttons.
        std::shared_ptr<UIAlertAction> chosen;
        for (auto& action : alert->actions())
            if (action->title == c.action) chosen = action;
        ASSERT_TRUE(chosen) << alert->actions()[0]->title;
        // The item must not have reached the manager yet; otherwise playback would begin behind
        // the question.
        EXPECT_FALSE(manager().currentPlayableMediaItem) << "nothing loads before the answer";
        answer(*alert, *chosen);
        if (!c.started) {
            // Cancel dismisses the screen from its presenter. The manager can still be read
            // afterwards because the test keeps its own reference to the screen.
            ASSERT_TRUE(waitFor([&] { return !from->presentedViewController(); }));
            EXPECT_FALSE(manager().currentPlayableMediaItem);
            break;
        }
        auto playing = loaded();
        ASSERT_TRUE(playing);
        EXPECT_DOUBLE_EQ(playing->progress, *c.started);
    }
    CXDefaults::set(std::nullopt, "resumePlaySetType");
}

TEST_F(StartPaths, LocalFilesRequestsAndRemoteURLsPlayAsTheirKindSays) {
    // The asking setting is on for the whole test, so a start without a prompt is due to the kind
    // of item and not to the preference.
    CXDefaults::set(int64_t(0), "resumePlaySetType");
    HttpFake server;
    server.route("/remote.mkv", HttpFake::Response::file(clip("classic-start"), "video/x-matroska"));
    // The saved 0.5 is what the library's prompt is about; the request case below uses this same
    // file and must ignore it.
    auto local = storedDownload("local.mkv", 0.5);
    const URL localURL = URL::fileURLWithPath(local.path);

    // A local file the library knows goes through the prompt; the request and the URL do not.
    URLPlayRequest file(localURL);
    screen->playFileObject(file);
    EXPECT_TRUE(inLoadingState());
    // A single file is not started from a folder list, so no file name is selected in the popover.
    EXPECT_FALSE(screen->playlistPopoverVC()->selectedFileName);
    auto asked = prompt();
    ASSERT_TRUE(asked) << "the library's saved position is asked about";
    // What matters here is that an answer lets the file load; the resulting position is covered by
    // the prompt test.
    answer(*asked, *asked->actions()[1]);
    auto playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->url.path(), localURL.path());
    EXPECT_TRUE(manager().playableFileObjectList.empty());

    struct Case {
        const char* name;
        URL url;
        bool request;
    } cases[] = {{"request with a file URL", localURL, true},
                 {"remote", *URL::string(server.url("/remote.mkv")), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLPlayRequest request(c.url);
        // The presence of these parameters is what marks a request, and it must come through to
        // the playable item as openWithInfo.
        if (c.request) request.openWithParams = OpenWithParams();
        manager().currentPlayableMediaItem.reset();
        screen->playFileObject(request);
        auto started = loaded();
        ASSERT_TRUE(started);
        EXPECT_FALSE(screen->presentedViewController()) << "no prompt";
        EXPECT_EQ(started->url.absoluteString(), c.url.absoluteString());
        EXPECT_EQ(started->openWithInfo.has_value(), c.request);
        // Zero even for the local file with 0.5 saved in the library: a request does not look up
        // the saved position.
        EXPECT_DOUBLE_EQ(started->progress, 0);
        EXPECT_EQ(screen->videoTitleLabel->text(), started->title);
    }
    CXDefaults::set(std::nullopt, "resumePlaySetType");
}

TEST_F(StartPaths, AMissingLocalFileIsSaidAndItsConfirmClosesTheScreen) {
    // The library stores nothing for a file that is not there: an alert instead of a spinner
    // that never stops.
    screen->playFileObject(URLPlayRequest(URL::fileURLWithPath("/nonexistent/nothing.mkv")));
    confirmFailure(localized("Player.Playback.Failed"));
    // The failure comes before anything is handed to the manager, so closing the screen leaves no
    // half-started item.
    EXPECT_FALSE(manager().currentPlayableMediaItem);
}

TEST_F(StartPaths, LibraryFailuresShowTheirAlert) {
    auto& store = LocalDBManager::shared();
    // The provider is stored with an empty optional as its last argument, and the second case's
    // item points to it by id.
    auto expired = store.addFileSourceProvider(FileSourceProviderType::Yun139, "139-" + UUID().uuidString(), "/",
                                               std::nullopt);
    ASSERT_TRUE(expired.ok());
    struct Case {
        const char* name;
        // A function rather than a ready item, so that files and records are made when their case
        // runs and not while the table is built.
        std::function<MediaItem()> item;
        std::string message;
    } cases[] = {
        {"download gone",
         [&] {
             auto item = storedDownload("gone.mkv", 0);
             // The file is removed after it was stored, so the library record is intact and just
             // the file behind it is gone.
             std::filesystem::remove(item.path);
             return item;
         },
         localized("DownloadManager.UI.alert.FileNotExist")},
        {"139 token expired",
         [&] {
             // This item is never saved; the start works from the provider id and type it carries.
             MediaItem item;
             item.path = "/film.mkv";
             item.fileSourceID = UUID();
             item.fileSourceProviderID = expired->id;
             item.fileSourceProviderType = FileSourceProviderType::Yun139;
             return item;
         },
         localized("Player.Playback.Failed.TokenExpired")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case ended with its screen closed and released; the first one uses the
        // screen from SetUp.
        if (!screen) openScreen();
        screen->playMediaItem(c.item(), {}, std::nullopt);
        confirmFailure(c.message);
        screen.reset();
    }
}

TEST_F(StartPaths, ATileWithoutAnItemShowsItemNotFound) {
    DisplayMediaItem tile;
    tile.type = MediaType::Video;
    // A fresh id that no library item has, so the lookup comes back empty and the alert differs
    // from the one for a missing file.
    tile.mediaItemID = UUID();
    screen->playDisplayMediaItem(tile, {});
    EXPECT_TRUE(inLoadingState());
    confirmFailure(localized("Player.Playback.Failed.ItemNotFound"));
}

TEST_F(StartPaths, AVideoTileFindsItsLibraryItem) {
    auto item = storedDownload("tile.mkv", 0);
    // The tile carries a type and an id and no path, so the file name checked below can have come
    // from the library alone.
    DisplayMediaItem tile;
    tile.type = MediaType::Video;
    tile.mediaItemID = item.id;
    screen->playDisplayMediaItem(tile, {});
    auto playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->url.lastPathComponent(), "tile.mkv");
    EXPECT_EQ(screen->playlistPopoverVC()->selectedMediaItemId, item.id);
}

// Calls the choice function directly with hand-made lists, so it needs neither a screen nor a
// server.
TEST(CloudSourceChoice, SettingAskedSourceAndMembershipPickTheSource) {
    auto source = [](const std::string& id, bool needsMembership) {
        // A source that needs membership has a message and no URL; an open one has a URL and no
        // message.
        CloudDriveMediaSource s(id, needsMembership ? std::nullopt : URL::string("https://drive.invalid/" + id), id,
                                std::nullopt, std::nullopt, CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun,
                                needsMembership ? std::optional<std::string>("members only") : std::nullopt, false);
        return s;
    };
    // The locked source stands first, so picking "HD" shows that the choice skips it instead of
    // taking the head of the list.
    const std::vector<CloudDriveMediaSource> mixed{source("FHD", true), source("HD", false)};
    const std::vector<CloudDriveMediaSource> allMembers{source("FHD", true), source("HD", true)};
    // The id "x" matches nothing in the lists; the isOriginal flag alone has to lead to the
    // original.
    CloudDriveMediaSource askedOriginal = source("x", false);
    askedOriginal.isOriginal = true;
    struct Case {
        const char* name;
        int64_t setting;
        std::vector<CloudDriveMediaSource> list;
        std::optional<CloudDriveMediaSource> asked;
        std::string chosen;
    } cases[] = {
        {"original by default", 1, mixed, std::nullopt, "Original"},
        {"first open transcode", 0, mixed, std::nullopt, "HD"},
        {"every transcode needs membership", 0, allMembers, std::nullopt, "Original"},
        {"asked source", 1, mixed, source("FHD", true), "FHD"},
        {"asked original", 0, mixed, askedOriginal, "Original"},
        {"asked source not in the list", 0, mixed, source("4K", false), "HD"},
    };
    const URL resolved = *URL::string("https://drive.invalid/file");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXDefaults::set(c.setting, "defaultCloudDrivePlaybackType");
        auto choice = PlayStartSteps::chooseCloudSource(resolved, CloudDriveMediaSourceDrive::aliyun, c.list, c.asked);
        EXPECT_EQ(choice.chosen.id, c.chosen);
        // The original is returned beside the choice whichever source was chosen, and it always
        // points to the resolved URL.
        EXPECT_TRUE(choice.original.isOriginal);
        EXPECT_EQ(choice.original.url->absoluteString(), resolved.absoluteString());
        EXPECT_EQ(choice.original.name, localized("MediaSource.Name.Original"));
    }
    CXDefaults::set(std::nullopt, "defaultCloudDrivePlaybackType");
}

// ---- Media-server items ----------------------------------------------------------------------

class MediaServerStart : public StartPaths {
protected:
    // Declared before the client because the client's initializer reads the fake's address.
    MediaServerFake emby;
    std::shared_ptr<MediaServerFileProvider> client = MediaServerFileProvider::make(
        *URL::string(emby.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "device-1", "1.0", "token", "u1");

    static json version(const std::string& id, const std::optional<std::string>& name) {
        json v{{"Id", id}, {"Protocol", "File"}, {"Container", "mkv"}, {"MediaStreams", json::array()}};
        // The name is left out when absent, so a test can see what title an unnamed version gets.
        if (name) v["Name"] = *name;
        return v;
    }
    void SetUp() override {
        // The screen is set up first; the user added next has the id and token that the client was
        // built with.
        StartPaths::SetUp();
        emby.addUser({"ann", "pw", "u1", "token"});
        std::ifstream clipFile(clip("classic-start"), std::ios::binary);
        // The fake streams the clip's real bytes, so the engine opens a playable file and not a
        // placeholder.
        emby.setStream("ep1", std::string(std::istreambuf_iterator<char>(clipFile), {}));
        // A tick is 100 ns, so 40,000,000 ticks are the clip's 4 s. The 90 percent watched is
        // deliberately far from the 0.25 in listEntry, which lets a test tell whose progress was
        // used.
        emby.addItem({{"Id", "ep1"},
                      {"Name", "The Second"},
                      {"Type", "Episode"},
                      {"RunTimeTicks", 40'000'000},
                      {"UserData", {{"PlayedPercentage", 90.0}}},
                      {"MediaSources", {version("v1", "1080p"), version("v2", std::nullopt)}}});
        emby.setIntroTimestamps("ep1", {{"EpisodeId", "ep1"}, {"Valid", true}, {"IntroEnd", 2.5}});
    }
    void TearDown() override {
        // Reported before the base class tears down, while the test can still take the failures.
        emby.reportProtocolFailures();
        StartPaths::TearDown();
    }
    // The entry as a list would hold it: same id as the server's item but another name and
    // progress, and no versions or intro.
    static MediaServerItem listEntry() {
        MediaServerItem item;
        item.id = "ep1";
        item.name = "From the list";
        item.type = MediaServerItemType::Episode;
        item.progress = 0.25;
        return item;
    }
};

TEST_F(MediaServerStart, AnEpisodeIsCompletedWithItsVersionsIntroAndTheCallersProgress) {
    struct Case {
        int lastIndex;
        std::optional<std::string> chosenId;
        std::string buttonTitle;
    } cases[] = {{0, "v1", "1080p"}, {1, "v2", "und"}, {3, "v1", "1080p"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastIndex);
        // Set before the start, because the choice is made while the item is being completed.
        screen->lastMediaServerMediaSourceIndex = c.lastIndex;
        manager().currentPlayableMediaItem.reset();
        // No version is passed, so the remembered index decides. The list holds the same entry
        // twice, which is enough to enable the playlist button.
        screen->playMediaServerItem(listEntry(), std::nullopt, client, nullptr, {listEntry(), listEntry()});
        EXPECT_TRUE(inLoadingState());
        EXPECT_EQ(screen->playlistPopoverVC()->selectedMediaServerItemId, "ep1");
        EXPECT_TRUE(screen->playlistBtn->isEnabled());
        auto playing = loaded();
        ASSERT_TRUE(playing);
        EXPECT_EQ(playing->url.path(), "/emby/videos/ep1/stream.mkv");
        EXPECT_EQ(playing->embyAccessToken, "token") << "the server's own stream gets the token";
        // The end of the intro, 2.5 s, comes from the separate intro request and not from the item
        // record.
        EXPECT_EQ(playing->introTime, 2.5);
        EXPECT_DOUBLE_EQ(playing->progress, 0.25) << "the caller's progress, not the server's";
        ASSERT_TRUE(manager().selectedMediaServerMediaSource);
        EXPECT_EQ(manager().selectedMediaServerMediaSource->id, c.chosenId);
        EXPECT_EQ(manager().mediaServerMediaSourceList.size(), 2u);
        EXPECT_EQ(screen->versionBtn->title(UIControlState::normal), c.buttonTitle);
        EXPECT_EQ(screen->castVersionBtn->title(UIControlState::normal), c.buttonTitle);
        EXPECT_EQ(manager().mediaServerFileProvider, client);
        EXPECT_EQ(manager().mediaServerItemList.size(), 2u);
    }
    // The last case leaves 3 behind; this puts back an index that is in range.
    screen->lastMediaServerMediaSourceIndex = 0;
}

TEST_F(MediaServerStart, ServerRequestsThatNeverAnswerEndTheirWaitAndTheItemPlaysAsGiven) {
    // Two requests are held open, the item record and the intro times. The playback info request
    // is left to answer as usual.
    emby.inject("Users/{userId}/Items/{itemId}", MediaServerFake::Answer::stalled());
    emby.inject("Episode/{episodeId}/IntroTimestamps", MediaServerFake::Answer::stalled());
    // Shortens the client's time limit so that the two held requests give up after about half a
    // second.
    client->setRequestTimeoutLimitForTesting(0.5);
    auto entry = listEntry();
    // The caller names the version itself, so a start is possible without the list of versions the
    // item record would have brought.
    MediaServerMediaSource given;
    given.id = "v2";
    given.container = "mkv";
    screen->playMediaServerItem(entry, given, client, nullptr, {entry});
    auto playing = loaded();
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->url.path(), "/emby/videos/ep1/stream.mkv");
    // Both missing answers show up as absent data, not as a failure: no intro time, no version
    // list, and the item still loads.
    EXPECT_FALSE(playing->introTime);
    EXPECT_TRUE(manager().mediaServerMediaSourceList.empty()) << "the caller's item has no versions";
    // Exactly one request: running out of time on the others must not cause the playback info to
    // be asked for again.
    EXPECT_EQ(emby.requests("Items/{itemId}/PlaybackInfo").size(), 1u);
    // Lets go of the held requests before the fake and the client are torn down.
    emby.releaseStalled();
}

// A Plex server whose metadata answer brings the times, two versions and one's subtitles, and
// the real client bound to it.
std::shared_ptr<PlexServerFileProvider> plexClientFor(const PlexMediaServerFake& server) {
    // The client gets the fake's address and not the fake, so the server must outlive the
    // requests. Two different tokens are given so that the stream URL shows which one is used: the
    // server's.
    return PlexServerFileProvider::make(*URL::string(server.origin()), "server-1", "account-token", "server-token",
                                        "Lumora_iOS", "iPad", "client-uuid", "1.0");
}

json plexEpisode() {
    json media = json::array();
    // Two versions with ids 1 and 2; the ids are numbers here and become the text "1" and "2" in
    // the sources.
    for (int id : {1, 2}) {
        const std::string key = "/library/parts/" + std::to_string(id) + "/file.mkv";
        json part{{"key", key}, {"file", "/media/" + std::to_string(id) + ".mkv"}};
        // Just the first version has a subtitle file, so a single external subtitle after the
        // start shows that the list follows the chosen version.
        if (id == 1)
            part["Stream"] = json::array({{{"streamType", 3}, {"key", "/library/streams/11"}, {"codec", "srt"}, {"displayTitle", "English"}}});
        // The bit rate is in kbps: 8500 becomes the "8.5 Mbps" in the version button, after the
        // resolution.
        media.push_back({{"id", id}, {"container", "mkv"}, {"videoResolution", "1080"}, {"bitrate", 8500},
                         {"Part", json::array({part})}});
    }
    json episode{{"ratingKey", "ep1"},
                 {"title", "The server's name"},
                 {"type", "episode"},
                 {"Marker", json::array({{{"type", "intro"}, {"startTimeOffset", 0}, {"endTimeOffset", 3000}},
                                         {{"type", "credits"}, {"startTimeOffset", 50000}, {"endTimeOffset", 60000}}})},
                 {"Media", media}};
    return json{{"MediaContainer", {{"size", 1}, {"Metadata", json::array({episode})}}}};
}

TEST_F(MediaServerStart, APlexEpisodeTakesTheRecordsTimesVersionsAndSubtitlesAndKeepsItsListFields) {
    PlexMediaServerFake server;
    server.setMetadata("ep1", plexEpisode());
    auto plex = plexClientFor(server);
    screen->playMediaServerItem(listEntry(), std::nullopt, nullptr, plex, {listEntry()});
    auto playing = loaded();
    ASSERT_TRUE(playing);
    // The path is the first version's part key, with the server's token appended as a query.
    EXPECT_EQ(playing->url.absoluteString(), server.origin() + "/library/parts/1/file.mkv?X-Plex-Token=server-token");
    EXPECT_EQ(playing->introTime, 3);
    // The record says "The server's name" and has no progress; the list entry's own title and 0.25
    // are kept.
    EXPECT_EQ(playing->title, "From the list");
    EXPECT_DOUBLE_EQ(playing->progress, 0.25);
    ASSERT_TRUE(manager().selectedMediaServerMediaSource);
    EXPECT_EQ(manager().selectedMediaServerMediaSource->id, "1");
    // A Plex version is named by its resolution and bit rate.
    EXPECT_EQ(screen->versionBtn->title(UIControlState::normal), "1080P 8.5 Mbps");
    ASSERT_EQ(manager().mediaServerExternalSubtitleList.size(), 1u);
    // Exactly one of the two client slots is filled, matching the client that was passed to the
    // start.
    EXPECT_EQ(manager().plexServerFileProvider, plex);
    EXPECT_FALSE(manager().mediaServerFileProvider);
    EXPECT_FALSE(screen->playlistBtn->isEnabled()) << "a list of one";
}

TEST_F(MediaServerStart, NoClientOrNoPlayableItemEndsInTheNotExistAlert) {
    PlexMediaServerFake server; // knows no item: the metadata call answers 404
    struct Case {
        const char* name;
        std::shared_ptr<PlexServerFileProvider> plex;
    } cases[] = {{"no client at all", nullptr}, {"plex episode without a stream", plexClientFor(server)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!screen) openScreen();
        screen->playMediaServerItem(listEntry(), std::nullopt, nullptr, c.plex, {});
        confirmFailure(localized("Player.Playback.Failed.NotExist"));
        screen.reset();
    }
}

TEST_F(MediaServerStart, AScreenClosedBeforeTheAnswerDropsIt) {
    // The answer is an empty object, which offers no source to play, and it is held back until the
    // screen has gone.
    auto late = MediaServerFake::Answer::json(json::object());
    late.stall = true;
    emby.inject("Items/{itemId}/PlaybackInfo", late);
    // The weak pointer follows the screen's lifetime without extending it.
    std::weak_ptr<VideoPlayerVC> weak = screen;
    auto entry = listEntry();
    entry.type.reset();
    screen->playMediaServerItem(entry, std::nullopt, client, nullptr, {});
    manager().stop(false);
    screen->dismiss(false);
    // Drops the test's own reference, so what could still keep the screen alive is the pending
    // start. Expiry while the answer is held back shows that the wait does not own the screen.
    screen.reset();
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
    // Confirms that the request did reach the server; without it, releasing the answer would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return emby.requests("Items/{itemId}/PlaybackInfo").size() == 1; }));
    emby.releaseStalled();
    // Gives the released answer time to arrive and be handled before the absence of an alert is
    // checked.
    MainLoop::runFor(1.2);
    EXPECT_FALSE(CXAlert::shared()->superview()) << "no alert for a screen that went away";
}

// ---- Drive notices ---------------------------------------------------------------------------

class DriveNotices : public StartPaths {
protected:
    // Filled by the handler set in SetUp, so a test can see which pages were asked for while
    // nothing is really opened.
    std::vector<URL> opened;
    // The answer given to canOpenURL; a test turns it off to act as a system that cannot open the
    // page.
    bool canOpen = true;
    HttpFake drive;

    void SetUp() override {
        StartPaths::SetUp();
        for (const char* key : {"isRemindAliyunDrivePlay", "isRemindDrive115VIPPlay"}) CXDefaults::set(std::nullopt, key);
        // Both handlers capture this fixture and are installed on the shared application, so
        // TearDown has to clear them before the fixture is destroyed.
        UIApplication::shared().openURLHandler = [this](const URL& url) {
            opened.push_back(url);
            return true;
        };
        UIApplication::shared().canOpenURLHandler = [this](const URL&) { return canOpen; };
        // Points the drive's API at the local fake, so providers made in these tests send their
        // requests there.
        UserDefaults::standard()->set(drive.baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
    }
    void TearDown() override {
        // The notice is a shared object that would otherwise stay up into the next test. It goes
        // first, then the handlers and settings, and the screen last in the base class.
        CXNoReminderAlert::shared()->dismiss();
        UIApplication::shared().openURLHandler = nullptr;
        UIApplication::shared().canOpenURLHandler = nullptr;
        UserDefaults::standard()->set(std::nullopt, Drive115FileProvider::apiRootSettingKey);
        for (const char* key : {"isRemindAliyunDrivePlay", "isRemindDrive115VIPPlay"}) CXDefaults::set(std::nullopt, key);
        StartPaths::TearDown();
    }
    static bool noticeShowing(const std::string& message) {
        auto notice = CXNoReminderAlert::shared();
        // The superview tells whether the notice is up and the text tells which one it is; both
        // are needed because one shared object serves the different notices.
        return notice->superview() && notice->msgLabel->text() == message;
    }
    // Sets the level name and leaves the rest at its defaults, since the level is what decides
    // about the notice.
    static Drive115UserInfo account(const std::string& level) {
        Drive115UserInfo info;
        info.vipInfo.levelName = level;
        return info;
    }
    void dismissNotice(const std::string& message) {
        CXNoReminderAlert::shared()->dismiss();
        waitFor([&] { return !noticeShowing(message); }, 10);
    }
};

// Compared for equality by noticeShowing, so a change in the notice's wording has to be made here
// as well.
const std::string k115Message = "未购买115网盘VIP服务，播放速度受限，升级VIP服务可享受高速通道，保障播放速度。";

TEST_F(DriveNotices, The115NoticeFollowsTheLevelAndTheToggleAndPausesPlayback) {
    struct Case {
        const char* name;
        std::string level;
        bool silenced;
        bool shown;
    } cases[] = {{"basic level", "原石会员", false, true},
                 {"paid level", "VIP", false, false},
                 {"silenced", "原石会员", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXDefaults::set(c.silenced, "isRemindDrive115VIPPlay");
        // Playback is set running so that the pause seen below can be put down to the notice.
        manager().mpvManager->setFlag("pause", false);
        screen->show115NoticeIfNeeded(account(c.level), nullptr);
        if (!c.shown) {
            // Absence can only be judged by waiting: the full half second passes before the case
            // is accepted.
            EXPECT_FALSE(waitFor([&] { return noticeShowing(k115Message); }, 0.5));
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return noticeShowing(k115Message); }));
        EXPECT_TRUE(manager().mpvManager->getFlag("pause")) << "paused behind the notice";
        EXPECT_EQ(CXNoReminderAlert::shared()->confirmBtn->title(UIControlState::normal), "升级VIP服务");
        // Continue resumes playback; the toggle is remembered.
        tap(*CXNoReminderAlert::shared()->reminderBtn);
        // The tap writes the setting at once, before the notice is closed by either of its other
        // buttons.
        EXPECT_TRUE(CXDefaults::boolForKey("isRemindDrive115VIPPlay", false));
        tap(*CXNoReminderAlert::shared()->cancelBtn);
        // Closing the notice and resuming are awaited separately, since both follow the tap in
        // their own time.
        EXPECT_TRUE(waitFor([&] { return !manager().mpvManager->getFlag("pause"); }));
        ASSERT_TRUE(waitFor([&] { return !noticeShowing(k115Message); }));
    }
    screen->show115NoticeIfNeeded(std::nullopt, nullptr);
    EXPECT_FALSE(waitFor([&] { return noticeShowing(k115Message); }, 0.5)) << "no account, no notice";
}

TEST_F(DriveNotices, The115UpgradeOpensOnlyAnHttpsPurchasePage) {
    struct Case {
        const char* name;
        std::string answer; // the drive's purchase page
        bool fromDrive;     // the browsed-folder road: asked of the drive
        bool opensIt;
    } cases[] = {{"drive answers https", "https://115.example/vip", true, true},
                 {"drive answers http", "http://115.example/vip", true, false},
                 {"library road, https", "https://115.example/vip", false, true},
                 {"library road, another scheme", "javascript:alert(1)", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // Clears the request log so that the counts below belong to this case.
        drive.clearLog();
        drive.route("/open/vip/qr_url",
                    HttpFake::Response::text(json{{"code", 0}, {"data", {{"qrcode_url", c.answer}}}}.dump(),
                                             "application/json"));
        // An empty address makes the screen ask the drive through the provider; on the library
        // road the address is there already and the provider is null.
        screen->drive115ProductURL = c.fromDrive ? std::nullopt : std::optional<std::string>(c.answer);
        auto provider = c.fromDrive ? Drive115FileProvider::make(URLCredential(std::string(), "tok")) : nullptr;
        screen->show115NoticeIfNeeded(account("原石会员"), provider);
        ASSERT_TRUE(waitFor([&] { return noticeShowing(k115Message); }));
        tap(*CXNoReminderAlert::shared()->confirmBtn);
        if (c.fromDrive) {
            // The address is kept even when it is http: the scheme is checked at the point of
            // opening, not when the answer is stored.
            ASSERT_TRUE(waitFor([&] { return screen->drive115ProductURL == c.answer; })) << "the answer is kept";
            auto asks = drive.requests("/open/vip/qr_url");
            ASSERT_EQ(asks.size(), 1u);
            EXPECT_NE(asks[0].query.find("default_product_id=1"), std::string::npos) << asks[0].query;
            EXPECT_NE(asks[0].query.find("open_device="), std::string::npos) << asks[0].query;
            // Lets the progress display go away before the next case starts.
            waitFor([&] { return ProgressHUD::currentForm() == ProgressHUD::Form::none; }, 10);
        } else {
            // With the address at hand the drive must not be asked.
            EXPECT_EQ(drive.requestCount("/open/vip/qr_url"), 0u);
        }
        // Opening may follow the tap later, so the loop runs briefly; this also gives an unwanted
        // opening the time to show up.
        MainLoop::runFor(0.2);
        ASSERT_EQ(opened.size(), c.opensIt ? 1u : 0u);
        if (c.opensIt) EXPECT_EQ(opened[0].absoluteString(), c.answer);
        // The screen stays for the next case, so the notice has to be taken down; otherwise the
        // next wait would be met by the old one.
        dismissNotice(k115Message);
    }
}

TEST_F(DriveNotices, ADrivesErrorIsTitledWithTheDriveAnd115sCode406OffersTheUpgrade) {
    MediaItem item;
    item.fileSourceID = UUID();
    item.fileSourceProviderType = FileSourceProviderType::Drive115;
    // The leading colons are needed: the new constant `title` is already in scope in its own
    // initializer and would hide the function.
    const std::string title = ::title(FileSourceProviderType::Drive115) + localized("Alert.Title.Error");
    auto alert = CXAlert::shared();

    // Another code: the plain failure alert, with the drive's name in its title.
    screen->showLibraryItemFailure(item, NSError("refused by the drive", 500));
    ASSERT_TRUE(waitFor([&] { return alertShowing("refused by the drive"); }));
    EXPECT_EQ(alert->titleLabel->text(), title);
    EXPECT_TRUE(alert->cancelBtn->isHidden());
    // Dismissed directly instead of confirmed, so the screen stays up and the first case of the
    // loop can use it.
    alert->dismiss();
    ASSERT_TRUE(waitFor([&] { return !alert->superview(); }));

    struct Case {
        const char* name;
        std::optional<std::string> page;
        bool confirm;
        bool opens;
    } cases[] = {{"upgrade, https page", "https://115.example/vip", true, true},
                 {"upgrade, http page", "http://115.example/vip", true, false},
                 {"cancel", "https://115.example/vip", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!screen) openScreen();
        opened.clear();
        // The page is set beforehand, so the upgrade button needs no request to the drive.
        screen->drive115ProductURL = c.page;
        screen->showLibraryItemFailure(item, NSError("needs the VIP service", 406));
        ASSERT_TRUE(waitFor([&] { return alertShowing("needs the VIP service"); }));
        EXPECT_EQ(alert->titleLabel->text(), title);
        EXPECT_EQ(alert->confirmBtn->title(UIControlState::normal), "升级VIP服务");
        EXPECT_FALSE(alert->cancelBtn->isHidden());
        // Confirm and cancel both lead to the closed screen; they differ in whether the page is
        // opened, and even confirm does not open an http address.
        tap(c.confirm ? *alert->confirmBtn : *alert->cancelBtn);
        ASSERT_TRUE(waitFor([&] { return !from->presentedViewController(); })) << "either button closes the screen";
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u);
        // The cases share one alert object and one message, so the old alert must be gone or the
        // next case would take it for its own.
        ASSERT_TRUE(waitFor([&] { return !alert->superview(); }));
        screen.reset();
    }
}

TEST_F(DriveNotices, TheAliyunNoticeOpensTheMembershipPageAndThenClosesTheScreen) {
    const std::string message = localized("Aliyun.ThirdParty.Alert.OriginalPlay.Msg");
    // Only the third-party flag varies; the membership type stays Member throughout, so the flag
    // alone decides.
    auto info = [](std::optional<bool> thirdParty) {
        return AliyunVipInfo{AliyunVipType::Member, {}, {}, thirdParty, {}};
    };
    // True and unknown both stay quiet. The notice needs a definite false, as used below.
    for (auto thirdParty : {std::optional<bool>(true), std::optional<bool>()}) {
        screen->showAliyunNoticeIfNeeded(info(thirdParty));
        EXPECT_FALSE(waitFor([&] { return noticeShowing(message); }, 0.3));
    }
    // A page the system cannot open leaves the screen up.
    canOpen = false;
    screen->showAliyunNoticeIfNeeded(info(false));
    ASSERT_TRUE(waitFor([&] { return noticeShowing(message); }));
    tap(*CXNoReminderAlert::shared()->confirmBtn);
    // Time for an opening or a dismissal to happen if either were going to.
    MainLoop::runFor(0.3);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(from->presentedViewController());
    // The failed opening leaves the test to take the shared notice down, so that the second round
    // sees a new one.
    dismissNotice(message);

    canOpen = true;
    screen->showAliyunNoticeIfNeeded(info(false));
    ASSERT_TRUE(waitFor([&] { return noticeShowing(message); }));
    tap(*CXNoReminderAlert::shared()->confirmBtn);
    // Checked directly after the tap: the page is opened within it, while the closing of the
    // screen is awaited.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].absoluteString(), ServiceLinks::aliyunThirdPartyMembershipURL()->absoluteString());
    EXPECT_TRUE(waitFor([&] { return !from->presentedViewController(); })) << "the screen closes";
}

} // namespace
