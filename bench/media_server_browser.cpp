// The media-server browser on the headless host, scrolled to its end page by page through a
// library of 5,000 films on the loopback fake, against curl fetching the same pages (the
// requests the screen sent, with their headers) one after another in the same run, the two
// taking turns. Prints the ratio (Lumora over curl) into the summary.

#include "Corvane_iOS/MediaServer/MediaServerBrowserVC.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/SharedUI/NibLoading.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFilms = 5000;

// One run of the screen: open the library, then scroll to the last tile until the paging ends.
bool scrollThrough(HeadlessHost& host, const std::shared_ptr<MediaServerFileProvider>& client) {
    auto browser = std::dynamic_pointer_cast<MediaServerBrowserVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerBrowserVC"));
    if (!browser) return false;
    browser->mediaServerFileProvider = client;
    MediaServerItem films("lib-films", "Films");
    films.type = MediaServerItemType::CollectionFolder;
    films.collectionType = MediaServerItemCollectionType::Movies;
    browser->parentMediaServerItem = films;
    host.setRoot(std::make_shared<UINavigationController>(browser));
    size_t shown = 0;
    while (true) {
        const bool settled = MainLoop::runUntil(
            [&] { return !browser->isLoading() && browser->subMediaServerItems.size() >= shown; }, 60);
        if (!settled) return false;
        if (browser->subMediaServerItems.size() == shown && shown > 0) break; // the short page came
        shown = browser->subMediaServerItems.size();
        auto& grid = *browser->browserCollectionView;
        grid.layoutIfNeeded();
        grid.setContentOffset({0, std::max(0.0, grid.contentSize().height - grid.bounds().height())});
        grid.layoutIfNeeded();
        // The last tile came into view; the next page is asked on the next main-queue turn.
        MainLoop::runUntil([&] { return browser->isLoading() || browser->lastLoadSubItemsCount < 50; }, 60);
        if (browser->lastLoadSubItemsCount < 50 && !browser->isLoading()) break;
    }
    return browser->subMediaServerItems.size() == size_t(kFilms);
}

std::vector<std::string> curlArguments(const std::string& origin, const std::vector<MediaServerFake::Request>& pages) {
    std::vector<std::string> argv{"curl"};
    bool first = true;
    for (const auto& page : pages) {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null"});
        for (const auto& [name, value] : page.headers)
            if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection")
                argv.insert(argv.end(), {"-H", name + ": " + value});
        argv.push_back(origin + page.rawPath + "?" + page.rawQuery);
    }
    return argv;
}

} // namespace

int main() {
    MediaServerFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "media_server_browser: the fake did not start\n");
        return 1;
    }
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    fake.addItem({{"Id", "lib-films"}, {"Name", "Films"}, {"Type", "CollectionFolder"}, {"CollectionType", "movies"}});
    for (int i = 0; i < kFilms; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Film %05d", i);
        fake.addItem({{"Id", "f" + std::to_string(i)}, {"Name", name}, {"Type", "Movie"}, {"ParentId", "lib-films"},
                      {"ProductionYear", 1990 + i % 30}});
    }
    auto client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                                "dev-1", "2.3", "tok-1", "u1");
    registerMediaServerInterfaceFiles();
    HeadlessHost host;
    std::vector<double> ours, curl;
    const std::string origin = "http://127.0.0.1:" + std::to_string(fake.port());
    for (int run = 0; run < 5; ++run) {
        const size_t before = fake.requests("Users/{userId}/Items").size();
        auto began = Clock::now();
        bool ok = scrollThrough(host, client);
        ours.push_back(ok ? bench::seconds(began) : NAN);
        auto all = fake.requests("Users/{userId}/Items");
        std::vector<MediaServerFake::Request> pages(all.begin() + long(before), all.end());
        auto argv = curlArguments(origin, pages);
        began = Clock::now();
        auto sent = Subprocess::run(argv);
        curl.push_back(sent.exitCode == 0 ? bench::seconds(began) : NAN);
        if (!ok) std::fprintf(stderr, "media_server_browser: the screen did not reach the end\n");
    }
    bench::summaryRow("media_server_browser_pages", ours, curl, "s");
    for (const auto& failure : fake.protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    return fake.protocolFailures().empty() ? 0 : 1;
}
