// The download manager against curl and aria2c on the loopback nginx, taking turns on the same
// files:
//  - one 1 GiB download (queue, start gate, session events, a delegate that hops to the main
//    queue) against `curl -o` (throughput and CPU seconds) and `aria2c -x1 -s1`;
//  - three 300 MiB downloads at once against three parallel curls and one `aria2c -j3`;
//  - the 1 GiB download killed (SIGKILL) at half in a process of its own and resumed by the
//    next start, against `curl -C -` and `aria2c -c` continuing a copy of the same partial file:
//    the bytes nginx sent to the resumed run, and the time from the resuming process's start to
//    its first new byte on disk.
// Needs `scripts/peers start`. The ratio is the peer's throughput over Lumora's (CPU, bytes and
// time: Lumora's over the peer's), lower is better. The files are written into nginx's root and
// removed.

#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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

void throughAria2(const std::vector<std::string>& urls, const std::string& folder) {
    std::string list = folder + "/aria2-input.txt";
    {
        std::ofstream out(list);
        for (size_t i = 0; i < urls.size(); ++i) out << urls[i] << "\n  out=aria2-" << i << ".bin\n";
    }
    auto result = Subprocess::run({"aria2c", "-q", "-x1", "-s1", "-j" + std::to_string(urls.size()),
                                   "--file-allocation=none", "--allow-overwrite=true", "--auto-file-renaming=false",
                                   "-d", folder, "-i", list});
    if (result.exitCode != 0) throw std::runtime_error("aria2c: " + result.out + result.err);
    for (size_t i = 0; i < urls.size(); ++i) fs::remove(folder + "/aria2-" + std::to_string(i) + ".bin");
    fs::remove(list);
}

// -- resume after a kill ------------------------------------------------------------------------

// A process of its own, its output read through a pipe; `home` set as its LUMORA_HOME when given.
struct Child {
    pid_t pid = 0;
    int out = -1;
    std::string said;

