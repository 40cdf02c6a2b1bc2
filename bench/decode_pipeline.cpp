// Decode-only throughput of the player core's pipeline against the ffmpeg command.
//
// Each file is demuxed with libavformat and its video packets handed to a video decode track
// (its own decode thread, the 4-frame sorted render queue, the stream's decoder and frame
// converter); a consumer pops every frame as a pixel buffer ready for display until the track
// reports its end. The same file is decoded by `ffmpeg -i FILE -f null -` in the same run.
// The figure is the ratio of the two wall times: the pipeline's own overhead (queues, threads,
// conversion into displayable pixel buffers) on top of FFmpeg's decoding.
//
// Files: a 1080p H.264 and a 4K HEVC 10-bit fixture, generated on first use (cached).

#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string h264_1080p() {
    FixtureSpec fixture;
    fixture.name = "bench-h264-1080p";
    fixture.width = 1920;
    fixture.height = 1080;
    fixture.fps = 30;
    fixture.duration = 10;
    fixture.videoBitrate = "8M";
    return MediaFixtures::path(fixture);
}

std::string hevc10_4k() {
    FixtureSpec fixture;
    fixture.name = "bench-hevc10-4k";
    fixture.videoCodec = "hevc";
    fixture.bitDepth = 10;
    fixture.width = 3840;
    fixture.height = 2160;
    fixture.fps = 25;
    fixture.duration = 4;
    fixture.videoBitrate = "20M";
    return MediaFixtures::path(fixture);
}

struct Figures {
    double decoderSeconds = 0;
    int decoderRuns = 0;
    double pipelineSeconds = 0;
    double ffmpegSeconds = 0;
    int64_t frames = 0;
    int runs = 0;
    int ffmpegRuns = 0;
};
std::map<std::string, Figures> figures;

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
    auto start = Clock::now();
    track->decode();
    std::thread reader([&] {
        while (true) {
            auto packet = std::make_shared<KZPacket>();
            if (av_read_frame(context, packet->corePacket()) < 0) break;
            if (packet->corePacket()->stream_index != video->streamIndex()) continue;
            packet->loadFromCorePacket();
            packet->setStream(video);
            track->putPacket(std::move(packet));
        }
        track->setIsEOF(true);
    });
    frames = 0;
    while (true) {
        auto frame = track->getOutputRender();
        if (frame) {
            if (frame->corePixelBuffer && frame->corePixelBuffer->cvPixelBuffer()) ++frames;
            continue;
        }
        if (track->state() == DecodingState::finished && track->frameCount() == 0) break;
        if (track->state() == DecodingState::failed) break;
        std::this_thread::yield();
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
    while (true) {
        auto packet = std::make_shared<KZPacket>();
        if (av_read_frame(context, packet->corePacket()) < 0) break;
        if (packet->corePacket()->stream_index != video->streamIndex()) continue;
        packet->loadFromCorePacket();
        packet->setStream(video);
        decoder.decodeFrame(packet, count);
        last = packet;
    }
    decoder.drain(last, count);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    decoder.shutdown();
    avformat_close_input(&context);
    return frames > 0 ? seconds : -1;
}

double decodeWithFFmpeg(const std::string& path) {
    auto start = Clock::now();
    auto result = Subprocess::run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "null", "-"});
    if (result.exitCode != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Pipeline(benchmark::State& state, const std::string& name, std::string (*file)()) {
    std::string path = file();
    for (auto _ : state) {
        int64_t frames = 0;
        double seconds = decodeThroughPipeline(path, frames);
        if (seconds < 0) {
            state.SkipWithError("pipeline failed");
            return;
        }
        state.SetIterationTime(seconds);
        auto& f = figures[name];
        f.pipelineSeconds += seconds;
        f.frames = frames;
        ++f.runs;
        state.counters["frames"] = static_cast<double>(frames);
    }
}

void BM_FFmpeg(benchmark::State& state, const std::string& name, std::string (*file)()) {
    std::string path = file();
    for (auto _ : state) {
        double seconds = decodeWithFFmpeg(path);
        if (seconds < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(seconds);
        figures[name].ffmpegSeconds += seconds;
        ++figures[name].ffmpegRuns;
    }
}

void BM_DecoderOnly(benchmark::State& state, const std::string& name, std::string (*file)()) {
    std::string path = file();
    for (auto _ : state) {
        double seconds = decodeWithDecoderOnly(path);
        if (seconds < 0) {
            state.SkipWithError("decoder failed");
            return;
        }
        state.SetIterationTime(seconds);
        figures[name].decoderSeconds += seconds;
        ++figures[name].decoderRuns;
    }
}

// Interleaved so all see the same machine state.
#define LUMORA_DECODE_BENCH(fn, id, label, file) \
    BENCHMARK_CAPTURE(fn, id, label, file)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond)
LUMORA_DECODE_BENCH(BM_FFmpeg, h264_1080p, "h264 1080p", h264_1080p);
LUMORA_DECODE_BENCH(BM_Pipeline, h264_1080p, "h264 1080p", h264_1080p);
LUMORA_DECODE_BENCH(BM_DecoderOnly, h264_1080p, "h264 1080p", h264_1080p);
LUMORA_DECODE_BENCH(BM_FFmpeg, hevc10_4k, "hevc10 4k", hevc10_4k);
LUMORA_DECODE_BENCH(BM_Pipeline, hevc10_4k, "hevc10 4k", hevc10_4k);
LUMORA_DECODE_BENCH(BM_DecoderOnly, hevc10_4k, "hevc10 4k", hevc10_4k);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\nDecode throughput, pipeline against `ffmpeg -i FILE -f null -` (wall time, mean of runs):\n");
    for (const auto& [name, f] : figures) {
        if (f.runs == 0 || f.ffmpegRuns == 0) continue;
        double pipeline = f.pipelineSeconds / f.runs;
        double ffmpeg = f.ffmpegSeconds / f.ffmpegRuns;
        std::printf("  %-11s %5lld frames  pipeline %7.1f ms (%6.1f fps)  ffmpeg %7.1f ms  ratio %.3f  "
                    "overhead %+.1f %%\n",
                    name.c_str(), static_cast<long long>(f.frames), pipeline * 1000, f.frames / pipeline,
                    ffmpeg * 1000, pipeline / ffmpeg, (pipeline / ffmpeg - 1) * 100);
        if (f.decoderRuns > 0) {
            double decoder = f.decoderSeconds / f.decoderRuns;
            std::printf("  %-11s decoder and converter alone %7.1f ms  ratio %.3f; the track adds %+.1f %%\n",
                        "", decoder * 1000, decoder / ffmpeg, (pipeline / decoder - 1) * 100);
        }
    }
    return 0;
}
