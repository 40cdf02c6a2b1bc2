// The WebDAV provider on nginx over loopback, in one run:
// - listing one folder of 5,000 entries (request, parse, file objects) against
//   `curl -X PROPFIND -H 'Depth: 1'` of the same folder;
// - the video walk of a tree of 200 folders against one curl process sending the same
//   PROPFINDs one after another.
// Prints both ratios (Lumora over curl) into the summary.

#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::waitFor;

} // namespace

// Builds both folder trees on disk under nginx's published directory, then times the provider and
// curl back to back within each run, so a passing load on the machine tends to touch both sides of
// a ratio.
int main() {
    // As the app runs.
    retainFreedHeapMemory();
    if (!bench::requirePeers("webdav_listing", [] { Peers::requireNginx(); })) return 1;
    // The process id in the name keeps two benches running at once out of each other's folders.
    std::string name = "bench-webdav-" + std::to_string(getpid());
    fs::path root = fs::path(Peers::publishDirectory()) / name;
    fs::create_directories(root / "big");
    for (int i = 0; i < 5000; ++i)
        std::ofstream(root / "big" / ("Episode " + std::to_string(i) + ".mkv")) << "x";
    // These paths drive curl's requests: 1 root + 20 shows + 20 × 9 seasons = 201 folders, parents
    // listed before their children.
    std::vector<std::string> folders{"tree/"};
    for (int i = 0; i < 20; ++i) {
        folders.push_back("tree/Show" + std::to_string(i) + "/");
        for (int j = 0; j < 9; ++j) {
            std::string folder = "tree/Show" + std::to_string(i) + "/Season" + std::to_string(j) + "/";
            // Creates the missing parents too, so the show folder needs no call of its own.
            fs::create_directories(root / folder);
            std::ofstream(root / folder / "E01.mkv") << "x";
            folders.push_back(folder);
        }
    }
    // Ends in a slash because the folder names below are appended to it directly.
    std::string base = Peers::publishDirectoryURL() + "/" + name + "/";
    auto provider = WebDAVFileProvider::make(*URL::string(base), std::nullopt);

    std::vector<double> ours, curl, walkOurs, walkCurl;
    for (int run = 0; run < 5; ++run) {
        auto began = Clock::now();
        size_t count = 0;
        bool ok = waitFor([&](auto done) {
            provider->contentsOfDirectory("big", [&, done](auto items, auto error) {
                count = items.size();
                done(!error);
            });
        });
        // A failed or incomplete listing is recorded as NaN instead of a time, so a quick wrong
        // answer cannot pass for a quick run.
        ours.push_back(ok && count == 5000 ? seconds(began) : NAN);

        began = Clock::now();
        auto listed = Subprocess::run(
            {"curl", "-s", "-o", "/dev/null", "-X", "PROPFIND", "-H", "Depth: 1", base + "big/"});
        curl.push_back(listed.exitCode == 0 ? seconds(began) : NAN);

        began = Clock::now();
        size_t found = 0;
        std::mutex mutex;
        ok = waitFor([&](auto done) {
            provider->searchVideos(
                "tree", std::nullopt,
                [&](std::shared_ptr<FileObject>) {
                    // Guards the count in case files are reported from more than one thread.
                    std::lock_guard lock(mutex);
                    ++found;
                },
                [done](std::optional<NSError> error) { done(!error); });
        });
        // One E01.mkv in each of the 20 × 9 season folders makes 180; the root and show folders
        // hold no files themselves.
        walkOurs.push_back(ok && found == 180 ? seconds(began) : NAN);

        // curl pairs each -o with one URL, so the option is repeated for each folder; a URL
        // without its own would send its body to standard output.
        std::vector<std::string> argv{"curl", "-s", "-X", "PROPFIND", "-H", "Depth: 1"};
        for (const auto& folder : folders) {
            argv.push_back("-o");
            argv.push_back("/dev/null");
            argv.push_back(base + folder);
        }
        // The clock restarts only now, leaving the building of the argument list out of curl's
        // time.
        began = Clock::now();
        auto walked = Subprocess::run(argv);
        walkCurl.push_back(walked.exitCode == 0 ? seconds(began) : NAN);
    }
    std::error_code ignored;
    // The error_code overload does not throw on a file system error, so a failed cleanup still
    // lets the figures below be printed.
    fs::remove_all(root, ignored);
    bench::summaryRow("webdav_listing_5000", ours, curl, "s");
    bench::summaryRow("webdav_walk_200_folders", walkOurs, walkCurl, "s");
    return 0;
}
