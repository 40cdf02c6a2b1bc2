#pragma once
// A display sink that keeps every frame it is handed, for tests of what a
// display layer shows and when. Thread-safe: the layer calls display() on
// its presentation thread while the test waits and reads.

#include "Platform/AVFoundation/VideoDisplaySink.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

class RecordingSink : public VideoDisplaySink {
public:
    void display(const DisplayedFrame& frame) override {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        changed_.notify_all();
    }
    // Waits (on the steady clock) until `count` frames were shown.
    bool waitFor(size_t count, double timeout = 5) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(timeout),
                                 [&] { return frames_.size() >= count; });
    }
    std::vector<DisplayedFrame> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    // The presentation times shown, in seconds, in order.
    std::vector<double> times() {
        std::lock_guard lock(mutex_);
        std::vector<double> t;
        for (auto& f : frames_)
            t.push_back(f.presentationTime.seconds());
        return t;
    }
    DisplayedFrame last() {
        std::lock_guard lock(mutex_);
        return frames_.back();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<DisplayedFrame> frames_;
};
