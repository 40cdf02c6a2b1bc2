// The classic screen answering its controller on real libmpv: play state, speed, time read-out,
// resize notices, failures, the picture's shape, the colours of a new file, and the automatic
// skips of intros and end credits on the manual clock.

#include "Corvane_iOS/VideoPlayer/tests/PanelTestSupport.h"

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/Controls/CXPlaybackSlider.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"

#include <cmath>

namespace {

// 60 s, 10 fps, with an intro chapter ending at 6 s and credits from 55 s.
std::string chapteredEpisode(const std::string& source = "testsrc2") {
    FixtureSpec fixture;
    fixture.name = "classic-episode";
    fixture.videoSource = source;
    fixture.width = 160;
    fixture.height = 120;
    fixture.fps = 10;
    fixture.duration = 60;
    fixture.keyframeInterval = 10;
    fixture.audio = {AudioTrackSpec()};
    fixture.chapters = {{0, 2, "Opening"}, {2, 6, "Intro"}, {6, 55, "Episode"}, {55, 60, "Credits"}};
    return MediaFixtures::path(fixture);
}

std::string wideClip() {
    FixtureSpec fixture;
    fixture.name = "classic-wide";
    fixture.width = 1920;
    fixture.height = 1080;
    fixture.duration = 1;
    return MediaFixtures::path(fixture);
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

} // namespace

class ScreenCallbackTest : public PanelTest {
protected:
    static constexpr const char* keys[] = {"enableAutoSkipIntroCreditTime", "customIntroCreditTime",
                                           "customEndCreditTime", "progressBarTimeType", "videoAspectRatio",
                                           "defaultAutoHideInterval", "enableRememberPlaybackSpeed",
                                           "playbackSpeed", "enableResumeLastPlaybackPostion"};
    void SetUp() override {
        PanelTest::SetUp();
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        // Speeds and positions of earlier runs must not carry over into these files.
        CXDefaults::set(false, "enableRememberPlaybackSpeed");
        CXDefaults::set(false, "enableResumeLastPlaybackPostion");
        mainBounds_ = UIScreen::main()->bounds().size;
    }
    void TearDown() override {
        UIApplication::shared().openURLHandler = nullptr;
        if (screenVC_ && screenVC_->presentingViewController()) screenVC_->dismiss(false);
        host_.advance(0.5);
        if (screenVC_) screenVC_->playerManager()->stop(false);
        // The controller's queued reactions hold it; let them run before it goes.
        host_.drain();
        screenVC_.reset();
        UIScreen::main()->setBounds(mainBounds_);
        for (const char* key : keys) CXDefaults::set(std::nullopt, key);
        PanelTest::TearDown();
    }

    // The screen presented, its controller loading `path`; returns once the screen has done its
    // after-load work (the controller reports the load itself).
    VideoPlayerVC& openScreen(const std::string& path, bool pauseAtStart = true) {
        screenVC_ = std::make_shared<VideoPlayerVC>();
        screenVC_->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        presenter_->present(screenVC_, false);
        host_.advance(0.3);
        auto manager = screenVC_->playerManager();
        manager->mpvManager->setString("ao", "null");
        manager->mpvManager->setString("sub-auto", "no");
        if (pauseAtStart) manager->mpvManager->setFlag("pause", true);
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
        item.path = path;
        item.fileName = fileName(path);
        // The after-load work sets the chapter menu in the same pass as the rest.
        screenVC_->chapterBtn->menu = nullptr;
        manager->load(item);
        EXPECT_TRUE(Player::waitFor([&] { return screenVC_->chapterBtn->menu != nullptr; }))
            << "the after-load work ran";
        return *screenVC_;
    }
    void closeScreen() {
        screenVC_->dismiss(false);
        host_.advance(0.5);
        manager().stop(false);
        host_.drain();
        screenVC_.reset();
    }
    MPVPlayerManager& manager() { return *screenVC_->playerManager(); }
    MPVManager& screenMpv() { return *manager().mpvManager; }
    // Seeks exactly and waits until the engine is there and the screen has had the seek's
    // restart (it hides the loading indicator: arriving late, it hid one shown after the seek).
    // Only the restart clears the flag set here.
    void seekTo(double seconds) {
        screenMpv().isSeeking = true;
        screenMpv().command("seek", {MPVPlayerManager::commandNumber(seconds), std::string("absolute+exact")});
        ASSERT_TRUE(Player::waitFor([&] {
            return !screenMpv().isSeeking && std::abs(screenMpv().getDouble("time-pos") - seconds) < 0.05;
        })) << seconds;
        host_.drain();
    }
    // One tick of the controller's play-time timer, as it calls the screen.
    void tick() {
        manager().updatePlayTime(screenMpv().getDouble("time-pos"));
        host_.drain();
    }

