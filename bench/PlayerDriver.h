#pragma once
// What the player benchmarks share: child processes with their CPU time, peak memory and output
// lines, and an idle mpv driven over its JSON IPC socket (--ao=null; --vo=null unless told).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

inline double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// ---- child processes

// The resident high-water mark of the memory `pid` runs in now (its image since its exec), 0
// when it cannot be read.
inline int64_t highWaterKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

struct Usage {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    int exitCode = -1;
};

class Child {
public:
    // Starts `argv` (looked up in PATH) with `env` added to this environment. Standard input is
    // /dev/null; stdout and stderr are piped when asked, else go to /dev/null.
    static std::optional<Child> spawn(const std::vector<std::string>& argv,
                                      const std::map<std::string, std::string>& env, bool pipeOut, bool pipeErr) {
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            std::string key = entry.substr(0, entry.find('='));
            if (!env.count(key)) envText.push_back(entry);
        }
        for (auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> envp, args;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText = argv;
        for (auto& a : argText) args.push_back(a.data());
        args.push_back(nullptr);

        int out[2] = {-1, -1}, err[2] = {-1, -1};
        if ((pipeOut && pipe2(out, O_CLOEXEC) != 0) || (pipeErr && pipe2(err, O_CLOEXEC) != 0)) return std::nullopt;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (pipeOut) posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        else posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (pipeErr) posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        Child child;
        child.started_ = now();
        int rc = posix_spawnp(&child.pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (pipeOut) close(out[1]);
        if (pipeErr) close(err[1]);
        child.out_ = out[0];
        child.err_ = err[0];
        if (rc != 0) {
            child.pid_ = -1;
            return std::nullopt;
        }
        return child;
    }

    Child(Child&& o) noexcept { *this = std::move(o); }
    Child& operator=(Child&& o) noexcept {
        std::swap(pid_, o.pid_);
        std::swap(out_, o.out_);
        std::swap(err_, o.err_);
        peakKiB_ = o.peakKiB_;
        started_ = o.started_;
        lineTime_ = o.lineTime_;
        outText_ = std::move(o.outText_);
        pending_ = std::move(o.pending_);
        return *this;
    }
    ~Child() {
        if (pid_ > 0) terminate();
        if (out_ >= 0) close(out_);
        if (err_ >= 0) close(err_);
    }

    double started() const { return started_; }

    // Reads stderr (or stdout) lines until `match` accepts one; the time it arrived, or none on
    // timeout or end of output.
    std::optional<double> waitLine(bool fromErr, const std::function<bool(const std::string&)>& match,
                                   double timeout) {
        int fd = fromErr ? err_ : out_;
        double deadline = now() + timeout;
        char buffer[8192];
        while (fd >= 0) {
            // Lines already read come first (ffplay ends its status lines with \r).
            size_t end;
            while ((end = pending_.find_first_of("\r\n")) != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (match(line)) return lineTime_;
            }
            double left = deadline - now();
            if (left <= 0) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            int ready = poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
            if (ready <= 0) continue;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            lineTime_ = now();
            pending_.append(buffer, static_cast<size_t>(n));
        }
        return std::nullopt;
    }

    // Waits for the exit, collecting stdout when piped. A child still running after `timeout`
    // seconds is stopped (SIGTERM, then SIGKILL) and counts as failed.
    // `tick` runs between the polls (to sample other children running at the same time).
    Usage wait(double timeout = 600, const std::function<void()>& tick = {}) {
        Usage usage;
        double deadline = now() + timeout;
        int status = 0;
        rusage ru{};
        while (true) {
            if (out_ >= 0) {
                pollfd p{out_, POLLIN, 0};
                if (poll(&p, 1, 100) > 0) {
                    char buffer[4096];
                    ssize_t n = read(out_, buffer, sizeof buffer);
                    if (n > 0) outText_.append(buffer, static_cast<size_t>(n));
                    else {
                        close(out_);
                        out_ = -1;
                    }
                }
            } else {
                usleep(20000);
            }
            samplePeak();
            if (tick) tick();
            pid_t done = wait4(pid_, &status, WNOHANG, &ru);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) break;
            if (now() > deadline) {
                std::fprintf(stderr, "bench: %d ran over %.0f s; stopped\n", pid_, timeout);
                kill(pid_, SIGTERM);
                for (int i = 0; i < 300 && wait4(pid_, &status, WNOHANG, &ru) != pid_; ++i) usleep(10000);
                if (!WIFSIGNALED(status) && !WIFEXITED(status)) {
                    kill(pid_, SIGKILL);
                    wait4(pid_, &status, 0, &ru);
                }
                status = SIGTERM;  // failed, whatever it said on the way out
                break;
            }
        }
        usage.wallSeconds = now() - started_;
        usage.cpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        // Not ru_maxrss: a spawned child starts from this process's memory, and exec keeps
        // that high-water mark, so it would report this process's size once it is larger.
        usage.peakMiB = static_cast<double>(peakKiB_) / 1024.0;
        usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        return usage;
    }

