// The player core against mpv and ffplay, on the same files in one run.
//
// 1. First frame: from creating the player to the first video frame presented, for a local
//    file and for the same file from the loopback nginx.
//    - Lumora: the player layer is made in this process (it prepares and plays at once); the
//      frame counts as presented when its engine's display layer hands it to its sink (the
//      sink here stamps it, then puts it on the view as the view's own sink does). The stages
//      on the way (open, stream info, first packet, first decoded frame, outputs started,
//      first frame enqueued) are printed too, to show where the time goes.
//    - mpv (--vo=null --ao=null): one idle mpv per run, driven over its JSON IPC socket; from
//      `loadfile` to the `playback-restart` event (the first frame shown, playback started).
//    - ffplay: it has no remote control, so it is timed from process launch to the first
//      picture out of its filter graph (a `showinfo` line on stderr), SDL's dummy drivers.
//      Lumora is timed the same way for that ratio: this program re-run as a child that prints
//      when its first frame was presented.
// 2. Seeks: 20 random positions (one seed for every player) on the local file while playing;
//    from the request to the first frame presented at the new position (Lumora: a frame whose
//    time lies at the target, both players seek exactly; mpv: `seek T absolute+exact` to
//    `playback-restart`). ffplay cannot be told to seek headlessly: its figure is its
//    launch-to-first-frame time with `-ss T` less the same at 0 (a keyframe seek), noisy.
// 3. CPU seconds and peak resident memory to play 60 s of 1080p H.264 + AAC in real time, each
//    player a child process (wait4's rusage), the five of a round playing at the same time: Lumora (this
//    program as a child), mpv with null outputs, mpv drawing (`--vo=sdl` with SDL's software renderer into a
//    1280x720 dummy window), and ffplay into SDL's dummy window (it decodes the video and draws it with SDL's
//    software renderer). Peak memory drawn is held against the drawing mpv (and ffplay), the
//    stamped play against mpv's null output; against ffplay and mpv's null output Lumora may
//    hold the packets of its buffering limit (30 s) on top, where they read about a second
//    ahead. `ffplay -nodisp` is not used here: it turns video decoding off
//    altogether. Lumora plays twice:
//    - drawn: the engine's view fills the root view of a 1280x720 window in the app's desktop
//      host (SDL's dummy driver), whose loop runs the main queue and redraws the scene, so
//      pictures are converted and drawn as in the app. The child reports the pictures its
//      view converted and the frames the host drew; the summary warns when far fewer pictures
//      were converted than the video has frames.
//    - stamped: frames only stamped, no view in a window (the like of mpv's null output).
//
// 4. The idle app: the Lumora program itself in its window (SDL's dummy driver), the share of a
//    core it uses over 10 s with nothing changing.
// 5. The first frames and seeks again with the program and mpv pinned to 2 and to 8 cores
//    (where the machine has more), as figures of their own ("_cores2", "_cores8"); and the first
//    frames with every core busy: a busy loop on all cores but one ("_cores_busy").
// 6. A real network link: the first frame and the seeks (fewer positions) with the movie served
//    at 10 Mbit/s by the loopback fake, Lumora and mpv on the same server in one run.
// 7. A server that stops after 6 MB, or sends a byte every 5 s from there: seconds from the
//    stall to Lumora's error report (the stall limit is 30 s).
//
// Every figure is the median of several rounds; the players take turns inside a round so
// that a change of the machine's load hits all of them. The summary prints the medians, the
// ratios Lumora / mpv and Lumora / ffplay, the aims, and the load average.
//
// Needs `scripts/peers start`, mpv and ffplay (bench/run starts the peers). Runs about 8
// minutes; LUMORA_BENCH_PLAYER_ROUNDS sets the rounds of every part (default 5 for first
// frames, 3 for seeks and for the 60 s plays), --benchmark_filter picks parts.

#include "bench/BenchMedia.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "bench/BusyCores.h"
#include "bench/PlayerDriver.h"
#include "KZPlayerCore/Decode/AsynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/PictureBufferPool.h"
#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "Platform/CoreMedia/PageBlockCache.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/SDLWindowHost.h"
#include "Platform/UIKit/UIViewController.h"
#include "Platform/UIKit/UIWindow.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <poll.h>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace bench;
using Steady = std::chrono::steady_clock;

constexpr double kPlaySeconds = 60;
constexpr int kMovieFps = 25;
// The window the drawn play shows the video in, in points at scale 1: a desktop window.
constexpr CGSize kWindowSize{1280, 720};
constexpr int kSeeks = 20;
constexpr unsigned kSeekSeed = 20261217;

std::string selfPath;

// Set in a re-run of this program pinned to fewer cores ("2", "8"): its figures carry the count.
std::string pinnedCores() {
    const char* value = std::getenv("LUMORA_BENCH_PLAYER_PINNED");
    return value ? value : "";
}

// Set in a re-run of this program while busy loops take every core but one.
bool coresBusy() {
    return std::getenv("LUMORA_BENCH_PLAYER_BUSY") != nullptr;
}

int rounds(int fallback) {
    return bench::envRounds("LUMORA_BENCH_PLAYER_ROUNDS", fallback);
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[96];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f on %u CPUs", one, five, fifteen,
                  std::thread::hardware_concurrency());
    return text;
}

// The movie every figure plays (kMovieFps frames a second).
const std::string& moviePath() {
    static const std::string path = bench::playerMovie1080p();
    return path;
}

const std::string& movieURL() {
    static const std::string url = Peers::publish(moviePath(), "bench-player-1080p.mp4");
    return url;
}

// Each at least 3 s from the one before: the player layer makes no seek to a target within a
// second of the playhead.
std::vector<double> seekPositions() {
    std::mt19937 rng(kSeekSeed);
    std::uniform_real_distribution<double> position(2.0, 55.0);
    std::vector<double> out;
    while (static_cast<int>(out.size()) < kSeeks) {
        double p = std::round(position(rng) * 100) / 100;
        if (out.empty() || std::fabs(p - out.back()) >= 3.0) out.push_back(p);
    }
    return out;
}

double median(std::vector<double> values) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Samples {
    std::map<std::string, std::vector<double>> values;  // "player/measure" -> samples
    void add(const std::string& key, std::optional<double> value) {
        if (value) values[key].push_back(*value);
    }
    void add(const std::string& key, const std::vector<double>& more) {
        auto& v = values[key];
        v.insert(v.end(), more.begin(), more.end());
    }
    double median(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? NAN : ::median(it->second);
    }
    size_t count(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? 0 : it->second.size();
    }
};
Samples samples;

// ---- Lumora

// The desktop host the drawn play runs in, while there is one: its loop then runs the main
// queue and redraws, as the app's does.
SDLWindowHost* windowHost = nullptr;

// Pumps the main queue until `condition` holds (true) or `timeout` seconds passed (false);
// through the window host when there is one.
bool pumpUntil(const std::function<bool()>& condition, double timeout) {
    if (!windowHost) return MainLoop::runUntil(condition, timeout);
    double deadline = now() + timeout;
    while (!condition()) {
        double left = deadline - now();
        if (left <= 0) return false;
        // Main work wakes the host at once; the wait only bounds how late a condition set on
        // another thread is seen.
        if (!windowHost->runOnce(std::min(0.05, left))) return condition();
    }
    return true;
}

