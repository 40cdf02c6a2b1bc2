// A Plex server's home with 10 sections on the headless host over the loopback Plex fakes:
// the time from presenting the home to its cached rows drawn, against reading and decoding
// the same cache entry directly; and to the end of the full load (client, sections, continue
// watching, each section's hub, playlists), against curl making the same requests phase by
// phase, each phase's requests in parallel as the screen sends them, in the same run.

#include "ArdoFileProvider/MediaServer/PlexAccountSettings.h"
#include "Corvane_iOS/Accounts/MediaServerHomeCache.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/MediaServer/MediaServerHomeVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UINavigationController.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/PlexFakes.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using Fake = PlexMediaServerFake;

namespace {

constexpr int kSections = 10;
// Comes to 13 with ten sections. The load is held to be complete only at exactly this count, and
// the cache entry must restore to the same number, so a row added to or removed from the fixtures
// has to be reflected here.
constexpr size_t kRows = 1 + 1 + kSections + 1; // My Media, Resume, a hub per section, playlists

// Rebuilds the query string from the recorded name and value pairs, or returns an empty string
// when there are none. Values must arrive decoded, because a `%` already in them would be encoded
// again as `%25`.
std::string urlQuery(const PlexFakeRequest& r) {
    std::string out;
    for (const auto& [k, v] : r.query) {
        auto encode = [](const std::string& text) {
            std::string e;
            // Going byte by byte as unsigned keeps bytes above 127 valid for `isalnum` and two hex
            // digits wide: a space becomes `%20`, and a two-byte UTF-8 letter becomes two escapes.
            for (unsigned char c : text) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') e += char(c);
                else {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", c);
                    e += hex;
                }
            }
            return e;
        };
        out += (out.empty() ? "?" : "&") + encode(k) + "=" + encode(v);
    }
    return out;
}

// One curl process sending `requests` in parallel.
bool curlPhase(const std::string& origin, const std::vector<PlexFakeRequest>& requests) {
    // A phase without requests counts as done; curl started without a URL would exit with an error
    // and turn the whole run into NAN.
    if (requests.empty()) return true;
    // `--parallel-immediate` has curl open new connections at once instead of waiting to see
    // whether a transfer can share an existing one.
    std::vector<std::string> argv{"curl", "--parallel", "--parallel-immediate"};
    bool first = true;
    for (const auto& r : requests) {
        if (!first) argv.push_back("--next");
        first = false;
        // The fake serves a kept-alive connection with one of its few threads until it closes.
        argv.insert(argv.end(), {"-s", "-o", "/dev/null", "-H", "Connection: close"});
        // A HEAD request through -X would wait for a body that never comes.
        if (r.method == "HEAD") argv.push_back("-I");
        else argv.insert(argv.end(), {"-X", r.method});
        // Besides the headers curl sets itself, the address and port entries are skipped: they
        // describe the ends of the recorded connection, not those of curl's.
        for (const auto& [name, value] : r.headers)
            if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection" &&
                name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
                argv.insert(argv.end(), {"-H", name + ": " + value});
        argv.push_back(origin + r.path + urlQuery(r));
    }
    // Without `-f`, curl exits with 0 on an HTTP error status too. The replayed probe relies on
    // this, as the server fake is set to answer it with 401.
    return Subprocess::run(argv).exitCode == 0;
}

} // namespace