    std::shared_ptr<VideoPlayerVC> screenVC_;
    CGSize mainBounds_;
};

TEST_F(ScreenCallbackTest, PlayStateAndSpeedFollowTheEngine) {
    auto& screen = openScreen(MediaFixtures::h264AacMkv());
    auto playImage = UIImage::named("ios_player_play"), pauseImage = UIImage::named("ios_player_pause");
    ASSERT_TRUE(playImage && pauseImage);
    ASSERT_TRUE(Player::waitFor([&] { return screen.playPauseBtn->image(UIControlState::normal) == playImage; }));
    EXPECT_EQ(screen.castPlayPauseBtn->image(UIControlState::normal), playImage);
    screenMpv().setFlag("pause", false);
    ASSERT_TRUE(Player::waitFor([&] { return screen.playPauseBtn->image(UIControlState::normal) == pauseImage; }));
    EXPECT_EQ(screen.castPlayPauseBtn->image(UIControlState::normal), pauseImage);

    for (const auto& [speed, title] : std::vector<std::pair<double, std::string>>{{1.25, "1.25x"}, {2.0, "2.0x"}, {1.5, "1.5x"}}) {
        screenMpv().setDouble("speed", speed);
        ASSERT_TRUE(Player::waitFor([&] { return screen.speedBtn->title(UIControlState::normal) == title; })) << title;
        EXPECT_EQ(screen.castSpeedBtn->title(UIControlState::normal), title);
        ASSERT_TRUE(screen.speedBtn->menu);
    }
}

TEST_F(ScreenCallbackTest, TheTimeReadOutShowsPositionTotalOrRemainingAndTheBufferedPart) {
    auto& screen = openScreen(MediaFixtures::h264AacMkv());
    struct Case {
        int type;
        bool sliding;
        std::string total;
    } cases[] = {{0, false, "1:01:40"}, {1, false, "-1:01:40"}, {0, true, "kept"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        CXDefaults::set(int64_t(c.type), "progressBarTimeType");
        for (const auto& label : {screen.currentTimeLabel, screen.totalTimeLabel, screen.rightTimeLabel})
            label->setText("kept");
        screen.playbackSlider->setValue(0);
        screen.isSlidingProgress = c.sliding;
        // The engine's own report of the load (its restart) may still be queued behind the call:
        // the call is repeated until it was the last report the screen had.
        ASSERT_TRUE(Player::waitFor([&] {
            screen.playTimeDidUpdate(MediaTime(75.6), MediaTime(3700), 0.25f);
            host_.drain();
            return screen.centerProgressView->value() == 0.25f;
        })) << "the thin bar moves while sliding too";
        auto info = MPNowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
        ASSERT_TRUE(info && info->count(MPNowPlayingInfoPropertyElapsedPlaybackTime));
        EXPECT_EQ(std::any_cast<double>(info->at(MPNowPlayingInfoPropertyElapsedPlaybackTime)), 75.6);
        ASSERT_TRUE(info->count(MPNowPlayingInfoPropertyPlaybackProgress));
        EXPECT_FLOAT_EQ(std::any_cast<float>(info->at(MPNowPlayingInfoPropertyPlaybackProgress)), 0.25f);
        if (c.sliding) {
            EXPECT_EQ(screen.currentTimeLabel->text(), "kept");
            EXPECT_FLOAT_EQ(screen.playbackSlider->value(), 0);
            continue;
        }
        for (const auto& label : {screen.currentTimeLabel, screen.castCurrentTimeLabel, screen.leftTimeLabel})
            EXPECT_EQ(label->text(), "01:15");
        for (const auto& label : {screen.totalTimeLabel, screen.castTotalTimeLabel, screen.rightTimeLabel})
            EXPECT_EQ(label->text(), c.total);
        for (const auto& slider : {screen.playbackSlider, screen.castPlaybackSlider}) {
            EXPECT_FLOAT_EQ(slider->value(), 0.25f);
            EXPECT_DOUBLE_EQ(slider->progressViewWidthConstraint()->constant(), slider->bounds().width() * 0.25);
            // The whole 2 s file is read at once: everything is buffered.
            EXPECT_GT(slider->cacheValue(), 0.4f);
            EXPECT_DOUBLE_EQ(slider->cacheViewWidthConstraint()->constant(),
                             slider->bounds().width() * std::clamp(slider->cacheValue(), 0.0f, 1.0f));
        }
    }
    screen.isSlidingProgress = false;
}

TEST_F(ScreenCallbackTest, TheResizeNoticeIsPostedOnFiveTicksOnceInTheScreensLife) {
    auto& screen = openScreen(MediaFixtures::h264AacMkv());
    int posted = 0;
    auto center = NotificationCenter::defaultCenter();
    ObserverGuard guard(center, center->addObserver("renderViewSized", nullptr, nullptr,
                                                    [&](const Notification&) { ++posted; }));
    auto at = [&](double seconds) {
        screen.playTimeDidUpdate(MediaTime(seconds), MediaTime(100), float(seconds / 100));
        host_.drain();
    };
    at(0.2);  // 0 s: not a move yet
    at(1.1);  // first non-zero second
    at(1.6);
    EXPECT_EQ(posted, 0);
    at(2.0);  // moved from 1 to 2
    EXPECT_EQ(posted, 0) << "the move is noted; the posts start on the next tick";
    for (int i = 0; i < 8; ++i) at(2.5 + i * 0.5);
    EXPECT_EQ(posted, 5);
    // The next item of the same screen starts with the flag cleared, and posts nothing more.
    screen.playingTimeChanged = false;
    for (int i = 0; i < 8; ++i) at(10 + i);
    EXPECT_EQ(posted, 5);
}

TEST_F(ScreenCallbackTest, AFailureShowsItsMessageOpensOnlyASafeCallbackAndCloses) {
    struct Case {
        std::string url;
        std::optional<std::string> onFailed;
        std::string messageKey;
        std::optional<std::string> opened;
    } cases[] = {
        {"https://10-0-0-5.0123abcd.plex.direct:32400/library/parts/1/file.mkv", std::nullopt, "Plex.Relay.Limit",
         std::nullopt},
        {"https://media.example/a.mkv", std::string("https://caller.example/failed?token=1"), "Player.Playback.Failed",
         std::string("https://caller.example/failed?token=1")},
        {"https://media.example/a.mkv", std::string("file:///etc/passwd"), "Player.Playback.Failed", std::nullopt},
        {"https://media.example/a.mkv", std::string("not a url at all"), "Player.Playback.Failed", std::nullopt},
    };
    std::vector<std::string> opened;
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + " " + c.onFailed.value_or("-"));
        opened.clear();
        auto& screen = openScreen(MediaFixtures::h264AacMkv());
        auto item = *manager().currentPlayableMediaItem;
        item.url = *URL::string(c.url);
        if (c.onFailed) {
            OpenWithParams params;
            params.onFailed = c.onFailed;
            item.openWithInfo = params;
        }
        manager().currentPlayableMediaItem = item;
        screen.playbackDidFail();
        host_.advance(0.5);
        auto alert = CXAlert::shared();
        EXPECT_EQ(alert->messageLabel->text(), localized(c.messageKey));
        EXPECT_TRUE(alert->cancelBtn->isHidden()) << "a second button for the same outcome";
        ASSERT_TRUE(host_.tap(*alert->confirmBtn));
        host_.advance(0.6);
        EXPECT_FALSE(screen.presentingViewController()) << "the confirm closes the player";
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0], *c.opened);
        } else {
            EXPECT_TRUE(opened.empty());
        }
        manager().stop(false);
        host_.drain();
        screenVC_.reset();
    }
}