// A window of the app's desktop host with a root view controller, as the app shows its
// player screen; a view put in it is laid out and drawn whenever the scene changes.
class DrawingWindow {
public:
    Status open() {
        if (auto error = host_.open("Lumora", kWindowSize)) return error;
        window_ = UIWindow::make(host_.scene());
        root_ = UIViewController::make();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        windowHost = &host_;
        return std::nullopt;
    }
    ~DrawingWindow() {
        if (windowHost == &host_) windowHost = nullptr;
    }
    // `view` fills the root view and follows its size.
    void show(const std::shared_ptr<UIView>& view) {
        auto container = root_->view();
        view->setFrame(container->bounds());
        view->autoresizingMask = UIViewAutoresizing::flexibleWidth | UIViewAutoresizing::flexibleHeight;
        container->addSubview(view);
    }
    size_t framesDrawn() const { return host_.framesDrawn(); }

private:
    SDLWindowHost host_;
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIViewController> root_;
};

// Stamps every frame the display layer hands on, then puts it on the view as the view's own
// sink does (unless only stamping).
class FrameProbe : public VideoDisplaySink {
public:
    FrameProbe(std::weak_ptr<AVSampleBufferDisplayView> view, bool present) : view_(std::move(view)), present_(present) {}

    void display(const DisplayedFrame& frame) override {
        double at = now();
        {
            std::lock_guard lock(mutex_);
            if (count_ == 0) first_ = at;
            ++count_;
            last_ = {at, frame.presentationTime.seconds()};
            // The first frame after a seek request that lies at its target.
            if (seekTarget_ && !seekShown_ && at >= seekRequested_ && last_.second >= *seekTarget_ - 0.06 &&
                last_.second < *seekTarget_ + 1.0)
                seekShown_ = at;
        }
        if (!present_) return;
        // Under the lock, so that no strong reference to the view outlives detach(): the view
        // must go on the main thread with the engine, never on the presentation thread.
        std::lock_guard lock(viewMutex_);
        if (auto view = view_.lock()) view->present(frame);
    }
    // Stops handing frames to the view; call on the main thread before releasing the engine.
    void detach() {
        std::lock_guard lock(viewMutex_);
        view_.reset();
    }

    size_t count() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    double firstTime() const {
        std::lock_guard lock(mutex_);
        return first_;
    }
    double lastMediaTime() const {
        std::lock_guard lock(mutex_);
        return last_.second;
    }
    void expectSeek(double target, double requested) {
        std::lock_guard lock(mutex_);
        seekTarget_ = target;
        seekRequested_ = requested;
        seekShown_.reset();
    }
    std::optional<double> seekShown() const {
        std::lock_guard lock(mutex_);
        return seekShown_;
    }

private:
    std::mutex viewMutex_;
    std::weak_ptr<AVSampleBufferDisplayView> view_;
    bool present_;
    mutable std::mutex mutex_;
    size_t count_ = 0;
    double first_ = 0;
    std::pair<double, double> last_{0, 0};
    std::optional<double> seekTarget_;
    double seekRequested_ = 0;
    std::optional<double> seekShown_;
};

// When the layer went ready and when its buffering completed (the engine's outputs started),
// as the reports reach the main thread.
class StageDelegate : public KZPlayerLayerDelegate {
public:
    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override {
        double at = now();
        if (state == KZPlayerState::readyToPlay && ready == 0) ready = at;
        if (state == KZPlayerState::bufferingCompleted) {
            lastPlayable = at;
            if (playable == 0) playable = at;
        }
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, double, double, double) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>&) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
    double ready = 0;
    double playable = 0;
    double lastPlayable = 0;
};

// One player as the app makes it: a player layer for a URL with default options (it prepares
// and plays at once), its engine's display layer's frames stamped on the way to the view.
struct LumoraPlayer {
    double created = now();
    std::shared_ptr<StageDelegate> stages = std::make_shared<StageDelegate>();
    std::shared_ptr<FrameProbe> probe;
    std::shared_ptr<KZPlayerLayer> layer;
    std::shared_ptr<KZPlayer> engine;
    double clockOffset = now() - ::Clock::currentTime();  // now() less the player core's clock

    LumoraPlayer(const std::string& location, bool present) {
        auto url = location.find("://") != std::string::npos ? *URL::string(location) : URL::fileURLWithPath(location);
        // The layer's own engine, with the probe put on its display layer before anything opens.
        layer = KZPlayerLayer::make(url, std::make_shared<KZOptions>(), stages,
                                    [this, present](const URL& u, std::shared_ptr<KZOptions> options) {
                                        auto made = KZPlayerLayer::makeDefaultEngine(u, std::move(options));
                                        engine = std::dynamic_pointer_cast<KZPlayer>(made);
                                        if (engine) {
                                            auto view = engine->videoView();
                                            probe = std::make_shared<FrameProbe>(view->displayView(), present);
                                            view->displayLayer()->setSink(probe);
                                        }
                                        return made;
                                    });
        if (!probe) {
            std::fprintf(stderr, "player_playback: the layer's engine is not a KZPlayer\n");
            std::exit(3);
        }
    }
    ~LumoraPlayer() {
        layer->stop();
        probe->detach();
        engine->item()->waitUntilIdle();
        MainLoop::runFor(0.02);
    }
    // When, as seen from the main loop, the engine's load state was playable, its video track
    // held a decoded frame, and its display layer held a frame waiting for its time.
    struct Marks {
        double playable = 0;
        double decoded = 0;
        double enqueued = 0;
    };
    void mark(Marks& m) const {
        double at = now();
        if (m.playable == 0 && engine->loadState() == MediaLoadState::playable) m.playable = at;
        auto track = engine->item()->videoTrack();
        if (m.decoded == 0 && track && track->frameCount() > 0) m.decoded = at;
        if (m.enqueued == 0 && engine->videoView()->displayLayer()->pendingCount() > 0) m.enqueued = at;
    }
    Marks startMarks;
    bool waitFirstFrame(double timeout = 30) {
        return pumpUntil(
            [&] {
                mark(startMarks);
                return probe->count() > 0;
            },
            timeout);
    }
    // The first picture may show before the outputs run: the start's stages then wait for them.
    bool waitPlayable(double timeout = 30) {
        return pumpUntil(
            [&] {
                mark(startMarks);
                return startMarks.playable > 0;
            },
            timeout);
    }
    // Seconds from creation to each stage of the start that has been passed, in order.
    std::vector<std::pair<std::string, double>> startStages() const {
        auto m = layer->options()->timeMetrics.get();
        std::vector<std::pair<std::string, double>> out;
        auto add = [&](const char* name, double coreTime) {
            if (coreTime > 0) out.emplace_back(name, coreTime + clockOffset - created);
        };
        add("1 layer made, prepare called", m.prepareTime);
        add("2 input opening", m.openningInputTime);
        add("3 input opened", m.openedInputTime);
        add("4 stream info found", m.foundStreamInfoTime);
        add("5 first video packet read", m.firtVideoReadTime);
        add("5 first video packet decoded", m.firstDecodeVideoTime);
        add("6 item opened (engine told)", m.sourceReadyTime);
        if (stages->ready > 0) out.emplace_back("7 readyToPlay reported", stages->ready - created);
        double shown = probe->firstTime();
        // A stage the main loop did not see before the frame came passed with it.
        auto seen = [&](double t) { return t > 0 ? std::min(t, shown) : shown; };
        out.emplace_back("8 load state playable (outputs run)",
                         (startMarks.playable > 0 ? startMarks.playable : shown) - created);
        out.emplace_back("9 first frame decoded (render queue)", seen(startMarks.decoded) - created);
        out.emplace_back("a first frame enqueued for display", seen(startMarks.enqueued) - created);
        out.emplace_back("b first frame presented", shown - created);
        return out;
    }
};

