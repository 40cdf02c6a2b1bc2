// Seek latency through the classic player's controller against mpv itself, in one run.
//
// From the request to the engine's playback restart: 20 absolute seeks to spread positions,
// and bursts of five relative seeks 50 ms apart (the controller's close-seek rule makes all but
// the first inexact; mpv gets the same flags over its JSON IPC), timed from a burst's first
// request to the first restart that arrives after its last, on a 1080p file read locally
// and from the loopback nginx. The peer is `mpv --no-config --ao=null` (the driver of
// bench/PlayerDriver.h) drawing at the view's size, as the controller's engine does; the
// "_vs_null_output" rows hold the same seeks against mpv's null video output. Figures are the
// medians of the per-seek times; the ratio is the figure.
// Needs `scripts/peers start` for the remote rows (bench/run starts the peers) and mpv.

#include "bench/BenchSummary.h"
#include "bench/PlayerDriver.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace bench;

std::string movie() {
    FixtureSpec fixture;
    fixture.name = "bench-classic-seek-1080p";
    fixture.width = 1920;
    fixture.height = 1080;
    fixture.fps = 25;
    fixture.duration = 60;
    fixture.keyframeInterval = 50;
    fixture.videoBitrate = "6M";
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-preset", "veryfast"};
    return MediaFixtures::path(fixture);
}

std::vector<double> absoluteTargets() {
    std::vector<double> targets;
    for (int i = 0; i < 20; ++i)
        targets.push_back(2.5 + (i * 7 % 20) * 2.6);
    return targets;
}

// Counts the engine's playback restarts (the controller's own reactions come later).
class RestartProbe : public MPVManagerDelegate {
public:
    void mpvPlaybackDidRestart() override {
        std::lock_guard lock(mutex_);
        ++restarts_;
        last_ = now();
        changed_.notify_all();
    }
    int restarts() {
        std::lock_guard lock(mutex_);
        return restarts_;
    }
    std::optional<double> waitBeyond(int count, double seconds) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return restarts_ > count; }))
            return std::nullopt;
        return last_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int restarts_ = 0;
    double last_ = 0;
};

struct Times {
    std::vector<double> absolute, bursts;
};

std::optional<Times> controllerSeeks(const std::string& location) {
    auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
    auto player = MPVPlayerManager::make(view);
    player->mpvManager->setString("ao", "null");
    auto probe = std::make_shared<RestartProbe>();
    player->mpvManager->setDelegate(probe);
    auto url = location.front() == '/' ? std::optional<URL>(URL::fileURLWithPath(location)) : URL::string(location);
    if (!url) return std::nullopt;
    player->load(PlayableMediaItem::fromURL(*url));
    if (!probe->waitBeyond(0, 30)) return std::nullopt;
    usleep(500000);
    Times times;
    for (double target : absoluteTargets()) {
        int before = probe->restarts();
        double requested = now();
        player->seekTo(target, false);
        auto shown = probe->waitBeyond(before, 20);
        if (!shown) return std::nullopt;
        times.absolute.push_back(*shown - requested);
        usleep(300000);
    }
    for (int burst = 0; burst < 5; ++burst) {
        player->seekTo(5 + burst * 8, false);
        usleep(500000);
        double requested = now();
        for (int i = 0; i < 5; ++i) {
            player->seekBy(1.0);
            if (i < 4) usleep(50000);
        }
        // The first restart after the last request of the burst.
        const double last = now();
        int before = probe->restarts();
        std::optional<double> shown;
        double deadline = now() + 20;
        while (now() < deadline) {
            shown = probe->waitBeyond(before, 1);
            if (shown && *shown >= last) break;
            if (shown) before = probe->restarts();
        }
        if (!shown) return std::nullopt;
        times.bursts.push_back(*shown - requested);
        usleep(300000);
    }
    return times;
}

// The controller's engine draws every picture into its 1280x720 view with libmpv's software
// renderer; the drawing peer converts and draws at the same size (`--vo=sdl` with SDL's software
// renderer into a dummy window), the null one draws nothing.
const std::vector<std::string> drawingOutput{"--vo=sdl", "--sdl-sw=yes", "--geometry=1280x720"};
const std::map<std::string, std::string> dummySDL{{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

std::optional<Times> mpvSeeksOf(const std::string& location, bool drawing) {
    Mpv mpv = drawing ? Mpv(drawingOutput, dummySDL) : Mpv();
    if (!mpv.ok()) return std::nullopt;
    mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(location) + "]}");
    if (!mpv.waitEvent("playback-restart", 30)) return std::nullopt;
    usleep(500000);
    Times times;
    char command[160];
    for (double target : absoluteTargets()) {
        mpv.drain();
        double requested = now();
        std::snprintf(command, sizeof command, R"({"command":["seek","%s","absolute"]})",
                      MPVPlayerManager::commandNumber(target).c_str());
        mpv.send(command);
        auto shown = mpv.waitEvent("playback-restart", 20);
        if (!shown) return std::nullopt;
        times.absolute.push_back(*shown - requested);
        usleep(300000);
    }
    for (int burst = 0; burst < 5; ++burst) {
        std::snprintf(command, sizeof command, R"({"command":["seek","%d","absolute"]})", 5 + burst * 8);
        mpv.send(command);
        usleep(500000);
        mpv.drain();
        double requested = now();
        for (int i = 0; i < 5; ++i) {
            mpv.send(i == 0 ? R"({"command":["seek","1.0","relative+exact"]})"
                            : R"({"command":["seek","1.0","relative"]})");
            // Read while waiting, as the controller's events are: a restart of an earlier step
            // would otherwise carry the time of the first read after the burst.
            if (i < 4) mpv.dropFor(0.05);
        }
        const double last = now();
        std::optional<double> shown;
        double deadline = now() + 20;
        while (now() < deadline) {
            shown = mpv.waitEvent("playback-restart", 1);
            if (shown && *shown >= last) break;
        }
        if (!shown) return std::nullopt;
        times.bursts.push_back(*shown - requested);
        usleep(300000);
    }
    return times;
}

} // namespace

int main() {
    // The app's heap policy, set first as the app's main sets it: the engine timed is the app's.
    retainFreedHeapMemory();
    const bool remote = Peers::available();
    if (!remote) std::fprintf(stderr, "classic_seek: no loopback nginx (scripts/peers start): remote rows left out\n");
    const std::string path = movie();
    std::vector<std::pair<std::string, std::string>> places{{"local", path}};
    if (remote) places.push_back({"http", Peers::publish(path)});
    int failures = 0;
    for (const auto& [where, location] : places) {
        auto ours = controllerSeeks(location);
        auto drawn = mpvSeeksOf(location, true);
        auto null = mpvSeeksOf(location, false);
        if (!ours || !drawn || !null) {
            std::fprintf(stderr, "classic_seek: %s seeks did not finish (%s)\n", where.c_str(),
                         !ours ? "controller" : !drawn ? "drawing mpv" : "mpv");
            ++failures;
            continue;
        }
        summaryRow("classic_seek_absolute_" + where, ours->absolute, drawn->absolute, "s");
        summaryRow("classic_seek_relative_burst_" + where, ours->bursts, drawn->bursts, "s");
        summaryRow("classic_seek_absolute_" + where + "_vs_null_output", ours->absolute, null->absolute, "s");
        summaryRow("classic_seek_relative_burst_" + where + "_vs_null_output", ours->bursts, null->bursts, "s");
    }
    return failures == 0 ? 0 : 1;
}
