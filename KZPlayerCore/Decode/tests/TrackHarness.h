#pragma once
// Drives decode tracks the way the item will: packets of the enabled streams from the read
// loop, the end marked, frames popped like an output until the track reports its end.

#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Output/VideoFrame.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

class RecordingDelegate : public PlayerTrackDelegate {
public:
    void trackDidFinish(PlayerItemTrackProtocol&) override { ++finished; }
    void trackDidFail(PlayerItemTrackProtocol&, const NSError& error) override {
        ++failed;
        std::lock_guard lock(mutex);
        lastError = error;
    }
    std::atomic<int> finished{0};
    std::atomic<int> failed{0};
    std::mutex mutex;
    std::optional<NSError> lastError;
};

template <class Frame> struct TrackRun {
    std::vector<std::shared_ptr<Frame>> frames;
    bool finished = false;
};

// Feeds every packet of `stream` (the only enabled stream) into the track, marks the end, and
// pops frames until the track says it finished, or `limit` seconds of real time pass.
template <class Frame>
TrackRun<Frame> runTrack(DemuxFixture& demux, const std::shared_ptr<KZMediaStream>& stream,
                         const std::shared_ptr<AsynchronizedPlayerTrack<Frame>>& track, double limit = 60) {
    auto delegate = std::make_shared<RecordingDelegate>();
    track->setDelegate(delegate);
    stream->setIsEnabled(true);
    track->decode();
    TrackRun<Frame> run;
    // The read loop runs beside the output, as in playback: the render queue is small.
    std::thread reader([&] {
        while (auto packet = demux.next())
            track->putPacket(packet);
        track->setIsEOF(true);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    while (delegate->finished == 0 && delegate->failed == 0 && std::chrono::steady_clock::now() < deadline) {
        if (auto frame = track->getOutputRender())
            run.frames.push_back(frame);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reader.join();
    run.finished = delegate->finished > 0;
    track->shutdown();
    track->waitUntilDecodeEnds();
    return run;
}
