#pragma once
// What the drive benchmarks share: the drive fake's certificate authority trusted by this
// process, and the peer figure, curl running a config file of the same requests.

#include "Platform/Foundation/URLSessionTrust.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFake.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace bench {

// False, said on stderr after `program`, when the authority cannot be made.
inline bool trustDriveFakeAuthority(const char* program) {
    if (URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile())) return true;
    std::fprintf(stderr, "%s: the test certificate authority could not be made\n", program);
    return false;
}

struct CurlRun {
    double seconds = 0;
    bool ok = false;
};

// One curl process for the requests of `config`, which is removed afterwards.
inline CurlRun runCurlConfig(const std::filesystem::path& config) {
    auto began = std::chrono::steady_clock::now();
    auto run = Subprocess::run({"curl", "-K", config.string()});
    CurlRun result{seconds(began), run.exitCode == 0};
    std::filesystem::remove(config);
    return result;
}

// Seconds curl takes for the requests of `config`; NAN when one fails.
inline double timedCurl(const std::filesystem::path& config) {
    const CurlRun run = runCurlConfig(config);
    return run.ok ? run.seconds : NAN;
}

} // namespace bench
