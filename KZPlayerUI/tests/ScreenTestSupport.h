#pragma once
// What the player screen's tests share: the screen's settings cleared around each test (the
// standard defaults live in the test run's own LUMORA_HOME), fixture clips and condition waits.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/KZDefaults.h"
#include "KZPlayerUI/KZPlayerListItem.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/PlayerLayerCoordinatorView.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URL.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

inline bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
    return MainLoop::runUntil(condition, seconds);
}

// A clip with one audio stream. Key frames every 0.2 s so that seeks land close to their target.
inline URL clipURL(double seconds, const std::string& name = "screen-clip") {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.duration = seconds;
    fixture.width = 160;
    fixture.height = 120;
    fixture.fps = 10;
    fixture.keyframeInterval = 2;
    fixture.audio = {AudioTrackSpec()};
    return URL::fileURLWithPath(MediaFixtures::path(fixture));
}

// A play-list entry of a file, known by its title.
class TitledEntry : public KZPlayerListItemConvertible {
public:
    explicit TitledEntry(std::string title, std::optional<SeasonEpisodeInfo> info = {})
        : title_(std::move(title)), info_(info) {}
    std::string listItemIdentifier() const override { return title_; }
    std::string listItemTitle() const override { return title_; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return std::nullopt; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return info_; }

private:
    std::string title_;
    std::optional<SeasonEpisodeInfo> info_;
};

class ScreenSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override {
        clearSettings();
        while (MainLoop::drain() > 0) {
        }
    }
    static void clearSettings() {
        using K = SettingKeysLumora;
        for (const char* key : {K::defaultJumpInterval,
                                K::defaultRewindJumpInterval,
                                K::searchLanguageFirstly,
                                K::enablePlayerBrightness,
                                K::playerBrightness,
                                K::userInterfaceBrightness,
                                K::enableRememberPlaybackSpeed,
                                K::playbackSpeed,
                                K::enablePlayContinuously,
                                K::longPressSpeed,
                                K::progressBarTimeType,
                                K::playbackControlBG,
                                K::enableAutoSkipIntroCreditTime,
                                K::enableCustomIntroCreditTime,
                                K::customIntroCreditTime,
                                K::enableCustomEndCreditTime,
                                K::customEndCreditTime,
                                K::doubleTapJump,
                                K::subtitleScale,
                                K::subtitlePosition})
            KZDefaults::set(std::optional<PropertyListValue>(), key);
    }
};

// A coordinator and a view model joined as the screen joins them, with the test's own options.
// Subclasses close their views before calling TearDown: it tears the coordinator down.
class CoordinatedScreenTest : public ScreenSettingsTest {
protected:
    std::shared_ptr<PlayerLayerCoordinatorView::Coordinator> coordinator =
        std::make_shared<PlayerLayerCoordinatorView::Coordinator>();
    std::shared_ptr<KZPlayerViewModel> model = std::make_shared<KZPlayerViewModel>();
    std::shared_ptr<KZOptions> options = std::make_shared<KZOptions>();

    void SetUp() override {
        ScreenSettingsTest::SetUp();
        coordinator->playerViewModel = model;
        model->coordinator = coordinator;
        coordinator->options = options;
    }
    void TearDown() override {
        coordinator->teardown();
        ScreenSettingsTest::TearDown();
    }
};
