// The coordinator's control mask, on-screen messages, tick rounding and automatic skips, on
// the manual clock. No layer is needed for these rules: the seeks they make are checked in
// the playback tests.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "KZPlayerUI/tests/ScreenTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/MediaPlayer/MPVolumeView.h"

using Coordinator = PlayerLayerCoordinatorView::Coordinator;

namespace {

class CoordinatorMask : public ScreenSettingsTest {
protected:
    ScopedManualClock clock{100};
    std::shared_ptr<Coordinator> coordinator = std::make_shared<Coordinator>();
    double hideDelay = KZOptions::classSettings().autoHidePlaybackControlSeconds.get();

    void advance(double seconds) {
        clock.advance(seconds);
        while (MainLoop::drain() > 0) {
        }
    }
    void TearDown() override {
        coordinator->teardown();
        ScreenSettingsTest::TearDown();
    }
};

TEST_F(CoordinatorMask, ShownMaskHidesAfterTheDelayWithThePlaylistStrip) {
    coordinator->setIsMaskShow(true);
    coordinator->showPlaylistScrollView.set(true);
    coordinator->restartMaskAutoHide(); // the strip keeps it up: count from here
    coordinator->showPlaylistScrollView.set(false);
    advance(hideDelay - 0.1);
    EXPECT_TRUE(coordinator->isMaskShow().get());
    advance(0.2);
    EXPECT_FALSE(coordinator->isMaskShow().get());
}

TEST_F(CoordinatorMask, OpenMenuOrPanelKeepsTheMaskAndRestartsTheDelay) {
    struct Case {
        const char* what;
        std::function<void(Coordinator&, bool)> open;
    };
    std::vector<Case> cases = {
        {"popup menu", [](Coordinator& c, bool on) { c.isPopupMenuShow = on; }},
        {"slider drag", [](Coordinator& c, bool on) { c.isSlidingProgressTracker.set(on); }},
        {"subtitle panel", [](Coordinator& c, bool on) { c.showAdvancedSubtitleSettings.set(on); }},
        {"skip panel", [](Coordinator& c, bool on) { c.showSkipSettings.set(on); }},
    };
    for (auto& c : cases) {
        coordinator->setIsMaskShow(true);
        c.open(*coordinator, true);
        advance(hideDelay + 0.1);
        EXPECT_TRUE(coordinator->isMaskShow().get()) << c.what;
        c.open(*coordinator, false);
        // The restarted delay runs in full from the first expiry.
        advance(hideDelay - 0.2);
        EXPECT_TRUE(coordinator->isMaskShow().get()) << c.what;
        advance(0.2);
        EXPECT_FALSE(coordinator->isMaskShow().get()) << c.what;
    }
}

TEST_F(CoordinatorMask, ShowingWithoutAutoHideLeavesNoPendingHide) {
    coordinator->setMaskShow(true, false);
    advance(hideDelay * 3);
    EXPECT_TRUE(coordinator->isMaskShow().get());
}

TEST_F(CoordinatorMask, ToggleWhileTheStripIsShownOnlyHidesTheStrip) {
    coordinator->setIsMaskShow(true);
    coordinator->showPlaylistScrollView.set(true);
    coordinator->toggleMask();
    EXPECT_TRUE(coordinator->isMaskShow().get());
    EXPECT_FALSE(coordinator->showPlaylistScrollView.get());
    coordinator->showPlaylistScrollView.set(true);
    coordinator->setIsMaskShow(false);
    EXPECT_FALSE(coordinator->showPlaylistScrollView.get()) << "hiding the mask hides the strip";
    coordinator->toggleMask();
    EXPECT_TRUE(coordinator->isMaskShow().get());
}

TEST_F(CoordinatorMask, ObserversHearTheMaskBeforeItIsStored) {
    std::vector<bool> heardBefore;
    auto sub =
        coordinator->objectWillChange.sink([&] { heardBefore.push_back(coordinator->isMaskShow().get()); });
    coordinator->setIsMaskShow(true);
    ASSERT_FALSE(heardBefore.empty());
    EXPECT_FALSE(heardBefore.front());
}

TEST_F(CoordinatorMask, SecondMessageReplacesThePendingHide) {
    coordinator->showOSD(OSDMessage{OSDMessageType::playRate, "1.5x"}, true);
    advance(1.5);
    coordinator->showOSD(OSDMessage{OSDMessageType::pureText, "second"}, true);
    advance(1.0); // 2.5 s after the first
    ASSERT_TRUE(coordinator->osdMsg.get());
    EXPECT_EQ(coordinator->osdMsg.get()->value, "second");
    advance(1.1);
    EXPECT_FALSE(coordinator->osdMsg.get());
    EXPECT_TRUE(coordinator->isOsdShow.get()) << "the hide clears only the message";
}

TEST_F(CoordinatorMask, MessageStaysDuringASwipeAndNothingNewIsScheduled) {
    coordinator->showOSD(OSDMessage{OSDMessageType::volume, "50"}, true);
    coordinator->inSwipeGesture = true;
    testing::internal::CaptureStdout();
    advance(2.1);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(">>> showOsd hidden by swipe or long press"), std::string::npos);
    coordinator->inSwipeGesture = false;
    advance(10);
    EXPECT_TRUE(coordinator->osdMsg.get()) << "no second hide was scheduled";
}

