// The controller's reactions to a real engine's events: the file-loaded sequence, continuous
// play through a list, the end of playback, load failures, the requesting app's callback,
// video size and colour changes.

#include "Corvane_iOS/App/Launch/LaunchStandIns.h"
#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Corvane_iOS/Playback/PlayerPip.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/RefusingPort.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>

namespace {

// Plays generated clips through a real engine and checks how the controller reacts to the engine's
// events, as seen in its own fields, in the calls a recording screen or server notes down, and in
// the engine's properties. A test writes its settings first, then builds a Player, loads an item
// made by itemAt(), and polls with Player::waitFor() until the awaited event shows. Much of the
// work passes through the main queue, so where a test must show that something did not happen, it
// may first queue a block of its own there and wait for it to run.
std::string clip(const std::string& source, double duration) {
    FixtureSpec fixture;
    fixture.name = "classic-list";
    fixture.videoSource = source;
    fixture.duration = duration;
    fixture.width = 160;
    fixture.height = 120;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Long enough to seek and resume in. At 10 frames a second one frame lasts 0.1 s, so the 0.2 s
// position tolerance of the A-B loop test spans two frames.
std::string tenSeconds() {
    FixtureSpec fixture;
    fixture.name = "classic-ten";
    fixture.duration = 10;
    fixture.fps = 10;
    fixture.width = 160;
    fixture.height = 120;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// The path is set beside the URL, so a test can replace it later as a lookup key while the URL
// still points at the clip. The name is what follows the last slash; without a slash, npos + 1
// wraps to 0 and the whole path becomes the name.
PlayableMediaItem itemAt(const std::string& path) {
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
    item.path = path;
    item.fileName = path.substr(path.rfind('/') + 1);
    return item;
}

// A screen that plays the file the controller hands it, as the player screen does: later, on
// the main queue.
class ListScreen : public RecordingScreen {
public:
    // Weak, so that the screen does not keep the controller alive past its Player.
    std::weak_ptr<MPVPlayerManager> manager;
    void playFileObjectOnMain(const std::shared_ptr<FileObject>& file,
                              const std::vector<std::shared_ptr<FileObject>>& list) override {
        // Recorded before the load is queued, so the request is counted even if the controller is
        // gone by the time the block runs.
        RecordingScreen::playFileObjectOnMain(file, list);
        // The block takes its own copy of the path and a weak pointer: it may run after the
        // caller's file object and the controller have gone, and then it does nothing.
        DispatchQueue::main()->async([weak = manager, path = file->path()] {
            if (auto m = weak.lock()) m->load(itemAt(path));
        });
    }
};

// The base Player is built first with its own screen; the constructor body then puts the
// ListScreen in its place, both as the controller's delegate and as `screen`, so that counts read
// through player.screen come from the screen that really gets the calls.
struct ListPlayer : Player {
    std::shared_ptr<ListScreen> listScreen = std::make_shared<ListScreen>();
    ListPlayer() {
        listScreen->manager = manager;
        screen = listScreen;
        manager->videoDelegate = listScreen;
    }
};

TEST(PlayerEvents, ContinuousPlayRunsThroughTheListThenEndsAndDismisses) {
    SettingsScope settings;
    settings.set("enablePlayContinuously", true);
    const std::vector<std::string> paths{clip("testsrc2", 1), clip("smptebars", 1), clip("testsrc", 1)};
    ListPlayer player;
    auto& m = *player.manager;
    // The path given here is what the screen records and reloads, so the three paths have to
    // differ for the counts below to tell the files apart.
    for (const auto& path : paths)
        m.playableFileObjectList.push_back(
            std::make_shared<FileObject>(URL::fileURLWithPath(path), path.substr(path.rfind('/') + 1), path));
    // Only the first file is loaded by hand. Its end makes the controller ask the screen for
    // paths[1], whose end asks for paths[2]; after that no file is left and the screen is closed.
    // That makes three loads but two play requests.
    m.load(itemAt(paths[0]));

    // The wait spans three loads and three clips of one second played in turn, hence the explicit
    // limit.
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("closePlayerOnMain") == 1; }, 120));
    EXPECT_EQ(player.screen->count("videoDidLoad"), 3u) << "each file of the list loaded once";
    EXPECT_EQ(player.screen->count("playFileObject " + paths[1] + " list 3"), 1u);
    EXPECT_EQ(player.screen->count("playFileObject " + paths[2] + " list 3"), 1u);
    // The end of the list empties the controller: neither the current nor the previous item, nor
    // the list, may survive it, and the global playing flag has to drop.
    EXPECT_FALSE(m.currentPlayableMediaItem);
    EXPECT_FALSE(m.lastPlayableMediaItem);
    EXPECT_TRUE(m.playableFileObjectList.empty());
    EXPECT_FALSE(isVideoPlaying.load());
}

