// Software frame processing for display: the video frame processor turning decoded pictures
// into pooled display buffers (with and without a quarter-turn rotation), against a bare
// sws_scale of the same pictures to the same format in the same run. Per frame, for 1080p
// 8-bit H.264 and 4K 10-bit HEVC pictures decoded from generated fixtures. Prints the
// processor-to-bare ratios after the table, then the summary's quarter turn: the processor
// turning 1080p pictures against the same processor leaving them upright, in turns.

#include "bench/BenchSummary.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>

#include <chrono>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Measures the time VideoFrameProcessor takes per picture beside a plain sws_scale, and what a
// quarter turn adds. pictures decodes each fixture once into a static cache that owns the frames
// through FramePtr, which keeps decoding out of the timed loops. The benchmark functions cycle
// through those frames, and RatioReporter files the seconds per iteration in perFrameSeconds under
// the benchmark's name. main has to run the benchmarks before it looks those names up to print
// ratios. quarterTurnSummary comes last and does its own timing with two processors it keeps for
// all its runs.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Decodes the whole file into memory, in the order the decoder returns pictures. The FFmpeg
// objects are plain pointers, released by hand at the end.
std::vector<FramePtr> decodeAll(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        throw std::runtime_error("open " + path);
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    std::vector<FramePtr> frames;
    AVPacket* packet = av_packet_alloc();
    // A packet may yield no picture or several, so this receives until the decoder has nothing
    // more to give. The frame allocated for the last, failing attempt is freed by its FramePtr.
    auto drain = [&] {
        while (true) {
            FramePtr frame(av_frame_alloc());
            if (avcodec_receive_frame(context, frame.get()) != 0) break;
            frames.push_back(std::move(frame));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0) drain();
        // Each packet read holds a reference to its data, so it is released even when it belongs
        // to another stream or the decoder refused it.
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. It then hands out the pictures it
    // was holding back for reordering, which would otherwise be missing from the result.
    avcodec_send_packet(context, nullptr);
    drain();
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// The first call for a kind decodes, later ones return the stored list. The reference stays valid
// when the other kind is added, because a std::map does not move its elements.
const std::vector<FramePtr>& pictures(int kind) {
    static std::map<int, std::vector<FramePtr>> cache;
    auto it = cache.find(kind);
    if (it != cache.end()) return it->second;
    FixtureSpec fixture;
    fixture.container = "mkv";
    fixture.videoSource = "testsrc2";
    fixture.fps = 25;
    // Kind 0 is the 1080p fixture and any other value the 4K one. At 25 frames per second, 0.4 s
    // comes to about 10 pictures and 0.2 s to about 5.
    if (kind == 0) {
        fixture.name = "bench-1080p-h264";
        fixture.videoCodec = "h264";
        fixture.width = 1920;
        fixture.height = 1080;
        fixture.duration = 0.4;
    } else {
        fixture.name = "bench-4k-hevc10";
        fixture.videoCodec = "hevc";
        fixture.bitDepth = 10;
        fixture.width = 3840;
        fixture.height = 2160;
        fixture.duration = 0.2;
    }
    return cache[kind] = decodeAll(MediaFixtures::path(fixture));
}

const char* kindName(int kind) {
    return kind == 0 ? "1080p 8-bit" : "4K 10-bit";
}

// Wall-clock seconds for one iteration, which is one picture, keyed by the full benchmark name.
std::map<std::string, double> perFrameSeconds;

void BM_Processor(benchmark::State& state) {
    int kind = static_cast<int>(state.range(0));
    // Orientation 1 leaves the picture upright, 6 gives the quarter turn.
    int orientation = static_cast<int>(state.range(1));
    const auto& frames = pictures(kind);
    VideoFrameProcessor processor(25, std::nullopt, false, orientation, {1, 1});
    size_t i = 0;
    for (auto _ : state) {
        // The index wraps around: with 10 pictures, the eleventh iteration takes the first one
        // again.
        auto result = processor.change(frames[i++ % frames.size()].get());
        auto frame = std::static_pointer_cast<VideoFrame>(*result);
        if (!frame->corePixelBuffer) state.SkipWithError("no picture");
        benchmark::DoNotOptimize(frame);
    }
    state.SetLabel(std::string(kindName(kind)) + (orientation == 1 ? "" : ", rotated"));
    // kIsRate divides the iteration count by the elapsed time, which gives pictures per second.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_BareSwsScale(benchmark::State& state) {
    int kind = static_cast<int>(state.range(0));
    const auto& frames = pictures(kind);
    const AVFrame* first = frames.front().get();
    auto source = static_cast<AVPixelFormat>(first->format);
    AVPixelFormat target = compatiblePixelFormat(source);
    // Source and target have the same size, so this converts the pixel format without resizing.
    // The context is built from the first picture and serves for all, which relies on the fixture
    // keeping one size and format.
    SwsContext* context = sws_getContext(first->width, first->height, source, first->width, first->height,
                                         target, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    FramePtr out(av_frame_alloc());
    out->width = first->width;
    out->height = first->height;
    out->format = target;
    // Allocates from the width, height and format set above, so those must come first. The loop
    // then writes each picture into this one buffer, with no allocation in the timed part.
    av_frame_get_buffer(out.get(), 0);
    size_t i = 0;
    for (auto _ : state) {
        const AVFrame* in = frames[i++ % frames.size()].get();
        sws_scale(context, in->data, in->linesize, 0, in->height, out->data, out->linesize);
        // Makes the compiler treat the written pixels as used, so the conversion cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetLabel(kindName(kind));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// UseRealTime measures wall time and also adds /real_time to the benchmark's name; main looks the
// results up with that suffix.
BENCHMARK(BM_BareSwsScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Processor)
    ->Args({0, 1})
    ->Args({0, 6})
    ->Args({1, 1})
    ->Args({1, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Collects each run's time per frame to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The accumulated time is the total over all iterations in seconds, whatever unit the
        // table shows. Runs without iterations are left out, which also avoids a division by zero.
        for (const auto& run : runs)
            if (run.iterations > 0)
                perFrameSeconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
        ConsoleReporter::ReportRuns(runs);
    }
};

// Seconds per picture for one pass over the pictures, twice over.
double perPicture(VideoFrameProcessor& processor, const std::vector<FramePtr>& frames) {
    auto start = std::chrono::steady_clock::now();
    size_t n = 0;
    // With 10 pictures this makes 20 calls, and n ends at 20 as the divisor.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& frame : frames) {
            auto result = processor.change(frame.get());
            benchmark::DoNotOptimize(result);
            ++n;
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(n);
}

void quarterTurnSummary() {
    const auto& frames = pictures(0);
    VideoFrameProcessor upright(25, std::nullopt, false, 1, {1, 1});
    VideoFrameProcessor turned(25, std::nullopt, false, 6, {1, 1});
    perPicture(upright, frames);  // the pools fill before any timing
    perPicture(turned, frames);
    std::vector<double> turnedSeconds, uprightSeconds;
    for (int run = 0; run < 5; ++run) {
        // The order alternates: turned goes first in runs 0, 2 and 4, upright in runs 1 and 3. A
        // slow drift of the machine then does not fall on one side alone.
        if (run % 2) {
            uprightSeconds.push_back(perPicture(upright, frames));
            turnedSeconds.push_back(perPicture(turned, frames));
        } else {
            turnedSeconds.push_back(perPicture(turned, frames));
            uprightSeconds.push_back(perPicture(upright, frames));
        }
    }
    // Converts to the milliseconds named in the row: 0.0021 s becomes 2.1.
    for (auto* v : {&turnedSeconds, &uprightSeconds})
        for (double& s : *v) s *= 1e3;
    bench::summaryRow("quarter_turn_1080p", turnedSeconds, uprightSeconds, "ms");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int kind : {0, 1}) {
        auto bare = perFrameSeconds.find("BM_BareSwsScale/" + std::to_string(kind) + "/real_time");
        // A benchmark left out by a command-line filter has no entry, so its ratio is skipped.
        if (bare == perFrameSeconds.end()) continue;
        for (int orientation : {1, 6}) {
            auto processed = perFrameSeconds.find("BM_Processor/" + std::to_string(kind) + "/" +
                                                  std::to_string(orientation) + "/real_time");
            if (processed == perFrameSeconds.end()) continue;
            std::printf("%s%s: processor %.2f ms/frame, bare sws_scale %.2f ms/frame, ratio %.2f\n",
                        kindName(kind), orientation == 1 ? "" : " rotated", processed->second * 1e3,
                        bare->second * 1e3, processed->second / bare->second);
        }
    }
    quarterTurnSummary();
    return 0;
}