    Child(std::vector<std::string> args, const std::string& home = {}) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (home.empty() || std::string(*e).rfind("LUMORA_HOME=", 0) != 0) env.push_back(*e);
        if (!home.empty()) env.push_back("LUMORA_HOME=" + home);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int pipe[2];
        if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        out = pipe[0];
        if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
    }
    // Reads its output until `text` shows (true) or it closes its output or `seconds` pass.
    bool readUntil(const std::string& text, int seconds = 600) {
        pollfd readable{out, POLLIN, 0};
        auto end = Clock::now() + std::chrono::seconds(seconds);
        while (said.find(text) == std::string::npos && Clock::now() < end && ::poll(&readable, 1, 1000) >= 0) {
            if (!(readable.revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, size_t(n));
        }
        return said.find(text) != std::string::npos;
    }
    bool running() { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    int wait() {
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        pid = 0;
        if (out >= 0) ::close(out);
        out = -1;
        return status;
    }
};

int64_t sizeOf(const std::string& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? -1 : int64_t(size);
}

// Seconds from `since` until `path` holds more than `kept` bytes; throws when `child` ends first.
double untilFirstNewByte(Child& child, const std::string& path, int64_t kept, Clock::time_point since) {
    while (sizeOf(path) <= kept) {
        if (!child.running() && sizeOf(path) <= kept) throw std::runtime_error("the resumed run wrote nothing: " + child.said);
        if (seconds(since) > 120) throw std::runtime_error("no resumed byte within 120 s");
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return seconds(since);
}

std::string partialFileIn(const fs::path& container) {
    for (auto& entry : fs::recursive_directory_iterator(container))
        if (entry.path().extension() == ".part") return entry.path().string();
    return {};
}

// nginx's access log ("combined"): the body bytes of the requests for `name` after `from` with
// one of the statuses.
std::string nginxLog() { return Peers::directory() + "/nginx/access.log"; }
int64_t bodyBytesSent(const std::string& name, int64_t from, const std::vector<int>& statuses) {
    std::ifstream log(nginxLog());
    log.seekg(from);
    int64_t sum = 0;
    for (std::string line; std::getline(log, line);) {
        auto quote = line.find("\" ", line.find("GET "));
        if (line.find(name) == std::string::npos || quote == std::string::npos) continue;
        int status = 0;
        long long bytes = 0;
        if (std::sscanf(line.c_str() + quote + 2, "%d %lld", &status, &bytes) != 2) continue;
        if (std::find(statuses.begin(), statuses.end(), status) != statuses.end()) sum += bytes;
    }
    return sum;
}
bool logHas(const std::string& name, int64_t from, int status) { return bodyBytesSent(name, from, {status}) > 0; }

struct Resumed {
    double bytes = 0;        // what nginx sent the resumed run
    double firstByte = 0;    // seconds from its start to its first new byte on disk
};

// What a resumed run cost: its bytes from nginx's log, its time to the first new byte.
Resumed resumeRun(Child& child, const std::string& partial, int64_t kept, const std::string& name, int64_t logFrom,
                  Clock::time_point started, const std::string& done) {
    Resumed resumed;
    resumed.firstByte = untilFirstNewByte(child, partial, kept, started);
    if (!done.empty() && !child.readUntil(done)) throw std::runtime_error("the resumed run did not finish: " + child.said);
    int status = child.wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the resumed run failed: " + child.said);
    resumed.bytes = double(bodyBytesSent(name, logFrom, {200, 206}));
    return resumed;
}

// One round: Lumora killed at half and resumed, then curl and aria2c continuing a copy of the
// partial file Lumora left.
void resumeRound(const std::string& self, const std::string& url, int64_t size, const fs::path& scratch,
                 std::vector<Resumed>& lumora, std::vector<Resumed>& curl, std::vector<Resumed>& aria2) {
    auto name = url.substr(url.rfind('/') + 1);
    auto container = scratch / "resume-home";
    fs::remove_all(container);
    fs::create_directories(container);

    int64_t logFrom = sizeOf(nginxLog());
    {
        Child first({self, "--download-child", "add", url, std::to_string(size / 2)}, container.string());
        if (!first.readUntil("READY")) throw std::runtime_error("the first run did not get to half: " + first.said);
        ::kill(first.pid, SIGKILL);
        first.wait();
    }
    // The killed request is logged once nginx sees the connection gone; it is not the resumed run's.
    auto bound = Clock::now() + std::chrono::seconds(60);
    while (!logHas(name, logFrom, 200) && Clock::now() < bound) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto partial = partialFileIn(container);
    if (partial.empty()) throw std::runtime_error("no partial file after the kill");
    const int64_t kept = sizeOf(partial);
    if (kept < size / 2 || kept >= size) throw std::runtime_error("the partial file holds " + std::to_string(kept));
    std::string peerFile = (scratch / "resume-peer.bin").string();
    fs::copy_file(partial, peerFile, fs::copy_options::overwrite_existing);

    logFrom = sizeOf(nginxLog());
    auto t = Clock::now();
    {
        Child next({self, "--download-child", "resume"}, container.string());
        lumora.push_back(resumeRun(next, partial, kept, name, logFrom, t, "FINISHED"));
    }
    fs::remove_all(container);

    logFrom = sizeOf(nginxLog());
    t = Clock::now();
    {
        Child peer({"curl", "-s", "--fail", "-C", "-", "-o", peerFile, url});
        curl.push_back(resumeRun(peer, peerFile, kept, name, logFrom, t, {}));
    }
    if (sizeOf(peerFile) != size) throw std::runtime_error("curl's continued file has the wrong size");
    // The same partial file again: the first `kept` bytes are the ones Lumora left.
    fs::resize_file(peerFile, uintmax_t(kept));

    logFrom = sizeOf(nginxLog());
    t = Clock::now();
    {
        Child peer({"aria2c", "-q", "-c", "-x1", "-s1", "--file-allocation=none", "--auto-file-renaming=false", "-d",
                    scratch.string(), "-o", "resume-peer.bin", url});
        aria2.push_back(resumeRun(peer, peerFile, kept, name, logFrom, t, {}));
    }
    if (sizeOf(peerFile) != size) throw std::runtime_error("aria2c's continued file has the wrong size");
    fs::remove(peerFile);
    fs::remove(peerFile + ".aria2");
}

// The process that is killed at half (`add <url> <bytes>`: prints READY once <bytes> are on
// disk, then waits) and the next start that resumes it (`resume`: prints FINISHED at the end).
int downloadChild(int argc, char** argv) {
    std::string mode = argc > 2 ? argv[2] : "";
    auto manager = CXDataTaskManager::shared();
    if (mode == "add" && argc == 5) {
        auto task = CXDownloadTask::make("resume.bin", "/resume.bin", std::nullopt, std::string(argv[3]),
                                         CXBackgroundTaskDriverType::MediaServer, std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        manager->addTask(task);
        const int64_t wanted = std::atoll(argv[4]);
        if (!MainLoop::runUntil([&] { return task->taskInfo().totalBytesWritten >= wanted; }, 600)) return 3;
        std::printf("READY\n");
        std::fflush(stdout);
        MainLoop::runUntil([] { return false; }, 600);
        return 4;
    }
    if (mode == "resume") {
        manager->restoreBackgroundTasks();
        auto finished = [&] {
            auto tasks = manager->downloadTasks();
            return tasks.size() == 1 && tasks[0]->status() == DownloadTaskStatus::finished;
        };
        if (!MainLoop::runUntil(finished, 600)) return 5;
        std::printf("FINISHED\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--download-child") return downloadChild(argc, argv);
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

        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) throw std::runtime_error("cannot find this program");

        std::vector<double> oneL, oneP, oneA, cpuL, cpuP, threeL, threeP, threeA;
        std::vector<Resumed> resumeL, resumeP, resumeA;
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
            throughAria2({bigURL}, scratch.string());
            oneA.push_back(double(big) / seconds(t));

            t = Clock::now();
            throughManager(parts);
            threeL.push_back(double(3 * part) / seconds(t));
            t = Clock::now();
            throughCurl(parts, scratch.string());
            threeP.push_back(double(3 * part) / seconds(t));
            t = Clock::now();
            throughAria2(parts, scratch.string());
            threeA.push_back(double(3 * part) / seconds(t));

            resumeRound(self, bigURL, big, scratch, resumeL, resumeP, resumeA);
        }
        auto field = [](const std::vector<Resumed>& runs, double Resumed::*value) {
            std::vector<double> values;
            for (const auto& r : runs) values.push_back(r.*value);
            return values;
        };
        bench::summaryRow("download_1gib", oneL, oneP, "B/s", bench::Better::higher);
        bench::summaryRow("download_1gib_aria2", oneL, oneA, "B/s", bench::Better::higher);
        bench::summaryRow("download_1gib_cpu", cpuL, cpuP, "s");
        bench::summaryRow("download_3x300mib", threeL, threeP, "B/s", bench::Better::higher);
        bench::summaryRow("download_3x300mib_aria2", threeL, threeA, "B/s", bench::Better::higher);
        bench::summaryRow("download_resume", field(resumeL, &Resumed::bytes), field(resumeP, &Resumed::bytes), "B");
        bench::summaryRow("download_resume_aria2", field(resumeL, &Resumed::bytes), field(resumeA, &Resumed::bytes), "B");
        bench::summaryRow("download_resume_first_byte", field(resumeL, &Resumed::firstByte),
                          field(resumeP, &Resumed::firstByte), "s");
        bench::summaryRow("download_resume_first_byte_aria2", field(resumeL, &Resumed::firstByte),
                          field(resumeA, &Resumed::firstByte), "s");
        fs::remove_all(Peers::publishDirectory());
        fs::remove_all(scratch);
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_engine: %s\n", e.what());
        return 1;
    }
}
