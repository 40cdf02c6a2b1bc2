// The search over all saved servers on the headless host, from the search button to the last
// row on screen, over three loopback Emby-family fakes (Emby, Jellyfin, fnOS) that answer after
// a fixed delay with a few hundred matches each, against curl sending the same requests with
// the same waits in the same run: Emby and Jellyfin at once (each server's two item searches
// one after the other, Jellyfin's people search beside them), then fnOS once those answered.
// Prints the ratio (Lumora over curl) into the summary.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kMatches = 300;

void fill(MediaServerFake& fake, const std::string& prefix, bool personsInLibrary) {
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    fake.edit([personsInLibrary](auto& s) { s.librarySearchFindsPersons = personsInLibrary; });
    for (int i = 0; i < kMatches; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Star %04d", i);
        fake.addItem({{"Id", prefix + std::to_string(i)}, {"Name", name}, {"Type", i % 10 ? "Movie" : "Person"}});
    }
    fake.setAnswerDelay(std::chrono::milliseconds(40));
}

MediaServer store(MediaServerType type, const std::string& name, int port) {
    MediaServerConfig config;
    config.name = name;
    config.isFunOS = type == MediaServerType::FNOS;
    config.server = "127.0.0.1";
    config.httpScheme = SchemaType::http;
    config.httpPort = port;
    config.user = "ann";
    config.password = "pw";
    config.token = "tok-1";
    config.userId = "u1";
    config.path = "/emby";
    auto added = LocalDBManager::shared().addMediaServer(type, name, CloudFileConfig(config));
    return added ? *added : MediaServer();
}

// One curl process sending `requests` one after the other.
std::vector<std::string> chain(const std::string& origin, const std::vector<MediaServerFake::Request>& requests) {
    std::vector<std::string> argv{"curl"};
    bool first = true;
    for (const auto& r : requests) {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null"});
        for (const auto& [name, value] : r.headers)
            if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection")
                argv.insert(argv.end(), {"-H", name + ": " + value});
        argv.push_back(origin + r.rawPath + "?" + r.rawQuery);
    }
    return argv;
}

// The chains of one phase at once; false when one failed.
bool phase(const std::vector<std::vector<std::string>>& chains) {
    std::vector<std::thread> threads;
    std::vector<int> codes(chains.size(), -1);
    for (size_t i = 0; i < chains.size(); ++i)
        threads.emplace_back([&, i] { codes[i] = Subprocess::run(chains[i]).exitCode; });
    for (auto& t : threads) t.join();
    for (int code : codes)
        if (code != 0) return false;
    return true;
}

} // namespace

int main() {
    const auto home = bench::enterOwnHome("combined-search");
    if (home.empty()) return 1;
    bench::RemovedAtExit cleanup{home};
    MediaServerFake emby, jelly, fnos;
    if (!emby.ready() || !jelly.ready() || !fnos.ready()) {
        std::fprintf(stderr, "media_server_combined_search: a fake did not start\n");
        return 1;
    }
    fill(emby, "e", true);
    fill(jelly, "j", false);
    fill(fnos, "n", false);
    std::vector<MediaServer> servers{store(MediaServerType::Emby, "Emby", emby.port()),
                                     store(MediaServerType::Jellyfin, "Jelly", jelly.port()),
                                     store(MediaServerType::FNOS, "Fn", fnos.port())};
    registerMediaServerInterfaceFiles();
    HeadlessHost host;
    auto origin = [](const MediaServerFake& f) { return "http://127.0.0.1:" + std::to_string(f.port()); };

    std::vector<double> ours, curl;
    bool failed = false;
    for (int run = 0; run < 5; ++run) {
        const size_t e0 = emby.requests().size(), j0 = jelly.requests().size(), n0 = fnos.requests().size();
        auto nav = std::dynamic_pointer_cast<UINavigationController>(
            UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerCombinedSearchNC"));
        auto search = std::dynamic_pointer_cast<MediaServerCombinedSearchVC>(nav->viewControllers().front());
        search->mediaServers = servers;
        host.setRoot(nav);
        host.drain();
        search->topSearchBar->setText(std::string("star"));
        auto began = Clock::now();
        search->searchBarSearchButtonClicked(*search->topSearchBar);
        const bool done = MainLoop::runUntil(
            [&] {
                host.advance(0.05);
                return search->searchWorkItem && search->searchWorkItem->wait(0) && !isLoading(*search->topSearchBar);
            },
            60);
        search->searchCollectionView->layoutIfNeeded();
        // A server's people may come before its items, as a row of their own.
        size_t shown = 0;
        for (const auto& row : search->results) shown += row.items.size();
        // Every match of Emby; Jellyfin's and fnOS's films and the first 24 of their people.
        const size_t expected = kMatches + 2 * (kMatches - kMatches / 10 + 24);
        const bool all = done && shown == expected;
        if (!all) std::fprintf(stderr, "media_server_combined_search: %zu matches shown\n", shown);
        ours.push_back(all ? bench::seconds(began) : NAN);
        failed = failed || !all;

        auto since = [](const MediaServerFake& f, size_t from, const std::string& route) {
            auto list = f.requests();
            std::vector<MediaServerFake::Request> out;
            for (size_t i = from; i < list.size(); ++i)
                if (list[i].route == route) out.push_back(list[i]);
            return out;
        };
        const std::string items = "Users/{userId}/Items";
        began = Clock::now();
        bool sent = phase({chain(origin(emby), since(emby, e0, items)), chain(origin(jelly), since(jelly, j0, items)),
                           chain(origin(jelly), since(jelly, j0, "Persons"))}) &&
                    phase({chain(origin(fnos), since(fnos, n0, items)), chain(origin(fnos), since(fnos, n0, "Persons"))});
        curl.push_back(sent ? bench::seconds(began) : NAN);
        failed = failed || !sent;
        host.setRoot(std::make_shared<UIViewController>());
        host.drain();
    }
    bench::summaryRow("media_server_combined_search", ours, curl, "s");
    for (auto* f : {&emby, &jelly, &fnos})
        for (const auto& failure : f->protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    return failed ? 1 : 0;
}