TEST_F(ScreenCallbackTest, TheTopSpeedLabelShowsOnlyForNetworkSources) {
    auto& screen = openScreen(MediaFixtures::h264AacMkv());
    struct Case {
        const char* name;
        std::optional<FileSourceProviderType> type;
        bool withSourceId;
        bool mediaServer;
        bool hidden;
    } cases[] = {
        {"local file", FileSourceProviderType::Local, true, false, true},
        {"no source id", FileSourceProviderType::SMB, false, false, true},
        {"share with id", FileSourceProviderType::SMB, true, false, false},
        {"media server", std::nullopt, false, true, false},
    };
    auto base = *manager().currentPlayableMediaItem;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = base;
        item.fileSourceType = c.type;
        item.fileSourceId = c.withSourceId ? std::optional<UUID>(UUID()) : std::nullopt;
        item.isFromMediaServer = c.mediaServer;
        manager().currentPlayableMediaItem = item;
        screen.topSpeedLabel->setHidden(!c.hidden);
        screen.fileDidStart();
        host_.drain();
        EXPECT_EQ(screen.topSpeedLabel->isHidden(), c.hidden);
    }
    manager().currentPlayableMediaItem.reset();
    screen.topSpeedLabel->setHidden(true);
    screen.fileDidStart();
    host_.drain();
    EXPECT_FALSE(screen.topSpeedLabel->isHidden()) << "no current item";
}

