// Decode-only throughput of the player core's pipeline against the ffmpeg command.
//
// Each file is demuxed with libavformat and its video packets handed to a video decode track
// (its own decode thread, the 4-frame sorted render queue, the stream's decoder and frame
// converter); a consumer pops every frame as a pixel buffer ready for display until the track
// reports its end (it sleeps on the queue between frames). The same file is decoded by
// `ffmpeg -benchmark -i FILE -f null -` in the same run, timed by its own decode time.
// Each round also drives the same decoder and converter on one thread without the track. The
// figures are the ratios of the wall times: the pipeline's own overhead (queues, threads,
// conversion into displayable pixel buffers) on top of FFmpeg's decoding. Rounds go on until
// the overhead's interval is narrow enough to judge against its aim (at most 90 s of rounds a
// file; LUMORA_BENCH_DECODE_MAX_ROUNDS caps their count).
//
// Files: a 1080p H.264 and a 4K HEVC 10-bit fixture, generated on first use (cached).

#include "bench/BenchMedia.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "tests/support/Subprocess.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using bench::h264_1080p;
using bench::hevc10_4k;

// Seconds per round of each way.
struct Figures {
    std::vector<double> pipeline, decoder, ffmpeg;
    int64_t frames = 0;
};
std::map<std::string, Figures> figures;

// A failed track hands out nothing more: the consumer waiting on its render queue is woken to
// see the failure.
struct WakeOnFailure : PlayerTrackDelegate {
    std::weak_ptr<AsynchronizedPlayerTrack<VideoFrame>> track;
    void trackDidFinish(PlayerItemTrackProtocol&) override {}
    void trackDidFail(PlayerItemTrackProtocol&, const NSError&) override {
        if (auto t = track.lock()) t->renderQueue().wakeReaders();
    }
};

// Hands each packet of `video`, read from `context` to the end, to `take`, ready to decode.
template <class Take> void readVideoPackets(AVFormatContext* context, const std::shared_ptr<KZMediaStream>& video, Take take) {
    while (true) {
        auto packet = std::make_shared<KZPacket>();
        if (av_read_frame(context, packet->corePacket()) < 0) break;
        if (packet->corePacket()->stream_index != video->streamIndex()) continue;
        packet->loadFromCorePacket();
        packet->setStream(video);
        take(std::move(packet));
    }
}

// Seconds to decode every video frame of `path` through a video track; frames counted.
double decodeThroughPipeline(const std::string& path, int64_t& frames) {
    auto options = std::make_shared<KZOptions>();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(context, nullptr);
    std::shared_ptr<KZMediaStream> video;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        context->streams[i]->discard = AVDISCARD_ALL;
        auto stream = KZMediaStream::make(context->streams[i], options);
        if (stream && stream->mediaType() == AVMEDIA_TYPE_VIDEO && !video) video = stream;
    }
    if (!video) {
        avformat_close_input(&context);
        return -1;
    }
    video->setIsEnabled(true);
    auto track = std::make_shared<AsynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 4, options,
                                                                        video->nominalFrameRate());
    auto delegate = std::make_shared<WakeOnFailure>();
    delegate->track = track;
    track->setDelegate(delegate);
    auto start = Clock::now();
    track->decode();
    std::thread reader([&] {
        readVideoPackets(context, video, [&](std::shared_ptr<KZPacket> packet) { track->putPacket(std::move(packet)); });
        track->setIsEOF(true);
    });
    // The consumer sleeps until a frame comes, as an output does between pictures: a polling
    // one would hold a core of its own that the decoder's threads compete for, which the
    // decoder-only way does not have.
    frames = 0;
    while (true) {
        auto frame = track->getOutputRender(true);
        if (frame) {
            if (frame->corePixelBuffer && frame->corePixelBuffer->cvPixelBuffer()) ++frames;
            continue;
        }
        if (track->state() == DecodingState::finished && track->frameCount() == 0) break;
        if (track->state() == DecodingState::failed) break;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    reader.join();
    track->shutdown();
    track->waitUntilDecodeEnds();
    avformat_close_input(&context);
    return seconds;
}

// The same decoder and converter driven on the calling thread, without the track's queues and
// threads: separates the track's cost from the conversion into pixel buffers.
double decodeWithDecoderOnly(const std::string& path) {
    auto options = std::make_shared<KZOptions>();
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(context, nullptr);
    std::shared_ptr<KZMediaStream> video;
    for (unsigned i = 0; i < context->nb_streams && !video; ++i) {
        auto stream = KZMediaStream::make(context->streams[i], options);
        if (stream && stream->mediaType() == AVMEDIA_TYPE_VIDEO) video = stream;
    }
    if (!video) {
        avformat_close_input(&context);
        return -1;
    }
    auto start = Clock::now();
    FFDecoder decoder(video, options);
    int64_t frames = 0;
    auto count = [&](Result<std::shared_ptr<DecodedFrame>> r) { frames += r.ok(); };
    std::shared_ptr<KZPacket> last;
    readVideoPackets(context, video, [&](std::shared_ptr<KZPacket> packet) {
        decoder.decodeFrame(packet, count);
        last = std::move(packet);
    });
    decoder.drain(last, count);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    decoder.shutdown();
    avformat_close_input(&context);
    return frames > 0 ? seconds : -1;
}

