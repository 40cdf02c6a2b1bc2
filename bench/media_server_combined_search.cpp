// The search over all saved servers on the headless host, from the search button to the last
// row on screen, over four loopback fakes (Emby, Jellyfin, fnOS and Plex) that answer after a
// fixed delay with a few hundred matches each, against curl sending the same requests with the
// same waits in the same run: Emby and Jellyfin at once (each server's two item searches one
// after the other, Jellyfin's people search beside them), then fnOS once those answered, then
// Plex (its connection probe, then the hubs search) once fnOS answered.
// Prints the ratio (Lumora over curl) into the summary.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerCombinedSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNavigationControllers.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/SharedUI/UIKitExtensions.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIStoryboard.h"
#include "bench/BenchCurl.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/Subprocess.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

constexpr int kMatches = 300;
constexpr int kPlexHubMatches = 75; // a hundred, the search's limit, would be cut
constexpr auto kDelay = std::chrono::milliseconds(40);

void fill(MediaServerFake& fake, const std::string& prefix, bool personsInLibrary) {
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    fake.edit([personsInLibrary](auto& s) { s.librarySearchFindsPersons = personsInLibrary; });
    for (int i = 0; i < kMatches; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "Star %04d", i);
        fake.addItem({{"Id", prefix + std::to_string(i)}, {"Name", name}, {"Type", i % 10 ? "Movie" : "Person"}});
    }
    fake.setAnswerDelay(kDelay);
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
        bench::addReplayedHeaders(argv, r.headers);
        argv.push_back(origin + r.rawPath + "?" + r.rawQuery);
    }
    return argv;
}

// One curl process sending the Plex requests one after the other (the fake logs them decoded).
std::vector<std::string> plexChain(const std::string& origin, const std::vector<PlexFakeRequest>& requests) {
    std::vector<std::string> argv{"curl"};
    bool first = true;
    for (const auto& r : requests) {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null"});
        if (r.method == "HEAD") argv.push_back("-I");
        else if (r.method != "GET") argv.insert(argv.end(), {"-X", r.method});
        bench::addReplayedHeaders(argv, r.headers);
        std::string query;
        for (const auto& [k, v] : r.query)
            query += (query.empty() ? "?" : "&") + bench::percentEncoded(k) + "=" + bench::percentEncoded(v);
        argv.push_back(origin + r.path + query);
    }
    return argv;
}

// Plex with a slow-free probe (answered 401, as a reachable server does) and a hubs search of
// show, movie, actor and director hubs after the same delay as the others.
void fill(PlexAccountFake& account, PlexMediaServerFake& plex) {
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
    UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
    plex.setProbe(401);
    json connections = json::array({{{"uri", plex.origin()}, {"local", false}}});
    account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Attic"},
                                             {"accessToken", "server-token"}, {"connections", connections}}}));
    json hubs = json::array();
    const char* types[] = {"show", "movie", "actor", "director"};
    for (int h = 0; h < 4; ++h) {
        json list = json::array();
        for (int i = 0; i < kPlexHubMatches; ++i) {
            const std::string key = std::to_string(1000 * (h + 1) + i), title = "Star " + std::to_string(i);
            if (h < 2) list.push_back(PlexMediaServerFake::item(key, title, types[h]));
            else list.push_back({{"id", 1000 * (h + 1) + i}, {"tag", title}, {"type", "tag"}, {"tagType", h == 2 ? 6 : 4}});
        }
        hubs.push_back({{"type", types[h]}, {"hubIdentifier", types[h]}, {h < 2 ? "Metadata" : "Directory", list}});
    }
    PlexFakeServer::Answer answer;
    answer.body = PlexMediaServerFake::container(hubs, "Hub").dump();
    answer.delay = kDelay;
    plex.setAnswer("/hubs/search", answer);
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
    PlexAccountFake account;
    PlexMediaServerFake plex{"127.0.0.2"};
    fill(account, plex);
    MediaServerConfig plexConfig;
    plexConfig.name = "Attic";
    plexConfig.plexServerId = "srv";
    plexConfig.plexAccessToken = "account-token";
    plexConfig.token = "server-token";
    auto attic = LocalDBManager::shared().addMediaServer(MediaServerType::Plex, "Attic", CloudFileConfig(plexConfig));
    if (!attic) return 1;
    std::vector<MediaServer> servers{store(MediaServerType::Emby, "Emby", emby.port()),
                                     store(MediaServerType::Jellyfin, "Jelly", jelly.port()),
                                     store(MediaServerType::FNOS, "Fn", fnos.port()), *attic};
    registerMediaServerInterfaceFiles();
    HeadlessHost host;
    auto origin = [](const MediaServerFake& f) { return "http://127.0.0.1:" + std::to_string(f.port()); };

    std::vector<double> ours, curl;
    bool failed = false;
    for (int run = 0; run < 5; ++run) {
        const size_t e0 = emby.requests().size(), j0 = jelly.requests().size(), n0 = fnos.requests().size();
        const size_t a0 = account.requests().size(), p0 = plex.requests().size();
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
        // Every match of Emby; Jellyfin's and fnOS's films and the first 24 of their people; every
        // entry of Plex's four hubs.
        const size_t expected = kMatches + 2 * (kMatches - kMatches / 10 + 24) + 4 * kPlexHubMatches;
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
        // Plex's client is made when its turn comes: the account's resources, then the probe and
        // the search on the server.
        auto plexSince = [](const PlexFakeServer& f, size_t from) {
            auto list = f.requests();
            return std::vector<PlexFakeRequest>(list.begin() + long(std::min(from, list.size())), list.end());
        };
        const auto accountSent = plexSince(account, a0), plexSent = plexSince(plex, p0);
        std::vector<std::vector<std::string>> plexPhase;
        if (!accountSent.empty()) plexPhase.push_back(plexChain(account.origin(), accountSent));
        if (!plexSent.empty()) plexPhase.push_back(plexChain(plex.origin(), plexSent));
        for (const auto& one : plexPhase) sent = sent && phase({one});
        sent = sent && !plexSent.empty();
        curl.push_back(sent ? bench::seconds(began) : NAN);
        failed = failed || !sent;
        host.setRoot(std::make_shared<UIViewController>());
        host.drain();
    }
    bench::summaryRow("media_server_combined_search", ours, curl, "s");
    for (auto* f : {&emby, &jelly, &fnos})
        for (const auto& failure : f->protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    for (const PlexFakeServer* f : {static_cast<const PlexFakeServer*>(&account), static_cast<const PlexFakeServer*>(&plex)})
        for (const auto& violation : f->violations()) std::fprintf(stderr, "refused: %s\n", violation.c_str());
    if (!account.violations().empty() || !plex.violations().empty()) failed = true;
    return failed ? 1 : 0;
}
