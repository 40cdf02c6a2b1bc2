// A server's Search and Favourites tabs on the headless host over the loopback fakes, each
// answer held 20 ms: the time from the search key to the filled grid on Jellyfin (the item
// search's two stages, then persons) and on Plex (the hubs search), against curl sending the
// same requests one after another; and the time from the Favourites tab's appearance to its six
// kinds' rows, against curl --parallel sending the six listings. Prints the ratios (Lumora over
// curl) into the summary.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerFavoriteVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Corvane_iOS/MediaServer/MediaServerSearchVC.h"
#include "Corvane_iOS/MediaServer/MediaServerTabBarVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// Set on both fakes, this wait outweighs local processing: three requests in sequence cost at
// least 60 ms, while six at once can end after little more than 20 ms.
constexpr auto kDelay = std::chrono::milliseconds(20);
constexpr int kRuns = 6;

// Percent-encodes everything but the unreserved URL characters, byte by byte: a space becomes
// `%20` and a UTF-8 `é` becomes `%C3%A9`.
std::string encoded(const std::string& text) {
    std::string e;
    // The byte has to be unsigned: a negative `char` is not a valid argument for `isalnum` and
    // would print as more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') e += char(c);
        else {
            // Room for the percent sign, two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            e += hex;
        }
    }
    return e;
}

// Copies recorded headers onto curl, leaving out those curl sets for itself and the address
// entries, which describe the recorded connection and not the request. `Accept-Encoding` is left
// to curl's own options.
void addHeaders(std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& headers) {
    for (const auto& [name, value] : headers)
        if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection" &&
            name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            argv.insert(argv.end(), {"-H", name + ": " + value});
}

// curl sending the Emby-family requests the screen sent, one after another or all at once.
double curlEmby(const std::string& origin, const std::vector<MediaServerFake::Request>& sent, bool parallel) {
    std::vector<std::string> argv{"curl"};
    // `--parallel-immediate` makes curl open new connections at once instead of waiting to see
    // whether an existing one can be shared.
    if (parallel) argv.insert(argv.end(), {"--parallel", "--parallel-immediate"});
    bool first = true;
    for (const auto& r : sent) {
        if (!first) argv.push_back("--next");
        first = false;
        // These options apply to one transfer and are lost at `--next`, so they are given again
        // each time. `Connection: close` keeps curl from reusing a connection for the next
        // request.
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null", "-H", "Connection: close"});
        addHeaders(argv, r.headers);
        // The raw path and query go back just as they arrived, so nothing is encoded twice.
        argv.push_back(origin + r.rawPath + (r.rawQuery.empty() ? "" : "?" + r.rawQuery));
    }
    // The clock starts after the arguments are ready; starting the curl process counts towards its
    // time.
    const auto began = Clock::now();
    return Subprocess::run(argv).exitCode == 0 ? bench::seconds(began) : NAN;
}

// Replays one recorded Plex request. The query is kept as name and value pairs, so it has to be
// encoded again.
double curlPlex(const std::string& origin, const PlexFakeRequest& r) {
    std::vector<std::string> argv{"curl", "-s", "-o", "/dev/null"};
    addHeaders(argv, r.headers);
    std::string query;
    // The first pair is led by `?` and later ones by `&`: a=1 and b="x y" give `?a=1&b=x%20y`.
    for (const auto& [k, v] : r.query) query += (query.empty() ? "?" : "&") + encoded(k) + "=" + encoded(v);
    argv.push_back(origin + r.path + query);
    const auto began = Clock::now();
    return Subprocess::run(argv).exitCode == 0 ? bench::seconds(began) : NAN;
}

// The search screen for `server`, settled on its first state.
std::shared_ptr<MediaServerSearchVC> openSearch(HeadlessHost& host, const MediaServer& server) {
    auto search = std::make_shared<MediaServerSearchVC>();
    // The server is set before the screen becomes the root, so it is there when the screen first
    // appears.
    search->mediaServer = server;
    host.setRoot(std::make_shared<UINavigationController>(search));
    // Ready means the search bar takes input, one of the two providers exists and a first run has
    // ended. Without the last condition, that first run could end during the timed search and be
    // taken for its result.
    const bool ready = MainLoop::runUntil(
        [&] { return search->mediaSearchBar && search->mediaSearchBar->isUserInteractionEnabled() &&
                     (search->mediaServerFileProvider || search->plexServerFileProvider) && search->endedRuns() >= 1; },
        20);
    return ready ? search : nullptr;
}

