// Paging through a Plex section of 10 000 movies in pages of 50 with the client (request, parse
// and item mapping of every page), against one curl process fetching the same 200 pages from the
// same loopback fake, in the same run. curl asks for compressed answers as the client's session
// does, so that both pay the fake's compression alike.
#include "ArdoFileProvider/MediaServer/PlexServerFileProvider.h"
#include "bench/BenchSummary.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int total = 10000, pageSize = 50;

double secondsSince(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

// Every page in turn, as the browser pages; the item count read, or -1 on a failed page.
long pageThrough(PlexServerFileProvider& client) {
    MediaServerItem section("2", "Films");
    section.type = MediaServerItemType::PlexSection;
    long items = 0;
    for (int start = 0; start < total; start += pageSize) {
        std::promise<std::optional<std::vector<MediaServerItem>>> page;
        client.getSectionItems(section, MediaServerSubViewType::PlexMovies, start, pageSize, std::nullopt,
                               std::nullopt, [&](auto list) { page.set_value(std::move(list)); });
        auto list = page.get_future().get();
        if (!list) return -1;
        items += static_cast<long>(list->size());
    }
    return items;
}

} // namespace

int main() {
    PlexMediaServerFake server;
    server.setLibrary("2", total);
    auto client = PlexServerFileProvider::make(*URL::string(server.origin()), "srv", "account-token",
                                               "server-token", "Lumora_iOS", "iPad", "bench", "1.0");

    auto curlConfig =
        std::filesystem::temp_directory_path() / ("bench-plex-pages-" + std::to_string(getpid()) + ".curl");
    {
        std::ofstream out(curlConfig);
        for (int start = 0; start < total; start += pageSize)
            out << (start ? "next\n" : "") << "silent\nfail\ncompressed\noutput = \"/dev/null\"\nurl = \""
                << server.origin()
                << "/library/sections/2/"
                   "all?type=1&includeCollections=1&includeExternalMedia=1&includeAdvanced=1"
                << "&includeMeta=1&X-Plex-Container-Start=" << start << "&X-Plex-Container-Size=" << pageSize
                << "&sort=titleSort\"\n"
                << "header = \"Accept: application/json\"\nheader = \"X-Plex-Token: server-token\"\n"
                << "header = \"X-Plex-Platform: Lumora_iOS\"\nheader = \"X-Plex-Device: iPad\"\n"
                << "header = \"X-Plex-Client-Identifier: bench\"\nheader = \"X-Plex-Version: 1.0\"\n"
                << "header = \"X-Plex-Product: Lumora\"\nheader = \"Content-Type: application/json\"\n";
    }

    std::vector<double> ours, curl;
    for (int run = 0; run < 5; ++run) {
        auto began = Clock::now();
        long items = pageThrough(*client);
        ours.push_back(items == total ? secondsSince(began) : NAN);
        if (items != total) std::fprintf(stderr, "plex_section_pages: read %ld of %d items\n", items, total);

        began = Clock::now();
        auto result = Subprocess::run({"curl", "-K", curlConfig.string()});
        curl.push_back(result.exitCode == 0 ? secondsSince(began) : NAN);
    }
    std::filesystem::remove(curlConfig);
    bench::summaryRow("plex_section_pages", ours, curl, "s");
    return 0;
}