// Seek latencies in seconds over `positions`, playing.
std::vector<double> lumoraSeeks(const std::string& location, const std::vector<double>& positions) {
    std::vector<double> out;
    LumoraPlayer lumora(location, true);
    if (!lumora.waitFirstFrame()) return out;
    MainLoop::runFor(0.5);
    for (double target : positions) {
        double requested = now();
        lumora.probe->expectSeek(target, requested);
        double completedAt = 0;
        bool finished = false;
        // A seek that resumes playback, as the player screen makes it.
        lumora.layer->seek(target, true, [&](bool result) {
            finished = result;
            completedAt = now();
        });
        LumoraPlayer::Marks marks;
        bool shown = MainLoop::runUntil(
            [&] {
                // Queues and the load state only count once the seek has flushed them.
                if (completedAt > 0) lumora.mark(marks);
                return lumora.probe->seekShown().has_value();
            },
            20);
        if (!shown || !finished) {
            std::fprintf(stderr,
                         "player_playback: Lumora showed no frame at %.2f s (after %zu seeks; completion %s; %zu "
                         "frames, the last at %.3f s; playback state %d, load state %d, item state %d)\n",
                         target, out.size(), completedAt == 0 ? "none" : finished ? "true" : "false",
                         lumora.probe->count(), lumora.probe->lastMediaTime(),
                         static_cast<int>(lumora.engine->playbackState()), static_cast<int>(lumora.engine->loadState()),
                         static_cast<int>(lumora.engine->item()->state()));
            return {};
        }
        double at = *lumora.probe->seekShown();
        auto seen = [&](double t) { return (t > 0 ? std::min(t, at) : at) - requested; };
        out.push_back(at - requested);
        samples.add("lumora/seekstage/1 completion called", completedAt - requested);
        samples.add("lumora/seekstage/2 load state playable (outputs run)", seen(marks.playable));
        samples.add("lumora/seekstage/3 frame at the target decoded", seen(marks.decoded));
        samples.add("lumora/seekstage/4 enqueued for display", seen(marks.enqueued));
        samples.add("lumora/seekstage/5 presented", at - requested);
        MainLoop::runFor(0.3);
    }
    return out;
}

// The resident memory of a process ("self": this one), 0 when it cannot be read.
double residentMiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// What a layer cycle's reading holds besides the code: the resident memory of the threads'
// malloc arenas (their heaps are 64 MiB-aligned mappings of their own; in use, or freed and
// kept until a trim or the next start's release), and the picture memory kept for the next start.
std::string keptMemory() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    int arenas = 0;
    double arenaKiB = 0;
    bool inArena = false;
    while (std::getline(smaps, line)) {
        unsigned long long start = 0, end = 0;
        char perms[8] = {}, path[16] = {};
        unsigned long long offset = 0, inode = 0;
        char device[16] = {};
        int fields = std::sscanf(line.c_str(), "%llx-%llx %7s %llx %15s %llu %15s", &start, &end, perms,
                                 &offset, device, &inode, path);
        if (fields >= 6) {
            inArena = fields == 6 && start % (64ull << 20) == 0;
            arenas += inArena;
        } else if (inArena && line.rfind("Rss:", 0) == 0) {
            arenaKiB += std::atof(line.c_str() + 4);
        }
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "%d thread arenas holding %.0f MiB; pictures kept %.0f MiB, converted %.0f MiB", arenas,
                  arenaKiB / 1024, PictureBufferPool::keptBytes() / double(1 << 20),
                  CVPixelBuffer::planeMemory().keptBytes() / double(1 << 20));
    return text;
}

// Child modes (this program re-run): print one line on stdout and exit.
//   --lumora-first-frame URL: the steady-clock time of the first frame presented.
//   --lumora-play URL SECONDS [--stamp-only]: plays that much media in a window of the desktop
//      host (--stamp-only: in no window, frames only stamped); prints frames and media time, the
//      pictures the view converted and the frames the host drew.
//   --lumora-repeat URL N: N layers one after another in this process; each one's milliseconds
//      from creation to its first frame presented (the first load is the cold one).
//   --lumora-cycles URL N: N layers one after another; the resident memory after each, and how
//      many layers, engines and items outlived their end.
int lumoraChild(int argc, char** argv) {
    // The answer goes to the parent on a copy of stdout; stdout itself is silenced, as parts
    // of the player may print to it.
    FILE* out = fdopen(dup(STDOUT_FILENO), "w");
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (!out || null < 0 || dup2(null, STDOUT_FILENO) < 0) return 2;
    close(null);
    std::string mode = argv[1];
    std::string location = argc > 2 ? argv[2] : "";
    if (mode == "--lumora-first-frame") {
        LumoraPlayer lumora(location, true);
        if (!lumora.waitFirstFrame()) return 1;
        std::fprintf(out, "first %.6f\n", lumora.probe->firstTime());
        std::fflush(out);
        return 0;
    }
    if (mode == "--lumora-repeat") {
        int n = argc > 3 ? std::atoi(argv[3]) : 10;
        for (int i = 0; i < n; ++i) {
            LumoraPlayer lumora(location, true);
            if (!lumora.waitFirstFrame()) return 1;
            std::fprintf(out, "%.1f ", (lumora.probe->firstTime() - lumora.created) * 1e3);
        }
        std::fprintf(out, "\n");
        return 0;
    }
    if (mode == "--lumora-cycles") {
        // Resident memory after each of N layers made, shown a frame and stopped, as the app
        // runs (no trim of the allocator the app never makes): the state of an app whose player
        // has just closed. Each reading holds what the player keeps warm for the next start
        // until the app has been idle a few seconds: the heap the closed item and its decoders
        // freed (its packets in its reading thread's arena, its decoder's tables and per-picture
        // buffers in the arenas of the decode threads: some 40 MiB, given back by the next start),
        // the decoders' picture pool and the converted pictures' blocks. How much of that one item
        // leaves depends on how far it had read and which pictures each frame thread held when it
        // stopped: a single reading varies by several MiB.
        int cycles = argc > 3 ? std::atoi(argv[3]) : 10;
        int alive = 0;
        std::string firstKept;
        for (int i = 0; i < cycles; ++i) {
            std::weak_ptr<KZPlayerLayer> layer;
            std::weak_ptr<KZPlayer> engine;
            std::weak_ptr<KZPlayerItem> item;
            {
                LumoraPlayer lumora(location, true);
                if (!lumora.waitFirstFrame()) return 1;
                layer = lumora.layer;
                engine = lumora.engine;
                item = lumora.engine->item();
            }
            MainLoop::runFor(0.1);
            alive += !layer.expired() + !engine.expired() + !item.expired();
            // The tracks' last frames and the decoders are freed on their own threads a little
            // after the layer is gone: read once the figure has settled (two readings 0.1 s
            // apart within 1 MiB, from 0.1 s after the layer went), not in the middle of that,
            // and well before the release that follows 5 s of idle.
            double resident = 0;
            for (int reading = 0; reading < 30; ++reading) {
                double now = residentMiB();
                if (reading > 0 && std::fabs(now - resident) < 1) break;
                resident = now;
                MainLoop::runFor(0.1);
            }
            std::fprintf(out, "%.0f ", resident);
            if (i == 0) firstKept = keptMemory();
        }
        std::fprintf(out,
                     "(layers, engines, items still alive after their end: %d; after the first: %s; after the"
                     " last: %s)",
                     alive, firstKept.c_str(), keptMemory().c_str());
        // What the player keeps for the next item goes back once the app has been idle a while.
        MainLoop::runFor(6.5);
        std::fprintf(out, " after 6.5 s idle: %.0f\n", residentMiB());
        std::fflush(out);
        return 0;
    }
    double seconds = argc > 3 ? std::atof(argv[3]) : kPlaySeconds;
    bool present = !(argc > 4 && std::string(argv[4]) == "--stamp-only");
    // Declared before the player so that the engine goes first, while the window still holds
    // its view.
    std::optional<DrawingWindow> window;
    if (present) {
        window.emplace();
        if (auto error = window->open()) {
            std::fprintf(stderr, "player_playback: no window to draw in: %s\n", error->localizedDescription().c_str());
            return 1;
        }
    }
    LumoraPlayer lumora(location, present);
    if (window) window->show(lumora.engine->videoView());
    if (!lumora.waitFirstFrame()) return 1;
    double start = now();
    double atFirst = residentMiB();
    pumpUntil([&] { return lumora.probe->lastMediaTime() >= std::min(10.0, seconds); }, seconds * 3 + 30);
    double atTen = residentMiB();
    bool reached = pumpUntil([&] { return lumora.probe->lastMediaTime() >= seconds; }, seconds * 3 + 30);
    std::fprintf(out, "frames %zu media %.3f wall %.3f rss_first %.1f rss_10s %.1f conversions %llu drawn %zu\n",
                 lumora.probe->count(), lumora.probe->lastMediaTime(), now() - start, atFirst, atTen,
                 static_cast<unsigned long long>(lumora.engine->videoView()->displayView()->conversionCount()),
                 window ? window->framesDrawn() : size_t(0));
    std::fflush(out);
    return reached ? 0 : 1;
}