// ffmpeg's own decode time (`-benchmark`'s real time: from after the input is opened and probed
// to the end of the decode), timed like the pipeline, which starts after the stream info too;
// the process's start and teardown are not the decoder's.
double decodeWithFFmpeg(const std::string& path) {
    auto result = Subprocess::run(
        {"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-v", "info", "-benchmark", "-i", path, "-f", "null", "-"});
    if (result.exitCode != 0) return -1;
    auto at = result.err.rfind("rtime=");
    if (at == std::string::npos) return -1;
    double seconds = std::atof(result.err.c_str() + at + 6);
    return seconds > 0 ? seconds : -1;
}

// Half the width of the median's 95 % interval, from the spread of the rounds' ratios: the
// interquartile range over 1.349 estimates their deviation, and the median's standard error is
// 1.2533 deviations over the root of the count.
double medianHalfWidth(std::vector<double> ratios) {
    std::erase_if(ratios, [](double v) { return !std::isfinite(v); });
    if (ratios.size() < 4) return INFINITY;
    std::sort(ratios.begin(), ratios.end());
    auto at = [&](double q) {
        double position = q * static_cast<double>(ratios.size() - 1);
        size_t below = static_cast<size_t>(position);
        double above = below + 1 < ratios.size() ? ratios[below + 1] : ratios[below];
        return ratios[below] + (above - ratios[below]) * (position - static_cast<double>(below));
    };
    double deviation = (at(0.75) - at(0.25)) / 1.349;
    return 1.96 * 1.2533 * deviation / std::sqrt(static_cast<double>(ratios.size()));
}

std::vector<double> ratiosOf(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(over.size(), under.size()); ++i) ratios.push_back(over[i] / under[i]);
    return ratios;
}

// The track's overhead is judged against an aim of 1.10: the rounds go on until the figure's
// interval is well inside that margin (half-width at most 0.02), with a floor of rounds so that
// the interval's estimate means something and a ceiling on rounds and time so that a noisy
// machine still ends the run.
constexpr int minimumRounds = 6;
constexpr double wantedHalfWidth = 0.02;
constexpr double roundSecondsBudget = 90;

// One round decodes the file three ways, the order turning every round so that all see the
// same machine state.
void BM_Rounds(benchmark::State& state, const std::string& name, std::string (*file)()) {
    std::string path = file();
    auto& f = figures[name];
    const int maximumRounds = bench::envRounds("LUMORA_BENCH_DECODE_MAX_ROUNDS", 200);
    for (auto _ : state) {
        auto began = Clock::now();
        for (int round = 0; round < maximumRounds; ++round) {
            for (int k = 0; k < 3; ++k) {
                switch ((k + round) % 3) {
                case 0: {
                    double seconds = decodeWithFFmpeg(path);
                    if (seconds < 0) return state.SkipWithError("ffmpeg failed");
                    f.ffmpeg.push_back(seconds);
                    break;
                }
                case 1: {
                    double seconds = decodeThroughPipeline(path, f.frames);
                    if (seconds < 0) return state.SkipWithError("pipeline failed");
                    f.pipeline.push_back(seconds);
                    break;
                }
                case 2: {
                    double seconds = decodeWithDecoderOnly(path);
                    if (seconds < 0) return state.SkipWithError("decoder failed");
                    f.decoder.push_back(seconds);
                    break;
                }
                }
            }
            if (round + 1 < minimumRounds) continue;
            if (medianHalfWidth(ratiosOf(f.pipeline, f.decoder)) <= wantedHalfWidth) break;
            if (std::chrono::duration<double>(Clock::now() - began).count() > roundSecondsBudget) break;
        }
        state.SetIterationTime(bench::median(f.pipeline));
    }
    state.counters["frames"] = static_cast<double>(f.frames);
    state.counters["rounds"] = static_cast<double>(f.pipeline.size());
}

BENCHMARK_CAPTURE(BM_Rounds, h264_1080p, "h264_1080p", h264_1080p)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Rounds, hevc10_4k, "hevc10_4k", hevc10_4k)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!bench::runBenchmarks(argc, argv)) return 1;
    std::printf("\nDecode throughput, pipeline against `ffmpeg -benchmark -i FILE -f null -` (decode time after the stream info, medians):\n");
    for (const auto& [name, f] : figures) {
        if (f.pipeline.empty() || f.ffmpeg.empty() || f.decoder.empty()) continue;
        double pipeline = bench::median(f.pipeline), ffmpeg = bench::median(f.ffmpeg);
        double decoder = bench::median(f.decoder);
        std::printf("  %-11s %5lld frames  pipeline %7.1f ms (%6.1f fps)  ffmpeg %7.1f ms  ratio %.3f\n",
                    name.c_str(), static_cast<long long>(f.frames), pipeline * 1000, f.frames / pipeline,
                    ffmpeg * 1000, pipeline / ffmpeg);
        std::printf("  %-11s decoder and converter alone %7.1f ms  ratio %.3f; the track adds %+.1f %%\n", "",
                    decoder * 1000, decoder / ffmpeg, (pipeline / decoder - 1) * 100);
        std::printf("  %-11s %zu rounds; the overhead's median ratio %.3f +- %.3f (95 %%)\n", "", f.pipeline.size(),
                    bench::median(ratiosOf(f.pipeline, f.decoder)),
                    medianHalfWidth(ratiosOf(f.pipeline, f.decoder)));
        bench::summaryRow("track_overhead_" + name, f.pipeline, f.decoder, "s");
        bench::summaryRow("decode_vs_ffmpeg_" + name, f.pipeline, f.ffmpeg, "s");
    }
    return 0;
}
