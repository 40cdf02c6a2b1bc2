// From a play request to the first video frame presented: PlayLauncher.startPlayURL on the
// core engine (the core screen's presentation, the item's resolution through the library for a
// local file, the resume decision, the options and the hand-over) against a KZPlayerLayer
// opened directly on the same URL with default options, in the same runs. Two inputs: a local
// file and the same file from nginx on loopback. The ratio (launcher over direct) is the figure.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "bench/BenchHome.h"
#include "bench/BenchLaunch.h"
#include "bench/BenchMedia.h"
#include "bench/BenchSummary.h"
#include "bench/FirstFrameStamp.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace FirstFrameStamp;

constexpr int kRuns = 7;

// Seconds from startPlayURL to the first frame; NAN when none came.
double throughLauncher(const std::shared_ptr<UIViewController>& from,
                       const std::shared_ptr<UINavigationController>& root, const URL& url) {
    latest.reset();
    double began = now();
    PlayLauncher::shared().startPlayURL(from, false, URLPlayRequest(url));
    double took = firstFrameWithin(60) ? latest->shown() - began : NAN;
    if (auto model = PlayLauncher::shared().playViewModel.lock()) model->dismissPlayer();
    MainLoop::runUntil([&] { return !root->presentedViewController(); }, 10);
    MainLoop::runFor(0.2);
    return took;
}

double direct(const URL& url) {
    latest.reset();
    double began = now();
    auto layer = KZPlayerLayer::make(url, std::make_shared<KZOptions>(), {}, stampedEngine);
    double took = firstFrameWithin(60) ? latest->shown() - began : NAN;
    layer->stop();
    layer.reset();
    MainLoop::runFor(0.2);
    return took;
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("launch");
    if (home.empty()) return 1;
    if (!bench::requirePeers("play_launch", [] { Peers::requireNginx(); })) return 1;
    std::string file = bench::startClip("bench-launch", 10);
    std::string local = bench::copyIntoDocuments(home, file, "launch.mkv");
    URL remote = *URL::string(Peers::publish(file, "bench-launch-" + std::to_string(getpid()) + ".mkv"));

    registerAppInterfaceFiles();
    VideoPlayerVC::registerInterfaceFile();
    CXDefaults::set(true, "use2_0Core");
    KZPlayerView::engineFactory = stampedEngine;
    auto [scene, window, from, root] = bench::openLaunchWindow();

    const std::pair<const char*, URL> inputs[] = {
        {"launch_first_frame_local_file", URL::fileURLWithPath(local)},
        {"launch_first_frame_http_file", remote}};
    for (auto& [figure, url] : inputs) {
        // One untimed round each way: the library learns the file, caches warm up.
        throughLauncher(from, root, url);
        direct(url);
        std::vector<double> ours, peer;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(throughLauncher(from, root, url));
            peer.push_back(direct(url));
        }
        bench::summaryRow(figure, ours, peer, "s");
    }
    KZPlayerView::engineFactory = nullptr;
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
