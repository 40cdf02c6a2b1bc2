/*
 * Turns the engine's callbacks into one ordered list of strings that a test can wait on and
 * search. Engine builds a manager on a 320x240 view, gives it the null audio output, then attaches
 * a RecordingDelegate that holds the manager's queue. Each override formats its arguments and
 * hands the text to record, which appends it under a mutex and wakes waitFor. Test threads read
 * copies under the same mutex, so they can look while the engine is still reporting.
 */
#pragma once
// A delegate that records what the engine reports, in order, checking that each call arrives on
// the engine queue; and a manager made for headless playback (no audio device).

#include "ArdoMPV/MPVManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/MetalRenderView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingDelegate : public MPVManagerDelegate {
public:
    explicit RecordingDelegate(std::shared_ptr<DispatchQueue> engineQueue) : engineQueue_(std::move(engineQueue)) {}

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Counts calls that arrived on some other queue; clear leaves this number as it is, so it
    // covers the recorder's whole life.
    int offQueueCalls() const {
        std::lock_guard lock(mutex_);
        return offQueue_;
    }
    // Waits (bounded, generous for busy machines) until `event` was recorded `count` times.
    bool waitFor(const std::string& event, int count = 1, double seconds = 60) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            // Counts over the whole list, so an event recorded before the wait began satisfies it
            // at once. To wait for a fresh one, call clear first or ask for a higher count.
            return std::count(events_.begin(), events_.end(), event) >= count;
        });
    }
    // The event recorded right after the first `event`, empty when none.
    std::string after(const std::string& event) const {
        std::lock_guard lock(mutex_);
        auto it = std::find(events_.begin(), events_.end(), event);
        return it == events_.end() || it + 1 == events_.end() ? std::string() : *(it + 1);
    }
    // The event recorded right before the first `event`, empty when none.
    std::string before(const std::string& event) const {
        std::lock_guard lock(mutex_);
        auto it = std::find(events_.begin(), events_.end(), event);
        return it == events_.end() || it == events_.begin() ? std::string() : *(it - 1);
    }
    size_t indexOf(const std::string& event) const {
        std::lock_guard lock(mutex_);
        auto it = std::find(events_.begin(), events_.end(), event);
        // SIZE_MAX for an absent event compares greater than any real index, so check for it
        // before comparing the order of two events.
        return it == events_.end() ? SIZE_MAX : static_cast<size_t>(it - events_.begin());
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    void mpvPlaybackDidBecomeIdle() override { record("idle"); }
    void mpvFileDidLoad() override { record("loaded"); }
    void mpvFileDidFailToLoad() override { record("failed"); }
    void mpvPauseDidChange(bool paused) override { record(paused ? "pause true" : "pause false"); }
    // std::to_string prints six decimals, so a speed of 1.5 is recorded as "speed 1.500000"; waits
    // must spell it that way. The two delays follow the same form.
    void mpvSpeedDidChange(double speed) override { record("speed " + std::to_string(speed)); }
    void mpvChapterDidChange(int64_t chapter) override { record("chapter " + std::to_string(chapter)); }
    void mpvDidStartSeeking() override { record("seeking"); }
    void mpvPlaybackDidRestart() override { record("restart"); }
    void mpvScreenshotDidFinish(int status) override { record(status >= 0 ? "screenshot" : "screenshot failed"); }
    // A file without a path is recorded as "start -".
    void mpvFileDidStart(const std::optional<std::string>& path) override { record("start " + path.value_or("-")); }
    void mpvFileDidEnd(FileEndReason reason) override { record("end " + std::to_string(static_cast<int>(reason))); }
    void mpvVideoDidReconfigure() override { record("reconfigure"); }
    void mpvVideoPrimariesDidChange() override { record("primaries"); }
    void mpvPlaybackSettingsDidChange() override { record("settings"); }
    void mpvAudioSelectionDidChange() override { record("audio"); }
    void mpvVideoTrackDidChange() override { record("video"); }
    void mpvAudioDelayDidChange(double delay) override { record("audio-delay " + std::to_string(delay)); }
    void mpvSubtitleDelayDidChange(double delay) override { record("sub-delay " + std::to_string(delay)); }
    void mpvDolbyVisionDetected(const std::string& profile, const std::string& level) override {
        record("dovi " + profile + " " + level);
    }

private:
    void record(const std::string& event) {
        // Asked on the calling thread, before the lock, because the answer concerns the thread
        // that delivered the callback.
        bool onQueue = engineQueue_->isCurrent();
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            if (!onQueue) ++offQueue_;
        }
        // Notified after the lock is released, so a woken waiter can take the mutex straight away.
        changed_.notify_all();
    }

    std::shared_ptr<DispatchQueue> engineQueue_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int offQueue_ = 0;
};

struct Engine {
    std::shared_ptr<MetalRenderView> view = MetalRenderView::make({{0, 0}, {320, 240}});
    std::shared_ptr<MPVManager> manager;
    std::shared_ptr<RecordingDelegate> delegate;

    Engine() {
        manager = MPVManager::make(view);
        // No audio device in a headless run.
        manager->setString("ao", "null");
        // The recorder needs the manager's queue to judge its callers, so the manager has to exist
        // first.
        delegate = std::make_shared<RecordingDelegate>(manager->queue());
        manager->setDelegate(delegate);
    }
    // The command's result is dropped; tests learn the outcome from the recorded "loaded" or
    // "failed".
    void load(const std::string& path) { manager->command("loadfile", {path}); }
};