// Two ways for the engine to fall idle: a clip that played to its end closes the screen, while a
// file that never opened must leave it up to show the failure.
TEST(PlayerEvents, IdleWithoutContinuousPlayEndsButAFailedLoadKeepsTheScreen) {
    SettingsScope settings;
    settings.set("enablePlayContinuously", false);
    {
        Player player;
        player.manager->playableFileObjectList = {std::make_shared<FileObject>(std::nullopt, "a", "/a"),
                                                  std::make_shared<FileObject>(std::nullopt, "b", "/b")};
        player.manager->load(itemAt(clip("testsrc2", 1)));
        ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("closePlayerOnMain") == 1; }));
        // The screen records a request as the file's path and the length of the list, so this is
        // the text a move to the second entry would leave.
        EXPECT_EQ(player.screen->count("playFileObject /b list 2"), 0u);
        EXPECT_FALSE(player.manager->currentPlayableMediaItem);
    }
    Player player;
    player.manager->load(itemAt("/nonexistent/lumora-missing.mkv"));
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("playbackDidFail") == 1; }));
    // The main queue runs its blocks in order. Once this one has run, whatever the failure had
    // queued before it has run too, and a count of 0 for the close means something.
    bool turned = false;
    DispatchQueue::main()->async([&] { turned = true; });
    ASSERT_TRUE(Player::waitFor([&] { return turned; }));
    EXPECT_TRUE(player.manager->isVideoLoadFailed);
    EXPECT_TRUE(player.manager->currentPlayableMediaItem) << "the controller keeps its item";
    EXPECT_EQ(player.screen->count("closePlayerOnMain"), 0u) << "the screen stays with its failure alert";
}

