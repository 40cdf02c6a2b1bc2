// A process may exit while worker threads still make and free TLS contexts (a URL session
// released on its own thread, a connection closing): OpenSSL's tables must outlive the exit,
// whichever library initialised OpenSSL first.
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* childVariable = "LUMORA_OPENSSL_EXIT_CHILD";

[[noreturn]] void exitWhileThreadsUseOpenSSL() {
    static std::atomic<long> made{0};
    for (int i = 0; i < 4; ++i)
        std::thread([] {
            for (;;) {
                SSL_CTX_free(SSL_CTX_new(TLS_method()));
                made.fetch_add(1);
            }
        }).detach();
    while (made.load() < 200)
        std::this_thread::yield();
    std::exit(0);
}

std::string selfPath() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

} // namespace

TEST(OpenSSLAtExit, ThreadsStillUsingOpenSSLDoNotCrashTheExit) {
    if (std::getenv(childVariable)) exitWhileThreadsUseOpenSSL();
    const std::string self = selfPath();
    ASSERT_FALSE(self.empty());
    for (int run = 0; run < 10; ++run) {
        const auto result = Subprocess::run({"env", std::string(childVariable) + "=1", self,
                                             "--gtest_filter=OpenSSLAtExit.ThreadsStillUsingOpenSSLDoNotCrashTheExit"});
        ASSERT_EQ(result.exitCode, 0) << "run " << run << ":\n" << result.err.substr(0, 4000);
    }
}
