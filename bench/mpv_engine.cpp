// The mpv engine and its frame grabber against mpv and ffmpeg themselves, in one run.
//
// 1. Thumbnails: one frame at mid-duration, 320 pixels wide, of a 1080p H.264 and a 4K HEVC
//    10-bit file, read locally and from the loopback nginx; the grabber in this process against
//    `ffmpeg -ss <mid> -i <file> -frames:v 1 -vf scale=320:-2 -f null -` (a process each time,
//    so its start is in its figure).
// 2. First frame: from creating the manager (libmpv start-up included, as the app makes one
//    for each play) to the first picture in the 1280x720 render view's sink, against mpv's
//    load in a running `mpv --no-config --idle` drawing into a 1280x720 window (SDL's software
//    renderer and dummy driver; one mpv for all rounds, as ours runs in a running process):
//    `loadfile` over its IPC socket to its `playback-restart`.
//    The same for a three-hour MP4 with its index at the end (moov after the media data, as a
//    camera or a plain remux writes it): the index of some 270 000 samples is read before the
//    first picture; there mpv is launched for each round and `loadfile` follows its start.
// 3. CPU seconds to play 60 s of 1080p H.264 + AAC, each player a child process, at the same
//    time: the engine rendering every frame into a 1280x720 rgb0 picture through libmpv's
//    software renderer (zimg scales and converts, null audio), against mpv doing the same work
//    through its own filter: `--vf=format=fmt=rgb0:w=1280:h=720:convert=yes` converts every
//    frame with zimg to a 1280x720 rgb0 picture before its null output (with the engine's zimg
//    thread count, so only the players' paths differ). mpv with no filter and no video output
//    plays beside them: ours less it is what the render costs, printed after the row.
//
// 4. A server that stops after 6 MB of the 1080p movie, or sends a byte every 5 s from there:
//    seconds from the stall to the engine's error end (the stall limit is 30 s), one play each.
//
// Every figure is the median of LUMORA_BENCH_ENGINE_ROUNDS rounds (default 3); the players take
// turns inside a round. Needs `scripts/peers start` (bench/run starts the peers), mpv and ffmpeg.

#include "bench/BenchMedia.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "bench/PlayerDriver.h"
#include "ArdoMPV/FFmpegController.h"
#include "ArdoMPV/MPVManager.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace bench;

int rounds() {
    return envRounds("LUMORA_BENCH_ENGINE_ROUNDS", 3);
}

// Ten seconds copied 1080 times: three hours, the index at the end (no faststart).
std::string threeHoursIndexAtEnd() {
    FixtureSpec tenSeconds;
    tenSeconds.name = "bench-3h-piece";
    tenSeconds.container = "mp4";
    tenSeconds.width = 160;
    tenSeconds.height = 120;
    tenSeconds.duration = 10;
    tenSeconds.videoBitrate = "100k";
    return MediaFixtures::fromArguments(
        {"-stream_loop", "1079", "-i", MediaFixtures::path(tenSeconds), "-c", "copy"}, "mp4",
        "bench-3h-index-at-end");
}

double middle(const std::string& location) {
    auto info = FFmpegController::probeVideoInfoForFile(location, std::nullopt);
    if (!info) return 0;
    const auto& duration = info->at("@mpv_duration");
    return std::holds_alternative<double>(duration) ? std::get<double>(duration) / 2 : 0;
}

std::optional<double> grabberThumbnail(const std::string& location) {
    double start = now();
    auto thumbnail = FFmpegController::generateThumbnailForFile(location, 320, 0.5, std::nullopt);
    if (!thumbnail || !thumbnail->image) return std::nullopt;
    return now() - start;
}

std::optional<double> ffmpegThumbnail(const std::string& location, double at) {
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.3f", at);
    double start = now();
    auto child = Child::spawn({"ffmpeg", "-v", "error", "-nostdin", "-ss", seek, "-i", location, "-frames:v", "1",
                               "-vf", "scale=320:-2", "-f", "null", "-"},
                              {}, false, false);
    if (!child) return std::nullopt;
    auto usage = child->wait(120);
    if (usage.exitCode != 0) return std::nullopt;
    return now() - start;
}

class Waiter : public MPVManagerDelegate {
public:
    void mpvPlaybackDidBecomeIdle() override { set(idle); }
    void mpvFileDidFailToLoad() override { set(failed); }
    bool wait(double seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return idle || failed; }) &&
               !failed;
    }

private:
    void set(bool& flag) {
        {
            std::lock_guard lock(mutex);
            flag = true;
        }
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool idle = false, failed = false;
};

