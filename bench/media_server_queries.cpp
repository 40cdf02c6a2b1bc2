// The media-server client against the loopback fake, in one run, each figure against curl
// sending the same requests with the same headers in the same order to the same fake, the two
// taking turns:
// - a home load: views and resume together, then the latest row of each view;
// - a library page of 50 and one of 1,000 items;
// - the road to a playable URL: the item, its intro, its playback information.
// Prints the ratios (Lumora over curl) into the summary.

#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

using bench::seconds;
using bench::waitFor;

// One request as the bench spells it out, before `makeRequest` adds the address and headers. The
// defaults suit a plain GET; the field order matters because the lists below fill it by position,
// up to the POST that gives all four.
struct Ask {
    std::string path;
    std::vector<URLQueryItem> query;
    std::string method = "GET";
    std::string body;
};

// One curl process sending every request in order, each with the client's own headers.
std::vector<std::string> curlArguments(const MediaServerFileProvider& client, const std::vector<Ask>& asks) {
    // Two requests come out as `curl <options> url1 --next <options> url2`. `--next` resets the
    // options of a single transfer, so they are repeated for each request.
    std::vector<std::string> argv{"curl"};
    bool first = true;
    for (const auto& ask : asks) {
        // The client itself builds the request, so curl gets the same URL encoding and headers as
        // the measured calls.
        auto request = client.makeRequest(ask.path, ask.query, ask.method);
        // `first` stays untouched for a skipped request, so the arguments never begin with
        // `--next`.
        if (!request) continue;
        if (!first) argv.push_back("--next");
        first = false;
        // The client's session offers every encoding it decodes; so does curl here.
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null", "-X", ask.method});
        for (const auto& [name, value] : request->allHTTPHeaderFields) argv.insert(argv.end(), {"-H", name + ": " + value});
        // `--data-binary` sends the body as it is, whereas `-d` could strip line breaks. curl
        // reads a leading `@` as a file name; the JSON body used here starts with a brace.
        if (!ask.body.empty()) argv.insert(argv.end(), {"--data-binary", ask.body});
        argv.push_back(request->url->absoluteString());
    }
    return argv;
}

} // namespace

