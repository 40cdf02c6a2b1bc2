#pragma once
// A render source over a list of frames, as the demuxer item would hand them out, recording
// what the outputs report back. Thread-safe.

#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/AudioVideoRenderSourceDelegate.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

class FakeRenderSource : public AudioVideoRenderSourceDelegate {
public:
    struct Report {
        CMTime time;
        int64_t position;
    };

    void pushAudio(std::shared_ptr<AudioFrame> frame) {
        std::lock_guard lock(mutex_);
        audio_.push_back(std::move(frame));
    }
    // All at once: the output never finds only some of them.
    void pushAudio(std::vector<std::shared_ptr<AudioFrame>> frames) {
        std::lock_guard lock(mutex_);
        for (auto& frame : frames)
            audio_.push_back(std::move(frame));
    }
    void pushVideo(std::shared_ptr<VideoFrame> frame) {
        std::lock_guard lock(mutex_);
        video_.push_back(std::move(frame));
        changed_.notify_all();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        audio_.clear();
        video_.clear();
        changed_.notify_all();
    }
    // For the end of a test: empties the queues and answers every later forced pull at once, as
    // a closed item does. A clear alone is missed by a pull that begins waiting after it.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        audio_.clear();
        video_.clear();
        changed_.notify_all();
    }

    std::shared_ptr<AudioFrame> getAudioOutputRender() override {
        std::lock_guard lock(mutex_);
        ++audioPulls_;
        if (audio_.empty()) return nullptr;
        auto frame = audio_.front();
        audio_.pop_front();
        return frame;
    }
    // With force, an empty queue is waited on once (a push or clear wakes it), as the item does.
    std::shared_ptr<VideoFrame> getVideoOutputRender(bool force) override {
        std::unique_lock lock(mutex_);
        ++videoPulls_;
        if (video_.empty() && force && !released_) {
            ++forcedWaits_;
            changed_.wait(lock);
        }
        if (video_.empty()) return nullptr;
        auto frame = video_.front();
        video_.pop_front();
        return frame;
    }
    void setAudio(CMTime time, int64_t position) override {
        std::lock_guard lock(mutex_);
        audioReports_.push_back({time, position});
    }
    void setVideo(CMTime time, int64_t position) override {
        std::lock_guard lock(mutex_);
        videoReports_.push_back({time, position});
    }

    std::vector<Report> audioReports() {
        std::lock_guard lock(mutex_);
        return audioReports_;
    }
    std::vector<Report> videoReports() {
        std::lock_guard lock(mutex_);
        return videoReports_;
    }
    int audioPulls() {
        std::lock_guard lock(mutex_);
        return audioPulls_;
    }
    int videoPulls() {
        std::lock_guard lock(mutex_);
        return videoPulls_;
    }
    int forcedWaits() {
        std::lock_guard lock(mutex_);
        return forcedWaits_;
    }
    size_t audioLeft() {
        std::lock_guard lock(mutex_);
        return audio_.size();
    }
    size_t videoLeft() {
        std::lock_guard lock(mutex_);
        return video_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<AudioFrame>> audio_;
    std::deque<std::shared_ptr<VideoFrame>> video_;
    std::vector<Report> audioReports_;
    std::vector<Report> videoReports_;
    int audioPulls_ = 0;
    int videoPulls_ = 0;
    int forcedWaits_ = 0;
    bool released_ = false;
};

// An interleaved stereo float frame of `samples` samples at `rate`, whose time stamp is in
// 1/rate units and whose position is `position`; every sample holds `value`.
inline std::shared_ptr<AudioFrame> makeAudioFrame(int64_t timestamp, uint32_t samples, int rate,
                                                  int64_t position, float value = 0.25f) {
    auto format = std::make_shared<const AVAudioFormat>(AVAudioCommonFormat::pcmFormatFloat32, rate, true,
                                                        sharedStereoChannelLayout());
    auto frame = std::make_shared<AudioFrame>(static_cast<int64_t>(samples) * 8, format);
    frame->setTimebase({1, rate});
    frame->setTimestamp(timestamp);
    frame->setDuration(samples);
    frame->setPosition(position);
    frame->samplePerFrame = samples;
    auto* data = reinterpret_cast<float*>(frame->planesData()[0].get());
    for (uint32_t i = 0; i < samples * 2; ++i)
        data[i] = value;
    return frame;
}