// From the search key to the filled grid.
double timedSearch(MediaServerSearchVC& search, const std::string& text) {
    search.mediaSearchBar->setText(text);
    // Read before the click, so only a run that ends later counts: if opening the screen ended run
    // 1, the wait is for run 2.
    const size_t ended = search.endedRuns();
    const auto began = Clock::now();
    search.searchBarSearchButtonClicked(*search.mediaSearchBar);
    const bool filled = MainLoop::runUntil(
        [&] { return search.endedRuns() > ended && !search.searchCollectionView->isHidden(); }, 60);
    // A visible grid without items is a failure too, so a search that finds nothing gives NaN and
    // not a short time.
    if (!filled || search.searchItems.empty()) {
        std::fprintf(stderr, "media_server_search_tab: the search found nothing\n");
        return NAN;
    }
    return bench::seconds(began);
}

} // namespace

int main() {
    // The bench stores servers and defaults further down, so it first moves to a folder of its
    // own. An empty path means that did not work.
    auto folder = bench::enterOwnHome("media_server_search_tab");
    if (folder.empty()) return 1;
    // Declared before the fakes and the host, so it is destroyed after them, also on the early
    // returns.
    bench::RemovedAtExit removed{folder};

    MediaServerFake fake;
    if (!fake.ready()) return 1;
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    // 120 items over six kinds make 20 of each. All are favourites, so the Favourites tab gets its
    // six sections, and all names start with the search word.
    const char* kinds[] = {"Series", "Episode", "Movie", "Video", "BoxSet", "Playlist"};
    for (int i = 0; i < 120; ++i) {
        const std::string kind = kinds[i % 6];
        fake.addItem({{"Id", "i" + std::to_string(i)}, {"Name", "Star " + kind + " " + std::to_string(i)},
                      {"Type", kind}, {"UserData", {{"IsFavorite", true}}}});
    }
    // These give the persons stage of the search something to find.
    for (int i = 0; i < 10; ++i)
        fake.addItem({{"Id", "p" + std::to_string(i)}, {"Name", "Star Person " + std::to_string(i)}, {"Type", "Person"}});
    // Favourites are keyed by user and item, as in `u1/i0`. This runs after the items are added,
    // because it walks the list as it stands.
    fake.edit([](auto& s) {
        for (const auto& item : s.items) s.favorites.insert("u1/" + item["Id"].template get<std::string>());
    });
    fake.setAnswerDelay(kDelay);

    PlexAccountFake account;
    PlexMediaServerFake plex{"127.0.0.2"};
    // Points the Plex account lookups at the fake; it has to be set before a Plex screen opens.
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
    UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
    plex.setProbe(401);
    json connections = json::array({{{"uri", plex.origin()}, {"local", false}}});
    // The identifier and the access token have to equal `plexServerId` and `token` in the Plex
    // configuration below, which tie the stored server to this entry.
    account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Attic"},
                                             {"accessToken", "server-token"}, {"connections", connections}}}));
    // Three hubs of 20 movies. The keys run 0–19, 100–119 and 200–219, so none repeats across
    // hubs.
    json hubs = json::array();
    for (int h = 0; h < 3; ++h) {
        json list = json::array();
        for (int i = 0; i < 20; ++i)
            list.push_back(PlexMediaServerFake::item(std::to_string(100 * h + i), "Star " + std::to_string(i), "movie"));
        hubs.push_back({{"type", "movie"}, {"Metadata", list}});
    }
    PlexFakeServer::Answer hubAnswer;
    hubAnswer.body = PlexMediaServerFake::container(hubs, "Hub").dump();
    // The delay set on the Emby-family fake does not reach this one, so the Plex answer carries
    // its own.
    hubAnswer.delay = kDelay;
    plex.setAnswer("/hubs/search", hubAnswer);

    MediaServerConfig jellyConfig;
    jellyConfig.name = "Den";
    jellyConfig.server = "127.0.0.1";
    jellyConfig.httpScheme = SchemaType::http;
    jellyConfig.httpPort = fake.port();
    jellyConfig.user = "ann";
    jellyConfig.password = "pw";
    // Token and user id are those of the user added to the fake above.
    jellyConfig.token = "tok-1";
    jellyConfig.userId = "u1";
    jellyConfig.path = "/emby";
    auto jellyfin = LocalDBManager::shared().addMediaServer(MediaServerType::Jellyfin, "Den", CloudFileConfig(jellyConfig));
    MediaServerConfig plexConfig;
    plexConfig.name = "Attic";
    plexConfig.plexServerId = "srv";
    plexConfig.plexAccessToken = "account-token";
    plexConfig.token = "server-token";
    auto attic = LocalDBManager::shared().addMediaServer(MediaServerType::Plex, "Attic", CloudFileConfig(plexConfig));
    if (!jellyfin || !attic) return 1;
    registerMediaServerInterfaceFiles();
    registerMediaServerTabBarScreens();
    HeadlessHost host;
    // Holds no path, because the recorded raw path is appended to it whole.
    const std::string origin = "http://127.0.0.1:" + std::to_string(fake.port());

    std::vector<double> jellyOurs, jellyCurl, plexOurs, plexCurl, favOurs, favCurl;
    bool failed = false;
    for (int run = 0; run < kRuns && !failed; ++run) {
        // Each run opens a new screen, so no results are left over from the run before.
        auto search = openSearch(host, *jellyfin);
        if (!search) {
            std::fprintf(stderr, "media_server_search_tab: the Jellyfin search did not settle\n");
            failed = true;
            break;
        }
        // Counted once the screen has settled, so the requests of its opening stay out. With 5
        // before and 8 after the search, curl replays the last three.
        size_t before = fake.requests().size();
        jellyOurs.push_back(timedSearch(*search, "Star"));
        // Copied before curl starts, so curl's own requests are not in the list it replays.
        auto all = fake.requests();
        jellyCurl.push_back(curlEmby(origin, {all.begin() + long(before), all.end()}, false));

        search = openSearch(host, *attic);
        if (!search) {
            std::fprintf(stderr, "media_server_search_tab: the Plex search did not settle\n");
            failed = true;
            break;
        }
        plexOurs.push_back(timedSearch(*search, "Star"));
        // The newest recorded search is the one the screen just sent; earlier entries belong to
        // former runs.
        auto sent = plex.requests("search");
        plexCurl.push_back(sent.empty() ? NAN : curlPlex(plex.origin(), sent.back()));

        // Counted again, because curl's replay has added requests since.
        before = fake.requests().size();
        auto favorites = std::make_shared<MediaServerFavoriteVC>();
        favorites->mediaServer = *jellyfin;
        // The clock starts before the screen is shown, since its appearance sets off the loading.
        const auto began = Clock::now();
        host.setRoot(std::make_shared<UINavigationController>(favorites));
        const bool rows = MainLoop::runUntil(
            [&] { return favorites->mediaServerItemSectionList.size() == 6 && favorites->endedLoads() >= 1; }, 60);
        favOurs.push_back(rows ? bench::seconds(began) : NAN);
        all = fake.requests();
        std::vector<MediaServerFake::Request> listings;
        // Takes the first six item listings and passes over other requests of the screen, so curl
        // repeats just the rows.
        for (auto r = all.begin() + long(before); r != all.end() && listings.size() < 6; ++r)
            if (r->route == "Users/{userId}/Items") listings.push_back(*r);
        favCurl.push_back(curlEmby(origin, listings, true));
        // Removes the screen and lets pending work run out, so that it does not spill into the
        // next run's times.
        host.setRoot(nullptr);
        host.drain();
    }
    if (failed) std::fprintf(stderr, "media_server_search_tab: a screen did not load\n");
    bench::summaryRow("media_server_search_jellyfin", jellyOurs, jellyCurl, "s");
    bench::summaryRow("media_server_search_plex", plexOurs, plexCurl, "s");
    bench::summaryRow("media_server_favorites", favOurs, favCurl, "s");
    for (const auto& failure : fake.protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    // `||` binds tighter than `?:`, so either a screen that did not load or a refused request
    // gives 1.
    return failed || !fake.protocolFailures().empty() ? 1 : 0;
}
