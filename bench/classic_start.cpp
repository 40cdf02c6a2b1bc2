// From the classic screen's play call to the engine's first playback restart, through the
// whole start path (the library write and the resume decision for a local file, the hand-over
// of a remote one, the controller's load), against `mpv --no-config --vo=null --ao=null` opening
// the same bytes in the same runs (bench/PlayerDriver.h). Three inputs: a file in Documents, the
// file on the loopback nginx (its WebDAV tree), and the file on the loopback smbd. Debian's mpv
// reads no SMB, so the SMB start is held to smbclient fetching, over its own new connection,
// as many bytes of the file as the loopback smbd read for that start up to its first frame
// (at most the whole file).
// The ratio (screen over the peer) is the figure.
// Then the local and the WebDAV start again in this program re-run while a busy loop spins on
// every core but one (as when the machine compiles), both players among them ("_cores_busy").
// Needs `scripts/peers start` (bench/run starts the peers), mpv and smbclient.

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/App/Launch/AppInterfaceFiles.h"
#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "Platform/UIKit/UIWindow.h"
#include "Platform/UIKit/UIWindowScene.h"
#include "bench/BenchHome.h"
#include "bench/BenchLaunch.h"
#include "bench/BenchMedia.h"
#include "bench/BenchSummary.h"
#include "bench/BusyCores.h"
#include "bench/PlayerDriver.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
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

// What each process of this checkout's smbd has read so far (its rchar): a start's file reads,
// with the few bytes of its requests.
std::map<int, int64_t> smbdReads() {
    const std::string marker = std::filesystem::path(SmbPeer::shareRoot("public")).parent_path().parent_path().string() +
                               "/smbd/";
    std::map<int, int64_t> reads;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        std::string command((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        if (command.rfind("smbd", 0) != 0 || command.find(marker) == std::string::npos) continue;
        std::ifstream io(entry.path() / "io");
        for (std::string key; io >> key;) {
            int64_t value = 0;
            io >> value;
            if (key == "rchar:") reads[std::stoi(pid)] = value;
        }
    }
    return reads;
}

int64_t smbdReadSince(const std::map<int, int64_t>& before) {
    int64_t total = 0;
    for (const auto& [pid, now] : smbdReads()) {
        auto was = before.find(pid);
        total += now - (was == before.end() ? 0 : was->second);
    }
    return total;
}

// Seconds for smbclient, started now, to hand over the first `bytes` of `path` in the guests'
// share ("get path -" to a pipe); NAN when it gives fewer.
double throughSmbclient(const std::string& path, int64_t bytes) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return NAN;
    std::vector<std::string> argv{"smbclient", "-p", std::to_string(SmbPeer::port()), "//127.0.0.1/public", "-N",
                                  "-c", "get \"" + path + "\" -"};
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double began = now();
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    int64_t got = 0;
    std::vector<char> buffer(1 << 20);
    while (rc == 0 && got < bytes) {
        ssize_t n = read(out[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        got += n;
    }
    const double took = now() - began;
    close(out[0]);
    if (rc != 0) return NAN;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return got >= bytes ? took : NAN;
}

// Seconds from playFileObject to the first restart; NAN when none came. With `smbRead`, what
// the loopback smbd read from the call to the first frame.
double throughScreen(const std::shared_ptr<UIViewController>& from, const URL& url, int64_t* smbRead = nullptr) {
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
    const auto reads = smbRead ? smbdReads() : std::map<int, int64_t>{};
    double began = now();
    screen->playFileObject(URLPlayRequest(url));
    bool shown = MainLoop::runUntil([&] { return probe->shown(); }, 60);
    double took = shown ? probe->at() - began : NAN;
    if (smbRead) *smbRead = smbdReadSince(reads);
    manager->stop(false);
    screen->dismiss(false);
    MainLoop::runFor(0.2);
    return took;
}

double throughMpv(Mpv& mpv, const std::string& location) {
    return mpv.firstFrame(location, 60).value_or(NAN);
}

// Set in the re-run of this program beside the busy loops.
bool coresBusy() {
    return std::getenv("LUMORA_BENCH_CLASSIC_START_BUSY") != nullptr;
}

// This program again, beside a busy loop on every core it may use but one; its exit status.
int rerunWithCoresBusy() {
    BusyCores busy;
    if (busy.loops() == 0) {
        std::printf("classic_start: not more than one core, no run with the cores busy\n");
        return 0;
    }
    std::fflush(stdout);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    return std::system(("LUMORA_BENCH_CLASSIC_START_BUSY=" + std::to_string(busy.loops()) + " '" + self + "'").c_str());
}

} // namespace

int main() {
    // The app's heap policy, set first as the app's main sets it: the start timed is the app's.
    retainFreedHeapMemory();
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
    const std::string smbPath = folder.path + "/" + name;
    const std::string smb = SmbPeer::url() + "/public" + smbPath;

    registerAppInterfaceFiles();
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
                            {"classic_start_first_frame_smb_file", *URL::string(smb), ""}};
    int failures = 0;
    for (const auto& input : inputs) {
        const bool overSmb = input.theirs.empty();
        // smbclient's fetch is no start of a player: the busy run compares the players only.
        if (overSmb && coresBusy()) continue;
        int64_t smbRead = 0;
        // One untimed round each way: the library learns the file, caches warm up.
        throughScreen(from, input.ours, overSmb ? &smbRead : nullptr);
        // What smbd read beyond the file's size are the requests' own bytes.
        const auto fileSize = static_cast<int64_t>(std::filesystem::file_size(file));
        if (overSmb) throughSmbclient(smbPath, std::min(smbRead, fileSize));
        else throughMpv(mpv, input.theirs);
        std::vector<double> ours, peer;
        std::vector<double> readMiB;
        // Beside the busy loops a start waits on the scheduler's choices, tens of percent either
        // way in single rounds: three times the rounds keep the ratio of the medians steady.
        const int runs = coresBusy() ? 3 * kRuns : kRuns;
        for (int run = 0; run < runs; ++run) {
            ours.push_back(throughScreen(from, input.ours, overSmb ? &smbRead : nullptr));
            if (overSmb) {
                readMiB.push_back(double(smbRead) / (1 << 20));
                peer.push_back(throughSmbclient(smbPath, std::min(smbRead, fileSize)));
            } else {
                peer.push_back(throughMpv(mpv, input.theirs));
            }
        }
        if (!readMiB.empty())
            std::printf("classic_start: the SMB start read %.2f MiB (median) up to its first frame\n",
                        bench::median(readMiB));
        if (std::isnan(ours.front()) || std::isnan(peer.front())) {
            std::fprintf(stderr, "classic_start: %s showed no first frame\n", input.figure);
            ++failures;
        }
        summaryRow(std::string(input.figure) + (coresBusy() ? "_cores_busy" : ""), ours, peer, "s");
    }
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    if (!coresBusy() && rerunWithCoresBusy() != 0) {
        std::fprintf(stderr, "classic_start: the run with the cores busy failed\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
