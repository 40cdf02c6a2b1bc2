// A/V sync of the player core's outputs: a generated clip with a white flash on the first frame
// of every second and a 1 kHz beep over the first 50 ms of every second is played through the
// pipeline's decode tracks, the audio renderer and the video output on one clock (SDL's dummy
// audio device, real time). For every second, the flash is taken from the recording display
// sink (when the frame was handed on) and the beep from the samples handed to the device (when
// they start to be heard); the figure is the offset between the two: mean, maximum and drift.
//
// The same clip is then played by the engine the app plays with (a player layer and its KZPlayer,
// the main loop run as the app runs it), the flash taken from its display layer and the beep from
// its audio renderer; and by the classic (mpv) engine, drawing into its render view with mpv's
// null audio output (real time, as SDL's dummy device): the flash taken when the picture reaches
// the view, the beep when mpv's audio position (`audio-pts`, the position being heard, net of
// the output's latency) passes the timestamp of the beep's first loud sample. That timestamp is
// read from the clip's own decoded audio, not taken as the whole second: the AAC encoder's
// priming frame (1024 samples) comes first, and the Matroska muxer moves every stream by its
// 21.3 ms, so each beep and each flash sits at a whole second plus 21.3 ms (the same clip with
// PCM audio has neither shift).
//
// Three plays of 20 s each (LUMORA_AV_SYNC_SECONDS overrides the length) each way; the summary
// takes the median of their mean offsets. Aim: mean below 20 ms, no drift.

#include "ArdoMPV/MPVManager.h"
#include "KZPlayerCore/Output/AudioRenderer.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Output/tests/PipelinePlayback.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "tests/support/MediaFixtures.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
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

std::vector<double> meanOffsetsMs, engineMeanOffsetsMs, mpvEngineMeanOffsetsMs;

// Beeps from the samples handed to the device.
void observeBeeps(AVSampleBufferAudioRenderer& renderer, Events& events) {
    renderer.setPlaybackObserver([&events](const PlayedAudio& played) {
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
}

// Pairs each second's flash with its beep; reports the mean offset (ms), or fails the state.
void report(benchmark::State& state, Events& events, const char* how, int seconds, std::vector<double>& means) {
    std::lock_guard lock(events.mutex);
    std::vector<std::pair<double, double>> offsets; // second, offset
    for (const auto& [second, shown] : events.flashes) {
        auto beep = events.beeps.find(second);
        if (beep != events.beeps.end() && second >= 1) offsets.push_back({double(second), shown - beep->second});
    }
    if (offsets.size() < 2) return state.SkipWithError("too few flashes and beeps matched");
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
    means.push_back(mean * 1e3);
    state.counters["pairs"] = n;
    state.counters["mean_offset_ms"] = mean * 1e3;
    state.counters["max_offset_ms"] = maxAbs * 1e3;
    state.counters["drift_ms_per_min"] = slope * 60e3;
    std::printf("A/V sync %s over %d s: %zu flash/beep pairs, mean offset %.1f ms (video %s), max %.1f ms, drift "
                "%.2f ms/min\n",
                how, seconds, offsets.size(), mean * 1e3, mean >= 0 ? "later" : "earlier", maxAbs * 1e3, slope * 60e3);
}

std::string clipOf(int seconds) {
    return MediaFixtures::fromArguments(flashAndBeepArguments(seconds + 2), "mkv",
                                        "flash-beep-" + std::to_string(seconds + 2) + "s");
}

void BM_AVSync(benchmark::State& state) {
    // Headless: a device that consumes at real time whether or not there is a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int seconds = playSeconds();
    std::string clip = clipOf(seconds);
    for (auto _ : state) {
        Events events;
        auto item = PipelinePlayback::open(clip);
        auto synchronizer = AVSampleBufferRenderSynchronizer::make();
        auto audio = AudioRenderer::make(synchronizer);
        auto video = *VideoRenderView::make(std::make_shared<KZOptions>(), synchronizer);
        audio->setRenderSource(item);
        video->setRenderSource(item);
        video->displayLayer()->setSink(std::make_shared<FlashSink>(events));
        observeBeeps(*audio->renderer(), events);

        audio->play();
        video->play();
        while (synchronizer->currentTime().seconds() < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        audio->pause();
        video->pause();
        item->shutdown();
        video->invalidate();

        report(state, events, "through the pipeline", seconds, meanOffsetsMs);
    }
}

class NoReports : public KZPlayerLayerDelegate {
public:
    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, double, double, double) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>&) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
};

void BM_AVSyncEngine(benchmark::State& state) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    int seconds = playSeconds();
    std::string clip = clipOf(seconds);
    auto delegate = std::make_shared<NoReports>();
    for (auto _ : state) {
        Events events;
        std::shared_ptr<KZPlayer> engine;
        // The layer prepares and plays at once; its engine gets the observers before it opens.
        auto layer = KZPlayerLayer::make(
            URL::fileURLWithPath(clip), std::make_shared<KZOptions>(), delegate,
            [&](const URL& url, std::shared_ptr<KZOptions> options) {
                auto made = KZPlayerLayer::makeDefaultEngine(url, std::move(options));
                engine = std::dynamic_pointer_cast<KZPlayer>(made);
                if (engine) {
                    engine->videoView()->displayLayer()->setSink(std::make_shared<FlashSink>(events));
                    if (auto audio = std::dynamic_pointer_cast<AudioRenderer>(engine->audioOutput()))
                        observeBeeps(*audio->renderer(), events);
                }
                return made;
            });
        if (!engine) return state.SkipWithError("the layer's engine is not a KZPlayer");
        auto reached = [&] {
            std::lock_guard lock(events.mutex);
            return !events.flashes.empty() && events.flashes.rbegin()->first >= seconds;
        };
        double deadline = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() +
                          seconds * 3 + 30;
        while (!reached() &&
               std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() < deadline)
            MainLoop::runFor(0.05);
        layer->stop();
        engine->item()->waitUntilIdle();
        MainLoop::runFor(0.02);
        if (!reached()) {
            state.SkipWithError("the engine did not play the clip through");
            continue;
        }
        report(state, events, "through the engine", seconds, engineMeanOffsetsMs);
    }
}

