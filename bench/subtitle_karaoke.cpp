// Heavy karaoke subtitles: 20 000 ASS events with syllable sweeps (\kf), 200 on screen at once,
// over a 1280x720 video. Milliseconds a frame for 10 s of the film, from 20 s on, where the
// screen is full:
// - Lumora: the core's libass renderer asked for each frame of a 25 fps play at a 1280x720 view
//   (scale 1, the desktop window), as the player layer's tick asks it, image composited.
// - peer: the mpv engine drawing the same video with the same script through libmpv's software
//   renderer into a 1280x720 view, untimed (every frame drawn as fast as it can be): its whole
//   frame (decoding, subtitles, conversion), the time of its frames over their count.
// A frame of a 25 fps film lasts 40 ms. Medians of LUMORA_BENCH_KARAOKE_ROUNDS rounds (3).

#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "ArdoMPV/MPVManager.h"
#include "KZPlayerCore/Subtitles/LibASSParser.h"
#include "KZPlayerCore/Subtitles/SubtitleFontSize.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "tests/support/MediaFixtures.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <random>
#include <thread>

namespace {

using namespace bench;

constexpr double kFrom = 20, kSeconds = 10, kFps = 25;
constexpr CGSize kView{1280, 720};

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string timestamp(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%05.2f", int(t / 3600), int(t / 60) % 60, std::fmod(t, 60.0));
    return text;
}

// One event every 50 ms for 10 s each, at random places, six swept syllables each.
std::string karaokeScript() {
    std::string script =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 1280\nPlayResY: 720\nScaledBorderAndShadow: yes\n\n"
        "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
        "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
        "Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Kara,DejaVu Sans,28,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,7,10,10,"
        "10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    std::mt19937 rng(20270101);
    std::uniform_int_distribution<int> x(0, 1100), y(0, 690), length(20, 60);
    for (int i = 0; i < 20000; ++i) {
        double start = i * 0.05;
        std::string line = "Dialogue: 0," + timestamp(start) + "," + timestamp(start + 10) + ",Kara,,0,0,0,,{\\pos(" +
                           std::to_string(x(rng)) + "," + std::to_string(y(rng)) + ")}";
        for (const char* syllable : {"Ka", "ra", "o", "ke ", "line "})
            line += "{\\kf" + std::to_string(length(rng)) + "}" + syllable;
        line += "{\\kf" + std::to_string(length(rng)) + "}" + std::to_string(i) + "\n";
        script += line;
    }
    return script;
}

const std::string& scriptPath() {
    static const std::string path = MediaFixtures::textFile(karaokeScript(), "ass", "bench-karaoke");
    return path;
}

const std::string& videoPath() {
    static const std::string path = MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "color=c=0x203040:s=1280x720:r=25:d=32", "-c:v", "libx264", "-preset", "ultrafast",
         "-g", "25", "-pix_fmt", "yuv420p"},
        "mkv", "bench-karaoke-video");
    return path;
}

std::string readAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string text;
    if (!f) return text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    return text;
}

// The core: one lookup a frame, waited for as the layer's tick would wait for its cues.
double coreMsPerFrame() {
    UITraitCollection traits;
    traits.userInterfaceIdiom = UIUserInterfaceIdiom::pad;
    traits.displayScale = 1;
    setSubtitleTraitCollection(traits);
    auto parser = LibASSParser::make(readAll(scriptPath()), ColorRange::sdr, std::nullopt);
    if (!parser->hasTrack()) return NAN;
    auto lookup = [&](double time) {
        std::promise<void> done;
        parser->search(time, kView, [&](SubtitleEntries) { done.set_value(); });
        done.get_future().wait();
    };
    lookup(kFrom - 1 / kFps); // libass loads its fonts on the first frame
    const int frames = int(kSeconds * kFps);
    double start = now();
    for (int i = 0; i < frames; ++i) lookup(kFrom + i / kFps);
    return (now() - start) * 1000 / frames;
}

class Ended : public MPVManagerDelegate {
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

// The mpv engine: its frames from the first one at kFrom to the end, drawn untimed.
double engineMsPerFrame() {
    auto view = MetalRenderView::make({{0, 0}, kView});
    struct Shown {
        std::mutex mutex;
        double first = 0, last = 0;
        uint64_t count = 0;
    };
    auto shown = std::make_shared<Shown>();
    const uint64_t token = view->addFrameObserver([shown](const RenderPixelBuffer&) {
        std::lock_guard lock(shown->mutex);
        double t = now();
        if (shown->count++ == 0) shown->first = t;
        shown->last = t;
    });
    auto manager = MPVManager::make(view);
    auto ended = std::make_shared<Ended>();
    manager->setDelegate(ended);
    manager->setString("ao", "null");
    manager->setString("untimed", "yes");
    manager->setString("start", std::to_string(kFrom));
    manager->setString("end", std::to_string(kFrom + kSeconds));
    manager->setString("sub-files", scriptPath());
    manager->command("loadfile", {videoPath()});
    bool done = ended->wait(kSeconds * 30 + 60);
    view->removeFrameObserver(token);
    std::lock_guard lock(shown->mutex);
    if (!done || shown->count < 2) return NAN;
    return (shown->last - shown->first) * 1000 / double(shown->count - 1);
}

std::vector<double> coreRuns, engineRuns;

void BM_KaraokeFrame(benchmark::State& state) {
    for (auto _ : state) {
        // Turns alternate which goes first, so a change of the machine's load hits both.
        bool coreFirst = coreRuns.size() % 2 == 0;
        double core = NAN, engine = NAN;
        if (coreFirst) core = coreMsPerFrame();
        engine = engineMsPerFrame();
        if (!coreFirst) core = coreMsPerFrame();
        coreRuns.push_back(core);
        engineRuns.push_back(engine);
        state.SetIterationTime(core / 1000);
        std::printf("round %zu: core %.1f ms a frame, mpv engine %.1f ms a frame\n", coreRuns.size(), core, engine);
    }
}

} // namespace

int main(int argc, char** argv) {
    setenv("KZPLAYER_LOG_LEVEL", "warning", 0);
    std::printf("fixtures %s, %s\n", scriptPath().c_str(), videoPath().c_str());
    benchmark::RegisterBenchmark("BM_KaraokeFrame", BM_KaraokeFrame)
        ->Iterations(envRounds("LUMORA_BENCH_KARAOKE_ROUNDS", 3))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (!runBenchmarks(argc, argv)) return 1;
    summaryRow("karaoke_subtitle_frame_ms", coreRuns, engineRuns, "ms");
    return 0;
}