TEST(PlayerEvents, TheLoadedFileStartsAtItsSpeedAndResumePoint) {
    struct Case {
        const char* what;
        // Every case fills both optionals, which the loop relies on when it dereferences them
        // without a check.
        std::optional<bool> remember;
        std::optional<double> stored;
        double expected;
    };
    const Case cases[] = {
        {"a remembered 0 plays at normal speed", true, 0.0, 1.0},
        {"a remembered speed", true, 1.5, 1.5},
        {"remembering off", false, 1.5, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsScope settings;
        // Written before the Player exists, so that the values are in place whenever the
        // controller reads them.
        settings.set("enableRememberPlaybackSpeed", *c.remember).set("playbackSpeed", *c.stored);
        Player player;
        auto item = itemAt(tenSeconds());
        // Progress is a fraction of the duration: 0.5 of 10 s resumes at 5 s. The check below
        // accepts 4.9 s, one frame earlier.
        item.progress = 0.5;
        item.duration = 10;
        player.manager->load(item);
        ASSERT_TRUE(Player::waitFor([&] { return player.manager->isVideoLoaded.load(); }));
        EXPECT_EQ(player.mpv().getDouble("speed"), c.expected);
        // The applied speed is written back, so a stored 0 becomes 1.0, and so does a stored 1.5
        // when remembering is off.
        EXPECT_EQ(UserDefaults::standard()->doubleForKey("playbackSpeed"), c.expected) << "stored as applied";
        EXPECT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") >= 4.9; }))
            << "resumed halfway";
        // Compared exactly, since the item brought its own duration of 10. The next test, whose
        // items bring 0, allows for the engine's measured value.
        EXPECT_EQ(player.manager->currentDuration.load(), 10.0);
    }
}

TEST(PlayerEvents, AFinishedOrUnknownLengthItemStartsFromTheBeginningAndTakesTheEnginesDuration) {
    SettingsScope settings;
    settings.set("enableResumeLastPlaybackPostion", true);
    // With a duration of 0 there is no length to take a fraction of, and a progress of 1.0 would
    // mean resuming at the very end; both have to start at the beginning.
    for (double progress : {0.0, 1.0}) {
        Player player;
        auto item = itemAt(tenSeconds());
        item.progress = progress;
        item.duration = 0;
        player.manager->load(item);
        ASSERT_TRUE(Player::waitFor([&] { return player.manager->isVideoLoaded.load(); }));
        EXPECT_NEAR(player.manager->currentDuration.load(), 10.0, 0.2);
        // The engine's duration goes into the item as well as the controller, and the two must
        // agree to the last digit.
        EXPECT_EQ(player.manager->currentPlayableMediaItem->duration, player.manager->currentDuration.load());
        // Playback already runs when this is read, so the position is bounded and not compared
        // with 0.
        EXPECT_LT(player.mpv().getDouble("time-pos"), 2.0);
        EXPECT_EQ(player.manager->currentPlayableMediaItem->videoWidth, 160);
        EXPECT_TRUE(player.manager->introTime) << "the duration is known, so the intro time is decided";
    }
}

TEST(PlayerEvents, ServerItemsGetTheirStartReports) {
    Player player;
    auto emby = std::make_shared<RecordingMediaServer>();
    auto plex = std::make_shared<RecordingPlexServer>();
    // Both providers are set at once, so the single item has to be reported to each of them.
    player.manager->mediaServerFileProvider = emby;
    player.manager->plexServerFileProvider = plex->client;
    auto item = itemAt(tenSeconds());
    item.isFromMediaServer = true;
    item.mediaServerItemId = "7";
    item.mediaServerMediaSourceId = "src";
    item.mediaServerPlaySessionId = "sess";
    item.duration = 10;
    item.progress = 0.5;
    player.manager->load(item);
    // Waits for exactly one call on each side, as the checks below read the first entry of both
    // logs.
    ASSERT_TRUE(Player::waitFor([&] { return emby->calls().size() == 1 && plex->calls().size() == 1; }));
    // The same point in two units: 0.5 of 10 s is 5 for the first server, in seconds, and 5000 of
    // 10000 for the second, in milliseconds.
    EXPECT_EQ(emby->calls()[0], "start 7 src sess pos=5");
    EXPECT_EQ(plex->calls()[0], "timeline 7 playing time=5000 duration=10000");
}

TEST(PlayerEvents, TheRequestingAppsCallbackOpensOnlyAllowedSchemes) {
    struct Case {
        const char* callback;
        // No value means the setting is removed, which is a different case from a list that does
        // not hold the scheme.
        std::optional<std::vector<std::string>> allowed;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/done?token=1", std::nullopt, true},
        {"otherapp://done", std::nullopt, false},
        {"otherapp://done", std::vector<std::string>{"OtherApp"}, true},
        {"file:///etc/passwd", std::vector<std::string>{"file"}, false},
        {"lumora://play", std::vector<std::string>{"lumora"}, false},
    };
    std::vector<std::string> opened;
    // Takes the place of the system's opener, so nothing leaves the test. It writes to `opened` by
    // reference and answers true, as if the address had been opened.
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    // Declared after `opened`, so it is destroyed first: the handler is taken away before the
    // vector it writes to goes, also when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { UIApplication::shared().openURLHandler = nullptr; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callback);
        SettingsScope settings;
        settings.set("enablePlayContinuously", false);
        if (c.allowed)
            settings.set("openWithCallbackSchemes", *c.allowed);
        else
            settings.remove("openWithCallbackSchemes");
        // The log is shared by all cases, so the last case's address must go before the count is
        // taken.
        opened.clear();
        Player player;
        auto item = itemAt(clip("testsrc2", 1));
        OpenWithParams params;
        params.urlString = "https://example.com/v.mkv";
        params.onSuccess = c.callback;
        item.openWithInfo = params;
        player.manager->load(item);
        ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("closePlayerOnMain") == 1; }));
        // The close alone does not show that the callback has been dealt with. One more turn of
        // the main queue lets an opening queued before it arrive, which matters for the cases that
        // expect none.
        bool turned = false;
        DispatchQueue::main()->async([&] { turned = true; });
        ASSERT_TRUE(Player::waitFor([&] { return turned; }));
        EXPECT_EQ(opened.size(), c.opened ? 1u : 0u);
    }
}