std::optional<double> engineFirstFrame(const std::string& location) {
    auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
    // The view calls its observers on libmpv's render thread, which may still present a picture
    // after this returns (the manager's last holder can be its own event queue): the observer
    // owns what it touches.
    struct Shown {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<double> firstAt;
    };
    auto shown = std::make_shared<Shown>();
    const uint64_t token = view->addFrameObserver([shown](const RenderPixelBuffer&) {
        std::lock_guard lock(shown->mutex);
        if (!shown->firstAt) shown->firstAt = now();
        shown->changed.notify_all();
    });
    double start = now();
    auto manager = MPVManager::make(view);
    manager->setString("ao", "null");
    manager->command("loadfile", {location});
    std::optional<double> firstAt;
    {
        std::unique_lock lock(shown->mutex);
        shown->changed.wait_for(lock, std::chrono::seconds(60), [&] { return shown->firstAt.has_value(); });
        firstAt = shown->firstAt;
    }
    view->removeFrameObserver(token);
    if (!firstAt) return std::nullopt;
    return *firstAt - start;
}

std::optional<double> mpvFirstFrame(const std::string& location) {
    double start = now();
    Mpv mpv;
    if (!mpv.ok()) return std::nullopt;
    mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(location) + "]}");
    auto shown = mpv.waitEvent("playback-restart", 60);
    if (!shown) return std::nullopt;
    return *shown - start;
}

// The child that plays for the CPU figure: every frame rendered at 1280x720.
int enginePlayChild(const std::string& location, const std::string& seconds) {
    auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
    auto manager = MPVManager::make(view);
    auto waiter = std::make_shared<Waiter>();
    manager->setDelegate(waiter);
    manager->setString("ao", "null");
    manager->setString("end", seconds);
    manager->command("loadfile", {location});
    bool played = waiter->wait(std::atof(seconds.c_str()) * 3 + 60);
    std::printf("frames %llu\n", static_cast<unsigned long long>(view->presentedCount()));
    return played ? 0 : 1;
}

// When a file ended with an error.
class ErrorEnd : public MPVManagerDelegate {
public:
    void mpvFileDidEnd(FileEndReason reason) override {
        if (reason != FileEndReason::error) return;
        std::lock_guard lock(mutex);
        if (!endedAt) endedAt = now();
        changed.notify_all();
    }
    std::optional<double> wait(double seconds) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return endedAt.has_value(); });
        return endedAt;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<double> endedAt;
};

// Seconds from the server's stall (its last full-speed byte sent) to the error end.
std::optional<double> engineStallToError(bool trickles) {
    constexpr size_t stallAt = 6'000'000;
    HttpFake server;
    auto response = HttpFake::Response::file(playerMovie1080p(), "video/mp4");
    response.stopAt(stallAt, trickles ? std::optional(std::chrono::milliseconds(5000)) : std::nullopt);
    server.route("/movie.mp4", response);
    auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
    auto manager = MPVManager::make(view);
    auto ended = std::make_shared<ErrorEnd>();
    manager->setDelegate(ended);
    manager->setString("ao", "null");
    manager->command("loadfile", {server.url("/movie.mp4")});
    std::optional<double> stalled;
    for (double deadline = now() + 60; !stalled && now() < deadline; usleep(20000))
        if (server.bytesSent("/movie.mp4") >= stallAt) stalled = now();
    if (!stalled) return std::nullopt;
    auto end = ended->wait(120);
    if (!end) return std::nullopt;
    return *end - *stalled;
}

std::string selfPath;

}  // namespace

