// The app's whole process playing a small clip in its desktop window, against mpv playing it in a
// window of the same size, on an X display of this program's own (Xvfb with openbox, no GPU: both
// draw through Mesa's software renderer, mpv by its SDL output as it picks here).
//
// A 640x360 24 fps H.264 + AAC clip of 60 s; the app starts in a fresh home with the core player
// chosen and is handed the file on its command line, mpv gets `--no-config --vo=sdl --ao=null
// --geometry=1280x800` (the app's first window is 1280x800 points at scale 1). Each side's CPU
// seconds (user + system of its process) from 6 s after its start to 26 s: the 20 s of steady play.
// The two take turns; the figure is the median of LUMORA_BENCH_WINDOW_ROUNDS rounds (default 3).

#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"
#include "tests/support/MediaFixtures.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Started with its output dropped: the app logs every step of its play.
pid_t startQuiet(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(100ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// User and system seconds of a running process; negative once it has gone.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of the steady play between 6 s and 26 s after the start; -1 if it ended early.
double steadyPlayCpu(pid_t pid) {
    std::this_thread::sleep_for(6s);
    const double before = cpuSeconds(pid);
    std::this_thread::sleep_for(20s);
    const double after = cpuSeconds(pid);
    return before < 0 || after < 0 ? -1 : after - before;
}

struct Display {
    std::string name;
    pid_t server = -1, manager = -1;
    ~Display() {
        stop(manager);
        stop(server);
    }
};

bool openDisplay(Display& d) {
    for (int number = 90; number < 110; ++number) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            continue;
        d.name = ":" + std::to_string(number);
        d.server = startQuiet({"/usr/bin/Xvfb", d.name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}, {});
        for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(number)); ++i)
            std::this_thread::sleep_for(50ms);
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return false;
        d.manager = startQuiet({"/usr/bin/openbox", "--sm-disable"}, {"DISPLAY=" + d.name});
        std::this_thread::sleep_for(1s);
        return d.manager > 0;
    }
    return false;
}

// A fresh home whose settings choose the core player and have seen its introduction.
std::string freshHome(const fs::path& scratch, int round) {
    const fs::path home = scratch / ("home-" + std::to_string(round));
    fs::remove_all(home);
    fs::create_directories(home / "Library/Preferences");
    std::ofstream(home / "Library/Preferences/com.lumora.app.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "\t<key>use2_0Core</key>\n\t<true/>\n\t<key>show20CoreIntroAlert</key>\n\t<true/>\n</dict>\n</plist>\n";
    return home.string();
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::runBenchmarks(argc, argv)) return 1;
    FixtureSpec fixture;
    fixture.name = "window-play";
    fixture.width = 640;
    fixture.height = 360;
    fixture.fps = 24;
    fixture.duration = 60;
    fixture.audio = {AudioTrackSpec()};
    const std::string clip = MediaFixtures::path(fixture);

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const std::string app = (fs::path(self).parent_path() / "Lumora").string();
    const fs::path scratch = fs::temp_directory_path() / "lumora-window-play-bench";
    fs::create_directories(scratch);

    Display display;
    if (!openDisplay(display)) {
        std::fprintf(stderr, "app_window_play: no X display of its own (Xvfb, openbox)\n");
        return 1;
    }
    const int rounds = bench::envRounds("LUMORA_BENCH_WINDOW_ROUNDS", 3);
    std::vector<double> ours, theirs;
    for (int round = 0; round < rounds; ++round) {
        auto playOurs = [&] {
            pid_t pid = startQuiet({app, clip}, {"DISPLAY=" + display.name, "LUMORA_HOME=" + freshHome(scratch, round)});
            const double cpu = steadyPlayCpu(pid);
            stop(pid);
            if (cpu >= 0) ours.push_back(cpu);
            std::printf("round %d: Lumora %.2f cpu s\n", round, cpu);
        };
        auto playMpv = [&] {
            pid_t pid = startQuiet({"/usr/bin/mpv", "--no-config", "--vo=sdl", "--ao=null", "--geometry=1280x800", clip},
                                   {"DISPLAY=" + display.name});
            const double cpu = steadyPlayCpu(pid);
            stop(pid);
            if (cpu >= 0) theirs.push_back(cpu);
            std::printf("round %d: mpv %.2f cpu s\n", round, cpu);
        };
        if (round % 2) playMpv(), playOurs();
        else playOurs(), playMpv();
    }
    fs::remove_all(scratch);
    if (ours.empty() || theirs.empty()) {
        std::fprintf(stderr, "app_window_play: a player ended before its steady play was measured\n");
        return 1;
    }
    bench::summaryRow("app_window_play_cpu_20s", ours, theirs, "cpu s");
    return 0;
}
