// The full scan of a Local source, from the kind operation to "kScrapperFinished", against curl
// sending the requests that scan sent, in the same run and to the same fake.
//
// The tree: 5 000 movies (in title folders and loose in a Movies folder) and 2 000 episodes of
// 40 shows (two seasons of 25 each), empty files with scene-style names, in the Documents folder
// of a fresh LUMORA_HOME. The metadata proxy fake answers at once, by file name: every movie gets a
// match of its own (its own TMDB id, credits from a shared pool of people), every episode its
// show with both seasons and their episodes, so the library stores 5 000 movies and 40 shows whose
// later episodes reuse the stored show.
// The reference replays the requests of the fake's log (method, path, query and the headers the
// client sent, its signature included) with two curl processes side by side, as the scan's two
// queues run: the movie requests 10 at a time (`--parallel --parallel-max 10`), the episode
// requests one at a time. Each run is a process of its own (a fresh home, store and
// coordinator), started by this program again with --one-run. The ratio is ours over curl;
// aim: under 1.5.
//   LUMORA_SCAN_BENCH_RUNS (default 3), LUMORA_SCAN_BENCH_TIMEOUT (seconds a scan may take, 600)

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "bench/BenchDrives.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/ScrapperProxyFake.h"
#include "tests/support/Subprocess.h"

#include <nlohmann/json.hpp>
#include <strings.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// 40 * 2 * 25 = 2000 episodes. showAnswer depends on these limits: its season_numbers list is
// written out for two seasons, and its episode ids need fewer than 30 episodes in a season.
constexpr int kMovies = 5000, kShows = 40, kSeasons = 2, kEpisodesPerSeason = 25;
constexpr const char* kApiPrefix = "/api/v2/tmdb/";

// An unset or empty variable gives the fallback. Text that is not a number gives 0, as strtod
// does, and not the fallback.
double envNumber(const char* key, double fallback) {
    const char* v = std::getenv(key);
    return v && *v ? std::strtod(v, nullptr) : fallback;
}

// ---- the tree

std::string two(int v) {
    // Pads to two digits: 3 becomes "03" and 12 stays "12".
    return (v < 10 ? "0" : "") + std::to_string(v);
}

// Works on its own copy of the title: "Dark Night" becomes "Dark.Night".
std::string dotted(std::string title) {
    for (char& c : title)
        if (c == ' ') c = '.';
    return title;
}

// Titles of one to three words, each distinct; the same list every run.
std::vector<std::string> titles(std::mt19937& rng, size_t count, std::set<std::string>& taken) {
    static const std::vector<std::string> words = {
        "Dark",   "Knight", "Matrix", "Heat",   "Lost",   "City",    "Night",  "Star",   "Ocean",  "River",
        "Ghost",  "Red",    "Blue",   "Last",   "House",  "Dragon",  "Storm",  "King",   "Queen",  "Road",
        "Fire",   "Winter", "Echo",   "Silent", "Iron",   "Golden",  "Broken", "Hidden", "Wild",   "Empire",
        "Shadow", "Glass",  "Stone",  "Summer", "Garden", "Machine", "Letter", "Harbor", "Signal", "Crown"};
    std::vector<std::string> out;
    // Draws until enough new titles are found; repeats are thrown away. Forty words allow 40 +
    // 1600 + 64000 = 65640 titles, and the loop would not end if more than that were asked for.
    // The remainder of rng() is used because mt19937's numbers are fixed by the standard, while
    // the results of the library's distributions are not.
    while (out.size() < count) {
        std::string title;
        int n = 1 + int(rng() % 3);
        for (int i = 0; i < n; ++i)
            title += (i ? " " : "") + words[rng() % words.size()];
        // The article marks one-word titles, as in "The Matrix". Only 40 of these exist, so after
        // a while most one-word draws are repeats.
        if (n == 1) title = "The " + title;
        // insert reports whether the title was new. taken belongs to the caller, so one set can
        // keep several lists apart.
        if (taken.insert(title).second) out.push_back(title);
    }
    return out;
}

