// The Google Drive video walk over a generated tree of 1 000 folders (10 top folders of 10
// folders of 9), one video in each, against curl sending the same listing requests level by
// level with up to as many at once as the walk has in flight, to the same fake in the same
// run. Figures: the time to the first reported video and to the end of the walk; for curl the
// first level's answer and the last level's.
#include "ArdoFileProvider/Drives/GoogleDriveFileProvider.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/Foundation/URLSessionConfiguration.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFakeGoogle.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token = "bench-google-token";
using bench::seconds;
using bench::waitFor;

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("google_drive_walk")) return 1;
    DriveFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "google_drive_walk: the drive fake did not start\n");
        return 1;
    }
    UserDefaults::standard()->set(fake.baseURL().c_str(), GoogleDriveFileProvider::apiHostSettingKey);
    GoogleDriveFakeAPI drive(fake, token);
    std::vector<std::vector<std::string>> levels{{"top"}};
    drive.addFolder("top", "Top", "root");
    drive.addFile("v-top", "top.mkv", "top");
    std::size_t folders = 1;
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<std::string> next;
        for (const auto& parent : levels.back()) {
            int width = depth == 2 ? 9 : 10;
            for (int i = 0; i < width; ++i) {
                std::string id = parent + "-" + std::to_string(i);
                drive.addFolder(id, "F" + std::to_string(i), parent);
                drive.addFile("v" + id, "e" + std::to_string(i) + ".mkv", id);
                next.push_back(id);
                ++folders;
            }
        }
        levels.push_back(next);
    }
    std::fprintf(stderr, "google_drive_walk: %zu folders\n", folders);

    auto provider = GoogleDriveFileProvider::make(URLCredential(std::string(), std::string(token)));
    auto dir = std::filesystem::temp_directory_path() / ("bench-google-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // One curl process per level, its requests as parallel as the walk's: the session's
    // connections to one host.
    const std::string parallel =
        std::to_string(URLSessionConfiguration::defaultConfiguration().httpMaximumConnectionsPerHost);
    auto curlLevel = [&](const std::vector<std::string>& ids) {
        auto config = dir / "level.curl";
        {
            std::ofstream out(config);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                auto request =
                    provider->listRequest(ids[i], std::nullopt, GoogleDriveFileProvider::searchPageSize);
                if (i) out << "next\n";
                out << "silent\nfail\noutput = \"/dev/null\"\ncacert = \"" << DriveFake::caCertificateFile()
                    << "\"\n"
                    << "header = \"Authorization: Bearer " << token << "\"\n"
                    << "header = \"Content-Type: application/json\"\n"
                    << "url = \"" << request->url->absoluteString() << "\"\n";
            }
        }
        auto result = Subprocess::run({"curl", "--parallel", "--parallel-max", parallel, "-K", config.string()});
        std::filesystem::remove(config);
        return result.exitCode == 0;
    };

    std::vector<double> firstOurs, endOurs, firstCurl, endCurl;
    for (int run = 0; run < 3; ++run) {
        std::atomic<std::size_t> found{0};
        std::mutex mutex;
        double first = NAN;
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            provider->searchVideos(
                "top", std::nullopt,
                [&](std::shared_ptr<FileObject>) {
                    if (found++ == 0) {
                        std::lock_guard lock(mutex);
                        first = seconds(began);
                    }
                },
                [done](std::optional<NSError> error) { done(!error); });
        });
        endOurs.push_back(ok && found == folders ? seconds(began) : NAN);
        firstOurs.push_back(first);

        began = Clock::now();
        bool all = curlLevel(levels[0]);
        firstCurl.push_back(all ? seconds(began) : NAN);
        for (std::size_t level = 1; level < levels.size(); ++level)
            all = curlLevel(levels[level]) && all;
        endCurl.push_back(all ? seconds(began) : NAN);
    }
    std::filesystem::remove_all(dir);
    bench::summaryRow("google_walk_1000_first_video", firstOurs, firstCurl, "s");
    bench::summaryRow("google_walk_1000_end", endOurs, endCurl, "s");
    return 0;
}