int main() {
    // Has to come before the first use of the user defaults and the database, so that both work in
    // the bench's own folder.
    auto folder = bench::enterOwnHome("media_server_home");
    if (folder.empty()) return 1;
    // Declared ahead of the fakes and the host, and so destroyed after them.
    bench::RemovedAtExit removed{folder};
    PlexAccountFake account;
    Fake server{"127.0.0.2"};
    // Points the account service at the fake; this must be in place before a home is made and
    // starts looking up its server.
    UserDefaults::standard()->set(account.origin(), PlexAccountSettings::accountServiceOriginKey);
    UserDefaults::standard()->set(2.0, PlexAccountSettings::probeTimeoutKey);
    server.setProbe(401);
    json connections = json::array({{{"uri", server.origin()}, {"local", false}}});
    // The identifier and the token given here must match `plexServerId` and `token` in the config
    // below, which is how the saved server is tied to this resource.
    account.setResources(true, json::array({{{"clientIdentifier", "srv"}, {"name", "Den"},
                                             {"accessToken", "server-token"}, {"connections", connections}}}));
    json sections = json::array();
    for (int i = 1; i <= kSections; ++i)
        sections.push_back({{"key", std::to_string(i)}, {"title", "Library " + std::to_string(i)},
                            {"scanner", "Plex Movie"}, {"type", "movie"}, {"uuid", "uuid-" + std::to_string(i)}});
    server.setAnswer("/library/sections", Fake::container(sections, "Directory"));
    // The same 20 films, ids 100 to 119, fill continue watching and each section's hub. The
    // playlists start at 300, which keeps the ids apart.
    json hub = json::array();
    for (int i = 0; i < 20; ++i) hub.push_back(Fake::item(std::to_string(100 + i), "Film " + std::to_string(i), "movie"));
    server.setAnswer("/hubs/continueWatching", Fake::container(json::array({{{"type", "mixed"}, {"Metadata", hub}}}), "Hub"));
    server.setAnswer("/hubs/promoted", Fake::container(json::array({{{"Metadata", hub}}}), "Hub"));
    json lists = json::array();
    for (int i = 0; i < 8; ++i)
        lists.push_back(Fake::item(std::to_string(300 + i), "List " + std::to_string(i), "playlist",
                                   {{"playlistType", "video"}, {"smart", false}}));
    server.setAnswer("/playlists", Fake::container(lists));

    MediaServerConfig config;
    config.name = "Den";
    config.plexServerId = "srv";
    config.plexAccessToken = "account-token";
    config.token = "server-token";
    auto record = LocalDBManager::shared().addMediaServer(MediaServerType::Plex, "Den", CloudFileConfig(config));
    if (!record) return 1;
    registerMediaServerInterfaceFiles();
    HeadlessHost host;

    std::vector<double> cachedOurs, cachedDirect, loadOurs, loadCurl;
    bool failed = false;
    // Six runs give five samples, since the first has no cache entry to draw from and is not
    // recorded.
    for (int run = 0; run < 6; ++run) {
        const auto mark = Clock::now();
        // Taken anew each run because the log also holds earlier runs and their replays. If it
        // reads 10 here, the load is complete only once it reads 20.
        const size_t hubsBefore = server.requests("promoted").size();
        auto home = MediaServerHomeVC::make();
        home->mediaServer = *record;
        auto began = Clock::now();
        host.setRoot(std::make_shared<UINavigationController>(home));
        const bool drawn = MainLoop::runUntil(
            [&] { return home->homeCollectionView && home->homeCollectionView->numberOfSections() > 0; }, 60);
        // `began` is not reset after this, so the load time below includes the time to the cached
        // rows.
        const double cached = bench::seconds(began);
        // The row count alone would not do: from the second run on, the cached rows can already
        // make up 13. The ten new hub requests and the ended refresh show that the rows come from
        // a full load.
        const bool loaded = MainLoop::runUntil(
            [&] {
                return server.requests("promoted").size() == hubsBefore + kSections && !home->isRefreshingPlexData &&
                       home->mediaServerItemSectionList->count() == kRows;
            },
            60);
        const double load = bench::seconds(began);
        // A home that did not load ends the loop; the samples gathered so far are still
        // summarised, and the exit code becomes 1.
        if (!drawn || !loaded) {
            std::fprintf(stderr, "media_server_home: the home did not load\n");
            failed = true;
            break;
        }
        // Takes the home off the host before the direct cache read and curl are timed.
        host.setRoot(nullptr);
        host.drain();
        if (run == 0) continue; // the first run fills the cache
        cachedOurs.push_back(cached);
        loadOurs.push_back(load);

        began = Clock::now();
        // The direct side of the cached figure: look up the entry under the server's id, decode it
        // and restore the token in its rows. A failed read leaves no rows, misses the expected 13
        // and is recorded as NAN.
        auto entry = mediaServerHomeCache()->object<MediaServerItemSection>(record->id.uuidString());
        auto rows = entry.ok() ? sectionsRestoringToken(*entry, "server-token", MediaServerTokenStyle::Plex)
                               : std::vector<MediaServerItemSection>{};
        cachedDirect.push_back(rows.size() == kRows ? bench::seconds(began) : NAN);

        // The same requests, phase by phase: the account's resources, the address probe, then
        // sections with continue watching, then the hubs with the playlists.
        std::vector<PlexFakeRequest> resources, probe, first, second;
        for (const auto& r : account.requests())
            if (r.arrival >= mark && r.path == "/api/v2/resources") resources.push_back(r);
        // Arrival time separates the runs: whatever came before `mark` belongs to an earlier run
        // or its replay. HEAD requests are tested first, so a probe goes to its own phase whatever
        // its path, and what matches neither test, such as hubs and playlists, goes to the last
        // phase.
        for (const auto& r : server.requests()) {
            if (r.arrival < mark) continue;
            if (r.method == "HEAD") probe.push_back(r);
            else if (r.path == "/library/sections" || r.path == "/hubs/continueWatching") first.push_back(r);
            else second.push_back(r);
        }
        began = Clock::now();
        // Each phase starts only after the one before has succeeded, as a later one needs the
        // earlier answers on the screen. The four curl processes' start-up is part of the time.
        const bool sent = curlPhase(account.origin(), resources) && curlPhase(server.origin(), probe) &&
                          curlPhase(server.origin(), first) && curlPhase(server.origin(), second);
        loadCurl.push_back(sent ? bench::seconds(began) : NAN);
    }
    bench::summaryRow("media_server_home_cached", cachedOurs, cachedDirect, "s");
    bench::summaryRow("media_server_home_screen_load", loadOurs, loadCurl, "s");
    // Requests the fakes refused are listed after the summary and make the exit code 1, even when
    // all the homes loaded.
    for (const auto& v : server.violations()) std::fprintf(stderr, "refused: %s\n", v.c_str());
    for (const auto& v : account.violations()) std::fprintf(stderr, "refused: %s\n", v.c_str());
    return failed || !server.violations().empty() || !account.violations().empty() ? 1 : 0;
}