std::optional<double> mpvFirstFrame(Mpv& mpv, const std::string& location) {
    return mpv.firstFrame(location, 30);
}

std::vector<double> mpvSeeks(const std::string& location, const std::vector<double>& positions) {
    std::vector<double> out;
    Mpv mpv;
    if (!mpv.ok()) return out;
    mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(location) + "]}");
    if (!mpv.waitEvent("playback-restart", 30)) return out;
    usleep(500000);
    for (double target : positions) {
        mpv.drain();
        double requested = now();
        char command[128];
        std::snprintf(command, sizeof command, R"({"command":["seek","%.2f","absolute+exact"]})", target);
        mpv.send(command);
        auto shown = mpv.waitEvent("playback-restart", 20);
        if (!shown) {
            std::fprintf(stderr, "player_playback: mpv did not restart at %.2f s\n", target);
            return {};
        }
        out.push_back(*shown - requested);
        usleep(300000);
    }
    return out;
}

// ---- ffplay

const std::map<std::string, std::string> kDummySDL = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

// From launch to the first picture out of ffplay's filter graph, optionally starting at `at`.
std::optional<double> ffplayFirstFrame(const std::string& location, double at = 0) {
    std::vector<std::string> argv = {"ffplay", "-hide_banner", "-nostats", "-loglevel", "info", "-autoexit"};
    if (at > 0) {
        char position[32];
        std::snprintf(position, sizeof position, "%.2f", at);
        argv.insert(argv.end(), {"-ss", position});
    }
    argv.insert(argv.end(), {"-vf", "showinfo", location});
    auto child = Child::spawn(argv, kDummySDL, false, true);
    if (!child) return std::nullopt;
    auto shown = child->waitLine(true, [](const std::string& line) {
        return line.find("Parsed_showinfo") != std::string::npos && line.find(" n:") != std::string::npos;
    }, 30);
    child->terminate();
    if (!shown) return std::nullopt;
    return *shown - child->started();
}

std::optional<double> lumoraLaunchFirstFrame(const std::string& location) {
    auto child = Child::spawn({selfPath, "--lumora-first-frame", location}, kDummySDL, true, false);
    if (!child) return std::nullopt;
    Usage usage = child->wait(60);
    double shown = 0;
    if (usage.exitCode != 0 || std::sscanf(child->outText().c_str(), "first %lf", &shown) != 1) {
        std::fprintf(stderr, "player_playback: the Lumora child exited with %d, saying \"%s\"\n", usage.exitCode,
                     child->outText().c_str());
        return std::nullopt;
    }
    return shown - child->started();
}

// ---- figures

std::vector<std::string> loads;
std::vector<std::string> failures;
std::string cyclesRSS;

// Seconds from creation to the first frame presented; none on failure. Records the stages.
std::optional<double> lumoraFirstFrame(const std::string& location, const std::string& where) {
    LumoraPlayer lumora(location, true);
    if (!lumora.waitFirstFrame() || !lumora.waitPlayable()) return std::nullopt;
    for (auto& [stage, seconds] : lumora.startStages()) samples.add("lumora/stage/" + where + "/" + stage, seconds);
    // How far the reader had gone by then.
    auto buffered = lumora.engine->item()->bufferingState();
    samples.add("lumora/ahead/" + where, buffered.maxLoadedTime);
    samples.add("lumora/packets/" + where, static_cast<double>(buffered.packetCount));
    return lumora.probe->firstTime() - lumora.created;
}

void noteLoad(const std::string& when) { loads.push_back(when + ": " + loadAverage()); }

void fail(benchmark::State& state, const std::string& what) {
    failures.push_back(what);
    state.SkipWithError(what.c_str());
}

void BM_FirstFrame(benchmark::State& state, bool remote) {
    const std::string location = remote ? movieURL() : moviePath();
    const std::string where = remote ? "http" : "local";
    noteLoad("first frame " + where + ", start");
    Mpv mpv;
    if (!mpv.ok()) return fail(state, "mpv did not start its IPC socket");
    int round = 0;
    for (auto _ : state) {
        // The order turns every round.
        for (int k = 0; k < 4; ++k) {
            switch ((k + round) % 4) {
            case 0: {
                auto t = lumoraFirstFrame(location, where);
                if (!t) return fail(state, "Lumora showed no first frame (" + where + ")");
                samples.add("lumora/first/" + where, t);
                state.SetIterationTime(*t);
                break;
            }
            case 1: {
                auto t = mpvFirstFrame(mpv, location);
                if (!t) return fail(state, "mpv showed no first frame (" + where + ")");
                samples.add("mpv/first/" + where, t);
                break;
            }
            case 2: {
                auto t = ffplayFirstFrame(location);
                if (!t) return fail(state, "ffplay showed no first frame (" + where + ")");
                samples.add("ffplay/launch/" + where, t);
                break;
            }
            case 3: {
                auto t = lumoraLaunchFirstFrame(location);
                if (!t) return fail(state, "the Lumora child showed no first frame (" + where + ")");
                samples.add("lumora/launch/" + where, t);
                break;
            }
            }
        }
        ++round;
    }
    if (!remote && pinnedCores().empty() && !coresBusy()) {
        // Whether layers that come and go give their memory back, three times (the summary's
        // growth: resident after the tenth less resident after the first).
        for (int run = 0; run < 3; ++run) {
            auto child = Child::spawn({selfPath, "--lumora-cycles", location, "10"}, kDummySDL, true, false);
            if (!child || child->wait(120).exitCode != 0) return fail(state, "the Lumora layer cycles failed");
            cyclesRSS += "    " + child->outText();
            std::vector<double> resident;
            std::istringstream values(child->outText());
            for (double v; values >> v;) resident.push_back(v);
            if (resident.size() >= 2) samples.add("lumora/growth10", resident.back() - resident.front());
        }
    }
    state.counters["lumora_ms"] = samples.median("lumora/first/" + where) * 1e3;
    state.counters["mpv_ms"] = samples.median("mpv/first/" + where) * 1e3;
    state.counters["lumora_launch_ms"] = samples.median("lumora/launch/" + where) * 1e3;
    state.counters["ffplay_launch_ms"] = samples.median("ffplay/launch/" + where) * 1e3;
    noteLoad("first frame " + where + ", end");
}

