#pragma once
// A real engine (real item, SDL dummy audio, the real video view) with a delegate that records
// every report in order, as text. The test thread is the main thread: waits pump the main loop,
// where the reports, the buffering check and seek completions run.

#include "KZPlayerCore/Output/AudioRenderer.h"
#include "Platform/AVFoundation/AVSampleBufferAudioRenderer.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/MediaPlayerDelegate.h"
#include "KZPlayerCore/Player/Item/tests/SeekCalls.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string stateName(MediaPlaybackState state) {
    switch (state) {
    case MediaPlaybackState::idle: return "idle";
    case MediaPlaybackState::playing: return "playing";
    case MediaPlaybackState::paused: return "paused";
    case MediaPlaybackState::seeking: return "seeking";
    case MediaPlaybackState::finished: return "finished";
    case MediaPlaybackState::stopped: return "stopped";
    }
    return "?";
}

class RecordingPlayerDelegate : public MediaPlayerDelegate {
public:
    void readyToPlay(const std::shared_ptr<MediaPlayerProtocol>& player) override { add(player, "readyToPlay"); }
    void changedLoadState(const std::shared_ptr<MediaPlayerProtocol>& player) override {
        add(player, "changedLoadState");
    }
    void changeBuffering(const std::shared_ptr<MediaPlayerProtocol>& player, int progress) override {
        add(player, "changeBuffering(" + std::to_string(progress) + ")");
    }
    void changePlaybackState(const std::shared_ptr<MediaPlayerProtocol>& player) override {
        add(player, "changePlaybackState(" + stateName(player->playbackState()) + ")");
    }
    void playBack(const std::shared_ptr<MediaPlayerProtocol>& player, int loopCount) override {
        add(player, "playBack(" + std::to_string(loopCount) + ")");
    }
    void finish(const std::shared_ptr<MediaPlayerProtocol>& player, const std::optional<NSError>& error) override {
        if (error) {
            std::lock_guard lock(mutex_);
            errors_.push_back(*error);
        }
        add(player, error ? "finish(error)" : "finish");
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<NSError> errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }
    size_t count(const std::string& event) const {
        auto e = events();
        return static_cast<size_t>(std::count(e.begin(), e.end(), event));
    }
    // Position of the first `event` at or after `from`; -1 when absent.
    int indexOf(const std::string& event, int from = 0) const {
        auto e = events();
        for (int i = std::max(from, 0); i < static_cast<int>(e.size()); ++i)
            if (e[i] == event) return i;
        return -1;
    }
    bool waitFor(const std::string& event, double seconds = 30, size_t times = 1) const {
        return MainLoop::runUntil([&] { return count(event) >= times; }, seconds);
    }
    int offMainThreadCalls() const { return offMain_; }
    int wrongPlayerCalls() const { return wrongPlayer_; }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }
    // The engine the reports must name.
    std::weak_ptr<MediaPlayerProtocol> expected;

private:
    void add(const std::shared_ptr<MediaPlayerProtocol>& player, std::string event) {
        if (!MainLoop::isMainThread()) ++offMain_;
        if (player != expected.lock()) ++wrongPlayer_;
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<NSError> errors_;
    std::atomic<int> offMain_{0};
    std::atomic<int> wrongPlayer_{0};
};

// Drops the engine and waits until its audio device is closed: SDL's dummy driver opens only
// one device at a time, so the next engine's audio output needs it.
inline void release(std::shared_ptr<KZPlayer>& player) {
    if (!player) return;
    std::weak_ptr<void> device;
    if (auto audio = std::dynamic_pointer_cast<AudioRenderer>(player->audioOutput())) device = audio->renderer();
    auto item = player->item();
    // The tracks' decoders end on their own threads; a test program that exits before they are
    // freed leaves FFmpeg's decoding threads unjoined.
    std::vector<std::weak_ptr<void>> tracks;
    if (auto video = item->videoTrack()) tracks.push_back(video);
    if (auto audio = item->audioTrack()) tracks.push_back(audio);
    player.reset();
    item->waitUntilIdle();
    item.reset();
    EXPECT_TRUE(MainLoop::runUntil([&] { return device.expired(); }, 30)) << "the audio device stayed open";
    EXPECT_TRUE(MainLoop::runUntil(
        [&] { return std::all_of(tracks.begin(), tracks.end(), [](const auto& t) { return t.expired(); }); }, 30))
        << "a track outlived its engine";
}

