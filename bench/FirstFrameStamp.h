// Notes when a player's first frame reaches the screen: an engine maker that puts a stamping sink
// in front of the view's own, for the benchmarks that time a play request to its first frame.
#pragma once

#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/Dispatch/MainLoop.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace FirstFrameStamp {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stamps the first frame, then draws every frame as the view's own sink does.
class FirstFrame : public VideoDisplaySink {
public:
    explicit FirstFrame(std::weak_ptr<AVSampleBufferDisplayView> view) : view_(std::move(view)) {}
    void display(const DisplayedFrame& frame) override {
        double expected = 0;
        shown_.compare_exchange_strong(expected, now());
        if (auto view = view_.lock()) view->present(frame);
    }
    double shown() const { return shown_.load(); }

private:
    std::weak_ptr<AVSampleBufferDisplayView> view_;
    std::atomic<double> shown_{0};
};

// The stamp of the engine made last.
inline std::shared_ptr<FirstFrame> latest;

inline std::shared_ptr<MediaPlayerProtocol> stampedEngine(const URL& url, std::shared_ptr<KZOptions> options) {
    auto engine = KZPlayerLayer::makeDefaultEngine(url, std::move(options));
    if (auto player = std::dynamic_pointer_cast<KZPlayer>(engine)) {
        latest = std::make_shared<FirstFrame>(player->videoView()->displayView());
        player->videoView()->displayLayer()->setSink(latest);
    }
    return engine;
}

inline bool firstFrameWithin(double seconds) {
    return MainLoop::runUntil([] { return latest && latest->shown() > 0; }, seconds);
}

}  // namespace FirstFrameStamp