// files holds the movies first and then the episodes, in the order they were made. serveMatches
// walks it to register an answer for each file.
struct Tree {
    fs::path root;
    std::vector<fs::path> files;
    size_t movies = 0, episodes = 0;
};

Tree makeTree(const fs::path& root) {
    static const std::vector<std::string> tags = {
        "1080p.BluRay.x264-SPARKS", "2160p.UHD.BluRay.x265-TERMINAL", "720p.WEB-DL.DDP5.1.H.264-NTb",
        "1080p.WEBRip.x264-RARBG", "BDRip.AAC-FGT"};
    static const std::vector<std::string> extensions = {".mkv", ".mkv", ".mp4", ".avi", ".mkv"};
    // The fixed seed gives each run the same names, years and tags, so runs can be compared.
    // Adding or moving a draw changes everything drawn after it.
    std::mt19937 rng(74);
    // Shared by both calls of titles, so that no show has the title of a movie.
    std::set<std::string> taken;
    Tree tree{root};
    // Opening the stream creates an empty file and the temporary closes it at once. The parent
    // folder has to exist already.
    auto touch = [&](const fs::path& file) {
        std::ofstream(file, std::ios::binary);
        tree.files.push_back(file);
    };
    fs::create_directories(root / "Movies");
    auto movieTitles = titles(rng, kMovies, taken);
    for (size_t i = 0; i < movieTitles.size(); ++i) {
        const auto& title = movieTitles[i];
        // Years run from 1950 to 2024.
        int year = 1950 + int(rng() % 75);
        std::string tag = tags[rng() % tags.size()], extension = extensions[rng() % extensions.size()];
        // Each third movie, starting with the first, lies loose: i = 0, 3, ... 4998 makes 1667
        // loose files and leaves 3333 with a folder of their own. Loose names keep their spaces
        // and carry no tag, so the name analysis meets two styles.
        if (i % 3 == 0) {
            touch(root / "Movies" / (title + " " + std::to_string(year) + extension));
        } else {
            // For example "Dark Night (1999)/Dark.Night.1999.BDRip.AAC-FGT.mkv".
            fs::path folder = root / "Movies" / (title + " (" + std::to_string(year) + ")");
            fs::create_directories(folder);
            touch(folder / (dotted(title) + "." + std::to_string(year) + "." + tag + extension));
        }
        ++tree.movies;
    }
    auto showTitles = titles(rng, kShows, taken);
    for (const auto& show : showTitles) {
        // Drawn once per show, so all 50 files of a show carry the same tag.
        std::string tag = tags[rng() % tags.size()];
        for (int season = 1; season <= kSeasons; ++season) {
            fs::path folder = root / "TV Shows" / show / ("Season " + two(season));
            fs::create_directories(folder);
            for (int episode = 1; episode <= kEpisodesPerSeason; ++episode) {
                // For example "TV Shows/Dark Night/Season 01/Dark.Night.S01E05.BDRip.AAC-FGT.mkv".
                // The SxxEyy part carries the season and episode of the file.
                touch(folder / (dotted(show) + ".S" + two(season) + "E" + two(episode) + "." + tag + ".mkv"));
                ++tree.episodes;
            }
        }
    }
    return tree;
}

// ---- the proxy's answers: a match per name, made from the query