void BM_Seek(benchmark::State& state) {
    const std::string& location = moviePath();
    const auto positions = seekPositions();
    noteLoad("seeks, start");
    for (auto _ : state) {
        auto lumora = lumoraSeeks(location, positions);
        if (lumora.size() != positions.size()) return fail(state, "Lumora seeks failed");
        samples.add("lumora/seek", lumora);
        samples.add("lumora/seekround", median(lumora));
        state.SetIterationTime(median(lumora));
        auto mpv = mpvSeeks(location, positions);
        if (mpv.size() != positions.size()) return fail(state, "mpv seeks failed");
        samples.add("mpv/seek", mpv);
        samples.add("mpv/seekround", median(mpv));
        // ffplay: open-and-start at each position, less its open-and-start at 0; the two
        // alternate so that both see the same load.
        for (double target : positions) {
            auto base = ffplayFirstFrame(location);
            auto t = ffplayFirstFrame(location, target);
            if (!base || !t) return fail(state, "ffplay showed no first frame");
            samples.add("ffplay/launch/seekbase", base);
            samples.add("ffplay/launch/ss", t);
        }
    }
    double ffplaySeek = samples.median("ffplay/launch/ss") - samples.median("ffplay/launch/seekbase");
    samples.values["ffplay/seek"] = {ffplaySeek};
    state.counters["lumora_ms"] = samples.median("lumora/seek") * 1e3;
    state.counters["mpv_ms"] = samples.median("mpv/seek") * 1e3;
    state.counters["ffplay_est_ms"] = ffplaySeek * 1e3;
    noteLoad("seeks, end");
}

// ---- a real network link, and a stalled server

constexpr size_t kLinkBytesPerSecond = 10'000'000 / 8;
constexpr size_t kStallAt = 6'000'000;
constexpr int kLinkSeeks = 6;

// The movie at the pace of a 10 Mbit/s link, from one loopback server for the whole run.
const std::string& throttledMovieURL() {
    static HttpFake server;
    static const std::string url = [] {
        auto response = HttpFake::Response::file(moviePath(), "video/mp4");
        response.bytesPerSecond = kLinkBytesPerSecond;
        server.route("/movie.mp4", response);
        return server.url("/movie.mp4");
    }();
    return url;
}

void BM_LinkFirstFrame(benchmark::State& state) {
    const std::string& location = throttledMovieURL();
    noteLoad("first frame over 10 Mbit/s, start");
    Mpv mpv;
    if (!mpv.ok()) return fail(state, "mpv did not start its IPC socket");
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            if ((k + round) % 2 == 0) {
                auto t = lumoraFirstFrame(location, "http10");
                if (!t) return fail(state, "Lumora showed no first frame (10 Mbit/s)");
                samples.add("lumora/first/http10", t);
                state.SetIterationTime(*t);
            } else {
                auto t = mpvFirstFrame(mpv, location);
                if (!t) return fail(state, "mpv showed no first frame (10 Mbit/s)");
                samples.add("mpv/first/http10", t);
            }
        }
        ++round;
    }
    state.counters["lumora_ms"] = samples.median("lumora/first/http10") * 1e3;
    state.counters["mpv_ms"] = samples.median("mpv/first/http10") * 1e3;
    noteLoad("first frame over 10 Mbit/s, end");
}

void BM_LinkSeek(benchmark::State& state) {
    const std::string& location = throttledMovieURL();
    auto positions = seekPositions();
    positions.resize(kLinkSeeks);
    noteLoad("seeks over 10 Mbit/s, start");
    int round = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            if ((k + round) % 2 == 0) {
                auto lumora = lumoraSeeks(location, positions);
                if (lumora.size() != positions.size()) return fail(state, "Lumora seeks failed (10 Mbit/s)");
                samples.add("lumora/seek10", lumora);
                samples.add("lumora/seekround10", median(lumora));
                state.SetIterationTime(median(lumora));
            } else {
                auto mpv = mpvSeeks(location, positions);
                if (mpv.size() != positions.size()) return fail(state, "mpv seeks failed (10 Mbit/s)");
                samples.add("mpv/seek10", mpv);
                samples.add("mpv/seekround10", median(mpv));
            }
        }
        ++round;
    }
    state.counters["lumora_ms"] = samples.median("lumora/seek10") * 1e3;
    state.counters["mpv_ms"] = samples.median("mpv/seek10") * 1e3;
    noteLoad("seeks over 10 Mbit/s, end");
}

// Records when the layer reported an error.
class ErrorDelegate : public StageDelegate {
public:
    void player(const std::shared_ptr<KZPlayerLayer>& layer, const std::optional<NSError>& error) override {
        StageDelegate::player(layer, error);
        if (error && failedAt == 0) failedAt = now();
    }
    using StageDelegate::player;
    double failedAt = 0;
};

// Seconds from the server's stall (its last full-speed byte sent) to the error, playing.
std::optional<double> lumoraStallToError(bool trickles) {
    HttpFake server;
    auto response = HttpFake::Response::file(moviePath(), "video/mp4");
    response.stopAt(kStallAt, trickles ? std::optional(std::chrono::milliseconds(5000)) : std::nullopt);
    server.route("/movie.mp4", response);
    auto delegate = std::make_shared<ErrorDelegate>();
    auto layer = KZPlayerLayer::make(*URL::string(server.url("/movie.mp4")), std::make_shared<KZOptions>(), delegate);
    std::optional<double> stalled;
    bool failed = MainLoop::runUntil(
        [&] {
            if (!stalled && server.bytesSent("/movie.mp4") >= kStallAt) stalled = now();
            return delegate->failedAt > 0;
        },
        120);
    layer->stop();
    MainLoop::runFor(0.1);
    if (!failed || !stalled) return std::nullopt;
    return delegate->failedAt - *stalled;
}

void BM_StallToError(benchmark::State& state, bool trickles) {
    for (auto _ : state) {
        auto t = lumoraStallToError(trickles);
        if (!t) return fail(state, std::string("Lumora reported no error after the server ") +
                                       (trickles ? "began to trickle" : "stalled"));
        samples.add(trickles ? "lumora/stall_trickle" : "lumora/stall_mid_file", t);
        state.SetIterationTime(*t);
    }
}

void addUsage(const std::string& player, const Usage& usage) {
    samples.add(player + "/cpu", usage.cpuSeconds);
    samples.add(player + "/rss", usage.peakMiB);
    samples.add(player + "/wall", usage.wallSeconds);
}

