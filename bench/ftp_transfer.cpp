// FTP transfers on loopback against vsftpd, in one run, in the clear and under explicit TLS:
// - downloading a 512 MiB file to a local file and uploading it back, against curl doing the
//   same (the ratio is curl's throughput over Lumora's);
// - the store in restart chunks against the plain store of the same file (what the chunks
//   cost: a figure of Lumora alone);
// - the time to the first byte of a 1 MiB range in the middle of the file, against curl -r
//   (curl's own time_starttransfer, so its process start does not count against it).
// Prints the rows into the summary.

#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::waitFor;

constexpr int64_t fileSize = int64_t(512) << 20;
constexpr int64_t rangeOffset = fileSize / 2;
constexpr int64_t rangeLength = int64_t(1) << 20;
constexpr int firstByteRounds = 21;

std::shared_ptr<FTPFileProvider> provider(const std::string& url) {
    auto made = FTPFileProvider::make(*URL::string(url), FTPFileProvider::Mode::passive);
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 60;
    configuration.timeoutIntervalForResource = 600;
    made->setSession(URLSession::make(configuration));
    return made;
}

// 512 MiB that do not repeat in a way a link could compress: a random MiB, each copy stamped
// with its index.
void writeBigFile(const fs::path& path) {
    std::mt19937_64 random(42);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); i += 8) {
        uint64_t value = random();
        std::memcpy(block.data() + i, &value, 8);
    }
    std::ofstream out(path, std::ios::binary);
    for (int64_t i = 0; i < fileSize >> 20; ++i) {
        std::memcpy(block.data(), &i, sizeof i);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

int64_t sizeOf(const fs::path& path) {
    std::error_code code;
    auto size = fs::file_size(path, code);
    return code ? -1 : static_cast<int64_t>(size);
}

double throughput(int64_t bytes, double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? double(bytes) / (1 << 20) / seconds : NAN;
}

std::vector<std::string> curlArguments(bool tls) {
    std::vector<std::string> argv{"curl", "-s", "-S"};
    if (tls) argv.insert(argv.end(), {"--ssl-reqd", "--cacert", Peers::testCertificateAuthority()});
    return argv;
}

} // namespace

int main() {
    // As the app runs.
    retainFreedHeapMemory();
    try {
        Peers::requireVsftpd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ftp_transfer: %s\n", e.what());
        return 1;
    }
    const std::string name = "bench-transfer-" + std::to_string(getpid());
    const fs::path remote = fs::path(Peers::vsftpdRoot()) / "writable" / name;
    const fs::path local = fs::temp_directory_path() / name;
    fs::create_directories(remote);
    fs::permissions(remote, fs::perms::all);
    fs::create_directories(local);
    writeBigFile(remote / "big.bin");
    fs::permissions(remote / "big.bin", fs::perms(0644));
    setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    const std::string host = "127.0.0.1:" + std::to_string(Peers::vsftpdPort());

    for (bool tls : {false, true}) {
        const std::string suffix = tls ? "_tls" : "_plain";
        const std::string base =
            std::string(tls ? "ftpes" : "ftp") + "://" + host + "/writable/" + name + "/";
        const std::string curlBase = "ftp://" + host + "/writable/" + name + "/";
        auto ftp = provider(base);

        std::vector<double> downOurs, downCurl, upOurs, upCurl, restartCost, firstOurs, firstCurl;
        for (int run = 0; run < 3; ++run) {
            // Download.
            const fs::path ours = local / "ours.bin";
            fs::remove(ours);
            auto began = Clock::now();
            bool ok = waitFor([&](auto done) {
                ftp->copyItem("/big.bin", URL::fileURLWithPath(ours.string()),
                              [done](std::optional<NSError> error) { done(!error); });
            });
            downOurs.push_back(ok && sizeOf(ours) == fileSize ? throughput(fileSize, seconds(began)) : NAN);
            const fs::path theirs = local / "curl.bin";
            fs::remove(theirs);
            auto argv = curlArguments(tls);
            argv.insert(argv.end(), {"-o", theirs.string(), curlBase + "big.bin"});
            began = Clock::now();
            auto fetched = Subprocess::run(argv);
            downCurl.push_back(fetched.exitCode == 0 && sizeOf(theirs) == fileSize
                                   ? throughput(fileSize, seconds(began))
                                   : NAN);
            fs::remove(theirs);

            // Upload, plain and by restart.
            double plain = NAN;
            for (bool byRestart : {false, true}) {
                ftp->setUploadByREST(byRestart);
                const std::string target = byRestart ? "up-restart.bin" : "up.bin";
                fs::remove(remote / target);
                began = Clock::now();
                ok = waitFor([&](auto done) {
                    ftp->copyItem(URL::fileURLWithPath(ours.string()), "/" + target, true,
                                  [done](std::optional<NSError> error) { done(!error); });
                });
                const double took = ok && sizeOf(remote / target) == fileSize ? seconds(began) : NAN;
                if (byRestart) {
                    restartCost.push_back(took / plain);
                } else {
                    plain = took;
                    upOurs.push_back(throughput(fileSize, took));
                }
                fs::remove(remote / target);
            }
            ftp->setUploadByREST(false);
            argv = curlArguments(tls);
            argv.insert(argv.end(), {"-T", ours.string(), curlBase + "up-curl.bin"});
            began = Clock::now();
            auto stored = Subprocess::run(argv);
            upCurl.push_back(stored.exitCode == 0 && sizeOf(remote / "up-curl.bin") == fileSize
                                 ? throughput(fileSize, seconds(began))
                                 : NAN);
            fs::remove(remote / "up-curl.bin");

            fs::remove(ours);
        }
        // First byte of a range in the middle: a few milliseconds each, so enough rounds that
        // the medians hold still, ours and curl's taken in turn.
        for (int run = 0; run < firstByteRounds; ++run) {
            std::atomic<double> firstByte{NAN};
            auto began = Clock::now();
            std::atomic<int64_t> received{0};
            bool ok = waitFor([&](auto done) {
                ftp->contents(
                    "/big.bin", rangeOffset, rangeLength, nullptr,
                    [&](int64_t, const Data& chunk) {
                        if (received.fetch_add(static_cast<int64_t>(chunk.size())) == 0)
                            firstByte = seconds(began);
                    },
                    [done](std::optional<NSError> error) { done(!error); });
            });
            firstOurs.push_back(ok && received == rangeLength ? firstByte.load() : NAN);
            auto argv = curlArguments(tls);
            argv.insert(argv.end(),
                        {"-o", "/dev/null", "-w", "%{time_starttransfer}", "-r",
                         std::to_string(rangeOffset) + "-" + std::to_string(rangeOffset + rangeLength - 1),
                         curlBase + "big.bin"});
            auto ranged = Subprocess::run(argv);
            firstCurl.push_back(ranged.exitCode == 0 ? std::strtod(ranged.out.c_str(), nullptr) : NAN);
        }
        // Throughputs: higher is better, so the ratio is curl's over ours.
        bench::summaryRow("ftp_download_512mb" + suffix, downOurs, downCurl, "MiB/s", bench::Better::higher);
        bench::summaryRow("ftp_upload_512mb" + suffix, upOurs, upCurl, "MiB/s", bench::Better::higher);
        bench::summaryValue("ftp_store_by_restart_over_plain" + suffix, restartCost, "x");
        bench::summaryRow("ftp_first_byte_1mib_range" + suffix, firstOurs, firstCurl, "s");
    }
    std::error_code ignored;
    fs::remove_all(remote, ignored);
    fs::remove_all(local, ignored);
    return 0;
}
