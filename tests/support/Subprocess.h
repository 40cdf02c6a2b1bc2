// Runs a program with an argument list (no shell, so no quoting or injection) and collects
// its exit code, standard output and standard error. For tests and fixture generation.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Subprocess {
    struct Result {
        int exitCode = -1;  // 128 + signal number when killed by a signal; -1 when it did not start
        std::string out;
        std::string err;
    };
    // argv[0] is looked up in PATH. Standard input is /dev/null.
    static Result run(const std::vector<std::string>& argv);
    // Starts `argv` (argv[0] a path) with this process's environment plus `environment`
    // ("NAME=value" entries) and returns at once: its process id, -1 when it did not start.
    // Its output goes to this process's. The caller waits for it (waitpid).
    static pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
};
