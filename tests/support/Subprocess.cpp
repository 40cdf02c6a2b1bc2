/*
 * Starts child programs with posix_spawn, in one of two ways. The blocking call points the child's
 * output at two temporary files, waits for it to end and only then reads them back into the
 * result. The other call returns a process id at once and leaves the waiting to its caller.
 */
#include "tests/support/Subprocess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Output goes to anonymous temporary files rather than pipes: no deadlock when a program
// fills one stream while we wait on the other, and nothing is left behind on disk.
struct Capture {
    FILE* file = std::tmpfile();
    ~Capture() {
        if (file) std::fclose(file);
    }
    std::string read() const {
        std::string s;
        if (!file) return s;
        // The child wrote through a duplicate of this descriptor, which shares its file offset, so
        // the position stands at the end of the output until it is moved back.
        std::rewind(file);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
        return s;
    }
};

}  // namespace

Subprocess::Result Subprocess::run(const std::vector<std::string>& argv) {
    Result result;
    if (argv.empty()) return result;
    Capture out, err;
    if (!out.file || !err.file) {
        result.err = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // The spawn call finds the end of the list by this null. The other pointers borrow the strings
    // in `argv`, which must stay unchanged until the child is started.
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(out.file), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err.file), 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so the message is made from `rc` and not from
    // errno.
    if (rc != 0) {
        result.err = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    int status = 0;
    // A signal handled in this process can interrupt the wait with EINTR while the child still
    // runs, so the wait is repeated.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; a child killed by signal 9 gives 128 + 9 = 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = out.read();
    result.err = err.read();
    return result;
}

pid_t Subprocess::start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), env.data()) != 0) return -1;
    return pid;
}
