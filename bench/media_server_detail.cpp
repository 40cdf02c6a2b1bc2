// The media-server detail page on the headless host over the loopback Emby fake with a fixed
// answer delay: from the push of a series page to its header and to its episodes row on screen,
// and from the push of a film page to its version row, against curl sending the same request
// sequence (the requests the page sent, with their headers) one after another in the same run.
// Prints the ratios (Lumora over curl) into the summary.

#include "Corvane_iOS/MediaServer/MediaServerItemDetailVC.h"
#include "Corvane_iOS/MediaServer/MediaServerNC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UILabel.h"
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

// The fake holds back each answer by this long, for the page and for curl's replay alike. Three
// requests sent one after another cost at least 120 ms on either side, so round trips the page
// adds or saves show up in the ratio.
constexpr auto kDelay = std::chrono::milliseconds(40);

// Seconds counted from the push. A field stays NAN when its part of the page did not appear within
// the 60-second wait, and that NAN goes into the figures as it is.
struct Times {
    double header = NAN, row = NAN;
};

// One push of the page for `item`; `rowShown` says when the measured row is on screen.
Times openPage(HeadlessHost& host, const std::shared_ptr<MediaServerFileProvider>& client, MediaServerItem item,
               const std::function<bool(MediaServerItemDetailVC&)>& rowShown) {
    auto page = std::dynamic_pointer_cast<MediaServerItemDetailVC>(
        UIStoryboard::named("MediaServer")->instantiateViewController("MediaServerItemDetailVC"));
    if (!page) return {};
    page->mediaServerFileProvider = client;
    page->mediaServerItem = std::move(item);
    // The page goes on top of a blank root that is installed and drained before the clock starts,
    // so building the navigation controller is not counted as page time.
    auto nav = std::make_shared<UINavigationController>(std::make_shared<UIViewController>());
    host.setRoot(nav);
    host.drain();
    Times times;
    const auto began = Clock::now();
    nav->pushViewController(page, false);
    // The label is held weakly, so it has to be locked at each check; a label that is absent,
    // hidden or still empty counts as not shown yet.
    auto headerShown = [&] {
        auto name = page->nameLabel.lock();
        return name && !name->isHidden() && !name->text().empty();
    };
    // Each turn lays the window out, as the app's host does between events.
    if (MainLoop::runUntil([&] { host.drain(); return headerShown(); }, 60)) times.header = bench::seconds(began);
    // This wait begins only after the header's wait has ended, but reads the same clock. A row
    // that came up before the header is therefore never recorded as earlier than it.
    if (MainLoop::runUntil([&] { host.drain(); return rowShown(*page); }, 60)) times.row = bench::seconds(began);
    // Untimed: lets the page's remaining loads end before the caller replays the requests through
    // curl and opens the next page, so they neither compete with curl nor land in the next page's
    // part of the log.
    MainLoop::runUntil([&] {
        host.drain();
        return page->runningLoadCount() == 0;
    }, 60);
    return times;
}

// Builds a single curl command that sends the requests in order. With no requests the command is a
// bare `curl`, which exits with an error, so the caller records NAN instead of a near-zero time.
std::vector<std::string> curlArguments(const std::string& origin, const std::vector<MediaServerFake::Request>& sent) {
    std::vector<std::string> argv{"curl"};
    bool first = true;
    // `--next` makes curl start a new set of options, which is why the output and header options
    // are repeated for each request. Three requests give two `--next` separators.
    for (const auto& request : sent) {
        if (!first) argv.push_back("--next");
        first = false;
        argv.insert(argv.end(), {"-s", "--compressed", "-o", "/dev/null"});
        // The four names skipped here are ones curl works out for its own connection;
        // `--compressed` supplies Accept-Encoding in place of the recorded one.
        for (const auto& [name, value] : request.headers)
            if (name != "Host" && name != "Content-Length" && name != "Accept-Encoding" && name != "Connection")
                argv.insert(argv.end(), {"-H", name + ": " + value});
        argv.push_back(origin + request.rawPath + (request.rawQuery.empty() ? "" : "?" + request.rawQuery));
    }
    return argv;
}

// The requests from `from` on, up to and including the last one the measured row needed.
std::vector<MediaServerFake::Request> sentSince(const MediaServerFake& fake, size_t from, const std::string& lastRoute) {
    auto all = fake.requests();
    std::vector<MediaServerFake::Request> out;
    // Starting at `from` makes the result empty when `lastRoute` was never requested. With `from`
    // 4 and the last match at index 6, `end` becomes 7 and entries 4 to 6 are considered; anything
    // the page asked for later is not charged to curl.
    size_t end = from;
    for (size_t i = from; i < all.size(); ++i)
        if (all[i].route == lastRoute) end = i + 1;
    // Image requests are dropped even when they fall inside the range, so curl's time covers only
    // the other requests.
    for (size_t i = from; i < end; ++i)
        if (all[i].route.find("/Images/") == std::string::npos) out.push_back(all[i]);
    return out;
}

} // namespace

