// The media-server client against the loopback fake in one run: a title search over a library
// of 20 000 items against curl sending the same two requests one after the other, and the walk
// of a folder of 10 000 videos against curl fetching the same pages in sequence. The two take
// turns against the same fake. Figures: the time to the search's completion and to the walk's.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::waitFor;

// One curl process sending `requests` one after the other with the client's headers.
bool curlInSequence(const std::filesystem::path& dir, const std::vector<URLRequest>& requests) {
    // The requests go to curl through a config file. Callers time the whole function, so curl's
    // figure includes writing and removing this file and starting the process.
    auto config = dir / "requests.curl";
    {
        // The inner block closes the stream, so the file is completely written before curl reads
        // it.
        std::ofstream out(config);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // `next` stands between requests, not before the first. It resets the options, which
            // is why the loop writes them again each time.
            if (i) out << "next\n";
            // The session asks for compressed answers too: the fake compresses for both.
            out << "silent\nfail\ncompressed\noutput = \"/dev/null\"\n";
            for (const auto& [name, value] : requests[i].allHTTPHeaderFields)
                out << "header = \"" << name << ": " << value << "\"\n";
            out << "url = \"" << requests[i].url->absoluteString() << "\"\n";
        }
    }
    auto result = Subprocess::run({"curl", "-K", config.string()});
    std::filesystem::remove(config);
    return result.exitCode == 0;
}

} // namespace

int main() {
    MediaServerFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "media_server_search_walk: the fake did not start\n");
        return 1;
    }
    fake.addUser({"ann", "secret", "u1", "tok-1"});
    // The search library and the walk folder share one fake, so the searches also run beside the
    // 10,000 videos.
    constexpr int kLibrary = 20'000, kVideos = 10'000;
    fake.edit([&](MediaServerFake::State& state) {
        // `s20` is named "Star 20", `s10` "A Star 10" and `s7` "Title 7". That makes 2,000
        // matches, 1,000 of them by prefix. A multiple of ten is also a multiple of five, so all
        // matches are movies.
        const char* kinds[] = {"Movie", "Series", "Episode", "Video", "Folder"};
        for (int i = 0; i < kLibrary; ++i) {
            std::string id = "s" + std::to_string(i);
            // One in ten matches the term, half of those also by its prefix.
            std::string name = (i % 10 == 0 ? (i % 20 == 0 ? "Star " : "A Star ") : "Title ") + std::to_string(i);
            state.items.push_back({{"Id", id}, {"Name", name}, {"Type", kinds[i % 5]}, {"ParentId", "search-lib"}});
        }
        for (int i = 0; i < kVideos; ++i) {
            // The walk's names, such as `w5.mkv`, do not contain the search term, so these videos
            // add nothing to the search results.
            std::string id = "w" + std::to_string(i);
            state.items.push_back({{"Id", id}, {"Name", id + ".mkv"}, {"ParentId", "walk-lib"}, {"MediaType", "Video"},
                                   {"Path", "/media/" + id + ".mkv"}, {"Size", 1000 + i}});
        }
    });
    // User id and token match the user added above, and the same client builds curl's requests
    // further down.
    auto client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "Bench",
                                                "bench-1", "1.0", "tok-1", "u1");
    // The process id keeps two benches running at once from using the same folder.
    auto dir = std::filesystem::temp_directory_path() / ("bench-media-server-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    const std::string fields =
        "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate,Prefix";
    std::vector<URLQueryItem> common{{"Fields", fields},   {"EnableImageTypes", "Primary,Backdrop,Thumb"},
                                     {"ImageTypeLimit", "1"}, {"SortBy", "SortName"},
                                     {"SortOrder", "Ascending"}, {"Recursive", "true"},
                                     {"GroupProgramsBySeries", "true"}};
    // Both searches start from the same list. The first looks for the term anywhere and limits the
    // item types; the second asks for names that start with it and sets no types.
    auto first = common, second = common;
    first.insert(first.begin(), {"SearchTerm", "star"});
    first.push_back({"IncludeItemTypes", "Folder,Movie,Series,Video,Person"});
    second.insert(second.begin(), {"NameStartsWith", "star"});
    std::vector<URLRequest> searchRequests{*client->makeRequest("Users/u1/Items", first, "GET"),
                                           *client->makeRequest("Users/u1/Items", second, "GET")};
    std::vector<URLRequest> pageRequests;
    // The bound is inclusive. If the page size divides 10,000 evenly, a last request starts at
    // 10,000 and gets an empty page; a size of 3,000 would give starts at 0, 3,000, 6,000 and
    // 9,000 and no empty page.
    for (int start = 0; start <= kVideos; start += MediaServerFileProvider::kWalkPageSize)
        pageRequests.push_back(*client->makeRequest(
            "Items",
            {{"ParentId", "walk-lib"},
             {"Fields", "DateCreated,DateModified,Size,Width,Height,RunTimeTicks,ParentId,Path"},
             {"Recursive", "true"},
             {"MediaTypes", "Video"},
             {"StartIndex", std::to_string(start)},
             {"Limit", std::to_string(MediaServerFileProvider::kWalkPageSize)}},
            "GET"));

    std::vector<double> searchOurs, searchCurl, walkOurs, walkCurl;
    for (int run = 0; run < 5; ++run) {
        auto began = Clock::now();
        // Fresh for each run, so an earlier run's count cannot make a failed search look good.
        std::size_t results = 0;
        bool ok = waitFor([&](auto done) {
            client->searchItems("star", [&results, done](auto items, auto error) {
                // Written before `done`, so the count is in place when the wait ends.
                results = items ? items->size() : 0;
                done(items && !error);
            });
        });
        searchOurs.push_back(ok && results > 0 ? seconds(began) : NAN);
        began = Clock::now();
        searchCurl.push_back(curlInSequence(dir, searchRequests) ? seconds(began) : NAN);

        // Atomic, because the callback that counts videos may run on another thread than this one.
        std::atomic<int> found{0};
        began = Clock::now();
        ok = waitFor([&](auto done) {
            client->searchVideos("walk-lib", std::nullopt, [&found](std::shared_ptr<FileObject>) { ++found; },
                                 [done](std::optional<NSError> error) { done(!error); });
        });
        // The count has to match exactly: a page that is skipped or delivered twice turns the run
        // into NaN, even if the walk reports no error.
        walkOurs.push_back(ok && found == kVideos ? seconds(began) : NAN);
        began = Clock::now();
        walkCurl.push_back(curlInSequence(dir, pageRequests) ? seconds(began) : NAN);
    }
    std::filesystem::remove_all(dir);
    bench::summaryRow("media_server_title_search_20000", searchOurs, searchCurl, "s");
    bench::summaryRow("media_server_walk_10000_videos", walkOurs, walkCurl, "s");
    // Once the fake has started, a failed run shows as NaN in its figure and does not change the
    // exit status.
    return 0;
}
