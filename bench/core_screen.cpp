// The core player screen against the bare player layer, on the same files in the same runs:
// the time from presenting the screen (a hosting controller in a full-screen navigation
// controller, as the app does) with a local and a loopback-HTTP URL to its first frame on
// screen, and the main thread's CPU time over a stretch of playback. The ratios (screen over
// layer) are the figures.

#include "KZPlayerCore/Output/AVSampleBufferDisplayView.h"
#include "KZPlayerCore/Output/VideoRenderView.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerUI/KZPlayerView.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/AVFoundation/VideoDisplaySink.h"
#include "Platform/Declarative/UIHostingController.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "bench/BenchHome.h"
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
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace FirstFrameStamp;

constexpr int kRuns = 7;
constexpr int kCpuRuns = 3;
// Long enough for the progress tick and the screen's observers to dominate start-up.
constexpr double kCpuSeconds = 15;

double mainThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Host {
    std::shared_ptr<UIWindowScene> scene = UIWindowScene::make({1280, 720});
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> root;
    std::shared_ptr<KZPlayerView> screen;
    Host() {
        UIApplication::shared().connect(scene);
        window = UIWindow::make(scene);
        window->makeKeyAndVisible();
        root = std::make_shared<UINavigationController>(UIViewController::make());
        window->setRootViewController(root);
        MainLoop::drain();
    }
    // Presents the screen and hands it the url; returns the view model.
    std::shared_ptr<KZPlayerViewModel> present(const URL& url) {
        auto model = std::make_shared<KZPlayerViewModel>();
        auto view = KZPlayerView::make(model, std::make_shared<KZOptions>());
        screen = view;
        auto nav = std::make_shared<UINavigationController>(
            std::make_shared<UIHostingController<KZPlayerView>>(view));
        nav->modalPresentationStyle = UIModalPresentationStyle::fullScreen;
        model->wrappedNavigationController = nav;
        root->present(nav, false);
        model->url.set(url);
        return model;
    }
    void close() {
        root->dismiss(false);
        MainLoop::runUntil([&] { return !root->presentedViewController(); }, 10);
        screen.reset();
        MainLoop::runFor(0.2);
    }
};

double screenFirstFrame(Host& host, const URL& url) {
    latest.reset();
    double began = now();
    host.present(url);
    double took = firstFrameWithin(60) ? latest->shown() - began : NAN;
    host.close();
    return took;
}

double layerFirstFrame(const URL& url) {
    latest.reset();
    double began = now();
    auto layer = KZPlayerLayer::make(url, std::make_shared<KZOptions>(), {}, stampedEngine);
    double took = firstFrameWithin(60) ? latest->shown() - began : NAN;
    layer->stop();
    layer.reset();
    MainLoop::runFor(0.2);
    return took;
}

// Bodies the screen evaluated per time tick of its coordinator in the last CPU run: only views
// that read the time may run again on a tick.
std::vector<double> bodiesPerTick;

// Main-thread CPU seconds over kCpuSeconds of playback, the window drawn as the app draws it.
double screenCpu(Host& host, const URL& url) {
    latest.reset();
    host.present(url);
    if (!firstFrameWithin(60)) return NAN;
    uint64_t ticks = 0;
    auto counting = host.screen->coordinator()->timeModel->current.sinkChanges([&](const double&) { ++ticks; });
    uint64_t bodiesBefore = host.screen->bodyEvaluations();
    double before = mainThreadCpu();
    double until = now() + kCpuSeconds;
    while (now() < until) {
        MainLoop::runFor(1.0 / 60);
        host.scene->renderImage(1);
    }
    double used = mainThreadCpu() - before;
    if (ticks) bodiesPerTick.push_back(double(host.screen->bodyEvaluations() - bodiesBefore) / double(ticks));
    counting.cancel();
    host.close();
    return used;
}

double layerCpu(Host& host, const URL& url) {
    latest.reset();
    auto layer = KZPlayerLayer::make(url, std::make_shared<KZOptions>(), {}, stampedEngine);
    if (!firstFrameWithin(60)) return NAN;
    auto video = std::dynamic_pointer_cast<UIView>(layer->player()->view());
    video->setFrame({0, 0, 1280, 720});
    host.window->addSubview(video);
    double before = mainThreadCpu();
    double until = now() + kCpuSeconds;
    while (now() < until) {
        MainLoop::runFor(1.0 / 60);
        host.scene->renderImage(1);
    }
    double used = mainThreadCpu() - before;
    video->removeFromSuperview();
    layer->stop();
    layer.reset();
    MainLoop::runFor(0.2);
    return used;
}

} // namespace

int main() {
    const std::string home = bench::enterOwnHome("screen");
    if (home.empty()) return 1;
    if (!bench::requirePeers("core_screen", [] { Peers::requireNginx(); })) return 1;
    std::string file = bench::startClip("bench-screen", 30);
    URL local = URL::fileURLWithPath(file);
    URL remote = *URL::string(Peers::publish(file, "bench-screen-" + std::to_string(getpid()) + ".mkv"));

    KZPlayerView::engineFactory = stampedEngine;
    Host host;
    const std::pair<const char*, URL> inputs[] = {{"screen_first_frame_local_file", local},
                                                  {"screen_first_frame_http_file", remote}};
    for (auto& [figure, url] : inputs) {
        screenFirstFrame(host, url); // untimed: caches warm up
        layerFirstFrame(url);
        std::vector<double> ours, peer;
        for (int run = 0; run < kRuns; ++run) {
            ours.push_back(screenFirstFrame(host, url));
            peer.push_back(layerFirstFrame(url));
        }
        bench::summaryRow(figure, ours, peer, "s");
    }
    std::vector<double> ours, peer;
    for (int run = 0; run < kCpuRuns; ++run) {
        ours.push_back(screenCpu(host, local));
        peer.push_back(layerCpu(host, local));
    }
    bench::summaryRow("screen_main_thread_cpu_15s", ours, peer, "s");
    bench::summaryValue("screen_bodies_per_time_tick", bodiesPerTick, "bodies");
    KZPlayerView::engineFactory = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