TEST_F(CoordinatorMask, HidesDoNothingOnceTheCoordinatorIsGone) {
    coordinator->setIsMaskShow(true);
    coordinator->showOSD(OSDMessage{OSDMessageType::play, std::nullopt}, true);
    std::weak_ptr<Coordinator> weak = coordinator;
    coordinator.reset();
    EXPECT_TRUE(weak.expired());
    advance(10); // would crash if a hide held the coordinator by a dangling reference
    coordinator = std::make_shared<Coordinator>();
}

TEST_F(CoordinatorMask, SystemVolumeReadsTheVolumeViewsSlider) {
    EXPECT_EQ(coordinator->systemVolume(), 1.0f) << "no volume view";
    coordinator->mpVolumeView = MPVolumeView::make();
    struct Case {
        float set, want;
    } cases[] = {{0.4f, 0.4f}, {1.4f, 1.0f}, {-0.2f, 0.0f}};
    for (auto& c : cases) {
        coordinator->mpVolumeView->setVolume(c.set);
        EXPECT_EQ(coordinator->systemVolume(), c.want) << c.set;
    }
    coordinator->mpVolumeView = std::make_shared<MPVolumeView>();
    coordinator->mpVolumeView->setVolume(0.5f);
    EXPECT_EQ(coordinator->systemVolume(), 0.0f) << "a volume view without its slider";
}

TEST_F(CoordinatorMask, TicksRoundUpToWholeSeconds) {
    struct Case {
        double current, playable, total;
        float wantCurrent, wantTotal;
    } cases[] = {
        {10.2, 20.5, 99.1, 11, 100}, {0, 0, 0, 0, 0}, {5, 5, 0, 0, 0}, // no total yet: both stay 0
        {120, 0, 100, 100, 100},                                       // current held to the total
        {-3, 0, 100, 0, 100},
    };
    for (auto& c : cases) {
        coordinator->player(nullptr, c.current, c.playable, c.total);
        EXPECT_EQ(coordinator->timeModel->current.get(), c.wantCurrent) << c.current << "/" << c.total;
        EXPECT_EQ(coordinator->timeModel->total.get(), c.wantTotal) << c.current << "/" << c.total;
        EXPECT_FLOAT_EQ(coordinator->timeModel->playable.get(), static_cast<float>(c.playable));
    }
    // Not finite: only the hook hears it.
    int hooked = 0;
    coordinator->onPlay = [&](double, double) { ++hooked; };
    coordinator->player(nullptr, 7, 7, std::numeric_limits<double>::infinity());
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(coordinator->timeModel->current.get(), 0.0f);
}

TEST_F(CoordinatorMask, PreparingShowsTheMaskAndReadyAppliesTheStoredSpeed) {
    struct Case {
        std::optional<double> stored;
        bool remember;
        float want;
    } cases[] = {{1.5, true, 1.5f}, {0.0, true, 1.0f}, {std::nullopt, true, 1.0f}, {1.5, false, 0.75f}};
    for (auto& c : cases) {
        coordinator->setPlaybackRate(0.75f);
        KZDefaults::set(c.remember, SettingKeysLumora::enableRememberPlaybackSpeed);
        KZDefaults::set(c.stored ? std::optional<PropertyListValue>(*c.stored) : std::nullopt,
                        SettingKeysLumora::playbackSpeed);
        coordinator->player(nullptr, KZPlayerState::readyToPlay);
        EXPECT_EQ(coordinator->playbackRate().get(), c.want);
    }
    coordinator->setIsMaskShow(false);
    coordinator->player(nullptr, KZPlayerState::preparing);
    EXPECT_TRUE(coordinator->isMaskShow().get());
    advance(hideDelay + 0.1);
    EXPECT_FALSE(coordinator->isMaskShow().get()) << "shown with its automatic hide";
}