// The timestamp (s) of each beep's first loud sample, by its second, from the clip's audio as
// FFmpeg decodes it (libmpv decodes with the same library and timestamps).
std::map<long, double> beepTimestamps(const std::string& clip) {
    std::map<long, double> beeps;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, clip.c_str(), nullptr, nullptr) < 0) return beeps;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&format);
        return beeps;
    }
    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    context->pkt_timebase = stream->time_base;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    double lastLoud = -10;
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            const double start = frame->best_effort_timestamp * av_q2d(stream->time_base);
            const int rate = frame->sample_rate;
            for (int i = 0; i < frame->nb_samples; ++i) {
                float sample = 0;
                switch (frame->format) {
                case AV_SAMPLE_FMT_FLTP: sample = reinterpret_cast<const float*>(frame->extended_data[0])[i]; break;
                case AV_SAMPLE_FMT_FLT:
                    sample = reinterpret_cast<const float*>(frame->data[0])[i * frame->ch_layout.nb_channels];
                    break;
                case AV_SAMPLE_FMT_S16P:
                    sample = reinterpret_cast<const int16_t*>(frame->extended_data[0])[i] / 32768.0f;
                    break;
                case AV_SAMPLE_FMT_S16:
                    sample = reinterpret_cast<const int16_t*>(frame->data[0])[i * frame->ch_layout.nb_channels] /
                             32768.0f;
                    break;
                default: break;
                }
                if (std::abs(sample) < 0.05f) continue;
                const double at = start + double(i) / rate;
                // A beep starts after most of a second of silence.
                if (at - lastLoud > 0.5) beeps.emplace(std::lround(at), at);
                lastLoud = at;
            }
        }
    };
    if (codec && avcodec_open2(context, codec, nullptr) >= 0) {
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0) drain();
            av_packet_unref(packet);
        }
        avcodec_send_packet(context, nullptr);
        drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return beeps;
}

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class IdleWaiter : public MPVManagerDelegate {
public:
    void mpvPlaybackDidBecomeIdle() override { set(); }
    void mpvFileDidFailToLoad() override { set(); }
    bool wait(double seconds) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return ended_; });
    }

