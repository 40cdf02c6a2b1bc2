// The downloads screen over a list of 500 downloads, in the headless host, its main loop pumped
// as the window host pumps it (wait for work, run it, lay out, draw what changed in the
// picture), the host's clock following real time:
//  - three 300 MiB downloads from the loopback nginx with the screen open and redrawing, against
//    three parallel curls of the same files (throughput; the ratio is curl's over Lumora's), and
//    the main queue's busy time per second with the screen open over the same transfers with it
//    closed;
//  - switching segments (to the 497 finished rows and back), and the reload after a bulk delete
//    of 400 finished rows in edit mode, each against the same on an empty list.
// Both cases of the busy time are the app as a user has it while downloads run: the main
// interface's tab bar on the Settings tab, the app delegate's floating-window rule on its 1 s
// timer. Open, the downloads screen is pushed on the Settings tab's stack, where the app opens
// it; closed, the Settings root shows. The floating button is turned off by its setting for
// both: the rule hides it over the downloads screen, and closed it would show only once the
// rule's tick came within the transfers, which a fast machine finishes first; without it the
// ratio is what the screen itself adds, whatever the machine's speed.
// Needs `scripts/peers start`. The big files are written into nginx's root and removed.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/CXDownloadFloatingVC.h"
#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/Downloads/DownloadDeleteAlert.h"
#include "Corvane_iOS/Settings/SettingsNC.h"
#include "Corvane_iOS/SharedUI/AnimationView.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Security/Crypto.h"
#include "Platform/UIKit/CALayer.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/SceneCanvas.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UISegmentedControl.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UITabBarController.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3, kFinished = 497, kDeleted = 400;
constexpr int64_t kPart = int64_t(300) << 20;
constexpr double kScale = 2;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}
double ms(Clock::time_point since) {
    return seconds(since) * 1000;
}

std::string makeFile(const std::string& name, int64_t size) {
    auto path = Peers::publishDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 'd');
    for (int64_t left = size; left > 0; left -= int64_t(block.size()))
        out.write(block.data(), std::min<int64_t>(left, int64_t(block.size())));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    return Peers::publishDirectoryURL() + "/" + name;
}

// Finished downloads as a relaunch finds them stored, each with a small file of its own.
std::vector<CXDownloadTaskInfo> finishedRecords() {
    fs::create_directories(DirectoryConstants::downloadsDirectoryPath());
    std::vector<CXDownloadTaskInfo> infos;
    for (int i = 0; i < kFinished; ++i) {
        CXDownloadTaskInfo info;
        info.fileName = "finished-" + std::to_string(i) + (i % 3 ? ".mkv" : ".srt");
        info.sourcePath = "/library/" + info.fileName;
        info.downloadUrl = "http://127.0.0.1:9/" + info.fileName;
        info.driverType = CXBackgroundTaskDriverType::MediaServer;
        info.startTime = Date::now();
        info.status = DownloadTaskStatus::finished;
        info.downloadedPath = DirectoryConstants::downloadsDirectoryPath() + "/" + info.fileName;
        const int64_t size = 4096 + 97 * i;
        std::ofstream(*info.downloadedPath, std::ios::binary) << std::string(size_t(size), 'f');
        info.fileSize = info.totalBytesWritten = size;
        info.taskIdentifier = makeDownloadTaskIdentifier();
        infos.push_back(info);
    }
    return infos;
}

// A manager as after a relaunch over these stored records.
std::shared_ptr<CXDataTaskManager> relaunch(const std::vector<CXDownloadTaskInfo>& infos) {
    saveDownloadTaskInfos(infos);
    auto manager = CXDataTaskManager::make({"org.lumora.bench.download-screen", {}});
    CXDataTaskManager::replaceShared(manager);
    return manager;
}

// The window host's loop, over the headless host: sleep until main work is due, run it, lay
// out, and draw what changed. The window host sleeps until input, main work, a timer or an
// animation's next frame; here the sleep is cut at a frame's time besides, so that the manual
// clock keeps up with real time and its timers fire. Those extra wakes with nothing to run
// are the bench's own and are neither checked for a frame nor counted. Busy time is the rest.
class Pump {
public:
    Pump(HeadlessHost& host, SceneCanvas& canvas)
        : host_(host), canvas_(canvas), realStart_(Clock::now()), clockStart_(host.now()) {}