int main(int argc, char** argv) {
    // The app's heap policy, set first as the app's main sets it: the engine timed is the app's.
    retainFreedHeapMemory();
    selfPath = std::filesystem::canonical("/proc/self/exe").string();
    if (argc >= 4 && std::strcmp(argv[1], "--engine-play") == 0) return enginePlayChild(argv[2], argv[3]);
    const bool remote = Peers::available();
    if (!remote) std::fprintf(stderr, "mpv_engine: no loopback nginx (scripts/peers start): remote figures left out\n");
    int failures = 0;

    // 1. Thumbnails.
    struct Source {
        std::string figure, path;
    };
    for (const auto& source : {Source{"thumbnail_h264_1080p", h264_1080p()}, Source{"thumbnail_hevc10_4k", hevc10_4k()}}) {
        std::vector<std::pair<std::string, std::string>> places{{"local", source.path}};
        if (remote) places.push_back({"http", Peers::publish(source.path)});
        for (const auto& [where, location] : places) {
            const double at = middle(location);
            std::vector<double> ours, theirs;
            for (int round = 0; round < rounds(); ++round) {
                auto a = grabberThumbnail(location);
                auto b = ffmpegThumbnail(location, at);
                if (!a || !b) {
                    std::fprintf(stderr, "mpv_engine: a %s thumbnail failed (%s)\n", where.c_str(), location.c_str());
                    ++failures;
                    break;
                }
                ours.push_back(*a);
                theirs.push_back(*b);
            }
            summaryRow(source.figure + "_" + where, ours, theirs, "s");
        }
    }

    // 2. First frame.
    {
        const auto location = h264_1080p();
        std::vector<double> ours, theirs;
        // Drawing its pictures as ours are drawn (SDL's software renderer, a 1280x720 window of
        // SDL's dummy driver): the null output would not even convert the first one.
        Mpv running({"--vo=sdl", "--sdl-sw=yes", "--geometry=1280x720"}, {{"SDL_VIDEODRIVER", "dummy"}});
        // One untimed load on each side first: both start with their libraries and the file's
        // pages warm.
        engineFirstFrame(location);
        if (running.ok()) running.firstFrame(location, 60);
        for (int round = 0; round < rounds(); ++round) {
            auto a = engineFirstFrame(location);
            std::optional<double> b;
            if (running.ok()) b = running.firstFrame(location, 60);
            if (!a || !b) {
                std::fprintf(stderr, "mpv_engine: no first frame (%s)\n", a ? "mpv" : "engine");
                ++failures;
                break;
            }
            ours.push_back(*a);
            theirs.push_back(*b);
        }
        summaryRow("engine_first_frame", ours, theirs, "s");
    }
    {
        const auto location = threeHoursIndexAtEnd();
        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds(); ++round) {
            auto a = engineFirstFrame(location);
            auto b = mpvFirstFrame(location);
            if (!a || !b) {
                std::fprintf(stderr, "mpv_engine: no first frame of the three-hour file (%s)\n",
                             a ? "mpv" : "engine");
                ++failures;
                break;
            }
            ours.push_back(*a);
            theirs.push_back(*b);
        }
        summaryRow("engine_first_frame_3h_index_at_end", ours, theirs, "s");
    }

    // 3. CPU for 60 s of 1080p.
    {
        const auto location = playerMovie1080p();
        const std::vector<std::string> mpvPlay = {"mpv", "--no-config", "--vo=null", "--ao=null", "--really-quiet",
                                                  "--end=60"};
        auto converting = mpvPlay;
        converting.insert(converting.end(), {"--vf=format=fmt=rgb0:w=1280:h=720:convert=yes", "--zimg-threads=2"});
        converting.push_back(location);
        auto plain = mpvPlay;
        plain.push_back(location);
        std::vector<double> ours, theirs, undrawn;
        for (int round = 0; round < rounds(); ++round) {
            auto engine = Child::spawn({selfPath, "--engine-play", location, "60"}, {}, true, false);
            auto mpv = Child::spawn(converting, {}, false, false);
            auto mpvUndrawn = Child::spawn(plain, {}, false, false);
            if (!engine || !mpv || !mpvUndrawn) {
                ++failures;
                break;
            }
            auto engineUsage = engine->wait(300);
            auto mpvUsage = mpv->wait(300);
            auto undrawnUsage = mpvUndrawn->wait(300);
            if (engineUsage.exitCode != 0 || mpvUsage.exitCode != 0 || undrawnUsage.exitCode != 0) {
                std::fprintf(stderr, "mpv_engine: a 60 s play failed (engine %d, mpv %d, mpv undrawn %d)\n",
                             engineUsage.exitCode, mpvUsage.exitCode, undrawnUsage.exitCode);
                ++failures;
                break;
            }
            std::printf("engine round %d: %s", round, engine->outText().c_str());
            ours.push_back(engineUsage.cpuSeconds);
            theirs.push_back(mpvUsage.cpuSeconds);
            undrawn.push_back(undrawnUsage.cpuSeconds);
        }
        summaryRow("engine_cpu_60s_rendered", ours, theirs, "cpu s");
        if (!ours.empty())
            std::printf("mpv_engine: the software render at 1280x720 costs %.1f CPU s per minute of 1080p "
                        "(engine %.1f s, mpv converting %.1f s, mpv with no video output %.1f s)\n",
                        median(ours) - median(undrawn), median(ours), median(theirs), median(undrawn));
    }

    // 4. Stalls.
    for (bool trickles : {false, true}) {
        auto t = engineStallToError(trickles);
        if (!t) {
            std::fprintf(stderr, "mpv_engine: no error end after the server %s\n",
                         trickles ? "began to trickle" : "stalled");
            ++failures;
            continue;
        }
        summaryValue(trickles ? "stall_to_error_trickle_mpv_engine_s" : "stall_to_error_mid_file_mpv_engine_s", {*t},
                     "s");
    }
    return failures ? 1 : 0;
}