// The players of a round play at the same time, each in its own process: they share
// whatever load the machine has, and a round takes one play's time.
void BM_Play60s(benchmark::State& state) {
    const std::string& location = moviePath();
    const std::string seconds = std::to_string(static_cast<int>(kPlaySeconds));
    noteLoad("60 s playback, start");
    const std::vector<std::pair<std::string, std::vector<std::string>>> players = {
        {"lumora", {selfPath, "--lumora-play", location, seconds}},
        {"lumora-stamp", {selfPath, "--lumora-play", location, seconds, "--stamp-only"}},
        {"mpv", {"mpv", "--no-config", "--vo=null", "--ao=null", "--really-quiet", "--end=" + seconds, location}},
        // The drawing peer: mpv converting every picture and drawing it with SDL's software
        // renderer into a window of the same size (SDL's dummy driver, as ffplay's).
        {"mpv-drawn", {"mpv", "--no-config", "--vo=sdl", "--sdl-sw=yes", "--ao=null", "--really-quiet",
                       "--geometry=" + std::to_string(int(kWindowSize.width)) + "x" +
                           std::to_string(int(kWindowSize.height)),
                       "--end=" + seconds, location}},
        {"ffplay", {"ffplay", "-hide_banner", "-nostats", "-loglevel", "error", "-autoexit", "-t", seconds, location}},
    };
    for (auto _ : state) {
        std::vector<Child> children;
        for (const auto& [name, argv] : players) {
            bool ours = name.rfind("lumora", 0) == 0;
            auto child = Child::spawn(argv, name == "mpv" ? std::map<std::string, std::string>{} : kDummySDL, ours,
                                      false);
            if (!child) return fail(state, name + " did not start");
            children.push_back(std::move(*child));
        }
        auto sampleAll = [&] {
            for (auto& c : children) c.samplePeak();
        };
        std::vector<Usage> usages;
        for (auto& c : children) usages.push_back(c.wait(kPlaySeconds * 2 + 30, sampleAll));
        for (size_t i = 0; i < players.size(); ++i)
            if (usages[i].exitCode != 0)
                return fail(state, players[i].first + " failed to play: " + children[i].outText());
        for (size_t i = 0; i < players.size(); ++i) addUsage(players[i].first, usages[i]);
        const std::string& out = children[0].outText();
        int frames = 0;
        double media = 0, wall = 0, rssFirst = 0, rssTen = 0;
        unsigned long long conversions = 0;
        size_t drawn = 0;
        if (std::sscanf(out.c_str(), "frames %d media %lf wall %lf rss_first %lf rss_10s %lf conversions %llu drawn %zu",
                        &frames, &media, &wall, &rssFirst, &rssTen, &conversions, &drawn) != 7)
            return fail(state, "the Lumora child's figures cannot be read: " + out);
        samples.add("lumora/frames", frames);
        samples.add("lumora/rss_first", rssFirst);
        samples.add("lumora/rss_10s", rssTen);
        samples.add("lumora/conversions", static_cast<double>(conversions));
        samples.add("lumora/drawn", static_cast<double>(drawn));
        state.SetIterationTime(usages[0].cpuSeconds);
    }
    state.counters["lumora_cpu_s"] = samples.median("lumora/cpu");
    state.counters["mpv_cpu_s"] = samples.median("mpv/cpu");
    state.counters["ffplay_cpu_s"] = samples.median("ffplay/cpu");
    state.counters["lumora_MiB"] = samples.median("lumora/rss");
    state.counters["mpv_MiB"] = samples.median("mpv/rss");
    state.counters["mpv_drawn_MiB"] = samples.median("mpv-drawn/rss");
    state.counters["ffplay_MiB"] = samples.median("ffplay/rss");
    noteLoad("60 s playback, end");
}

// CPU seconds `pid` has used so far; negative when it is gone.
double cpuSecondsOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return -1;
    // Fields after the command name (which may hold spaces): state is field 3, utime 14, stime 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 3 && field == "Z") return -1;
        if (i == 14) utime = std::atof(field.c_str());
        if (i == 15) stime = std::atof(field.c_str());
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The app itself, started with a fresh home and left alone in its window (SDL's dummy video
// driver): once its launch has had 5 s, the share of one core it uses over 10 s.
void BM_IdleWindow(benchmark::State& state) {
    const char* build = std::getenv("LUMORA_BUILD_DIR");
    std::string app = std::string(build ? build : ".") + "/bin/Lumora";
    if (access(app.c_str(), X_OK) != 0) return fail(state, "no app at " + app);
    int run = 0;
    for (auto _ : state) {
        std::string home = (std::filesystem::temp_directory_path() /
                            ("lumora-bench-idle-" + std::to_string(getpid()) + "-" + std::to_string(run++)))
                               .string();
        auto child = Child::spawn({app}, {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                                          {"LUMORA_HOME", home + "/home"}, {"LUMORA_CLOUD", home + "/cloud"}},
                                  false, false);
        if (!child) return fail(state, "the app did not start");
        usleep(5'000'000);
        double before = cpuSecondsOf(child->pid());
        double start = now();
        usleep(10'000'000);
        double after = cpuSecondsOf(child->pid());
        double wall = now() - start;
        double resident = residentMiB(std::to_string(child->pid()));
        child->terminate();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        if (before < 0 || after < 0) return fail(state, "the app ended by itself");
        samples.add("lumora/idle_cpu", (after - before) / wall * 100);
        samples.add("lumora/idle_rss", resident);
        state.SetIterationTime(after - before);
    }
    state.counters["cpu_percent"] = samples.median("lumora/idle_cpu");
    state.counters["resident_MiB"] = samples.median("lumora/idle_rss");
}

// ---- summary

std::string ratio(double lumora, double other) {
    if (!std::isfinite(lumora) || !std::isfinite(other) || other <= 0) return "  n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%5.2f", lumora / other);
    return text;
}

void row(const char* label, const std::string& lumoraKey, const std::string& mpvKey, const std::string& ffplayKey,
         double scale, const char* unit) {
    double l = samples.median(lumoraKey), m = samples.median(mpvKey), f = samples.median(ffplayKey);
    if (!std::isfinite(l)) return;
    auto value = [&](double v) {
        char text[32];
        if (std::isfinite(v)) std::snprintf(text, sizeof text, "%8.1f %s", v * scale, unit);
        else std::snprintf(text, sizeof text, "%8s %s", "-", unit);
        return std::string(text);
    };
    std::printf("  %-34s Lumora %s (n=%zu)  mpv %s  ffplay %s   L/mpv %s  L/ffplay %s\n", label, value(l).c_str(),
                samples.count(lumoraKey), value(m).c_str(), value(f).c_str(), ratio(l, m).c_str(), ratio(l, f).c_str());
}

// `allowance`: what Lumora may hold on top of `limit` times the peer's figure.
void aim(const char* what, double lumora, double mpv, double limit, const char* peer = "mpv",
         double allowance = 0) {
    if (!std::isfinite(lumora) || !std::isfinite(mpv) || mpv <= 0) {
        std::printf("  %-44s not measured\n", what);
        return;
    }
    double r = lumora / mpv;
    const bool met = lumora <= limit * mpv + allowance;
    if (allowance > 0)
        std::printf("  %-44s Lumora/%s %.2f (aim <= %.2f, %.2f with %.1f MiB read ahead): %s\n", what, peer,
                    r, limit, limit + allowance / mpv, allowance, met ? "met" : "MISSED");
    else
        std::printf("  %-44s Lumora/%s %.2f (aim <= %.2f): %s\n", what, peer, r, limit,
                    met ? "met" : "MISSED");
}

