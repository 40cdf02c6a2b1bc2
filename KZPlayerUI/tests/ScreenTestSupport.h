#pragma once
// What the player screen's tests share: the screen's settings cleared around each test (the
// standard defaults live in the test run's own LUMORA_HOME), fixture clips and condition waits.

#include "KZPlayerUI/KZDefaults.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/URL.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <functional>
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