int main() {
    MediaServerFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "media_server_detail: the fake did not start\n");
        return 1;
    }
    fake.addUser({"ann", "pw", "u1", "tok-1"});
    fake.addItem({{"Id", "s1"}, {"Name", "Dark"}, {"Type", "Series"}, {"ProductionYear", 2017}});
    // Three seasons of ten episodes, with ids such as `se2e7`. Episodes carry both the series and
    // the season id, so they can be found by either.
    for (int s = 1; s <= 3; ++s) {
        const std::string season = "se" + std::to_string(s);
        fake.addItem({{"Id", season}, {"Name", "Season " + std::to_string(s)}, {"Type", "Season"}, {"SeriesId", "s1"}});
        for (int e = 1; e <= 10; ++e)
            fake.addItem({{"Id", season + "e" + std::to_string(e)}, {"Name", "Episode " + std::to_string(e)},
                          {"Type", "Episode"}, {"SeriesId", "s1"}, {"SeasonId", season}, {"IndexNumber", e}});
    }
    auto source = [](const char* id) {
        return nlohmann::json{{"Id", id}, {"Name", id}, {"Path", std::string("/media/") + id + ".mkv"}};
    };
    // Two sources give the film versions to list; the film's timing ends when the view for them is
    // no longer hidden.
    fake.addItem({{"Id", "m1"}, {"Name", "Arrival"}, {"Type", "Movie"},
                  {"MediaSources", nlohmann::json::array({source("1080p"), source("2160p")})}});
    fake.setAnswerDelay(kDelay);
    auto client = MediaServerFileProvider::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                                "dev-1", "2.3", "tok-1", "u1");
    registerMediaServerInterfaceFiles();
    HeadlessHost host;
    const std::string origin = "http://127.0.0.1:" + std::to_string(fake.port());
    std::vector<double> seriesHeader, seriesRow, seriesCurl, movieRow, movieCurl;
    // Building the arguments and starting the process are inside the measured time. A failed curl
    // gives NAN, not a short time that would look like a fast run.
    auto curlTime = [&](const std::vector<MediaServerFake::Request>& sent) {
        const auto began = Clock::now();
        auto run = Subprocess::run(curlArguments(origin, sent));
        return run.exitCode == 0 ? bench::seconds(began) : NAN;
    };
    for (int run = 0; run < 5; ++run) {
        // The fake's log keeps growing over all runs, so its length before the push marks where
        // this page's requests begin.
        size_t before = fake.requests().size();
        MediaServerItem series("s1", "Dark");
        series.type = MediaServerItemType::Series;
        // A section count alone would not prove that anything is on screen; the collection view
        // returns a cell only for an item that is currently visible.
        auto t = openPage(host, client, series, [](MediaServerItemDetailVC& page) {
            auto sections = page.contentCollectionView.lock();
            return sections && sections->numberOfSections() > 0 && sections->cellForItem(IndexPath(0, 0)) != nullptr;
        });
        seriesHeader.push_back(t.header);
        seriesRow.push_back(t.row);
        seriesCurl.push_back(curlTime(sentSince(fake, before, "Shows/{seriesId}/Episodes")));

        // Read again after curl's replay, which went to the same fake, so that the film's slice
        // starts past both the series page's requests and their replay.
        before = fake.requests().size();
        MediaServerItem movie("m1", "Arrival");
        movie.type = MediaServerItemType::Movie;
        t = openPage(host, client, movie, [](MediaServerItemDetailVC& page) {
            auto row = page.mediaSourceView.lock();
            return row && !row->isHidden();
        });
        movieRow.push_back(t.row);
        movieCurl.push_back(curlTime(sentSince(fake, before, "Users/{userId}/Items/{itemId}")));
    }
    // Header and row are both set against the same curl time, which runs through the last episodes
    // request. The header's ratio therefore compares it with the whole series sequence, not with
    // the requests the header alone needs.
    bench::summaryRow("media_server_detail_series_header", seriesHeader, seriesCurl, "s");
    bench::summaryRow("media_server_detail_series", seriesRow, seriesCurl, "s");
    bench::summaryRow("media_server_detail_movie", movieRow, movieCurl, "s");
    for (const auto& failure : fake.protocolFailures()) std::fprintf(stderr, "refused: %s\n", failure.c_str());
    return fake.protocolFailures().empty() ? 0 : 1;
}