TEST_F(ScreenCallbackTest, ANewFileStartsWithNeutralColourUnlessTheColourIsLocked) {
    const char* colourKeys[] = {"videoColorBrightnessMPV", "videoColorContrastMPV", "videoColorSaturationMPV",
                                "videoColorHUEMPV", "videoColorGammaMPV"};
    for (const char* key : colourKeys) CXDefaults::set(int64_t(12), key);
    CXDefaults::set(false, "lockVideoColor");
    openScreen(MediaFixtures::h264AacMkv());
    for (const char* key : colourKeys) EXPECT_EQ(CXDefaults::integer(key, -1), 0) << key;
    EXPECT_EQ(screenMpv().getInt("brightness"), 0);
    closeScreen();

    for (const char* key : colourKeys) CXDefaults::set(int64_t(12), key);
    CXDefaults::set(true, "lockVideoColor");
    openScreen(MediaFixtures::h264AacMkv());
    for (const char* key : colourKeys) EXPECT_EQ(CXDefaults::integer(key, -1), 12) << key;
    EXPECT_EQ(screenMpv().getInt("brightness"), 12);
    EXPECT_EQ(screenMpv().getInt("gamma"), 12);
}

TEST_F(ScreenCallbackTest, EveryAspectChoiceReachesTheEngineAndIsStored) {
    struct Case {
        VideoAspectRatio ratio;
        bool turned; // a file whose stored picture is turned a quarter (the engine reads 90)
        CGSize mainScreen;
        double expected; // mpv reads the text back as the shape's number, -1 for the video's own
    } cases[] = {
        {VideoAspectRatio::ratio_16_9, false, {844, 390}, 16.0 / 9},
        {VideoAspectRatio::ratio_4_3, false, {844, 390}, 4.0 / 3},
        {VideoAspectRatio::ratio_1_1, false, {844, 390}, 1},
        {VideoAspectRatio::ratio_default, false, {844, 390}, -1},
        {VideoAspectRatio::ratio_stretch, false, {844, 390}, 84.0 / 39},
        // Turned video: the screen's shape height first, on a portrait and a landscape screen.
        {VideoAspectRatio::ratio_stretch, true, {390, 844}, 84.0 / 39},
        {VideoAspectRatio::ratio_stretch, true, {844, 390}, 39.0 / 84},
    };
    VideoPlayerVC* screen = nullptr;
    std::optional<bool> open;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The turned cases play a file that is turned, so that the rotation the engine reads
        // back at each reconfiguration is the case's own.
        if (open != c.turned) {
            if (open) closeScreen();
            screen = &openScreen(c.turned ? MediaFixtures::rotatedMp4() : MediaFixtures::h264AacMkv());
            open = c.turned;
        }
        // The render view follows the window, as it does when the device turns.
        UIScreen::main()->setBounds(c.mainScreen);
        host_.resize(c.mainScreen);
        host_.advance(0.3);
        ASSERT_EQ(screen->videoRenderView->frame().size, c.mainScreen);
        screenMpv().setString("video-aspect-override", "3:2");
        // The engine reconfigures its video for the new shape (a turned picture shows it turned).
        const double shown = c.turned ? 2.0 / 3 : 1.5;
        ASSERT_TRUE(Player::waitFor([&] {
            auto w = manager().currentDisplayWidth, h = manager().currentDisplayHeight;
            return w && h && *h > 0 && std::abs(double(*w) / double(*h) - shown) < 0.01;
        }));
        EXPECT_EQ(manager().currentVideoParamsRotation.value_or(0) % 180, c.turned ? 90 : 0);
        screenMpv().setDouble("video-scale-x", 1.5);
        manager().aspectRatio = c.ratio;
        screen->updateVideoLayout();
        EXPECT_TRUE(Player::waitFor([&] {
            if (std::abs(screenMpv().getDouble("video-aspect-override") - c.expected) < 1e-5) return true;
            host_.advance(0.02);
            return false;
        })) << screenMpv().getDouble("video-aspect-override");
        host_.advance(0.4);
        EXPECT_DOUBLE_EQ(screenMpv().getDouble("video-scale-x"), 1.0);
        EXPECT_EQ(CXDefaults::integer("videoAspectRatio", -1), int64_t(c.ratio));
        EXPECT_EQ(screen->scaleBtn->image(UIControlState::normal), UIImage::named("ios_player_scale_fill"));
    }
}

