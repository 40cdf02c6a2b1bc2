// The download manager against curl on the loopback nginx, taking turns on the same files:
//  - one 1 GiB download (queue, start gate, session events, a delegate that hops to the main
//    queue) against `curl -o`: throughput and CPU seconds;
//  - three 300 MiB downloads at once against three parallel curls.
// Needs `scripts/peers start`. The ratio is curl's throughput over Lumora's (CPU: Lumora's
// seconds over curl's), lower is better. The files are written into nginx's root and removed.

#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// What the downloads screen does with each update: move to the main queue.
class MainQueueHop : public CXDataTaskManagerDelegate {
public:
    void downloadTaskDidUpdate(const std::shared_ptr<CXDownloadTask>&) override {
        DispatchQueue::main()->async([] {});
    }
};

std::string makeFile(const std::string& name, int64_t size) {
    auto path = Peers::publishDirectory() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 'd');
    for (int64_t left = size; left > 0; left -= int64_t(block.size()))
        out.write(block.data(), std::min<int64_t>(left, int64_t(block.size())));
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    return Peers::publishDirectoryURL() + "/" + name;
}

// Downloads the URLs at once through the manager; returns when all are finished.
void throughManager(const std::vector<std::string>& urls) {
    auto manager = CXDataTaskManager::shared();
    std::vector<std::shared_ptr<CXDownloadTask>> tasks;
    for (size_t i = 0; i < urls.size(); ++i) {
        auto task = CXDownloadTask::make("bench" + std::to_string(i) + ".bin", "/bench", std::nullopt, urls[i],
                                         CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        manager->addTask(task);
        tasks.push_back(task);
    }
    bool done = MainLoop::runUntil(
        [&] {
            return std::all_of(tasks.begin(), tasks.end(), [](auto& t) {
                auto s = t->status();
                return s == DownloadTaskStatus::finished || s == DownloadTaskStatus::failed;
            });
        },
        1800);
    for (auto& task : tasks) {
        if (!done || task->status() != DownloadTaskStatus::finished) throw std::runtime_error("a download did not finish");
        fs::remove(*task->taskInfo().downloadedPath);
    }
    manager->deleteTasks(tasks, false);
}

void throughCurl(const std::vector<std::string>& urls, const std::string& folder) {
    std::vector<std::string> argv{"curl", "-s", "--fail", "--parallel"};
    for (size_t i = 0; i < urls.size(); ++i) {
        argv.push_back("-o");
        argv.push_back(folder + "/curl" + std::to_string(i) + ".bin");
        argv.push_back(urls[i]);
    }
    auto result = Subprocess::run(argv);
    if (result.exitCode != 0) throw std::runtime_error("curl: " + result.err);
    for (size_t i = 0; i < urls.size(); ++i) fs::remove(folder + "/curl" + std::to_string(i) + ".bin");
}

} // namespace

int main() {
    try {
        Peers::requireNginx();
        auto scratch = fs::temp_directory_path() / "lumora-download-bench";
        fs::create_directories(scratch);
        setenv("LUMORA_HOME", (scratch / "home").c_str(), 1);
        saveDownloadTaskInfos({});
        static auto keep = std::make_shared<MainQueueHop>();
        CXDataTaskManager::shared()->setDownloadDelegate(keep);

        constexpr int64_t big = int64_t(1) << 30, part = int64_t(300) << 20;
        auto bigURL = makeFile("download-1gib.bin", big);
        std::vector<std::string> parts;
        for (int i = 0; i < 3; ++i) parts.push_back(makeFile("download-300mib-" + std::to_string(i) + ".bin", part));

        std::vector<double> oneL, oneP, cpuL, cpuP, threeL, threeP;
        for (int run = 0; run < kRuns; ++run) {
            double cpu = cpuSeconds(RUSAGE_SELF);
            auto t = Clock::now();
            throughManager({bigURL});
            oneL.push_back(double(big) / seconds(t));
            cpuL.push_back(cpuSeconds(RUSAGE_SELF) - cpu);

            cpu = cpuSeconds(RUSAGE_CHILDREN);
            t = Clock::now();
            throughCurl({bigURL}, scratch.string());
            oneP.push_back(double(big) / seconds(t));
            cpuP.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);

            t = Clock::now();
            throughManager(parts);
            threeL.push_back(double(3 * part) / seconds(t));
            t = Clock::now();
            throughCurl(parts, scratch.string());
            threeP.push_back(double(3 * part) / seconds(t));
        }
        bench::summaryRow("download_1gib", oneL, oneP, "B/s", bench::Better::higher);
        bench::summaryRow("download_1gib_cpu", cpuL, cpuP, "s");
        bench::summaryRow("download_3x300mib", threeL, threeP, "B/s", bench::Better::higher);
        fs::remove_all(Peers::publishDirectory());
        fs::remove_all(scratch);
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_engine: %s\n", e.what());
        return 1;
    }
}