uint64_t fnv(const std::string& text) {
    // Hashes byte by byte with XOR and multiply; unsigned overflow wraps by definition. The result
    // depends on the text alone, so the made-up ids are the same in each process, which std::hash
    // does not promise.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string percentEncoded(const std::string& text, const char* keep = "-._~") {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would give a
    // wrong index into hex. A space (32) becomes "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || std::strchr(keep, c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Picks three cast members from 600 people (ids 1000 to 1599) and one director from 300 (ids 5000
// to 5299), so the pools never overlap and people recur between titles. Each cast slot uses the
// seed shifted by 8 more bits. Seed 1234567 gives cast 1367, 1022 and 1018 and director 5067.
json credits(uint64_t seed) {
    json cast = json::array();
    for (int i = 0; i < 3; ++i) {
        int64_t person = 1000 + int64_t((seed >> (i * 8)) % 600);
        cast.push_back({{"id", person},
                        {"credit_id", "52fe4250c3a368" + std::to_string(seed % 1000000) + std::to_string(i)},
                        {"name", "Actor " + std::to_string(person)},
                        {"character", "Role " + std::to_string(i)},
                        {"gender", 2},
                        {"profile_path", "/p" + std::to_string(person) + ".jpg"}});
    }
    int64_t director = 5000 + int64_t(seed % 300);
    json crew = json::array({{{"id", director},
                              {"credit_id", "52fe4250c3a36847f8" + std::to_string(director)},
                              {"name", "Director " + std::to_string(director)},
                              {"job", "Director"},
                              {"gender", 1}}});
    return {{"cast", cast}, {"crew", crew}};
}

std::string movieAnswer(const std::string& title, int64_t year) {
    // The year is part of the seed, so one title in two years gets different seeds. The id falls
    // between 100000 and 899999.
    uint64_t seed = fnv(title + "|" + std::to_string(year));
    int64_t id = 100000 + int64_t(seed % 800000);
    json data = {
        {"id", id},
        {"imdb_id", "tt" + std::to_string(1000000 + id)},
        {"title", title},
        {"original_title", title},
        {"overview", "A film about " + title + "."},
        {"poster_path", "/poster" + std::to_string(id) + ".jpg"},
        {"backdrop_path", "/backdrop" + std::to_string(id) + ".jpg"},
        {"release_date", std::to_string(year) + "-06-01T00:00:00.000Z"},
        {"popularity", double(seed % 1000) / 10},
        {"adult", false},
        {"vote_average", double(seed % 100) / 10},
        {"original_language", "en"},
        {"production_companies", json::array({{{"id", 508}, {"name", "Regency"}, {"origin_country", "US"}}})},
        {"genres", json::array({{{"id", 80}, {"name", "Crime"}}, {{"id", 18}, {"name", "Drama"}}})},
        {"releases", {{"countries", json::array({{{"iso_3166_1", "US"}, {"certification", "R"}}})}}},
        {"credits", credits(seed)},
        {"belongs_to_collection", nullptr},
        {"images", {{"logos", json::array()}}}};
    // The answer is wrapped in an object with code 0 and the match under data; showAnswer uses the
    // same wrapper.
    return json({{"code", 0}, {"data", data}}).dump();
}

// The show with all its seasons and their episodes; no corrections, so each file keeps its own
// season and episode.
std::string showAnswer(const std::string& title) {
    uint64_t seed = fnv(title);
    // Show ids fall between 1000000 and 1799999, above the range that movieAnswer uses.
    int64_t id = 1000000 + int64_t(seed % 800000);
    json seasons = json::array();
    for (int season = 1; season <= kSeasons; ++season) {
        json episodes = json::array();
        // Episode ids leave 30 numbers for each season: season 1 uses the offsets 31 to 55 and
        // season 2 uses 61 to 85. All stay below 100, so they cannot run into the ids of the next
        // show.
        for (int e = 1; e <= kEpisodesPerSeason; ++e)
            episodes.push_back(
                {{"id", id * 100 + season * 30 + e},
                 {"episode_number", e},
                 {"name", "Episode " + std::to_string(e)},
                 {"overview", "Part " + std::to_string(e) + " of " + title + "."},
                 {"still_path", "/still" + std::to_string(id) + "-" + std::to_string(e) + ".jpg"},
                 {"vote_average", 7.5}});
        // Adding the season number to the seed gives each season a cast list drawn apart from the
        // show's own.
        seasons.push_back({{"id", id * 10 + season},
                           {"season_number", season},
                           {"name", "Season " + std::to_string(season)},
                           {"air_date", "2010-01-20T00:00:00.000Z"},
                           {"poster_path", "/season" + std::to_string(id) + ".jpg"},
                           {"episodes", episodes},
                           {"credits", credits(seed + season)}});
    }
    json tv = {{"id", id},
               {"name", title},
               {"original_name", title},
               {"overview", "A show about " + title + "."},
               {"poster_path", "/tvposter" + std::to_string(id) + ".jpg"},
               {"backdrop_path", "/tvbackdrop" + std::to_string(id) + ".jpg"},
               {"first_air_date", "2010-01-20T00:00:00.000Z"},
               {"origin_country", json::array({"US"})},
               {"original_language", "en"},
               {"popularity", double(seed % 1000) / 10},
               {"vote_average", 8.1},
               {"genres", json::array({{{"id", 18}, {"name", "Drama"}}})},
               {"content_ratings", {{"results", json::array({{{"iso_3166_1", "US"}, {"rating", "TV-MA"}}})}}},
               {"credits", credits(seed)},
               {"seasons", seasons}};
    // The list is written out by hand and has to follow kSeasons if that changes.
    return json({{"code", 0}, {"data", {{"tv", tv}, {"season_numbers", json::array({1, 2})}}}}).dump();
}

// Every file of the tree gets a match of its own, under the name the scrape will carry.
bool serveMatches(ScrapperProxyFake& proxy, const Tree& tree) {
    // Keeps one answer per show title. The answer holds all seasons, so it is built once and
    // served for all 50 files of the show.
    std::map<std::string, ScrapperProxyFake::Response> shows;
    for (const auto& file : tree.files) {
        // Uses the program's own name analysis, since the answer has to be registered under the
        // name that analysis produces. A file without a usable title ends the run here, before any
        // timing starts.
        auto info = FileNameExtractedMediaInfo::fromFileName(file.stem().string(), file.string());
        if (!info || !info->fileName || !info->title) {
            std::fprintf(stderr, "library_scan: the name analysis gives no title for %s\n", file.c_str());
            return false;
        }
        // An episode number decides the endpoint; a file without one is served as a movie.
        if (info->episode) {
            auto show = shows.find(*info->title);
            if (show == shows.end())
                show =
                    shows.emplace(*info->title, ScrapperProxyFake::Response::json(showAnswer(*info->title)))
                        .first;
            proxy.serveFile("scrape/tv", *info->fileName, show->second);
        } else {
            // A name whose year was not recognised is answered with 2001, so it still gets a
            // match.
            proxy.serveFile(
                "scrape/movie", *info->fileName,
                ScrapperProxyFake::Response::json(movieAnswer(*info->title, info->year.value_or(2001))));
        }
    }
    return true;
}

// The shared proxy client made against the fake, as the test programs do: the client reads its
// host, identifier and key once, and reaches the fake through the resolver's cached address.
void pointScraperAt(ScrapperProxyFake& proxy) {
    // Order matters: the settings and the cached address have to be in place before the call of
    // shared() at the end, which is the first use of the client in this run.
    CXDefaults::set(std::optional<std::string>(proxy.apiHost()), AppConstants::kScrapperApiHost);
    CXDefaults::set(std::optional<std::string>(ScrapperProxyFake::apiKey()), AppConstants::kScrapperApiKey);
    CXDefaults::set(std::optional<std::string>(ScrapperProxyFake::apiKeySecret()),
                    AppConstants::kScrapperApiKeySecret);
    auto& cache = DNSResolver::shared().resolvedCached;
    cache->set(proxy.hostName(), std::string("127.0.0.1"));
    cache->get(proxy.hostName());
    ScrapperServerApiV2::shared();
}

// ---- the reference

std::string configText(const std::string& text) {
    // Values go between double quotes in curl's config file, where a quote or backslash needs a
    // backslash before it: a"b becomes a\"b.
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Says whether a logged header is sent again. The comparison ignores case, as header names do;
// headers not listed, the signature among them, go out as logged.
bool replayedHeader(const std::string& name) {
    // What the server library adds itself or what curl sets from the request it sends.
    for (const char* skip : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT", "Content-Length",
                             "Connection", "Transfer-Encoding"})
        if (strcasecmp(name.c_str(), skip) == 0) return false;
    return true;
}

// The requests of one scan queue in the order the fake logged them. parallel is the most transfers
// curl may have open at once; 1 sends them one after another.
struct Lane {
    std::vector<DriveFake::Request> requests;
    int parallel = 1;
};

// seconds stays NaN until a run succeeds, so a failed lane cannot pass for a fast one. answered
// counts the status lines curl printed and ok those that were 200.
struct CurlOutcome {
    double seconds = NAN;
    size_t answered = 0, ok = 0;
    std::string error;
};

CurlOutcome curlLane(const Lane& lane, const ScrapperProxyFake& proxy, const fs::path& config) {
    CurlOutcome outcome;
    // With no requests the config would hold no URL and curl would exit with an error, so an empty
    // lane counts as zero seconds.
    if (lane.requests.empty()) {
        outcome.seconds = 0;
        return outcome;
    }
    // The host name is used instead of the address so that the certificate check sees the name the
    // client used; the resolve option below leads that name to 127.0.0.1.
    std::string origin = "https://" + proxy.hostName() + ":" + std::to_string(proxy.port());
    {
        // The inner block closes the stream, so the whole config is on disk before curl reads it.
        std::ofstream out(config);
        for (size_t i = 0; i < lane.requests.size(); ++i) {
            const auto& request = lane.requests[i];
            // next starts a new request and drops the options of the one before, which is why the
            // certificate, address and output options are written again for each request.
            if (i) out << "next\n";
            // Bodies go to /dev/null, so stdout carries one status code per line for the count
            // below. globoff keeps brackets and braces in a URL from being read as patterns.
            out << "silent\ngloboff\noutput = \"/dev/null\"\nwrite-out = \"%{http_code}\\n\"\n";
            out << "cacert = \"" << configText(DriveFake::caCertificateFile()) << "\"\n";
            out << "resolve = \"" << proxy.hostName() << ":" << proxy.port() << ":127.0.0.1\"\n";
            out << "request = \"" << request.method << "\"\n";
            for (const auto& [name, value] : request.headers)
                if (replayedHeader(name)) out << "header = \"" << configText(name + ": " + value) << "\"\n";
            // data-binary sends the body as it stands; plain data would strip line breaks when
            // reading from a file.
            if (!request.body.empty()) out << "data-binary = \"" << configText(request.body) << "\"\n";
            // Only the path is encoded again, with its slashes kept. The query is appended as it
            // was logged, since encoding it once more would turn each % into %25.
            std::string url = origin + percentEncoded(request.path, "-._~/") +
                              (request.query.empty() ? "" : "?" + request.query);
            out << "url = \"" << configText(url) << "\"\n";
        }
    }
    std::vector<std::string> command{"curl", "--silent"};
    // Without these options curl works through the config one request at a time within a single
    // process, which is what the episode lane needs.
    if (lane.parallel > 1)
        command.insert(command.end(), {"--parallel", "--parallel-max", std::to_string(lane.parallel)});
    command.insert(command.end(), {"-K", config.string()});
    // The clock starts after the config is written, so seconds covers curl's own start and its
    // transfers.
    auto began = Clock::now();
    auto run = Subprocess::run(command);
    outcome.seconds = bench::seconds(began);
    std::istringstream codes(run.out);
    for (std::string code; std::getline(codes, code);) {
        ++outcome.answered;
        outcome.ok += code == "200";
    }
    // curl is not told to fail on HTTP errors, so a status such as 404 lowers ok but leaves the
    // exit code at 0. A nonzero exit means that a transfer or the config failed, and then the time
    // is dropped.
    if (run.exitCode != 0) {
        outcome.error = "curl exit " + std::to_string(run.exitCode) + ": " + run.err.substr(0, 300);
        outcome.seconds = NAN;
    }
    return outcome;
}

// ---- one run, in a process of its own

int oneRun() {
    // Has to come first: the settings, the documents folder and the store used below belong to
    // this run's own home. The function returns 0 when a result line was printed, 1 when the setup
    // failed, 3 when the scan did not start and 4 when it did not finish in time.
    std::string home = bench::enterOwnHome("library-scan");
    if (home.empty()) {
        std::fprintf(stderr, "library_scan: no home folder could be made\n");
        return 1;
    }
    // Declared before the fake and the observers, so it is destroyed after them and the folder
    // outlives both.
    bench::RemovedAtExit cleanup{home};
    if (!bench::trustDriveFakeAuthority("library_scan")) return 1;
    DriveFake::sendAnswersAtOnce(true);
    ScrapperProxyFake proxy;
    if (!proxy.ready()) {
        std::fprintf(stderr, "library_scan: the proxy fake did not start\n");
        return 1;
    }
    // The replay takes its bodies from this log, so the limit has to be above the largest body the
    // scan sends.
    proxy.http().setLoggedBodyLimit(1 << 20);
    pointScraperAt(proxy);

    const fs::path documents = CXUtils::documentsDirectory().path();
    auto generated = Clock::now();
    Tree tree = makeTree(documents / "Media");
    std::printf("tree: %zu movies, %zu episodes in %d shows, made in %.1f s\n", tree.movies, tree.episodes,
                kShows, bench::seconds(generated));
    // The answers have to be registered before the scan starts, and this work stays outside the
    // measured time.
    if (!serveMatches(proxy, tree)) return 1;
    auto& store = LocalDBManager::shared();
    SyncCloudPushes::installOn(store);
    auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "Documents", documents.string(),
                                               std::nullopt);
    // Without an account there is nothing to attach a source to, so an error result takes its
    // place and one check below covers both steps.
    auto source = account ? store.addFileSource("Media", tree.root.string(), *account, std::nullopt)
                          : Result<FileSource>(NSError("bench", 1));
    if (!account || !source) {
        std::fprintf(stderr, "library_scan: the Local source could not be stored\n");
        return 1;
    }

    // The observers write these values while this function polls them; atomics allow that from any
    // thread. They are declared before the guards, so they outlive the observers that refer to
    // them.
    auto center = NotificationCenter::defaultCenter();
    std::atomic<bool> started{false};
    std::atomic<int> finishes{0};
    std::atomic<int64_t> finishedAtNanos{0};
    ObserverGuard startGuard(center, center->addObserver(kScrapperStart, nullptr, nullptr,
                                                         [&](const Notification&) { started = true; }));
    ObserverGuard finishGuard(
        center, center->addObserver(kScrapperFinished, nullptr, nullptr, [&](const Notification&) {
            // Only the first finish sets the time, while the count goes on so that a repeated
            // finish shows in the report. Taking the time inside the observer keeps the polling
            // delay of the wait below out of the result.
            if (finishes++ == 0) finishedAtNanos = Clock::now().time_since_epoch().count();
        }));

    auto& scrapper = MediaScrapper::shared();
    const double timeout = envNumber("LUMORA_SCAN_BENCH_TIMEOUT", 600);
    // Two clocks are needed: elapsed time comes from the steady one, but signatures carry
    // wall-clock time. The fake later checks them against signedFrom plus half the scan: after a
    // scan of 200 s that is 100 s past the start, so no signature made during the scan is more
    // than 100 s away.
    auto signedFrom = std::chrono::system_clock::now();
    auto began = Clock::now();
    scrapper.searchMediaFilesInSource(FileSourceProviderType::Local, *source);
    // runUntil keeps the main loop turning while it waits. The short limit tells a scan that never
    // began from one that is slow, which the longer wait below covers.
    if (!MainLoop::runUntil([&] { return started.load(); }, 30)) {
        std::fprintf(
            stderr,
            "library_scan: no \"kScrapperStart\" within 30 s of the Local kind operation: the library "
            "scan did not start (is it built?)\n");
        return 3;
    }
    if (!MainLoop::runUntil([&] { return finishes.load() > 0; }, timeout)) {
        std::fprintf(
            stderr,
            "library_scan: no \"kScrapperFinished\" within %.0f s; found %lld, finished %lld, %zu proxy "
            "requests\n",
            timeout, (long long)scrapper.foundFileCount.load(), (long long)scrapper.finishedFileCount.load(),
            proxy.http().requests().size());
        return 4;
    }
    // finishedAtNanos holds ticks of the steady clock, so it is turned back into a time point
    // before began is subtracted.
    double ours =
        std::chrono::duration<double>(Clock::time_point(Clock::duration(finishedAtNanos.load())) - began)
            .count();
    // A second finish would come right behind the first.
    MainLoop::runUntil([] { return false; }, 0.5);

    // What the scan stored and sent.
    auto stored = store.fetchMediaItemsSubPath(source->id, "");
    // If the fetch fails, all three counts stay at 0 and the run goes on; they are only reported
    // and do not change the times.
    size_t movies = 0, episodes = 0, other = 0;
    if (stored)
        for (const auto& item : *stored)
            (item.type == MediaType::Movie ? movies : item.type == MediaType::TV ? episodes : other)++;
    Lane movieLane{{}, 10}, tvLane{{}, 1};
    for (const auto& request : proxy.http().requests()) {
        // The rfind call with position 0 tests for a prefix. Requests outside the API are left out
        // of the replay.
        if (request.path.rfind(kApiPrefix, 0) != 0) continue;
        std::string endpoint = request.path.substr(std::string(kApiPrefix).size());
        // "/api/v2/tmdb/scrape/tv" is cut to "scrape/tv" and goes to the episode lane, as does
        // anything starting with "tv/". All other endpoints count as movie requests, so a new show
        // endpoint would need adding here.
        bool tv = endpoint.rfind("scrape/tv", 0) == 0 || endpoint.rfind("tv/", 0) == 0;
        (tv ? tvLane : movieLane).requests.push_back(request);
    }
    // When each queue's requests came, from the kind operation on: the episode queue runs beside
    // the movie queue only once the walk has reached the shows.
    auto span = [&](const Lane& lane) {
        // Needs at least one request, because front and back are read below. Times count from
        // began, so overlapping ranges show that the two queues ran side by side.
        if (lane.requests.empty()) return std::string("none");
        auto at = [&](const DriveFake::Request& r) {
            return std::chrono::duration<double>(r.time - began).count();
        };
        char text[96];
        std::snprintf(text, sizeof text, "%.2f-%.2f s", at(lane.requests.front()), at(lane.requests.back()));
        return std::string(text);
    };
    std::printf("requests: movies %s, episodes %s\n", span(movieLane).c_str(), span(tvLane).c_str());
    std::printf(
        "scan: %.2f s to \"kScrapperFinished\" (posted %d times); stored %zu movies, %zu episodes, %zu "
        "other; sent %zu movie-queue and %zu episode requests\n",
        ours, finishes.load(), movies, episodes, other, movieLane.requests.size(), tvLane.requests.size());

    // The reference: both lanes at once, as the two queues ran. It carries the scan's signatures,
    // checked against the middle of the scan, so that a scan of up to ten minutes replays as it
    // was signed.
    proxy.setSigningTime(std::chrono::duration_cast<std::chrono::seconds>(
                             (signedFrom + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                               std::chrono::duration<double>(ours / 2)))
                                 .time_since_epoch())
                             .count());
    // The configs lie in the run's home and go away with it. Each lane writes a file of its own,
    // as both are written at the same time.
    fs::path configs = fs::path(home) / "curl";
    fs::create_directories(configs);
    auto curlBegan = Clock::now();
    // launch::async gives each lane a thread at once; the default policy could hold a lane back
    // until get() and run the two in turn. Both get() calls come before the function returns, so
    // the captured references stay valid.
    auto movieRun =
        std::async(std::launch::async, [&] { return curlLane(movieLane, proxy, configs / "movies"); });
    auto tvRun =
        std::async(std::launch::async, [&] { return curlLane(tvLane, proxy, configs / "episodes"); });
    CurlOutcome movieOutcome = movieRun.get(), tvOutcome = tvRun.get();
    // Covers both lanes together, including the writing of their configs, so it is at least as
    // long as the slower lane and not the sum of the two.
    double curl = bench::seconds(curlBegan);
    // One failed lane makes the total NaN. The result line is still printed and the run still
    // exits with 0, so the parent shows a ratio of nan.
    for (const auto* outcome : {&movieOutcome, &tvOutcome})
        if (!outcome->error.empty()) {
            std::fprintf(stderr, "library_scan: %s\n", outcome->error.c_str());
            curl = NAN;
        }
    std::printf(
        "curl: %.2f s (movies %.2f s, %zu of %zu answered 200; episodes %.2f s, %zu of %zu answered 200)\n",
        curl, movieOutcome.seconds, movieOutcome.ok, movieLane.requests.size(), tvOutcome.seconds,
        tvOutcome.ok, tvLane.requests.size());
    // The parent looks for this exact form: the word result, then our seconds and curl's,
    // separated by tabs.
    std::printf("result\t%.6f\t%.6f\n", ours, curl);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The child mode comes first, so a child never starts children of its own.
    if (argc > 1 && std::string(argv[1]) == "--one-run") return oneRun();
    // At least one run is made, even for 0 or for text that is not a number; a fraction such as
    // 2.9 is cut to 2.
    const int runs = std::max(1, int(envNumber("LUMORA_SCAN_BENCH_RUNS", 3)));
    // The link gives the full path of the running program, so starting it again does not depend on
    // the working folder or on how it was called.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<double> ours, curl;
    int rc = 0;
    for (int run = 0; run < runs; ++run) {
        auto child = Subprocess::run({self, "--one-run"});
        std::fputs(child.out.c_str(), stdout);
        // A failed run ends the loop, but the runs before it are still summed up below; rc makes
        // the program report the failure. Only the last 4000 characters of the child's error
        // output are shown.
        if (child.exitCode != 0) {
            std::fprintf(stderr, "library_scan: run %d failed (exit %d)\n%s", run, child.exitCode,
                         child.err.substr(child.err.size() > 4000 ? child.err.size() - 4000 : 0).c_str());
            rc = 1;
            break;
        }
        double a = NAN, b = NAN;
        // Searches from the end, so the last result line counts whatever the scan printed before
        // it. Both numbers have to be read, otherwise the run is treated as failed.
        auto at = child.out.rfind("result\t");
        if (at == std::string::npos || std::sscanf(child.out.c_str() + at, "result\t%lf\t%lf", &a, &b) != 2) {
            std::fprintf(stderr, "library_scan: run %d gave no result line\n", run);
            rc = 1;
            break;
        }
        // The two lists grow together, so the same index means the same run.
        ours.push_back(a);
        curl.push_back(b);
        std::printf("run %d: scan %.2f s, curl %.2f s, ratio %.2f\n", run, a, b, a / b);
        std::fflush(stdout);
    }
    if (!ours.empty()) {
        // The ratio is taken within each run and the median after that, so a scan is only compared
        // with the curl replay of its own requests. Scans of 12, 15 and 11 s against 10 s each
        // give 1.2, 1.5 and 1.1, with a median of 1.2.
        std::vector<double> ratios;
        for (size_t i = 0; i < ours.size(); ++i)
            ratios.push_back(ours[i] / curl[i]);
        std::printf("library scan over curl: %.2f (median of %zu runs; aim under 1.5)\n",
                    bench::median(ratios), ratios.size());
        bench::summaryRow("library_scan_5000_movies_2000_episodes", ours, curl, "s");
    }
    return rc;
}