TEST_F(ScreenCallbackTest, FillingScalesTheVideoToCoverTheScreenAlsoOnASecondScreen) {
    auto& screen = openScreen(wideClip());
    UIScreen::main()->setBounds({844, 390});
    host_.resize({844, 390});
    host_.advance(0.3);
    ASSERT_EQ(screen.videoRenderView->frame().size, (CGSize{844, 390}));
    manager().currentVideoParamsRotation = 0;
    manager().aspectRatio = VideoAspectRatio::ratio_filling;
    screen.updateVideoLayout();
    host_.advance(0.4);
    // 16:9 on 844 x 390: fitted width 693.33, so 844 / 693.33.
    EXPECT_NEAR(screenMpv().getDouble("video-scale-x"), 844.0 / (1920.0 / 1080.0 * 390.0), 1e-6);
    EXPECT_NEAR(screenMpv().getDouble("video-scale-y"), 844.0 / (1920.0 / 1080.0 * 390.0), 1e-6);
    EXPECT_EQ(screenMpv().getDouble("video-aspect-override"), -1);
    EXPECT_EQ(CXDefaults::integer("videoAspectRatio", -1), int64_t(VideoAspectRatio::ratio_filling));
    EXPECT_EQ(screen.scaleBtn->image(UIControlState::normal), UIImage::named("ios_player_scale_default"));

    // A 4:3 second screen: the picture fills that one.
    auto second = UIScreen::attach({1024, 768});
    struct Detach {
        std::shared_ptr<UIScreen> s;
        ~Detach() { UIScreen::detach(s); }
    } detach{second};
    screen.updateVideoLayout();
    host_.advance(0.4);
    EXPECT_NEAR(screenMpv().getDouble("video-scale-x"), (1920.0 / 1080.0 * 768.0) / 1024.0, 1e-6);
}

