#pragma once
// A busy loop on every core this process may use but one, as when the machine compiles, for as
// long as the object lives: figures of programs re-run beside them show a start on a busy machine.

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace bench {

class BusyCores {
public:
    BusyCores() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
        for (int i = 0; i < CPU_COUNT(&allowed) - 1; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long n = 0;
                for (;;) n = static_cast<unsigned long>(n) + 1;
            }
            if (pid > 0) spinning_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (pid_t pid : spinning_) kill(pid, SIGKILL);
        for (pid_t pid : spinning_) waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    // 0 where the process may use only one core.
    int loops() const { return static_cast<int>(spinning_.size()); }

private:
    std::vector<pid_t> spinning_;
};

} // namespace bench