// The player reads packets until it holds its buffering limit (30 s by default) ahead of the
// picture; mpv and ffplay read about a second ahead. The movie's packets of that limit, in MiB.
double readAheadMiB() {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(moviePath(), error);
    if (error) return 0;
    const double perSecond = double(bytes) / bench::kPlayerMovieSeconds;
    return KZOptions::classSettings().bufferringTimeLimit.get() * perSecond / double(1 << 20);
}

void printSummary() {
    std::printf("\n== player core against mpv and ffplay (medians) ==\n");
    std::printf("file: %s (1080p25 H.264 8 Mbit/s + AAC, 65 s)\n", moviePath().c_str());
    std::printf("machine load (1, 5, 15 min):\n");
    for (auto& l : loads) std::printf("  %s\n", l.c_str());
    std::printf("first frame, player in a running process (Lumora: layer creation; mpv: loadfile):\n");
    row("local file", "lumora/first/local", "mpv/first/local", "-", 1e3, "ms");
    row("loopback http", "lumora/first/http", "mpv/first/http", "-", 1e3, "ms");
    for (const char* where : {"local", "http"}) {
        std::string prefix = std::string("lumora/stage/") + where + "/";
        bool any = false;
        for (auto& [key, values] : samples.values) {
            if (key.rfind(prefix, 0) != 0) continue;
            if (!any) std::printf("  Lumora's start, %s (median ms from layer creation):", where);
            any = true;
            std::printf("\n    %-34s %8.1f", key.substr(prefix.size() + 2).c_str(), ::median(values) * 1e3);
        }
        if (any) std::printf("\n");
        if (samples.count("lumora/ahead/" + std::string(where)))
            std::printf("    media read ahead at the first frame: %.1f s (%.0f packets queued)\n",
                        samples.median("lumora/ahead/" + std::string(where)),
                        samples.median("lumora/packets/" + std::string(where)));
    }
    if (!cyclesRSS.empty())
        std::printf("  Lumora's resident MiB after each of 10 layers made, shown a frame and stopped:\n%s",
                    cyclesRSS.c_str());
    std::printf("first frame from process launch (ffplay cannot be driven in process):\n");
    row("local file", "lumora/launch/local", "-", "ffplay/launch/local", 1e3, "ms");
    row("loopback http", "lumora/launch/http", "-", "ffplay/launch/http", 1e3, "ms");
    std::printf("seek while playing, request to first frame at the target (%d positions, seed %u:", kSeeks, kSeekSeed);
    for (double p : seekPositions()) std::printf(" %.2f", p);
    std::printf(" s):\n");
    row("seek (ffplay: -ss start less 0 start)", "lumora/seek", "mpv/seek", "ffplay/seek", 1e3, "ms");
    std::printf("over a 10 Mbit/s link (the loopback fake, one server for both):\n");
    row("first frame", "lumora/first/http10", "mpv/first/http10", "-", 1e3, "ms");
    row("seek (first positions)", "lumora/seek10", "mpv/seek10", "-", 1e3, "ms");
    std::printf("a server stalled after 6 MB, seconds from the stall to the error (limit 30 s):\n");
    row("nothing more", "lumora/stall_mid_file", "-", "-", 1, "s ");
    row("a byte every 5 s", "lumora/stall_trickle", "-", "-", 1, "s ");
    {
        const std::string prefix = "lumora/seekstage/";
        bool any = false;
        for (auto& [key, values] : samples.values) {
            if (key.rfind(prefix, 0) != 0) continue;
            if (!any) std::printf("  Lumora's seek (median ms from the request):");
            any = true;
            std::printf("\n    %-40s %8.1f", key.substr(prefix.size() + 2).c_str(), ::median(values) * 1e3);
        }
        if (any) std::printf("\n");
    }
    std::printf("playing %.0f s in real time, child process (Lumora drawn into a window of its desktop host, ffplay"
                " into SDL's dummy window):\n",
                kPlaySeconds);
    row("CPU seconds", "lumora/cpu", "mpv/cpu", "ffplay/cpu", 1, "s ");
    row("peak resident memory", "lumora/rss", "mpv/rss", "ffplay/rss", 1, "MiB");
    row("peak resident memory, mpv drawing", "lumora/rss", "mpv-drawn/rss", "ffplay/rss", 1, "MiB");
    row("wall seconds", "lumora/wall", "mpv/wall", "ffplay/wall", 1, "s ");
    if (samples.count("lumora-stamp/cpu")) {
        std::printf("  Lumora with frames only stamped (no picture drawn into the view): CPU %.1f s, peak %.1f MiB"
                    " -> L/mpv %s, %s\n",
                    samples.median("lumora-stamp/cpu"), samples.median("lumora-stamp/rss"),
                    ratio(samples.median("lumora-stamp/cpu"), samples.median("mpv/cpu")).c_str(),
                    ratio(samples.median("lumora-stamp/rss"), samples.median("mpv/rss")).c_str());
        std::printf("  Lumora frames presented: %.0f (%.0f s at %d fps = %.0f); resident at the first frame %.1f MiB,"
                    " after 10 s %.1f MiB\n",
                    samples.median("lumora/frames"), kPlaySeconds, kMovieFps, kPlaySeconds * kMovieFps,
                    samples.median("lumora/rss_first"), samples.median("lumora/rss_10s"));
    }
    if (samples.count("lumora/conversions")) {
        double videoFrames = kPlaySeconds * kMovieFps;
        double conversions = samples.median("lumora/conversions");
        std::printf("  Lumora drawn into a %.0fx%.0f window: %.0f pictures converted by the view, %.0f frames drawn by"
                    " the host (the video has %.0f frames in %.0f s)\n",
                    kWindowSize.width, kWindowSize.height, conversions, samples.median("lumora/drawn"), videoFrames,
                    kPlaySeconds);
        // The view converts only the newest picture at each redraw: a few overtaken ones are
        // normal, most of them missing means the figures above are not those of a drawn play.
        if (conversions < 0.8 * videoFrames)
            std::printf("  WARNING: the view converted only %.0f of the video's %.0f frames: the drawn figures do not"
                        " show every picture drawn\n",
                        conversions, videoFrames);
    }
    std::printf("aims:\n");
    aim("first frame, local file (no slower than mpv)", samples.median("lumora/first/local"),
        samples.median("mpv/first/local"), 1.0);
    aim("first frame, loopback http (no slower)", samples.median("lumora/first/http"),
        samples.median("mpv/first/http"), 1.0);
    aim("seek (no slower than mpv)", samples.median("lumora/seek"), samples.median("mpv/seek"), 1.0);
    aim("first frame, 10 Mbit/s (1.2x)", samples.median("lumora/first/http10"), samples.median("mpv/first/http10"),
        1.2);
    aim("seek, 10 Mbit/s (1.2x)", samples.median("lumora/seek10"), samples.median("mpv/seek10"), 1.2);
    aim("CPU for 60 s, drawn into the view (1.2x)", samples.median("lumora/cpu"), samples.median("mpv/cpu"), 1.2);
    aim("CPU for 60 s, frames only stamped (1.2x)", samples.median("lumora-stamp/cpu"), samples.median("mpv/cpu"),
        1.2);
    aim("peak memory, drawn, against mpv drawing (1.2x)", samples.median("lumora/rss"),
        samples.median("mpv-drawn/rss"), 1.2);
    aim("peak memory, drawn, against ffplay drawing (1.2x + read-ahead)", samples.median("lumora/rss"),
        samples.median("ffplay/rss"), 1.2, "ffplay", readAheadMiB());
    aim("peak memory, frames only stamped, against mpv's null output (1.3x + read-ahead)",
        samples.median("lumora-stamp/rss"), samples.median("mpv/rss"), 1.3, "mpv", readAheadMiB());
    if (samples.count("lumora/idle_cpu"))
        std::printf("  idle app window: %.2f %% of one core over 10 s, %.1f MiB resident\n",
                    samples.median("lumora/idle_cpu"), samples.median("lumora/idle_rss"));
    for (auto& f : failures) std::printf("FAILED: %s\n", f.c_str());

    auto values = [](const std::string& key) {
        auto it = samples.values.find(key);
        return it == samples.values.end() ? std::vector<double>{} : it->second;
    };
    auto inMs = [&](const std::string& key) {
        auto v = values(key);
        for (double& x : v) x *= 1e3;
        return v;
    };
    const std::string cores = coresBusy() ? "_cores_busy" : pinnedCores().empty() ? "" : "_cores" + pinnedCores();
    if (samples.count("lumora/first/local"))
        bench::summaryRow("first_frame_local" + cores, inMs("lumora/first/local"), inMs("mpv/first/local"), "ms");
    if (samples.count("lumora/first/http"))
        bench::summaryRow("first_frame_http" + cores, inMs("lumora/first/http"), inMs("mpv/first/http"), "ms");
    if (samples.count("lumora/seekround"))
        bench::summaryRow("seek_playing" + cores, inMs("lumora/seekround"), inMs("mpv/seekround"), "ms");
    if (samples.count("lumora/first/http10"))
        bench::summaryRow("first_frame_http_10mbit" + cores, inMs("lumora/first/http10"), inMs("mpv/first/http10"),
                          "ms");
    if (samples.count("lumora/seekround10"))
        bench::summaryRow("seek_playing_http_10mbit" + cores, inMs("lumora/seekround10"), inMs("mpv/seekround10"),
                          "ms");
    if (samples.count("lumora/stall_mid_file"))
        bench::summaryValue("stall_to_error_mid_file_s", values("lumora/stall_mid_file"), "s");
    if (samples.count("lumora/stall_trickle"))
        bench::summaryValue("stall_to_error_trickle_s", values("lumora/stall_trickle"), "s");
    if (samples.count("lumora/cpu")) {
        bench::summaryRow("cpu_60s_drawn", values("lumora/cpu"), values("ffplay/cpu"), "s");
        // Against the drawing peers, mpv and ffplay; the stamped play against mpv's null output,
        // which holds no picture for display either.
        bench::summaryRow("peak_memory_drawn", values("lumora/rss"), values("mpv-drawn/rss"), "MiB");
        bench::summaryRow("peak_memory_drawn_ffplay", values("lumora/rss"), values("ffplay/rss"), "MiB");
        bench::summaryRow("peak_memory_stamped", values("lumora-stamp/rss"), values("mpv/rss"), "MiB");
    }
    if (samples.count("lumora/growth10"))
        bench::summaryValue("resident_growth_10_layers_mib", values("lumora/growth10"), "MiB");
    if (samples.count("lumora/idle_cpu"))
        bench::summaryValue("idle_cpu_percent", values("lumora/idle_cpu"), "%");
}

}  // namespace

