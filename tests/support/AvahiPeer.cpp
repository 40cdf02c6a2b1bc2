#include "tests/support/AvahiPeer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `done` until it holds or `seconds` of real time passed: a daemon's start has no other
// signal than what it writes.
bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

int spawn(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void end(int pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Ended, or ended and not yet reaped: the process reaping orphans here may never do it.
bool gone(int pid) {
    if (kill(pid, 0) != 0) return errno == ESRCH;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// The private path that the process's system bus address names; empty when it names none (the
// machine's bus, or no unix path), which a peer must never take over.
std::string privateBusPath() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string prefix = "unix:path=";
    const std::string text = address ? address : "";
    if (!text.starts_with(prefix) || text.find_first_of(",;") != std::string::npos) return {};
    const std::string path = text.substr(prefix.size());
    if (path.empty() || path.front() != '/' || path.starts_with("/run/dbus/") || path.starts_with("/var/run/dbus/"))
        return {};
    return path;
}

} // namespace

AvahiPeer::AvahiPeer() {
    socket_ = privateBusPath();
    if (socket_.empty()) {
        error_ = "DBUS_SYSTEM_BUS_ADDRESS names no private unix path (the test main sets one)";
        return;
    }
    std::string dir = (std::filesystem::temp_directory_path() / "lumora-avahi-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = dir;
    std::ofstream(dir + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>system</type>\n  <listen>unix:path=" + socket_ + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n    <allow user=\"*\"/>\n"
           "    <allow own=\"*\"/>\n    <allow send_destination=\"*\"/>\n    <allow receive_sender=\"*\"/>\n"
           "  </policy>\n</busconfig>\n";
    // No host or workstation records, and no wide area: only what the test publishes.
    std::ofstream(dir + "/avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lmv0\n"
                                          "enable-dbus=yes\nratelimit-interval-usec=1000000\nratelimit-burst=1000\n"
                                          "[wide-area]\nenable-wide-area=no\n"
                                          "[publish]\npublish-hinfo=no\npublish-workstation=no\n";
    // The daemon keeps its pid file and socket in a fixed folder: a private mount there keeps
    // parallel tests (and any daemon of the machine) apart.
    std::ofstream(dir + "/run.sh")
        << "set -e\n"
           "mkdir -p /run/avahi-daemon\n"
           "mount -t tmpfs -o mode=0755 tmpfs /run/avahi-daemon\n"
           "ip link set lo up\n"
           "ip link add lmv0 type veth peer name lmv1\n"
           "ip addr add 192.0.2.1/24 dev lmv0\n"
           "ip addr add 192.0.2.2/24 dev lmv1\n"
           "ip link set lmv0 up\n"
           "ip link set lmv1 up\n"
           // The bus prints its address once it takes connections: that is the signal to go on.
           "dbus-daemon --config-file=" + dir + "/bus.conf --nofork --print-address=3 3>" + dir + "/bus.address &\n"
           "echo $! > " + dir + "/bus.pid\n"
           "i=0; while [ ! -s " + dir + "/bus.address ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
           "export DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + socket_ + "\n"
           // A test that crashes runs no destructor: the daemons then end with it.
           "( while kill -0 $PPID 2>/dev/null && kill -0 $$ 2>/dev/null; do sleep 1; done;"
           " kill $(cat " + dir + "/bus.pid) $$ 2>/dev/null ) &\n"
           "exec avahi-daemon -f " + dir + "/avahi.conf --no-drop-root --no-chroot --no-rlimits\n";
    daemonPid_ = spawn({"unshare", "--net", "--mount", "--propagation", "private", "sh", dir + "/run.sh"},
                       dir + "/daemon.log");
    if (daemonPid_ <= 0) {
        error_ = "unshare cannot start";
        return;
    }
    const bool up = waitFor(
        [&] {
            if (waitpid(daemonPid_, nullptr, WNOHANG) == daemonPid_) {
                daemonPid_ = -1;
                return true;
            }
            return log().find("Server startup complete") != std::string::npos;
        },
        60);
    // The script wrote the bus's pid before it waited for the bus's address.
    std::ifstream(dir + "/bus.pid") >> busPid_;
    if (!up || daemonPid_ <= 0) {
        error_ = "avahi-daemon did not come up in its namespace: " + log();
        stopDaemon();
        return;
    }
    address_ = "unix:path=" + socket_;
    started_ = true;
}

AvahiPeer::~AvahiPeer() {
    for (int pid : publishers_)
        end(pid);
    stopDaemon();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

void AvahiPeer::stopDaemon() {
    end(daemonPid_);
    daemonPid_ = -1;
    if (busPid_ > 0) {
        // The bus was the script's child, so nobody here can wait for it; but it removes its
        // socket as it ends, and the next peer listens at the same path: it must be gone first.
        kill(busPid_, SIGTERM);
        if (!waitFor([&] { return gone(busPid_); }, 30)) {
            kill(busPid_, SIGKILL);
            waitFor([&] { return gone(busPid_); }, 30);
        }
        busPid_ = -1;
    }
    // Killed, it left its socket: without a listener behind it, a client sees no daemon.
    std::error_code ec;
    if (!socket_.empty() && std::filesystem::is_socket(socket_, ec)) std::filesystem::remove(socket_, ec);
}

std::string AvahiPeer::log() const { return readFile(dir_ + "/daemon.log"); }

bool AvahiPeer::publish(const std::string& name, const std::string& type, int port) {
    if (!started_) return false;
    const std::string output = dir_ + "/publish-" + std::to_string(publishers_.size()) + ".log";
    const int pid = spawn({"avahi-publish", "-s", name, type, std::to_string(port)}, output);
    if (pid <= 0) return false;
    publishers_.push_back(pid);
    return waitFor([&] { return readFile(output).find("Established under name") != std::string::npos; }, 30);
}
