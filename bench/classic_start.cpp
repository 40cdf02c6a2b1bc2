// From the classic screen's play call to the engine's first playback restart, through the
// whole start path (the library write and the resume decision for a local file, the hand-over
// of a remote one, the controller's load), against `mpv --no-config --vo=null --ao=null` opening
// the same bytes in the same runs (bench/PlayerDriver.h). Three inputs: a file in Documents, the
// file on the loopback nginx (its WebDAV tree), and the file on the loopback smbd (mpv has no
// SMB here: it reads the same bytes from nginx). The ratio (screen over mpv) is the figure.
// Needs `scripts/peers start` (bench/run starts the peers) and mpv.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/KitInterfaceFiles.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "bench/BenchHome.h"
#include "bench/BenchLaunch.h"
#include "bench/BenchMedia.h"
#include "bench/BenchSummary.h"
#include "bench/PlayerDriver.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace bench;

constexpr int kRuns = 7;

// The engine's first playback restart after the load: the first frame is up.
class RestartProbe : public MPVManagerDelegate {
public:
    void mpvPlaybackDidRestart() override {
        if (!first_.load()) {
            shown_ = now();
            first_ = true;
        }
    }
    bool shown() const { return first_.load(); }
    double at() const { return shown_; }

private:
    std::atomic<bool> first_{false};
    std::atomic<double> shown_{0};
};

// Seconds from playFileObject to the first restart; NAN when none came.
double throughScreen(const std::shared_ptr<UIViewController>& from, const URL& url) {
    auto screen = std::dynamic_pointer_cast<VideoPlayerVC>(
        UIStoryboard::named(VideoPlayerVC::storyboardName)->instantiateViewController(VideoPlayerVC::identifier));
    if (!screen) return NAN;
    from->present(screen, false);
    MainLoop::runUntil([&] { return screen->isVisible() && !screen->isBeingPresented(); }, 10);
    auto manager = screen->playerManager();
    manager->mpvManager->setString("ao", "null");
    // Only the timing is watched: the screen's own reactions to the engine are left out.
    auto probe = std::make_shared<RestartProbe>();
    manager->mpvManager->setDelegate(probe);
    double began = now();
    screen->playFileObject(URLPlayRequest(url));
    bool shown = MainLoop::runUntil([&] { return probe->shown(); }, 60);
    double took = shown ? probe->at() - began : NAN;
    manager->stop(false);
    screen->dismiss(false);
    MainLoop::runFor(0.2);
    return took;
}

double throughMpv(Mpv& mpv, const std::string& location) {
    return mpv.firstFrame(location, 60).value_or(NAN);
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("classic-start");
    if (home.empty()) return 1;
    if (!bench::requirePeers("classic_start", [] {
        Peers::requireNginx();
        SmbPeer::require();
    })) return 1;
    SmbPeer::isolateHome();
    const std::string file = bench::startClip("bench-classic-start", 10);
    const std::string local = bench::copyIntoDocuments(home, file, "classic-start.mkv");
    const std::string name = "bench-classic-start-" + std::to_string(getpid()) + ".mkv";
    const std::string http = Peers::publish(file, name);
    auto folder = SmbPeer::makeFolder("public");
    std::filesystem::copy_file(file, folder.local + "/" + name);
    const std::string smb = SmbPeer::url() + "/public" + folder.path + "/" + name;

    registerKitInterfaceFiles();
    VideoPlayerVC::registerInterfaceFile();
    VideoPlayerVC::registerInterfaceFile();
    CXDefaults::set(false, "use2_0Core");
    auto [scene, window, from, root] = bench::openLaunchWindow();

    Mpv mpv;
    if (!mpv.ok()) {
        std::fprintf(stderr, "classic_start: mpv did not start its IPC socket\n");
        return 1;
    }
    struct Input {
        const char* figure;
        URL ours;
        std::string theirs;
    };
    const Input inputs[] = {{"classic_start_first_frame_local_file", URL::fileURLWithPath(local), local},
                            {"classic_start_first_frame_webdav_file", *URL::string(http), http},
                            {"classic_start_first_frame_smb_file", *URL::string(smb), http}};
    int failures = 0;
    for (const auto& input : inputs) {
        // One untimed round each way: the library learns the file, caches warm up.
        throughScreen(from, input.ours);
        throughMpv(mpv, input.theirs);
        std::vector<double> ours, peer;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(throughScreen(from, input.ours));
            peer.push_back(throughMpv(mpv, input.theirs));
        }
        if (std::isnan(ours.front()) || std::isnan(peer.front())) {
            std::fprintf(stderr, "classic_start: %s showed no first frame\n", input.figure);
            ++failures;
        }
        summaryRow(input.figure, ours, peer, "s");
    }
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return failures == 0 ? 0 : 1;
}