    // Stops the child (SIGTERM, then SIGKILL after 5 s) and reaps it.
    void terminate() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            usleep(10000);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& outText() const { return outText_; }
    pid_t pid() const { return pid_; }

    // The high-water mark is read while the child lives: a reaped child has none.
    void samplePeak() {
        if (pid_ > 0) peakKiB_ = std::max(peakKiB_, highWaterKiB(pid_));
    }

private:
    Child() = default;
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    double started_ = 0;
    double lineTime_ = 0;
    std::string pending_;
    std::string outText_;
    int64_t peakKiB_ = 0;
};

// ---- mpv over its JSON IPC socket

class Mpv {
public:
    // `video` are the video output's options (null output unless given), `env` what the child
    // adds to the environment (SDL's dummy driver for a drawing output).
    explicit Mpv(const std::vector<std::string>& video = {"--vo=null"},
                 const std::map<std::string, std::string>& env = {}) {
        socketPath_ = (std::filesystem::temp_directory_path() /
                       ("lumora-bench-mpv-" + std::to_string(getpid()) + "-" + std::to_string(++serial_)))
                          .string();
        std::vector<std::string> argv{"mpv", "--no-config", "--idle=yes"};
        argv.insert(argv.end(), video.begin(), video.end());
        argv.insert(argv.end(), {"--ao=null", "--really-quiet", "--input-ipc-server=" + socketPath_});
        child_ = Child::spawn(argv, env, false, false);
        if (!child_) return;
        double deadline = now() + 20;
        while (now() < deadline) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath_.c_str());
            if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                return;
            }
            close(fd);
            usleep(20000);
        }
    }
    ~Mpv() {
        if (fd_ >= 0) {
            send(R"({"command":["quit"]})");
            close(fd_);
        }
        if (child_) child_->wait(20);
        std::error_code ec;
        std::filesystem::remove(socketPath_, ec);
    }
    bool ok() const { return fd_ >= 0; }

    void send(const std::string& json) {
        std::string line = json + "\n";
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) < 0) {}
    }
    // Drops what has arrived so far.
    void drain() {
        while (readSome(0)) {}
        buffer_.clear();
    }
    // Reads and drops what arrives for `seconds`: events that come meanwhile are not left to be
    // stamped with the time of a later read.
    void dropFor(double seconds) {
        double deadline = now() + seconds;
        for (double left = seconds; left > 0; left = deadline - now()) readSome(left);
        size_t end = buffer_.rfind('\n');
        if (end != std::string::npos) buffer_.erase(0, end + 1);
    }
    // The arrival time of the next event named `name`.
    std::optional<double> waitEvent(const std::string& name, double timeout) {
        std::string needle = "\"event\":\"" + name + "\"";
        double deadline = now() + timeout;
        while (true) {
            size_t end;
            while ((end = buffer_.find('\n')) != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (line.find(needle) != std::string::npos) return arrived_;
            }
            double left = deadline - now();
            if (left <= 0 || !readSome(left)) {
                if (now() >= deadline) return std::nullopt;
            }
        }
    }
    // Seconds from `loadfile` of `location` to its first frame (`playback-restart`), stopped and
    // idle again afterwards; none when no frame came within `timeout`.
    std::optional<double> firstFrame(const std::string& location, double timeout) {
        drain();
        double start = now();
        send(R"({"command":["loadfile",)" + quoted(location) + "]}");
        auto shown = waitEvent("playback-restart", timeout);
        send(R"({"command":["stop"]})");
        waitEvent("idle", 10);
        if (!shown) return std::nullopt;
        return *shown - start;
    }
    static std::string quoted(const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }

private:
    bool readSome(double timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::ceil(timeout * 1000))) <= 0) return false;
        char buffer[8192];
        ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        arrived_ = now();
        buffer_.append(buffer, static_cast<size_t>(n));
        return true;
    }
    static inline int serial_ = 0;
    std::string socketPath_;
    std::optional<Child> child_;
    int fd_ = -1;
    std::string buffer_;
    double arrived_ = 0;
};

}  // namespace bench