TEST(PlayerEvents, APlayedItemsThumbnailIsMadeWithoutHoldingTheEnd) {
    SettingsScope settings;
    settings.set("enablePlayContinuously", false);
    // A new key for each run, so that a thumbnail cached by an earlier run cannot satisfy the wait
    // below.
    const std::string key = "/classic-thumb-" + UUID().uuidString() + ".mkv";
    struct Cleanup {
        std::string key;
        ~Cleanup() {
            // Asks the cache for the file instead of working out its name, and does nothing if no
            // thumbnail was made. The error_code form keeps the destructor from throwing.
            if (auto url = FFmpegThumbnailManager::shared().cachedThumbnailURL(key, std::nullopt)) {
                std::error_code ignored;
                std::filesystem::remove(url->path(), ignored);
            }
        }
    } cleanup{key};
    Player player;
    auto item = itemAt(clip("testsrc2", 1));
    // Only the path changes: the engine still plays the clip through the URL, while the thumbnail
    // is looked up under this key.
    item.path = key;
    item.needGetThumbnail = true;
    player.manager->load(item);
    // The close is awaited first and the thumbnail after it, so the test also passes when the
    // picture is finished only once the screen has gone.
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("closePlayerOnMain") == 1; }));
    EXPECT_TRUE(Player::waitFor(
        [&] { return FFmpegThumbnailManager::shared().cachedThumbnailURL(key, std::nullopt).has_value(); }));
}

TEST(PlayerEvents, TheDisplaySizeIsKeptAndAnUnknownAspectModeFills) {
    SettingsScope settings;
    // 9 matches no aspect mode, and the controller must fall back to filling instead of keeping
    // it.
    settings.set("videoAspectRatio", int64_t{9});
    Player player;
    player.manager->load(itemAt(tenSeconds()));
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("updateVideoLayout") >= 1; }));
    auto& m = *player.manager;
    EXPECT_EQ(m.currentDisplayWidth, 160);
    EXPECT_EQ(m.currentDisplayHeight, 120);
    EXPECT_EQ(m.currentVideoParamsRotation, 0);
    EXPECT_EQ(m.currentPlayableMediaItem->videoDisplayWidth, 160);
    EXPECT_EQ(m.aspectRatio, VideoAspectRatio::ratio_filling);
    EXPECT_FALSE(m.pendingResetAspectRatio);
    EXPECT_FALSE(PlayerPip::shared().isPictureInPictureActive()) << "no picture in picture on this platform";

    // The same size again asks for no new layout.
    const size_t layouts = player.screen->count("updateVideoLayout");
    // The first layout cleared this flag, which makes it a witness: if it is still set after the
    // call, the update stopped at the unchanged size before reaching the layout.
    m.pendingResetAspectRatio = true;
    m.updateVideoDisplaySize();
    EXPECT_TRUE(m.pendingResetAspectRatio);
    EXPECT_EQ(player.screen->count("updateVideoLayout"), layouts);
}

TEST(PlayerEvents, HdrPrimariesMarkTheItem) {
    Player player;
    player.manager->load(itemAt(MediaFixtures::hevc10HdrMkv()));
    // The item is checked first because the condition is polled while the load is still going on,
    // when there may be no item to look at.
    ASSERT_TRUE(Player::waitFor([&] {
        return player.manager->currentPlayableMediaItem && player.manager->currentPlayableMediaItem->isHDR;
    }));
    EXPECT_TRUE(player.manager->isHDRVideo());
    EXPECT_FALSE(player.manager->isDolbyVisionVideo());
    // The answer follows the profile at the moment of the call, so writing the field is enough and
    // no second file has to be loaded.
    player.manager->currentDoviProfile = "8";
    EXPECT_TRUE(player.manager->isDolbyVisionVideo());
    player.manager->currentDoviProfile = "4";
    EXPECT_FALSE(player.manager->isDolbyVisionVideo());
}