    void until(const std::function<bool()>& condition, double timeoutSeconds) {
        auto begin = Clock::now();
        while (!condition()) {
            if (seconds(begin) > timeoutSeconds)
                throw std::runtime_error("the screen's loop did not get there in time");
            double wait = 1.0 / 60;
            const auto next = MainLoop::nextTimerDate();
            if (next) wait = std::min(wait, std::max(0.0, *next - host_.now()));
            MainLoop::waitForWork(wait);
            auto pass = Clock::now();
            const double target = clockStart_ + seconds(realStart_);
            const bool woken = (next && *next <= target) || CALayer::animatingLayerCount() > 0;
            size_t ran = MainLoop::drain();
            if (target > host_.now())
                host_.advance(target - host_.now());
            else
                host_.drain();
            ran += MainLoop::drain();
            if (ran == 0 && !woken) continue;
            ++turns;
            frameIfChanged();
            busy += seconds(pass);
        }
    }
    // Lays out and draws what changed, as the window host does; returns whether it drew.
    bool frameIfChanged() {
        auto frame = Clock::now();
        if (!canvas_.update(kScale).drawn()) return false;
        frameMs.push_back(ms(frame));
        return true;
    }

    double busy = 0;
    int turns = 0; // wakes the window host would have had
    std::vector<double> frameMs;

private:
    HeadlessHost& host_;
    SceneCanvas& canvas_;
    Clock::time_point realStart_;
    double clockStart_;
};

// The host's picture, kept from frame to frame as the window host keeps it.
SceneCanvas& canvasOf(HeadlessHost& host) {
    static SceneCanvas canvas(host.scene());
    return canvas;
}

std::shared_ptr<DownloadCenterVC> openScreen(HeadlessHost& host, UINavigationController& navigation) {
    auto screen = std::dynamic_pointer_cast<DownloadCenterVC>(
        UIStoryboard::named("Settings")->instantiateViewController("DownloadCenterVC"));
    if (!screen) throw std::runtime_error("no DownloadCenterVC in the storyboard");
    navigation.pushViewController(screen, false);
    host.drain();
    return screen;
}

void closeScreen(HeadlessHost& host, UINavigationController& navigation,
                 std::shared_ptr<DownloadCenterVC>& screen) {
    navigation.popViewController(false);
    host.drain();
    screen.reset();
}

struct Transfer {
    double throughput = 0;
    double busyPerSecond = 0;
    std::vector<double> frameMs;
    // The busy time less the frames drawn: what the rows' updates cost on their own.
    double busyBesideFramesPerSecond = 0;
};