// True once an audio device can be opened: an output released by an earlier test of this
// process may close its device a moment after it is gone. For tests that need real audio.
inline bool waitForAudioDevice() {
    return MainLoop::runUntil([] { return !AVSampleBufferAudioRenderer::make()->error(); }, 30);
}

struct EngineRun {
    std::shared_ptr<KZOptions> options;
    std::shared_ptr<KZPlayer> player;
    std::shared_ptr<RecordingPlayerDelegate> delegate = std::make_shared<RecordingPlayerDelegate>();

    explicit EngineRun(const URL& url, std::shared_ptr<KZOptions> opts = std::make_shared<KZOptions>())
        : options(std::move(opts)) {
        player = KZPlayer::make(url, options);
        delegate->expected = player;
        player->setDelegate(delegate);
    }
    ~EngineRun() {
        if (!player) return;
        player->shutdown();
        release(player);
    }
    // prepareToPlay, then waits for readyToPlay (true) or a failure report (false).
    bool prepare(double seconds = 30) {
        player->prepareToPlay();
        MainLoop::runUntil([&] { return delegate->count("readyToPlay") > 0 || !delegate->errors().empty(); },
                           seconds);
        return delegate->count("readyToPlay") > 0;
    }
    bool waitLoadState(MediaLoadState state, double seconds = 30) {
        return MainLoop::runUntil([&] { return player->loadState() == state; }, seconds);
    }
    double rate() const { return player->item()->synchronizer()->rate(); }
};

// The presentation times of the pictures the engine's view shows, in order.
class RecordingSink : public VideoDisplaySink {
public:
    void display(const DisplayedFrame& frame) override {
        std::lock_guard lock(mutex_);
        times_.push_back(frame.presentationTime.seconds());
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return times_.size();
    }
    std::vector<double> times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }
    // Whether a picture shown as number `from` or later lies in [low, high).
    bool shownSince(size_t from, double low, double high) const {
        std::lock_guard lock(mutex_);
        return std::any_of(times_.begin() + static_cast<std::ptrdiff_t>(std::min(from, times_.size())), times_.end(),
                           [&](double t) { return t >= low && t < high; });
    }
    // The shown times cut into passes wherever the time goes back.
    std::vector<std::vector<double>> passes() const {
        std::lock_guard lock(mutex_);
        std::vector<std::vector<double>> result;
        for (size_t i = 0; i < times_.size(); ++i) {
            if (i == 0 || times_[i] < times_[i - 1]) result.emplace_back();
            result.back().push_back(times_[i]);
        }
        return result;
    }

private:
    mutable std::mutex mutex_;
    std::vector<double> times_;
};

inline URL fileURL(const std::string& path) { return URL::fileURLWithPath(path); }

// A clip with one audio track for a server to serve: an MP4 with its index first, as servers'
// files mostly are, so that reading it from the start plays at once.
inline std::string servedClip(const char* name, const char* container, double duration) {
    FixtureSpec fixture;
    fixture.name = name;
    fixture.container = container;
    fixture.duration = duration;
    fixture.audio = {AudioTrackSpec()};
    if (std::string(container) == "mp4") fixture.extraOutputArgs = {"-movflags", "+faststart"};
    return MediaFixtures::path(fixture);
}

// A busy loop on every core while it lives.
class BusyCores {
public:
    BusyCores() {
        unsigned n = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};