TEST(PlayerEvents, ASeekOutsideAnABLoopMovesTheLoopOnOnce) {
    Player player;
    player.manager->load(itemAt(tenSeconds()));
    ASSERT_TRUE(Player::waitFor([&] { return player.manager->isVideoLoaded.load(); }));
    auto& mpv = player.mpv();
    // Paused, so that the position stays where each seek puts it; a running clip would move on
    // between the wait and the call.
    mpv.setFlag("pause", true);
    mpv.setDouble("ab-loop-a", 2);
    mpv.setDouble("ab-loop-b", 6);
    // An exact seek lands on the requested time and not on a nearby keyframe. It finishes later
    // than the command returns, hence the wait for the position.
    mpv.command("seek", {"4", "absolute+exact"});
    ASSERT_TRUE(Player::waitFor([&] { return std::fabs(mpv.getDouble("time-pos") - 4) < 0.2; }));
    player.manager->handleSeekStart();
    // 2 means that both points are set, 0 that neither is.
    EXPECT_EQ(player.manager->abLoopState(), 2) << "inside the loop: left alone";

    mpv.command("seek", {"8", "absolute+exact"});
    ASSERT_TRUE(Player::waitFor([&] { return std::fabs(mpv.getDouble("time-pos") - 8) < 0.2; }));
    player.manager->handleSeekStart();
    EXPECT_EQ(player.manager->abLoopState(), 0) << "after B with both points set: the loop is cleared";
}

TEST(PlayerEvents, PeeksAreKeyedByWholeSecondsOnTheMainQueue) {
    Player player;
    FFmpegThumbnailImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0, 0, 0, 255};
    // Five peeks leave two entries: 4.9 is kept under 4, the one at 7.0 has no picture, 10.2 and
    // 10.7 share the key 10, and infinity has no whole second to be kept under.
    std::vector<FFmpegThumbnail> delivered{{image, 4.9},
                                           {std::nullopt, 7.0},
                                           {image, 10.2},
                                           {image, 10.7},
                                           {image, std::numeric_limits<double>::infinity()}};
    // Called from another thread, as a thumbnail worker would. The join keeps `delivered` in place
    // for the whole call; the map itself fills later, on the main queue.
    std::thread([&] { player.manager->didUpdateThumbnails(delivered, "f", 1); }).join();
    ASSERT_TRUE(Player::waitFor([&] { return player.manager->previewThumbnails.size() == 2; }));
    EXPECT_TRUE(player.manager->previewThumbnails.count(4));
    EXPECT_TRUE(player.manager->previewThumbnails.count(10));
    EXPECT_FALSE(player.manager->previewThumbnails.count(7)) << "a peek without a picture is not kept";
}

} // namespace

namespace {

// A server that is gone when its file is opened (the next item of a folder on a stopped
// WebDAV server): the failure alert names it, and nothing else plays in its place. Behind a
// login the engine meets only the app's relay, which is there and answers; the server is still
// the one named.
TEST(PlayerEvents, AServerThatCannotBeReachedIsNamedInTheFailure) {
    for (bool behindLogin : {false, true}) {
        SCOPED_TRACE(behindLogin ? "behind a login" : "plain");
        SettingsScope settings;
        // Continuous play is on and the list holds a playable second file, so a failure wrongly
        // taken for the end of playback would show as a request for it.
        settings.set("enablePlayContinuously", true);
        RefusingPort gone;
        auto url = *URL::string(gone.url("/Films/film.mkv"));
        // The message names host and port, and the port differs from run to run, so the expected
        // text is built from the address.
        const std::string server = "127.0.0.1:" + std::to_string(*url.port());
        Player player;
        auto item = PlayableMediaItem::fromURL(url);
        item.fileName = "film.mkv";
        item.path = "/Films/film.mkv";
        if (behindLogin) item.basicAccessToken = "YW5uOnB3";
        const std::string next = clip("testsrc2", 1);
        player.manager->playableFileObjectList = {
            std::make_shared<FileObject>(url, "film.mkv", "/Films/film.mkv"),
            std::make_shared<FileObject>(URL::fileURLWithPath(next), "next.mkv", next)};
        player.manager->load(item);
        ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("playbackDidFail") == 1; }));
        // As above, one turn of the main queue, so that a request for the next file would have
        // been recorded before it is ruled out.
        bool turned = false;
        DispatchQueue::main()->async([&] { turned = true; });
        ASSERT_TRUE(Player::waitFor([&] { return turned; }));
        ASSERT_TRUE(player.manager->playbackFailureReason);
        EXPECT_EQ(*player.manager->playbackFailureReason, "The server " + server + " cannot be reached.");
        EXPECT_EQ(player.screen->count("playFileObject " + next + " list 2"), 0u);
    }
}

} // namespace
