#pragma once
// What the layer tests share: a delegate that records every report, options that record the
// finish hook, and a fixture that builds a layer over the recording engine on a manual clock.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Player/Layer/tests/RecordingEngine.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.h"
#include "Platform/MediaPlayer/MPRemoteCommandCenter.h"
#include "Platform/UIKit/UIApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

class RecordingLayerDelegate : public KZPlayerLayerDelegate {
public:
    struct Progress {
        double current, playable, total;
    };
    std::vector<KZPlayerState> states;
    std::vector<Progress> progress;
    std::vector<std::optional<NSError>> finishes;
    std::vector<MediaPlaybackState> playbackStates;
    std::vector<std::pair<int, double>> buffered;

    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override {
        states.push_back(state);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, double current, double playable,
                double total) override {
        progress.push_back({current, playable, total});
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>& error) override {
        finishes.push_back(error);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState state) override {
        playbackStates.push_back(state);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, int count, double consumeTime) override {
        buffered.emplace_back(count, consumeTime);
    }
    bool heard(KZPlayerState state) const {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
};

class RecordingOptions : public KZOptions {
public:
    std::vector<double> finishedAt;
    std::vector<double> reachedAt;
    void playerDidFinished(double at) override { finishedAt.push_back(at); }
    void playerDidReachPosition(double at) override { reachedAt.push_back(at); }
};

inline URL mediaURL(const std::string& name) {
    return *URL::string("https://media.invalid/" + name);
}

class LayerTest : public ::testing::Test {
protected:
    ScopedManualClock clock{1000};
    std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
    std::shared_ptr<RecordingLayerDelegate> delegate = std::make_shared<RecordingLayerDelegate>();
    std::shared_ptr<RecordingOptions> options = std::make_shared<RecordingOptions>();
    std::shared_ptr<KZPlayerLayer> layer;

    void make(bool autoPlay = true, const URL& url = mediaURL("a.mp4")) {
        options->isAutoPlay = autoPlay;
        layer =
            KZPlayerLayer::make(url, options, delegate, [e = engine](const URL&, std::shared_ptr<KZOptions>) {
                return std::static_pointer_cast<MediaPlayerProtocol>(e);
            });
        settle();
    }
    // Runs the main-queue work queued so far (the delegate's state reports among it).
    static void settle() {
        while (MainLoop::drain() > 0) {
        }
    }
    // The engine opened the media and its buffer became playable, as the real one reports it.
    void openAndPlay(double duration = 60) {
        engine->durationValue = duration;
        engine->ready = true;
        layer->readyToPlay(engine);
        engine->load = MediaLoadState::playable;
        layer->changedLoadState(engine);
        settle();
    }
    // The engine's end of the media: it finishes with its playhead at the media's end.
    void finishAtEnd() {
        engine->playhead = engine->durationValue;
        layer->finish(engine, std::nullopt);
    }
    void TearDown() override {
        layer.reset();
        settle();
        MPNowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt);
        UIApplication::shared().setIdleTimerDisabled(false);
        // The centre is shared by the process: the next test starts from its defaults.
        for (auto& command : MPRemoteCommandCenter::shared().allCommands())
            command->setEnabled(true);
    }
};
