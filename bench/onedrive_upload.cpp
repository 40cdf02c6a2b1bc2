// The OneDrive provider's upload of a 200 MiB local file through an upload session, against one
// curl process creating a session on the same fake and sending the same 10 MiB chunk PUTs, in
// one run. Also the process's peak memory growth over the provider's uploads: the provider
// reads one chunk at a time, so it should stay near one chunk. The fake runs in a child process
// of its own, so that its server's copies of each request body are not counted; this process
// asks it what arrived through two routes of the bench's own.
#include "ArdoFileProvider/Drives/OneDriveFileProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFakeOneDrive.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token = "bench-onedrive-token";
constexpr int64_t fileSize = 200LL << 20;
constexpr int64_t chunkSize = OneDriveFileProvider::chunkSizeLimit;
using bench::seconds;
using bench::waitFor;

// Kilobytes of the process's peak resident set.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Resets the peak so that the next reading covers what follows.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The child: the fake and its OneDrive API, serving until it is killed. It writes its port to
// `ready` once it listens (0 when it could not start).
[[noreturn]] void serveFake(int ready) {
    DriveFake fake;
    int port = fake.ready() ? fake.port() : 0;
    OneDriveFakeAPI drive(fake, token);
    drive.setKeepUploads(false);
    fake.setLoggedBodyLimit(0);
    fake.route("GET", "/bench/exists", [&drive](const DriveFake::Request& r) {
        return DriveFake::Response::withStatus(drive.exists(r.queryItem("path").value_or("")) ? 200 : 404);
    });
    fake.route("GET", "/bench/session", [&drive](const DriveFake::Request& r) {
        auto sessions = drive.sessions();
        std::size_t index = std::strtoul(r.queryItem("index").value_or("0").c_str(), nullptr, 10);
        bool done = index < sessions.size() && sessions[index].done;
        return DriveFake::Response::json(std::string("{\"count\":") + std::to_string(sessions.size()) +
                                         ",\"done\":" + (done ? "true" : "false") + "}");
    });
    if (write(ready, &port, sizeof port) != sizeof port) _exit(1);
    close(ready);
    for (;;)
        pause();
}

// A bench route's answer from the child fake.
std::optional<std::string> ask(const std::string& url) {
    auto answer = URLSession::shared()->synchronousDataTask(URLRequest(*URL::string(url)), 60);
    if (!answer.response || answer.response->statusCode != 200) return std::nullopt;
    return answer.data ? answer.data->toString() : std::string();
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("onedrive_upload")) return 1;
    // Forked before this process starts any thread; the child shares the certificate files.
    int ready[2];
    if (pipe(ready) != 0) return 1;
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        close(ready[0]);
        serveFake(ready[1]);
    }
    close(ready[1]);
    int port = 0;
    if (read(ready[0], &port, sizeof port) != sizeof port || port == 0) {
        std::fprintf(stderr, "onedrive_upload: the drive fake did not start\n");
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 1;
    }
    close(ready[0]);
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    auto url = [&base](const std::string& path) { return base + path; };
    UserDefaults::standard()->set(base.c_str(), OneDriveFileProvider::serviceRootSettingKey);
    auto sessionCount = [&]() -> std::size_t {
        auto answer = ask(url("/bench/session"));
        return answer ? std::strtoul(answer->c_str() + answer->find(':') + 1, nullptr, 10) : 0;
    };

    auto dir = std::filesystem::temp_directory_path() / ("bench-onedrive-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto local = dir / "big.bin";
    std::vector<std::filesystem::path> chunks;
    {
        std::ofstream out(local, std::ios::binary);
        std::string block(chunkSize, 'o');
        for (int64_t at = 0; at < fileSize; at += chunkSize) {
            out.write(block.data(), static_cast<std::streamsize>(std::min(chunkSize, fileSize - at)));
            auto piece = dir / ("chunk-" + std::to_string(chunks.size()));
            std::ofstream(piece, std::ios::binary)
                .write(block.data(), static_cast<std::streamsize>(std::min(chunkSize, fileSize - at)));
            chunks.push_back(piece);
        }
    }

    // curl: one session, then the chunks one after another, as the provider sends them.
    auto curlUpload = [&](int run) {
        auto config = dir / "upload.curl";
        std::size_t session = sessionCount();
        {
            std::ofstream out(config);
            auto common = [&](bool bearer) {
                out << "silent\nfail\noutput = \"/dev/null\"\ncacert = \"" << DriveFake::caCertificateFile()
                    << "\"\n";
                if (bearer) out << "header = \"Authorization: Bearer " << token << "\"\n";
            };
            common(true);
            out << "header = \"Content-Type: application/json\"\n"
                << "data-binary = "
                   "\"{\\\"item\\\":{\\\"@microsoft.graph.conflictBehavior\\\":\\\"replace\\\"}}\"\n"
                << "url = \""
                << url("/v1.0/me/drive/root:/curl-" + std::to_string(run) + ".bin:/createUploadSession")
                << "\"\n";
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                int64_t start = static_cast<int64_t>(i) * chunkSize;
                int64_t end = std::min(start + chunkSize, fileSize);
                out << "next\n";
                common(false);
                out << "request = \"PUT\"\nheader = \"Content-Type: application/octet-stream\"\n"
                    << "header = \"Content-Range: bytes " << start << "-" << end - 1 << "/" << fileSize
                    << "\"\n"
                    << "data-binary = \"@" << chunks[i].string() << "\"\n"
                    << "url = \"" << url("/upload/" + std::to_string(session)) << "\"\n";
            }
        }
        const auto curl = bench::runCurlConfig(config);
        auto state = ask(url("/bench/session?index=" + std::to_string(session)));
        bool done = curl.ok && state && state->find("\"done\":true") != std::string::npos;
        return done ? curl.seconds : NAN;
    };

    std::vector<double> ours, curl, growth;
    for (int run = 0; run < 3; ++run) {
        auto provider = OneDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
        resetPeak();
        long before = peakKiB();
        auto began = Clock::now();
        std::string target = "/ours-" + std::to_string(run) + ".bin";
        bool ok = waitFor([&](auto done) {
            provider->copyItem(URL::fileURLWithPath(local.string()), target, true,
                               [done](std::optional<NSError> error) { done(!error); });
        });
        double elapsed = seconds(began);
        ours.push_back(ok && ask(url("/bench/exists?path=" + target)) ? elapsed : NAN);
        growth.push_back(static_cast<double>(peakKiB() - before) / 1024.0);
        curl.push_back(curlUpload(run));
    }
    std::filesystem::remove_all(dir);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    bench::summaryRow("onedrive_upload_200MiB", ours, curl, "s");
    bench::summaryValue("onedrive_upload_peak_growth", growth, "MiB");
    return 0;
}
