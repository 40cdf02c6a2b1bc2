#pragma once
// A launcher test run once per engine (false: the classic mpv screen, true: the core screen),
// with a local clip, what the engine plays and whether it plays, and the user's own close.

#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "ArdoMPV/MPVManager.h"
#include "Platform/UIKit/UIButton.h"
#include "tests/support/MediaFixtures.h"

#include <string>
#include <vector>

inline std::string engineName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Core" : "Classic"; }

class EnginePlayback : public LauncherTest, public ::testing::WithParamInterface<bool> {
protected:
    bool core() const { return GetParam(); }

    void SetUp() override {
        registerAppInterfaceFiles();
        LauncherTest::SetUp();
        CXDefaults::set(core(), "use2_0Core");
    }
    void TearDown() override {
        for (auto& screen : players())
            if (auto classic = std::dynamic_pointer_cast<VideoPlayerVC>(screen)) classic->playerManager()->stop(false);
        if (auto presented = rootNav->presentedViewController(); presented && !core()) presented->dismiss(false);
        LauncherTest::TearDown();
    }

    static std::string clip(const std::string& name, double seconds = 8) {
        FixtureSpec fixture;
        fixture.name = name;
        fixture.duration = seconds;
        fixture.audio = {AudioTrackSpec()};
        return MediaFixtures::path(fixture);
    }

    // Every controller presented over the root, lowest first.
    std::vector<std::shared_ptr<UIViewController>> players() const {
        std::vector<std::shared_ptr<UIViewController>> chain;
        for (auto vc = rootNav->presentedViewController(); vc; vc = vc->presentedViewController()) chain.push_back(vc);
        return chain;
    }
    std::shared_ptr<VideoPlayerVC> classicScreen() const {
        auto chain = players();
        return chain.empty() ? nullptr : std::dynamic_pointer_cast<VideoPlayerVC>(chain.front());
    }
    std::shared_ptr<KZPlayerLayer> coreLayer() { return layerOf(launcher().playViewModel.lock()); }

    // The file the shown player plays, and how far it got (seconds; -1 when nothing plays yet).
    std::string playingPath() {
        if (core()) {
            auto model = launcher().playViewModel.lock();
            return model && model->url.get() ? model->url.get()->path() : "";
        }
        auto screen = classicScreen();
        if (!screen) return "";
        auto& item = screen->playerManager()->currentPlayableMediaItem;
        return item ? item->url.path() : "";
    }
    double position() {
        if (core()) {
            auto layer = coreLayer();
            return layer && layer->player() ? layer->player()->playheadTime() : -1;
        }
        auto screen = classicScreen();
        return screen && screen->playerManager()->isVideoLoaded ? screen->playerManager()->mpvManager->getDouble("time-pos")
                                                                : -1;
    }
    bool paused() {
        if (core()) {
            auto layer = coreLayer();
            return layer && layer->state().get() == KZPlayerState::paused;
        }
        auto screen = classicScreen();
        return screen && screen->playerManager()->mpvManager->getFlag("pause");
    }
    // Playing `path` and past its first frames.
    bool plays(const std::string& path) { return playingPath() == path && position() > 0.3 && !paused(); }

    // The user's own close of the shown player.
    void closeAsTheUserDoes() {
        if (core()) {
            if (auto model = launcher().playViewModel.lock()) model->dismissPlayer();
        } else if (auto screen = classicScreen()) {
            auto sender = UIButton::make(UIButton::ButtonType::custom);
            screen->dismissAction(*sender);
        }
        EXPECT_TRUE(waitFor([&] { return players().empty(); }));
    }
};