TEST_F(ScreenCallbackTest, TheIntroIsSkippedOnceWithAFadingNotice) {
    CXDefaults::set(true, "enableAutoSkipIntroCreditTime");
    auto& screen = openScreen(chapteredEpisode());
    ASSERT_EQ(manager().introTime, 6.0);
    ASSERT_TRUE(Player::waitFor([&] { return screenMpv().getDouble("time-pos") >= 5.9; })) << "jumped to the intro's end";
    EXPECT_FALSE(screen.autoSkipIntroOSDView->isHidden());
    host_.advance(1.4);
    EXPECT_FALSE(screen.autoSkipIntroOSDView->isHidden()) << "still shown before the fade starts";
    host_.advance(0.5);
    EXPECT_TRUE(screen.autoSkipIntroOSDView->isHidden());
    EXPECT_EQ(screen.autoSkipIntroOSDView->alpha(), 1);

    // Later in the same file nothing jumps again, even back before the intro's end.
    seekTo(3);
    tick();
    tick();
    EXPECT_LT(screenMpv().getDouble("time-pos"), 4);
}

TEST_F(ScreenCallbackTest, NoIntroSkipWhenOffOrTheTimeDoesNotAllowIt) {
    auto& screen = openScreen(chapteredEpisode());
    struct Case {
        const char* name;
        bool on;
        std::optional<double> intro;
        double position;
    } cases[] = {
        {"setting off", false, 6, 0}, {"intro 0", true, 0, 0},          {"no intro", true, std::nullopt, 0},
        {"past it", true, 6, 8},      {"beyond the end", true, 61, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXDefaults::set(c.on, "enableAutoSkipIntroCreditTime");
        seekTo(c.position);
        manager().introTime = c.intro;
        screen.autoSkipIntroIfNeeded();
        host_.drain();
        EXPECT_NEAR(screenMpv().getDouble("time-pos"), c.position, 0.05);
        EXPECT_TRUE(screen.autoSkipIntroOSDView->isHidden());
    }
}

TEST_F(ScreenCallbackTest, OnTheLastItemTheEndNoticeShowsInItsWindowAndNothingSkips) {
    CXDefaults::set(true, "enableAutoSkipIntroCreditTime");
    auto& screen = openScreen(chapteredEpisode());
    manager().endCreditTime = 50.4;
    struct Case {
        double position;
        bool shown;
    } cases[] = {{44.9, false}, {45.0, true}, {50.9, true}, {51.0, false}, {55.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        seekTo(c.position);
        tick();
        EXPECT_EQ(!screen.autoSkipEndOSDView->isHidden(), c.shown);
    }
    host_.drain();
    EXPECT_FALSE(screen.playlistPopoverVC()->selectedFileName) << "the last item plays through its credits";
    ASSERT_TRUE(manager().currentPlayableMediaItem);
    EXPECT_EQ(manager().currentPlayableMediaItem->fileName, fileName(chapteredEpisode()));
    EXPECT_FALSE(manager().isSkipToEnd.load());
}

TEST_F(ScreenCallbackTest, AtTheCreditsTheNextItemStartsOnceAndTooShortFilesAreNotSkipped) {
    CXDefaults::set(true, "enableAutoSkipIntroCreditTime");
    CXDefaults::set(int64_t(7), "defaultAutoHideInterval");
    const std::string first = chapteredEpisode("testsrc2"), second = chapteredEpisode("smptebars");
    auto& screen = openScreen(first);
    auto folder = LocalFileProvider::make(URL::fileURLWithPath(MediaFixtures::cacheDirectory()));
    ASSERT_TRUE(folder.ok());
    manager().fileProvider = *folder;
    for (const auto& path : {first, second})
        manager().playableFileObjectList.push_back(
            std::make_shared<FileObject>(URL::fileURLWithPath(path), fileName(path), "/" + fileName(path)));
    ASSERT_EQ(manager().endCreditTime, 55.0);
    ASSERT_TRUE(manager().hasAdjacentItem(true));

    // Custom lengths longer than the file: the notice goes away and nothing moves on.
    CXDefaults::set(30.0, "customIntroCreditTime");
    CXDefaults::set(40.0, "customEndCreditTime");
    seekTo(55.5);
    tick();
    EXPECT_TRUE(screen.autoSkipEndOSDView->isHidden());
    EXPECT_FALSE(screen.playlistPopoverVC()->selectedFileName) << "nothing moved on";

    CXDefaults::set(0.0, "customIntroCreditTime");
    CXDefaults::set(0.0, "customEndCreditTime");
    screenMpv().setFlag("pause", false);
    const double hideTimerBefore = host_.now();
    tick();
    EXPECT_TRUE(screen.loadingIndicator->isAnimating());
    EXPECT_FALSE(screen.centerSpeedLabel->isHidden());
    EXPECT_FALSE(screen.playPauseBtn->isEnabled());
    EXPECT_FALSE(screen.autoSkipEndOSDView->isHidden());
    ASSERT_TRUE(Player::waitFor([&] { return screenMpv().getFlag("pause"); })) << "paused for the move";
    EXPECT_TRUE(manager().isSkipToEnd.load()) << "saved as skipped to the end";
    ASSERT_TRUE(screen.controlPanelHiddenTimer && screen.controlPanelHiddenTimer->isValid());
    EXPECT_NEAR(screen.controlPanelHiddenTimer->fireDate() - hideTimerBefore, 7, 0.01);

    // The ticks go on while the next file resolves: still one move.
    for (int i = 0; i < 4; ++i) tick();
    ASSERT_TRUE(Player::waitFor([&] { return screen.playlistPopoverVC()->selectedFileName.has_value(); }));
    EXPECT_EQ(screen.playlistPopoverVC()->selectedFileName, fileName(second));
    for (int i = 0; i < 4; ++i) tick();
    host_.drain();
    // The second file plays, moved to once: a second move would have been from it to itself.
    ASSERT_TRUE(Player::waitFor([&] {
        auto& current = manager().currentPlayableMediaItem;
        return current && current->url.lastPathComponent() == fileName(second);
    }));
    ASSERT_TRUE(manager().lastPlayableMediaItem);
    EXPECT_EQ(manager().lastPlayableMediaItem->url.lastPathComponent(), fileName(first));
    host_.advance(0.8);
    EXPECT_TRUE(screen.autoSkipEndOSDView->isHidden()) << "the notice fades after 0.5 s";
    EXPECT_EQ(screen.autoSkipEndOSDView->alpha(), 1);
}

TEST_F(ScreenCallbackTest, ATurnedFileKeepsShowingPicturesUnderEveryAspectChoice) {
    FixtureSpec fixture;
    fixture.name = "classic-turned";
    fixture.container = "mp4";
    fixture.width = 160;
    fixture.height = 90;
    fixture.duration = 30;
    fixture.rotation = -90; // a phone held upright
    auto& screen = openScreen(MediaFixtures::path(fixture), false);
    UIScreen::main()->setBounds({844, 390});
    host_.resize({844, 390});
    host_.advance(0.3);
    ASSERT_TRUE(Player::waitFor([&] { return manager().currentVideoParamsRotation == 90; }))
        << "the file's rotation is known to the screen";
    EXPECT_EQ(manager().currentDisplayWidth, 90);
    EXPECT_EQ(manager().currentDisplayHeight, 160);
    for (auto ratio : allVideoAspectRatios()) {
        SCOPED_TRACE(static_cast<int>(ratio));
        manager().aspectRatio = ratio;
        screen.updateVideoLayout();
        host_.advance(0.4);
        const uint64_t shown = screen.videoRenderView->presentedCount();
        EXPECT_TRUE(Player::waitFor([&] { return screen.videoRenderView->presentedCount() >= shown + 3; }))
            << "pictures keep coming";
    }
    // Stretch on the turned picture: the screen's shape with its height first.
    manager().aspectRatio = VideoAspectRatio::ratio_stretch;
    screen.updateVideoLayout();
    host_.advance(0.4);
    EXPECT_NEAR(screenMpv().getDouble("video-aspect-override"), 39.0 / 84, 1e-5);
}
