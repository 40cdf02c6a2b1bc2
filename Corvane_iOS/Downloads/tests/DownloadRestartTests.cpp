#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"

#include "tests/support/Peers.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace downloadtests;

namespace {

// Starts the probe with LUMORA_HOME = container; gives its output once `until` appears in it
// (or it ended), with its pid.
struct Probe {
    pid_t pid = 0;
    std::string said;
    int out = -1;

    Probe(const std::string& container, std::vector<std::string> args) {
        char self[4096] = {};
        EXPECT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        std::string program = std::filesystem::path(self).parent_path() / "download_restart_probe";
        args.insert(args.begin(), program);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LUMORA_HOME=", 0) != 0) env.push_back(*e);
        env.push_back("LUMORA_HOME=" + container);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        int pipe[2];
        EXPECT_EQ(::pipe(pipe), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0) << program;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        out = pipe[0];
    }
    bool readUntil(const std::string& text) {
        pollfd readable{out, POLLIN, 0};
        while (said.find(text) == std::string::npos && ::poll(&readable, 1, 120000) > 0) {
            char buffer[512];
            ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, size_t(n));
        }
        return said.find(text) != std::string::npos;
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        return status;
    }
};

std::string partialFileIn(const std::string& container) {
    for (auto& entry : std::filesystem::recursive_directory_iterator(container))
        if (entry.path().extension() == ".part") return entry.path().string();
    return {};
}

// A download ended with its process (SIGKILL, SIGTERM, a quit as the app does) is re-attached by
// the next start, continues from the bytes on disk and lands byte-exact.
TEST(DownloadRestart, ADownloadEndedWithItsProcessContinuesFromTheBytesOnDisk) {
    Peers::requireNginx();
    const auto body = randomBytes(1200 << 10);
    auto local = writeTemp("restart.bin", body);
    struct Case {
        const char* how;
        int signal;
    };
    for (auto c : std::vector<Case>{{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"quit", 0}}) {
        SCOPED_TRACE(c.how);
        auto container = std::filesystem::path(::testing::TempDir()) / ("download-restart-" + std::string(c.how));
        std::filesystem::remove_all(container);
        std::filesystem::create_directories(container);
        auto published = Peers::publish(local, "restart-" + std::string(c.how) + "-" + std::to_string(::getpid()) + ".bin");
        auto url = Peers::nginxSlowURL() + published.substr(Peers::nginxURL().size());
        auto name = std::filesystem::path(published).filename().string();

        Probe first(container, {"add", url, std::to_string(200 << 10), c.signal ? "kill" : "quit"});
        bool ready = first.readUntil("READY");
        if (c.signal) ::kill(first.pid, c.signal);
        int status = first.wait();
        ASSERT_TRUE(ready) << first.said;
        if (c.signal) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        auto partial = partialFileIn(container);
        ASSERT_FALSE(partial.empty());
        auto kept = std::filesystem::file_size(partial);
        ASSERT_GE(kept, size_t(200 << 10));
        ASSERT_LT(kept, body.size());

        Probe next(container, {"resume"});
        bool finished = next.readUntil("FINISHED");
        int nextStatus = next.wait();
        ASSERT_TRUE(finished) << next.said;
        EXPECT_TRUE(WIFEXITED(nextStatus) && WEXITSTATUS(nextStatus) == 0);
        auto path = next.said.substr(next.said.find("FINISHED ") + 9);
        path = path.substr(0, path.find('\n'));
        EXPECT_EQ(path, (container / "Documents/Lumora_Downloads/probe.bin").string());
        EXPECT_EQ(Crypto::sha256(readAll(path)), Crypto::sha256(body)) << "nothing corrupted";
        std::string log = readAll(Peers::nginxSlowLog());
        EXPECT_NE(log.find(name + " status=206 range=\"bytes=" + std::to_string(kept) + "-\""), std::string::npos)
            << "the next start asks from the partial file's size (" << kept << ")";
    }
}

} // namespace
