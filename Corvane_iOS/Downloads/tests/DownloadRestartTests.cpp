/*
 * Starts a helper program as a child process, ends it in three ways in the middle of a download,
 * then starts it again on the same container folder and checks that the transfer goes on where it
 * stopped. The test paces itself on words the child prints, so output is read first and the child
 * waited for after. The two runs share no memory: what the second knows of the first comes from
 * the container. The proof is drawn from the exit status, the finished file's hash, the server's
 * log and the stored list.
 */
#include "Corvane_iOS/Downloads/tests/DownloadTestSupport.h"

#include "tests/support/Peers.h"

#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char** environ;

using namespace downloadtests;

namespace {

// Starts the probe with LUMORA_HOME = container; gives its output once `until` appears in it
// (or it ended), with its pid.
struct Probe {
    pid_t pid = 0;
    // Keeps all output read so far, so a text that came in together with an earlier one is still
    // found.
    std::string said;
    int out = -1;

    Probe(const std::string& container, std::vector<std::string> args) {
        char self[4096] = {};
        // readlink writes no terminator: the zeroed buffer and the size less one keep the path
        // terminated.
        EXPECT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
        std::string program = std::filesystem::path(self).parent_path() / "download_restart_probe";
        args.insert(args.begin(), program);
        std::vector<std::string> env;
        // An inherited value is dropped first, as two entries of one name would leave it open
        // which one the child sees.
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LUMORA_HOME=", 0) != 0) env.push_back(*e);
        env.push_back("LUMORA_HOME=" + container);
        // These pointers reach into the strings of args and env, so both vectors must be complete
        // by now and outlive the spawn.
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
        // With the parent's write end closed above, a read can report the end of output once the
        // child has ended.
        out = pipe[0];
    }
    // False on end of output, a read error or 120 seconds of silence; the limit starts anew with
    // each poll.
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
    // Blocks until the child ends and closes the pipe, so it is called once, after the last
    // readUntil.
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
        return status;
    }
};

// The stored download list (a binary property list kept as data in the defaults file).
std::string storedList(const std::filesystem::path& container) {
    auto defaults = readAll((container / "Library/Preferences/com.lumora.app.plist").string());
    auto key = defaults.find("<key>CXDownloadDataTasks</key>");
    auto start = defaults.find("<data>", key);
    auto end = defaults.find("</data>", start);
    // A find that starts from npos gives npos again, so a missing key cannot pick up another
    // entry's data.
    if (key == std::string::npos || start == std::string::npos || end == std::string::npos) return {};
    std::string base64;
    for (char c : defaults.substr(start + 6, end - start - 6))
        if (!std::isspace(static_cast<unsigned char>(c))) base64 += c;
    auto bytes = Data::fromBase64(base64);
    return bytes ? std::string(bytes->bytes().begin(), bytes->bytes().end()) : std::string();
}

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
    // Signal 0 marks the case where no signal is sent and the child must exit with 0 by itself.
    for (auto c : std::vector<Case>{{"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"quit", 0}}) {
        SCOPED_TRACE(c.how);
        auto container = std::filesystem::path(::testing::TempDir()) / ("download-restart-" + std::string(c.how));
        std::filesystem::remove_all(container);
        std::filesystem::create_directories(container);
        // The process id in the name keeps log lines of earlier test runs from matching.
        auto published = Peers::publish(local, "restart-" + std::string(c.how) + "-" + std::to_string(::getpid()) + ".bin");
        // A media server's link carries its key in the query (nginx ignores it and logs it).
        const std::string key = "api_key=SERVERKEY" + std::string(c.how);
        auto url = Peers::nginxSlowURL() + published.substr(Peers::nginxURL().size()) + "?" + key;
        auto name = std::filesystem::path(published).filename().string();

        Probe first(container, {"add", url, std::to_string(200 << 10), c.signal ? "kill" : "quit"});
        bool ready = first.readUntil("READY");
        if (c.signal) ::kill(first.pid, c.signal);
        int status = first.wait();
        // Checked only after the wait, so a failure here leaves no child unreaped.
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
        // At least 204800 of the 1228800 bytes must be there, but not all, or nothing would be
        // left to continue.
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
        // If 204800 bytes were kept, the log must show "bytes=204800-" with status 206; a download
        // from zero would pass the hash check but not this one.
        EXPECT_NE(log.find(name + "?" + key + " status=206 range=\"bytes=" + std::to_string(kept) + "-\""),
                  std::string::npos)
            << "the next start asks from the partial file's size (" << kept << "), with the server's key";
        auto list = storedList(container);
        // Without this, an empty list would pass the key check below.
        EXPECT_NE(list.find("probe.bin"), std::string::npos) << "the list is read";
        EXPECT_EQ(list.find("SERVERKEY"), std::string::npos) << "the stored list keeps no server key";
    }
}

} // namespace