private:
    void set() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

void BM_AVSyncMpvEngine(benchmark::State& state) {
    int seconds = playSeconds();
    std::string clip = clipOf(seconds);
    const auto beepsAt = beepTimestamps(clip);
    if (beepsAt.size() < 2) return state.SkipWithError("no beeps found in the clip's audio");
    for (auto _ : state) {
        Events events;
        auto view = MetalRenderView::make({{0, 0}, {320, 240}});
        view->addFrameObserver([&events](const RenderPixelBuffer& picture) {
            bool white = picture.pixel(picture.width() / 2, picture.height() / 2)[0] > 128;
            double shown = steadySeconds();
            std::lock_guard lock(events.mutex);
            if (white && !events.lastFrameWhite) events.flashes.emplace(long(events.flashes.size()), shown);
            events.lastFrameWhite = white;
        });
        auto manager = MPVManager::make(view);
        auto waiter = std::make_shared<IdleWaiter>();
        manager->setDelegate(waiter);
        manager->setString("ao", "null");
        manager->setString("end", std::to_string(seconds + 1));
        // mpv's audio position against the host clock, every few milliseconds: a second's beep
        // is heard when the position passes the beep's timestamp.
        std::atomic<bool> sampling{true};
        std::vector<std::pair<double, double>> positions; // host time, audio position
        std::thread sampler([&] {
            while (sampling) {
                double at = steadySeconds();
                double heard = manager->getDouble("audio-pts");
                if (heard > 0) positions.emplace_back(at, heard);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        manager->command("loadfile", {clip});
        bool ended = waiter->wait(seconds * 3 + 30);
        sampling = false;
        sampler.join();
        manager->command("stop");
        if (!ended) {
            state.SkipWithError("the mpv engine did not play the clip through");
            continue;
        }
        {
            std::lock_guard lock(events.mutex);
            for (size_t i = 1; i < positions.size(); ++i) {
                auto [a, pa] = positions[i - 1];
                auto [b, pb] = positions[i];
                if (pb <= pa) continue;
                for (auto beep = beepsAt.upper_bound(long(std::floor(pa)) - 1); beep != beepsAt.end(); ++beep) {
                    const double at = beep->second;
                    if (at > pb) break;
                    if (at > pa) events.beeps.emplace(beep->first, a + (at - pa) / (pb - pa) * (b - a));
                }
            }
            // A flash belongs to the second nearest to what was heard when it was shown: the
            // offsets are far below half a second.
            std::map<long, double> bySecond;
            for (const auto& [index, shown] : events.flashes) {
                auto after = std::lower_bound(positions.begin(), positions.end(), std::pair{shown, 0.0});
                if (after == positions.begin() || after == positions.end()) continue;
                auto before = after - 1;
                double heard = before->second + (shown - before->first) / (after->first - before->first) *
                                                    (after->second - before->second);
                bySecond.emplace(std::lround(heard), shown);
            }
            events.flashes.swap(bySecond);
        }
        report(state, events, "through the mpv engine", seconds, mpvEngineMeanOffsetsMs);
    }
}

BENCHMARK(BM_AVSync)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AVSyncEngine)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_AVSyncMpvEngine)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // The app's heap policy, set first as the app's main sets it: the engine timed is the app's.
    retainFreedHeapMemory();
    if (!bench::runBenchmarks(argc, argv)) return 1;
    if (!meanOffsetsMs.empty()) bench::summaryValue("av_offset_mean_ms", meanOffsetsMs, "ms");
    if (!engineMeanOffsetsMs.empty())
        bench::summaryValue("av_offset_mean_ms_engine", engineMeanOffsetsMs, "ms");
    if (!mpvEngineMeanOffsetsMs.empty())
        bench::summaryValue("av_offset_mean_ms_mpv_engine", mpvEngineMeanOffsetsMs, "ms");
    return 0;
}