// The three downloads through the manager, the loop pumped until all are finished; their
// entries and files go afterwards, leaving the finished list as it was.
Transfer throughManager(HeadlessHost& host, const std::vector<std::string>& urls) {
    auto manager = CXDataTaskManager::shared();
    // Each case starts as the app does with nothing downloading: the floating button left by
    // the case before is hidden by the rule's next tick and its animation stopped.
    auto delegate = AppDelegate::shared();
    Pump(host, canvasOf(host))
        .until(
            [&] {
                auto& animation = delegate->downloadFloatingVC->animationView;
                return delegate->downloadFloatingWindow->isHidden() &&
                       !(animation && animation->isAnimationPlaying());
            },
            10);
    Pump pump(host, canvasOf(host));
    // The screen's opening or closing is drawn before, not counted with the transfers.
    pump.frameIfChanged();
    pump.frameMs.clear();
    auto start = Clock::now();
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    for (size_t i = 0; i < urls.size(); ++i) {
        auto task =
            CXDownloadTask::make("transfer-" + std::to_string(i) + ".mkv", "/transfers", std::nullopt,
                                 urls[i], CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        manager->addTask(task);
        tasks.push_back(task);
    }
    // When each transfer's first bytes and its end were seen (within a frame's time): the
    // engine's gate starts one download at a time, so the starts come one after another.
    std::vector<double> firstBytes(tasks.size(), -1), ended(tasks.size(), -1);
    pump.until(
        [&] {
            bool all = true;
            for (size_t i = 0; i < tasks.size(); ++i) {
                const auto s = tasks[i]->status();
                if (firstBytes[i] < 0 && tasks[i]->taskInfo().totalBytesWritten > 0) firstBytes[i] = seconds(start);
                const bool done = s == DownloadTaskStatus::finished || s == DownloadTaskStatus::failed;
                if (done && ended[i] < 0) ended[i] = seconds(start);
                all = all && done;
            }
            return all;
        },
        600);
    const double elapsed = seconds(start);
    for (size_t i = 0; i < tasks.size(); ++i)
        std::printf("  transfer %zu: first bytes at %.2f s, finished at %.2f s\n", i, firstBytes[i], ended[i]);
    std::printf("  %d loop turns with work in %.2f s\n", pump.turns, elapsed);
    if (!delegate->downloadFloatingWindow->isHidden())
        throw std::runtime_error("the floating button showed though its setting is off");
    for (auto& task : tasks) {
        if (task->status() != DownloadTaskStatus::finished)
            throw std::runtime_error("a download did not finish");
        fs::remove(*task->taskInfo().downloadedPath);
    }
    manager->deleteTasks(tasks, false);
    host.drain();
    double frameSeconds = 0;
    for (double f : pump.frameMs)
        frameSeconds += f / 1000;
    return {double(urls.size() * kPart) / elapsed, pump.busy / elapsed, pump.frameMs,
            (pump.busy - frameSeconds) / elapsed};
}

double throughCurl(const std::vector<std::string>& urls, const std::string& folder) {
    std::vector<std::string> argv{"curl", "-s", "--fail", "--parallel"};
    for (size_t i = 0; i < urls.size(); ++i) {
        argv.push_back("-o");
        argv.push_back(folder + "/curl" + std::to_string(i) + ".bin");
        argv.push_back(urls[i]);
    }
    auto start = Clock::now();
    auto result = Subprocess::run(argv);
    const double elapsed = seconds(start);
    if (result.exitCode != 0) throw std::runtime_error("curl: " + result.err);
    for (size_t i = 0; i < urls.size(); ++i)
        fs::remove(folder + "/curl" + std::to_string(i) + ".bin");
    return double(urls.size() * kPart) / elapsed;
}

void tapSegment(HeadlessHost& host, DownloadCenterVC& screen, int index) {
    auto& control = *screen.segmentControl;
    host.tap(
        control.convert(CGPoint{control.frameForSegment(index).midX(), control.bounds().midY()}, nullptr));
}

// To the finished list and back, each until its frame is drawn.
double switchSegments(HeadlessHost& host, DownloadCenterVC& screen) {
    Pump pump(host, canvasOf(host));
    pump.frameIfChanged();
    auto start = Clock::now();
    tapSegment(host, screen, 1);
    host.drain();
    pump.frameIfChanged();
    tapSegment(host, screen, 0);
    host.drain();
    pump.frameIfChanged();
    return ms(start);
}

// The refresh that follows a removal: the list and the storage labels, until the frame is drawn.
double reloadShown(HeadlessHost& host, DownloadCenterVC& screen) {
    Pump pump(host, canvasOf(host));
    pump.frameIfChanged();
    auto start = Clock::now();
    screen.reloadList();
    screen.updateStorageInfo();
    host.drain();
    pump.frameIfChanged();
    return ms(start);
}

std::shared_ptr<DownloadDeleteAlert> deleteAlert(HeadlessHost& host) {
    for (auto& view : host.window()->subviews())
        if (auto alert = std::dynamic_pointer_cast<DownloadDeleteAlert>(view)) return alert;
    return nullptr;
}

struct BulkDelete {
    double deleteMs = 0; // confirming to the list drawn without the rows
    double reloadMs = 0; // the same refresh again over the rows left
};

// In edit mode on the finished list: 400 rows selected, deleted (files kept, so the next run
// can store them again), then the refresh over the 97 left timed on its own.
BulkDelete bulkDelete(HeadlessHost& host, DownloadCenterVC& screen) {
    tapSegment(host, screen, 1);
    host.drain();
    screen.startEditingAction();
    host.drain();
    for (int item = 0; item < kDeleted; ++item)
        screen.listTableView->selectRow(IndexPath{item, 0}, false, UITableView::ScrollPosition::none);
    screen.deleteSelectedTasks();
    host.drain();
    auto alert = deleteAlert(host);
    if (!alert) throw std::runtime_error("no delete alert");
    Pump pump(host, canvasOf(host));
    auto start = Clock::now();
    alert->deleteTasksOnlyAction();
    pump.until(
        [&] {
            return screen.listTableView->numberOfRows() == kFinished - kDeleted &&
                   ProgressHUD::currentForm() == ProgressHUD::Form::none &&
                   !screen.listTableView->isEditing();
        },
        60);
    BulkDelete result;
    result.deleteMs = ms(start);
    result.reloadMs = reloadShown(host, screen);
    return result;
}

} // namespace

