// The detail page's version collection on the headless host over the loopback Emby fake with a
// fixed answer delay: from the download entry for all episodes of a 100-episode season, and for
// all movies of a 50-movie collection, to the download manager's hand-over, against curl sending
// the same item requests (with their headers) one after another in the same run. Prints the
// ratios (Lumora over curl) into the summary.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/ScreenDownloads.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kDelay = std::chrono::milliseconds(20);

std::vector<std::string> curlArguments(const std::string& origin, const std::vector<MediaServerFake::Request>& sent) {
    std::vector<std::string> argv{"curl"};
    bool first = true;
    for (const auto& request : sent) {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null"});
        for (const auto& [name, value] : request.headers)
            if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection")
                argv.insert(argv.end(), {"-H", name + ": " + value});
        argv.push_back(origin + request.rawPath + (request.rawQuery.empty() ? "" : "?" + request.rawQuery));
    }
    return argv;
}

std::vector<MediaServerItem> items(const std::string& prefix, int count, MediaServerItemType type) {
    std::vector<MediaServerItem> out;
    for (int i = 1; i <= count; ++i) {
        MediaServerItem item(prefix + std::to_string(i), prefix + std::to_string(i));
        item.type = type;
        out.push_back(item);
    }
    return out;
}

} // namespace

int main() {
    // The manager's stored list and its files go to a scratch home, not the user's.
    const auto scratch = std::filesystem::temp_directory_path() / "lumora-media-server-versions-bench";
    std::filesystem::create_directories(scratch);
    setenv("LUMORA_HOME", (scratch / "home").c_str(), 1);
    MediaServerFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "media_server_versions: the fake did not start\n");
        return 1;
    }
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    auto add = [&](const std::string& id, const char* type) {
        fake.addItem({{"Id", id}, {"Name", id}, {"Type", type}, {"MediaType", "Video"}, {"CanDownload", true},
                      {"MediaSources", nlohmann::json::array({{{"Id", id + "-v"}, {"Name", id},
                                                                {"Path", "/media/" + id + ".mkv"}}})}});
    };
    for (int i = 1; i <= 100; ++i) add("e" + std::to_string(i), "Episode");
    for (int i = 1; i <= 50; ++i) add("m" + std::to_string(i), "Movie");
    fake.setAnswerDelay(kDelay);
    CXDefaults::set(true, "allowsCellularAccess");
    auto client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                                "dev-1", "2.3", "tok-1", "u1");
    registerMediaServerInterfaceFiles();
    HeadlessHost host;
    auto page = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerItemDetailVC"));
    if (!page) return 1;
    page->mediaServerFileProvider = client;
    host.setRoot(std::make_shared<UINavigationController>(page));
    host.drain();
    const std::string origin = "http://127.0.0.1:" + std::to_string(fake.port());
    auto downloads = std::make_unique<ScreenDownloads>();

    // One collection: the page's time to the hand-over, then curl over the same requests.
    auto measure = [&](const std::function<void()> start, size_t count, std::vector<double>& ours,
                       std::vector<double>& curl) {
        ScreenDownloads::clear();
        const size_t before = fake.requests().size();
        const auto began = Clock::now();
        start();
        if (!MainLoop::runUntil([&] { host.drain(); return ScreenDownloads::sourcePaths().size() == count; }, 120))
            return;
        ours.push_back(bench::seconds(began));
        auto all = fake.requests();
        // The item requests only: the downloads the manager starts are not part of the collection.
        std::vector<MediaServerFake::Request> sent;
        for (auto it = all.begin() + long(before); it != all.end(); ++it)
            if (it->rawPath.find("/Download") == std::string::npos) sent.push_back(*it);
        const auto curlBegan = Clock::now();
        auto run = Subprocess::run(curlArguments(origin, sent));
        curl.push_back(run.exitCode == 0 ? bench::seconds(curlBegan) : NAN);
    };
    std::vector<double> season, seasonCurl, collection, collectionCurl;
    for (int run = 0; run < 3; ++run) {
        page->episodesList = items("e", 100, MediaServerItemType::Episode);
        measure([&] { page->downloadAllEpisodes(); }, 100, season, seasonCurl);
        page->moviesList = items("m", 50, MediaServerItemType::Movie);
        measure([&] { page->downloadAllMovies(); }, 50, collection, collectionCurl);
    }
    bench::summaryRow("media_server_versions_season", season, seasonCurl, "s");
    bench::summaryRow("media_server_versions_collection", collection, collectionCurl, "s");
    CXDefaults::set(std::nullopt, "allowsCellularAccess");
    downloads.reset();
    std::filesystem::remove_all(scratch);
    for (const auto& failure : fake.protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    return fake.protocolFailures().empty() ? 0 : 1;
}