// The first frames and seeks again in this program re-run on the first `cores` of the cores it
// may use (mpv, its child, with it), so that how the figures depend on the machine shows.
void BM_Pinned(benchmark::State& state, int cores) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) <= cores)
        return state.SkipWithError("not more cores than that to pin to");
    std::string list;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        list += (taken++ ? "," : "") + std::to_string(cpu);
    }
    for (auto _ : state) {
        std::string command = "LUMORA_BENCH_PLAYER_PINNED=" + std::to_string(cores) + " taskset -c " + list + " '" +
                              selfPath + "' --benchmark_filter='BM_FirstFrame|BM_Seek'";
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) return fail(state, "the run on " + std::to_string(cores) + " cores failed");
    }
}

// The first frames again in this program re-run while a busy loop spins on every core it may use
// but one (as when the machine compiles), the players among them.
void BM_CoresBusy(benchmark::State& state) {
    for (auto _ : state) {
        bench::BusyCores busy;
        if (busy.loops() == 0) return state.SkipWithError("not more than one core");
        std::fflush(stdout);
        std::string command = "LUMORA_BENCH_PLAYER_BUSY=" + std::to_string(busy.loops()) + " '" + selfPath +
                              "' --benchmark_filter='BM_FirstFrame'";
        if (std::system(command.c_str()) != 0)
            return fail(state, "the run with " + std::to_string(busy.loops()) + " busy loops failed");
    }
}

int main(int argc, char** argv) {
    // As the app runs.
    retainFreedHeapMemory();
    selfPath = std::filesystem::canonical("/proc/self/exe").string();
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Warnings and errors only, as mpv and ffplay are run quiet.
    setenv("KZPLAYER_LOG_LEVEL", "warning", 0);
    // The engine may touch the app's folders: keep them out of the user's.
    std::string home = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    if (!mkdtemp(home.data())) return 2;
    setenv("LUMORA_HOME", (home + "/home").c_str(), 1);
    setenv("LUMORA_CLOUD", (home + "/cloud").c_str(), 1);
    int rc = 0;
    if (argc > 1 && std::string(argv[1]).rfind("--lumora-", 0) == 0) {
        rc = lumoraChild(argc, argv);
    } else {
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        if (!Peers::available()) {
            std::fprintf(stderr, "player_playback: nginx is not running; run scripts/peers start\n");
            return 1;
        }
        benchmark::RegisterBenchmark("BM_FirstFrame/local", BM_FirstFrame, false)
            ->Iterations(rounds(5))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FirstFrame/http", BM_FirstFrame, true)
            ->Iterations(rounds(5))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Seek", BM_Seek)
            ->Iterations(rounds(3))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Link10Mbit/first_frame", BM_LinkFirstFrame)
            ->Iterations(rounds(5))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Link10Mbit/seek", BM_LinkSeek)
            ->Iterations(rounds(3))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StallToError/mid_file", BM_StallToError, false)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_StallToError/trickle", BM_StallToError, true)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_Play60s", BM_Play60s)
            ->Iterations(rounds(3))->UseManualTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_IdleWindow", BM_IdleWindow)
            ->Iterations(rounds(3))->UseManualTime()->Unit(benchmark::kMillisecond);
        if (pinnedCores().empty() && !coresBusy())
            benchmark::RegisterBenchmark("BM_CoresBusy", BM_CoresBusy)->Iterations(1);
        if (pinnedCores().empty() && !coresBusy())
            for (int cores : {2, 8})
                benchmark::RegisterBenchmark(("BM_Pinned/cores:" + std::to_string(cores)).c_str(), BM_Pinned, cores)
                    ->Iterations(1);
        // The file is made (several minutes the first time) and published before any timing.
        std::printf("fixture %s, served as %s\n", moviePath().c_str(), movieURL().c_str());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        printSummary();
        rc = failures.empty() ? 0 : 1;
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return rc;
}