int main() {
    MediaServerFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "media_server_queries: the fake did not start\n");
        return 1;
    }
    // The user id and token have to match those given to the client below and the `Users/u1/...`
    // paths.
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    const char* types[] = {"movies", "tvshows", "homevideos", "musicvideos"};
    // Four libraries with ids such as `lib-movies`. The home load counts on exactly four views,
    // and its latest-row requests use the same ids.
    for (const char* type : types)
        fake.addItem({{"Id", std::string("lib-") + type}, {"Name", type}, {"Type", "CollectionFolder"},
                      {"CollectionType", type}});
    // The library holds exactly as many movies as the largest page asks for, so a limit of 1,000
    // can be filled.
    for (int i = 0; i < 1000; ++i) {
        char name[32];
        // The zero padding makes name order equal index order: `Movie 0002` sorts before `Movie
        // 0010`, where unpadded numbers would not.
        std::snprintf(name, sizeof name, "Movie %04d", i);
        // Years run from 1990 to 2019 and repeat. The first twelve movies have a playback
        // position, as many as the resume request's limit of 12. The version id follows the item's
        // number, so `m1` has the version `v1` that the playback step asks for.
        fake.addItem({{"Id", "m" + std::to_string(i)},
                      {"Name", name},
                      {"Type", "Movie"},
                      {"ParentId", "lib-movies"},
                      {"RunTimeTicks", 72'000'000'000LL},
                      {"ProductionYear", 1990 + i % 30},
                      {"ImageTags", {{"Primary", "tag" + std::to_string(i)}}},
                      {"UserData", {{"PlaybackPositionTicks", i < 12 ? 1000 : 0}, {"Played", false}}},
                      {"MediaSources",
                       {{{"Id", "v" + std::to_string(i)}, {"Protocol", "File"}, {"Container", "mkv"},
                         {"MediaStreams", {{{"Type", "Video"}, {"Index", 0}, {"Codec", "h264"}}}}}}}});
    }
    // The playable-URL run counts as failed without timestamps, so the item it asks for needs
    // them.
    fake.setIntroTimestamps("m1", {{"EpisodeId", "m1"}, {"Valid", true}, {"IntroEnd", 60}});
    auto client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                                "dev-1", "2.3", "tok-1", "u1");

    // These lists repeat by hand what the client sends. When the client's own queries change, they
    // have to change too, or curl would no longer do the same work.
    const std::vector<URLQueryItem> latestTail{
        {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate"},
        {"Recursive", "true"}, {"MediaTypes", "Video"}, {"Limit", "20"}, {"ImageTypeLimit", "1"},
        {"EnableImageTypes", "Primary,Backdrop,Thumb"}};
    // Six requests in the end: views and resume here, then one latest row for each of the four
    // libraries. curl sends them in sequence, while the client starts the first two together.
    std::vector<Ask> home{{"Users/u1/Views", {{"IncludeExternalContent", "false"}}},
                          {"Users/u1/Items/Resume",
                           {{"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear"},
                            {"Recursive", "true"}, {"MediaTypes", "Video"}, {"Limit", "12"},
                            {"ImageTypeLimit", "1"}, {"EnableImageTypes", "Primary,Backdrop,Thumb"}}}};
    for (const char* type : types) {
        std::vector<URLQueryItem> query{{"ParentId", std::string("lib-") + type}};
        // The parent comes first and the shared tail after it, which gives the four queries the
        // same parameter order.
        query.insert(query.end(), latestTail.begin(), latestTail.end());
        home.push_back({"Users/u1/Items/Latest", query});
    }
    auto libraryAsk = [](int limit) {
        return Ask{"Users/u1/Items",
                   {{"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,"
                               "EndDate,Prefix"},
                    {"EnableImageTypes", "Primary,Backdrop,Thumb"}, {"ImageTypeLimit", "1"},
                    {"StartIndex", "0"}, {"Limit", std::to_string(limit)}, {"ParentId", "lib-movies"},
                    {"SortBy", "SortName"}, {"SortOrder", "Ascending"}, {"IncludeItemTypes", "Movie"},
                    {"Recursive", "true"}}};
    };
    // The profile comes from the client's own function, so curl posts the same profile.
    json playbackBody{{"EnableTranscoding", false}, {"DeviceProfile", MediaServerFileProvider::deviceProfile()}};
    std::vector<Ask> road{{"Users/u1/Items/m1", {}},
                          {"Episode/m1/IntroTimestamps", {}},
                          {"Items/m1/PlaybackInfo",
                           {{"StartTimeTicks", "0"}, {"AutoOpenLiveStream", "false"}, {"UserId", "u1"},
                            {"MaxStreamingBitrate", "50000000"}, {"reqformat", "json"}, {"IsPlayback", "true"}},
                           "POST", playbackBody.dump()}};

    MediaServerItem movies;
    movies.id = "lib-movies";
    // Loads one page and succeeds only if it holds exactly `limit` items, so a short page cannot
    // pass as a fast one. The list is checked before its size is read.
    auto library = [&](int limit) {
        return waitFor([&](auto done) {
            client->getLibraryItems(movies, std::nullopt, MediaServerSubViewType::Movies,
                                    0, limit, std::string("SortName"), std::string("Ascending"),
                                    [done, limit](auto list, auto error) {
                                        done(!error && list && list->size() == size_t(limit));
                                    });
        });
    };
    // Pairs a client run with the requests curl sends for it. `ours` returns whether the run
    // succeeded; its lambdas refer to locals of `main`, so a figure must not outlive them.
    struct Figure {
        const char* name;
        std::function<bool()> ours;
        std::vector<Ask> asks;
    };
    const Figure figures[] = {
        {"media_server_home_load",
         [&] {
             std::vector<MediaServerItem> views;
             bool ok = waitFor([&](auto done) {
                 // Counts the two calls still open. The counter and the flag are shared and atomic
                 // because the callbacks may end in either order and on different threads.
                 auto left = std::make_shared<std::atomic<int>>(2);
                 auto good = std::make_shared<std::atomic<bool>>(true);
                 auto finish = [left, good, done](bool fine) {
                     // The failure is noted before the count goes down, so whichever call ends
                     // last sees it. With one good and one failed call, `done` runs once, with
                     // false.
                     if (!fine) *good = false;
                     if (--*left == 0) done(good->load());
                 };
                 client->getUserViews([&views, finish](auto list, auto error) {
                     // The views are stored before `finish`, so they are in place by the time the
                     // wait can end and the loop below reads them.
                     if (list) views = *list;
                     finish(!error && list);
                 });
                 client->getResumeItems([finish](auto list, auto error) { finish(!error && list); });
             });
             for (const auto& view : views)
                 ok = waitFor([&](auto done) {
                          client->getLatestItems(view.id, [done](auto, auto error) { done(!error); });
                      }) && ok;
             return ok && views.size() == 4;
         },
         home},
        {"media_server_library_page_50", [&] { return library(50); }, {libraryAsk(50)}},
        {"media_server_library_page_1000", [&] { return library(1000); }, {libraryAsk(1000)}},
        {"media_server_playable_url",
         [&] {
             bool ok = waitFor([&](auto done) {
                 client->getItem("m1", [done](auto item, auto error) { done(item && !error); });
             });
             ok = waitFor([&](auto done) {
                      // Success here rests on the timestamps being there; the error argument is
                      // ignored.
                      client->getIntroTimestamps("m1", [done](auto stamps, auto) { done(stamps.has_value()); });
                  }) && ok;
             ok = waitFor([&](auto done) {
                      client->getPlaybackInfo("m1", std::string("v1"), std::string("mkv"),
                                              [done](auto session, auto url) { done(session && url); });
                  }) && ok;
             return ok;
         },
         road},
    };
    for (const auto& figure : figures) {
        // The arguments are built once per figure, outside the timing. What curl's time does
        // include is the start of its process.
        auto argv = curlArguments(*client, figure.asks);
        std::vector<double> ours, curl;
        for (int run = 0; run < 7; ++run) {
            auto began = Clock::now();
            bool ok = figure.ours();
            // A failed run becomes NaN instead of a time, so an early error does not look like a
            // fast answer.
            ours.push_back(ok ? seconds(began) : NAN);
            began = Clock::now();
            auto sent = Subprocess::run(argv);
            curl.push_back(sent.exitCode == 0 ? seconds(began) : NAN);
        }
        bench::summaryRow(figure.name, ours, curl, "s");
    }
    for (const auto& failure : fake.protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    // Refusals come from the one fake that both sides talk to, so a bad request from the client or
    // from curl fails the run. A NaN figure alone does not.
    return fake.protocolFailures().empty() ? 0 : 1;
}
