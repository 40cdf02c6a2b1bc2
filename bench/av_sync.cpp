// A/V sync of the player core's outputs: a generated clip with a white flash on the first frame
// of every second and a 1 kHz beep over the first 50 ms of every second is played through the
// pipeline's decode tracks, the audio renderer and the video output on one clock (SDL's dummy
// audio device, real time). For every second, the flash is taken from the recording display
// sink (when the frame was handed on) and the beep from the samples handed to the device (when
// they start to be heard); the figure is the offset between the two: mean, maximum and drift.
//
// Three plays of 20 s each (LUMORA_AV_SYNC_SECONDS overrides the length); the summary takes the
// median of their mean offsets. Aim: mean below 20 ms, no drift.

#include "bench/BenchSummary.h"
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Output/tests/PipelinePlayback.h"
#include "tests/support/MediaFixtures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int playSeconds() {
    const char* value = std::getenv("LUMORA_AV_SYNC_SECONDS");
    return value ? std::max(3, std::atoi(value)) : 20;
}

struct Events {
    std::mutex mutex;
    std::map<long, double> flashes; // media second -> host time shown
    std::map<long, double> beeps;   // media second -> host time heard
    bool lastFrameWhite = false;
    double lastLoudHost = -10;
};

class FlashSink : public VideoDisplaySink {
public:
    explicit FlashSink(Events& events) : events_(events) {}
    void display(const DisplayedFrame& frame) override {
        const auto& buffer = frame.pixelBuffer;
        const uint8_t* center = buffer->baseAddressOfPlane(0) +
                                (buffer->height() / 2) * buffer->bytesPerRowOfPlane(0) + buffer->width() / 2;
        bool white = *center > 128;
        std::lock_guard lock(events_.mutex);
        if (white && !events_.lastFrameWhite)
            events_.flashes.emplace(std::lround(frame.presentationTime.seconds()), frame.hostTime);
        events_.lastFrameWhite = white;
    }

private:
    Events& events_;
};

std::vector<double> meanOffsetsMs;

void BM_AVSync(benchmark::State& state) {
    // Headless: a device that consumes at real time whether or not there is a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int seconds = playSeconds();
    std::string clip = MediaFixtures::fromArguments(flashAndBeepArguments(seconds + 2), "mkv",
                                                    "flash-beep-" + std::to_string(seconds + 2) + "s");
    for (auto _ : state) {
        Events events;
        auto item = PipelinePlayback::open(clip);
        auto synchronizer = AVSampleBufferRenderSynchronizer::make();
        auto audio = AudioRenderer::make(synchronizer);
        auto video = *VideoRenderView::make(std::make_shared<KZOptions>(), synchronizer);
        audio->setRenderSource(item);
        video->setRenderSource(item);
        video->displayLayer()->setSink(std::make_shared<FlashSink>(events));
        audio->renderer()->setPlaybackObserver([&events](const PlayedAudio& played) {
            std::lock_guard lock(events.mutex);
            for (int i = 0; i < played.frames; ++i) {
                if (std::abs(played.samples[i * played.channels]) < 0.05f) continue;
                double host = played.hostTime + double(i) / played.sampleRate;
                // A beep starts after most of a second of silence.
                if (host - events.lastLoudHost > 0.5) {
                    double media = played.mediaTime + double(i) / played.sampleRate;
                    events.beeps.emplace(std::lround(media), host);
                }
                events.lastLoudHost = host;
            }
        });

        audio->play();
        video->play();
        while (synchronizer->currentTime().seconds() < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        audio->pause();
        video->pause();
        item->shutdown();
        video->invalidate();

        std::lock_guard lock(events.mutex);
        std::vector<std::pair<double, double>> offsets; // second, offset
        for (const auto& [second, shown] : events.flashes) {
            auto beep = events.beeps.find(second);
            if (beep != events.beeps.end() && second >= 1)
                offsets.push_back({double(second), shown - beep->second});
        }
        if (offsets.size() < 2) {
            state.SkipWithError("too few flashes and beeps matched");
            continue;
        }
        double sum = 0, maxAbs = 0;
        for (auto [s, o] : offsets) {
            sum += o;
            maxAbs = std::max(maxAbs, std::abs(o));
        }
        double mean = sum / offsets.size();
        // Drift: the slope of the offset over the playback, per minute.
        double sx = 0, sy = 0, sxx = 0, sxy = 0, n = double(offsets.size());
        for (auto [s, o] : offsets) {
            sx += s;
            sy += o;
            sxx += s * s;
            sxy += s * o;
        }
        double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        meanOffsetsMs.push_back(mean * 1e3);
        state.counters["pairs"] = n;
        state.counters["mean_offset_ms"] = mean * 1e3;
        state.counters["max_offset_ms"] = maxAbs * 1e3;
        state.counters["drift_ms_per_min"] = slope * 60e3;
        std::printf(
            "A/V sync over %d s: %zu flash/beep pairs, mean offset %.1f ms (video %s), max %.1f ms, drift "
            "%.2f ms/min\n",
            seconds, offsets.size(), mean * 1e3, mean >= 0 ? "later" : "earlier", maxAbs * 1e3, slope * 60e3);
    }
}

BENCHMARK(BM_AVSync)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!meanOffsetsMs.empty()) bench::summaryValue("av_offset_mean_ms", meanOffsetsMs, "ms");
    return 0;
}