int main() {
    try {
        Peers::requireNginx();
        auto scratch = fs::temp_directory_path() / "lumora-download-screen-bench";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        setenv("LUMORA_HOME", (scratch / "home").c_str(), 1);
        registerAppInterfaceFiles();

        std::vector<std::string> parts;
        for (int i = 0; i < 3; ++i)
            parts.push_back(makeFile("download-screen-300mib-" + std::to_string(i) + ".bin", kPart));
        const auto finished = finishedRecords();

        // The app's main interface on its Settings tab, the app delegate's floating window rule
        // running on its timer as launch starts it.
        CXDefaults::set(int64_t(3), "selectedTabIndex");
        HeadlessHost host;
        auto delegate = std::make_shared<AppDelegate>();
        delegate->connectedWindowScene = host.scene();
        UIApplication::shared().delegate = delegate;
        auto floatingTimer = AppDelegate::scheduleDownloadFloatingWindowTimer();
        CXDefaults::set(false, "showDownloadFloatingWindow");
        auto tabs = std::dynamic_pointer_cast<UITabBarController>(
            UIStoryboard::named("Main")->instantiateInitialViewController());
        if (!tabs) throw std::runtime_error("no main interface");
        host.setRoot(tabs);
        host.drain();
        std::shared_ptr<UINavigationController> navigation = std::dynamic_pointer_cast<SettingsNC>(tabs->selectedViewController());
        if (!navigation) throw std::runtime_error("the selected tab is not Settings");

        std::vector<double> throughputL, throughputP, busyOpen, busyClosed, frames, frameClosed;
        std::vector<double> switchL, switchEmpty, deleteMs, reloadL, reloadEmpty;
        for (int run = 0; run < kRuns; ++run) {
            auto manager = relaunch(finished);
            auto screen = openScreen(host, *navigation);
            auto open = throughManager(host, parts);
            throughputL.push_back(open.throughput);
            busyOpen.push_back(open.busyPerSecond);
            frames.push_back(bench::median(open.frameMs));

            throughputP.push_back(throughCurl(parts, scratch.string()));

            closeScreen(host, *navigation, screen);
            auto closed = throughManager(host, parts);
            busyClosed.push_back(closed.busyPerSecond);
            std::printf("run %d: screen open %.0f MiB/s, main busy %.1f ms/s (%.1f ms/s beside %zu frames of "
                        "%.2f ms); "
                        "closed %.0f MiB/s, main busy %.1f ms/s; curl %.0f MiB/s\n",
                        run, open.throughput / (1 << 20), open.busyPerSecond * 1000,
                        open.busyBesideFramesPerSecond * 1000, open.frameMs.size(), frames.back(),
                        closed.throughput / (1 << 20), closed.busyPerSecond * 1000,
                        throughputP.back() / (1 << 20));

            screen = openScreen(host, *navigation);
            switchL.push_back(switchSegments(host, *screen));
            auto removal = bulkDelete(host, *screen);
            deleteMs.push_back(removal.deleteMs);
            reloadL.push_back(removal.reloadMs);
            closeScreen(host, *navigation, screen);
            CXDataTaskManager::replaceShared(nullptr);
            manager.reset();

            // The same on an empty list.
            manager = relaunch({});
            screen = openScreen(host, *navigation);
            switchEmpty.push_back(switchSegments(host, *screen));
            tapSegment(host, *screen, 1);
            host.drain();
            reloadEmpty.push_back(reloadShown(host, *screen));
            closeScreen(host, *navigation, screen);
            CXDataTaskManager::replaceShared(nullptr);
            manager.reset();
            std::printf(
                "run %d: segment switch %.1f ms (empty %.1f ms); bulk delete of %d %.1f ms, reload after it "
                "%.1f ms (empty %.1f ms)\n",
                run, switchL.back(), switchEmpty.back(), kDeleted, deleteMs.back(), reloadL.back(),
                reloadEmpty.back());
        }
        bench::summaryRow("download_screen_3x300mib", throughputL, throughputP, "B/s", bench::Better::higher);
        bench::summaryRow("download_screen_main_busy_ratio", busyOpen, busyClosed, "s/s");
        bench::summaryValue("download_screen_frame_ms", frames, "ms");
        bench::summaryRow("download_screen_segment_switch_500", switchL, switchEmpty, "ms");
        bench::summaryRow("download_screen_reload_after_delete_400", reloadL, reloadEmpty, "ms");
        bench::summaryValue("download_screen_bulk_delete_400_ms", deleteMs, "ms");
        for (int i = 0; i < 3; ++i)
            fs::remove(Peers::publishDirectory() + "/download-screen-300mib-" + std::to_string(i) + ".bin");
        fs::remove_all(scratch);
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_screen: %s\n", e.what());
        return 1;
    }
}
