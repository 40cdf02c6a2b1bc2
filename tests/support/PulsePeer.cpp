/*
 * Runs a throwaway PulseAudio daemon in a temporary folder and points PULSE_SERVER at its socket.
 * The constructor starts it and reads its pid from the folder; the destructor ends that process
 * before deleting the folder. The volume methods call pactl with the server named explicitly, so
 * they do not depend on the environment variable.
 */
#include "tests/support/PulsePeer.h"

#include "tests/support/Subprocess.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

PulsePeer::PulsePeer() {
    std::string dir = (std::filesystem::temp_directory_path() / "lumora-pulse-XXXXXX").string();
    if (!mkdtemp(dir.data())) {
        error_ = "no temporary folder";
        return;
    }
    dir_ = dir;
    // Everything the server keeps goes into the folder. Daemonized, it returns only once it is
    // ready (or has failed), so no wait for its socket is needed.
    auto result = Subprocess::run({"env", "HOME=" + dir, "XDG_RUNTIME_DIR=" + dir, "PULSE_RUNTIME_PATH=" + dir,
                                   "pulseaudio", "-n", "-D", "--exit-idle-time=-1", "--use-pid-file=yes",
                                   "--log-target=file:" + dir + "/log", "-L", "module-null-sink sink_name=lumora",
                                   "-L", "module-native-protocol-unix socket=" + dir + "/native auth-anonymous=1"});
    std::ifstream pidFile(dir + "/pid");
    pidFile >> pid_;
    if (result.exitCode != 0 || pid_ <= 0) {
        error_ = "pulseaudio cannot start (exit " + std::to_string(result.exitCode) + "): " + result.err;
        return;
    }
    // Set only after a successful start, since started() tests whether it is empty.
    server_ = "unix:" + dir + "/native";
    if (const char* previous = std::getenv("PULSE_SERVER")) previousServer_ = previous;
    setenv("PULSE_SERVER", server_.c_str(), 1);
}

PulsePeer::~PulsePeer() {
    if (!previousServer_.empty()) setenv("PULSE_SERVER", previousServer_.c_str(), 1);
    if (pid_ > 0) {
        // The loop below polls up to 1000 times, 10 ms apart, so a stuck server delays teardown by
        // about 10 seconds at most.
        kill(pid_, SIGTERM);
        // Not our child (it daemonized): wait for it to be gone before its folder goes.
        for (int i = 0; i < 1000 && kill(pid_, 0) == 0; ++i) usleep(10000);
    }
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

double PulsePeer::sinkVolume() const {
    auto result = Subprocess::run({"env", "PULSE_SERVER=" + server_, "pactl", "get-sink-volume", "lumora"});
    std::smatch match;
    // Takes the first percentage after a slash, so with several channels the first one counts: "/
    // 50%" gives 0.5.
    static const std::regex percent(R"(/\s*(\d+)%)");
    if (result.exitCode != 0 || !std::regex_search(result.out, match, percent)) return -1;
    return std::stod(match[1].str()) / 100.0;
}

bool PulsePeer::setSinkVolume(double value) const {
    // Rounded, because 0.29 * 100 falls just below 29 in floating point and truncation would set
    // 28%.
    auto percent = std::to_string(std::lround(value * 100)) + "%";
    return Subprocess::run({"env", "PULSE_SERVER=" + server_, "pactl", "set-sink-volume", "lumora", percent})
               .exitCode == 0;
}