class AutoSkip : public CoordinatorMask {
protected:
    std::shared_ptr<KZPlayerViewModel> model = std::make_shared<KZPlayerViewModel>();
    void SetUp() override {
        CoordinatorMask::SetUp();
        coordinator->playerViewModel = model;
        model->coordinator = coordinator;
        KZDefaults::set(true, SettingKeysLumora::enableAutoSkipIntroCreditTime);
    }
    int messages(const std::string& text) {
        return static_cast<int>(std::count(shown.begin(), shown.end(), text));
    }
    std::vector<std::string> shown;
    AnyCancellable osdSub = coordinator->osdMsg.sinkChanges([this](const std::optional<OSDMessage>& m) {
        if (m && m->value) shown.push_back(*m->value);
    });
};

TEST_F(AutoSkip, CustomIntroSkipsOncePerItem) {
    KZDefaults::set(true, SettingKeysLumora::enableCustomIntroCreditTime);
    KZDefaults::set(90.0, SettingKeysLumora::customIntroCreditTime);
    coordinator->player(nullptr, 0, 0, 600);
    EXPECT_TRUE(shown.empty()) << "no skip at 0 s";
    coordinator->player(nullptr, 3, 3, 600);
    EXPECT_TRUE(coordinator->doneSkipIntro);
    coordinator->player(nullptr, 4, 4, 600);
    EXPECT_EQ(messages("Auto skipped intro time"), 1);
    coordinator->player(nullptr, KZPlayerState::inited); // the next item
    EXPECT_FALSE(coordinator->doneSkipIntro);
    coordinator->player(nullptr, 5, 5, 600);
    EXPECT_EQ(messages("Auto skipped intro time"), 2);
}

TEST_F(AutoSkip, NoIntroEndMeansNoIntroSkip) {
    for (std::optional<double> intro : {std::optional<double>(), std::optional<double>(0.0)}) {
        model->mediaItemIntroTime = intro;
        coordinator->player(nullptr, 3, 3, 600);
        EXPECT_FALSE(coordinator->shouldSkipIntro());
        EXPECT_FALSE(coordinator->doneSkipIntro);
    }
    model->mediaItemIntroTime = 40;
    EXPECT_TRUE(coordinator->shouldSkipIntro());
    KZDefaults::set(false, SettingKeysLumora::enableAutoSkipIntroCreditTime);
    coordinator->player(nullptr, 4, 4, 600);
    EXPECT_FALSE(coordinator->doneSkipIntro) << "switched off: the button still offers it";
    EXPECT_TRUE(coordinator->shouldSkipIntro());
}

TEST_F(AutoSkip, EndCreditsAtNinetyPercentAskForTheNextEntry) {
    model->playlistItems.set({nullptr, nullptr});
    model->currentPlayListItemIndex.set(0);
    model->mediaItemEndCreditTime = 950; // not reached yet: the 90 % rule fires first
    std::vector<int> requested;
    auto sub = model->currentPlayListItemIndex.sinkChanges([&](const int& i) { requested.push_back(i); });
    coordinator->player(nullptr, 899, 899, 1000);
    EXPECT_TRUE(requested.empty());
    coordinator->player(nullptr, 900, 900, 1000);
    EXPECT_EQ(requested, std::vector<int>{1});
    EXPECT_TRUE(model->isLoadingPlayItem);
    EXPECT_EQ(messages("Auto skipped end time"), 1);
    coordinator->player(nullptr, 901, 901, 1000);
    EXPECT_EQ(requested.size(), 1u) << "once per item";
}

TEST_F(AutoSkip, CustomEndLongerThanTheItemIsNoEndCreditTime) {
    KZDefaults::set(true, SettingKeysLumora::enableCustomEndCreditTime);
    KZDefaults::set(300.0, SettingKeysLumora::customEndCreditTime);
    model->playlistItems.set({nullptr, nullptr});
    model->currentPlayListItemIndex.set(0);
    coordinator->player(nullptr, 1, 1, 120);
    EXPECT_FALSE(coordinator->doneSkippedEnd) << "a credits start before 0 s does not fire at the first tick";
    EXPECT_FALSE(coordinator->shouldSkipEndCredits());
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 0);
    EXPECT_EQ(messages("Auto skipped end time"), 0);
}

} // namespace
