// The Baidu provider against the loopback drive fake, which answers at once as a real server
// does (not after the client's delayed acknowledgement, 40 ms a request), in one run:
// - a recursive video scan of a tree of 20,000 entries through the drive's own listing (pages
//   of 1,000, the next asked for before the current one is read), against a libcurl client that
//   reads what any client must before it can ask for the next page: each page's cursor and its
//   entries (a JSON parse per page); and, as the floor of the wire alone, against one curl
//   process fetching the same pages from addresses known beforehand, reading none of them;
// - listing a folder of 5,000 entries (pages of 100), against the same libcurl client paging by
//   offset and parsing each page, and against one curl process fetching the same pages;
// - a play-source lookup (three streaming requests at once), against one curl streaming
//   request.

#include "ArdoFileProvider/Drives/BaiduClientUserAgent.h"
#include "ArdoFileProvider/Drives/BaiduDriveFileProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFakeBaidu.h"
#include "tests/support/Subprocess.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token = "bench-baidu-token";

using bench::seconds;
using bench::waitFor;

// One curl process fetching `urls` one after another, with `headers` on each.
double curlSequence(const std::vector<std::string>& urls, const std::vector<std::string>& headers = {}) {
    auto config =
        std::filesystem::temp_directory_path() / ("bench-baidu-" + std::to_string(getpid()) + ".curl");
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            if (i) out << "next\n";
            out << "silent\ncompressed\nfail\noutput = \"/dev/null\"\n"
                << "header = \"Content-Type: application/json\"\n"
                << "cacert = \"" << DriveFake::caCertificateFile() << "\"\n";
            for (const auto& header : headers)
                out << "header = \"" << header << "\"\n";
            out << "url = \"" << urls[i] << "\"\n";
        }
    }
    return bench::timedCurl(config);
}

// The reference client of a paged listing: one libcurl handle (its connection kept alive) asks
// for a page of `limit` of `base` at a start, parses the answer, reads every entry's id, path and
// name, and asks for the next page: by cursor, at the answer's cursor while it says there is
// more; by offset, `limit` on while the page is full. Seconds; NAN unless it read `entries`
// entries.
enum class Paging { cursor, offset };
double curlClientPages(const std::string& base, int64_t limit, Paging paging, std::size_t entries) {
    auto began = Clock::now();
    CURL* easy = curl_easy_init();
    if (!easy) return NAN;
    std::string body;
    auto write = +[](char* data, size_t size, size_t count, void* sink) {
        static_cast<std::string*>(sink)->append(data, size * count);
        return size * count;
    };
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    std::string authority = DriveFake::caCertificateFile();
    curl_easy_setopt(easy, CURLOPT_CAINFO, authority.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    std::size_t read = 0;
    bool ok = true;
    for (int64_t start = 0;;) {
        std::string url = base + "&start=" + std::to_string(start) + "&limit=" + std::to_string(limit);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        body.clear();
        if (curl_easy_perform(easy) != CURLE_OK) {
            ok = false;
            break;
        }
        auto page = nlohmann::json::parse(body, nullptr, false);
        if (!page.is_object() || !page.contains("list") || !page["list"].is_array()) {
            ok = false;
            break;
        }
        for (const auto& entry : page["list"]) {
            auto id = entry.find("fs_id"), path = entry.find("path"), name = entry.find("server_filename");
            if (id != entry.end() && id->is_number_integer() && path != entry.end() && path->is_string() &&
                name != entry.end() && name->is_string() && !path->get_ref<const std::string&>().empty() &&
                !name->get_ref<const std::string&>().empty())
                ++read;
        }
        if (paging == Paging::offset) {
            if (page["list"].size() != static_cast<std::size_t>(limit)) break;
            start += limit;
            continue;
        }
        auto more = page.find("has_more"), cursor = page.find("cursor");
        if (more == page.end() || *more != 1 || cursor == page.end() || !cursor->is_number_integer()) break;
        start = cursor->get<int64_t>();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return ok && read == entries ? seconds(began) : NAN;
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("baidu_drive")) return 1;
    DriveFake::sendAnswersAtOnce(true);
    DriveFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "baidu_drive: the drive fake did not start\n");
        return 1;
    }
    UserDefaults::standard()->set(fake.baseURL().c_str(), BaiduDriveFileProvider::hostSettingKey);
    BaiduDriveFakeAPI api(fake, token);
    api.addFolder("/big");
    api.addFiles("/big", "e", 5000);
    api.addFolder("/lib");
    for (int show = 0; show < 40; ++show) {
        std::string folder = "/lib/show" + std::to_string(show);
        api.addFolder(folder);
        api.addFiles(folder, "s" + std::to_string(show) + "e", 499);
    }
    const std::size_t treeEntries = 40 * 500, treeVideos = 40 * 499;
    api.setExpectedUserAgent(baiduClientUserAgent());
    auto playlist = DriveFake::Response::text(
        "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg0.ts\n#EXT-X-ENDLIST\n");
    playlist.contentType = "application/x-mpegURL";
    for (const char* type : {"M3U8_AUTO_1080", "M3U8_AUTO_720", "M3U8_AUTO_480"})
        api.setStreaming("/big/e00000.mkv", type, playlist);

    std::string base = std::string("access_token=") + token;
    std::vector<std::string> scanPages, listPages;
    // The pages the provider asks for: the scan's last page says there is no more; the listing's
    // last full page leads to one empty page.
    for (std::size_t start = 0; start < treeEntries; start += 1000)
        scanPages.push_back(fake.url(BaiduDriveFakeAPI::multimediaPath) + "?method=listall&" + base +
                            "&path=/lib&recursion=1&web=1&start=" + std::to_string(start) + "&limit=1000");
    for (int start = 0; start <= 5000; start += 100)
        listPages.push_back(fake.url(BaiduDriveFakeAPI::filePath) + "?method=list&" + base +
                            "&dir=/big&start=" + std::to_string(start) + "&limit=100");
    std::string streamURL = fake.url(BaiduDriveFakeAPI::filePath) + "?method=streaming&" + base +
                            "&path=/big/e00000.mkv&type=M3U8_AUTO_1080";
    std::string host = fake.baseURL().substr(fake.baseURL().find("://") + 3);

    std::string scanBase = fake.url(BaiduDriveFakeAPI::multimediaPath) + "?method=listall&" + base +
                           "&path=/lib&recursion=1&web=1";
    std::string listBase = fake.url(BaiduDriveFakeAPI::filePath) + "?method=list&" + base + "&dir=/big";
    std::vector<double> scanClient, listClient;
    std::vector<double> scanOurs, scanCurl, listOurs, listCurl, playOurs, playCurl;
    for (int run = 0; run < 5; ++run) {
        auto provider = BaiduDriveFileProvider::make(
            URLCredential(std::string(), std::string(token), URLCredential::Persistence::none));
        std::atomic<std::size_t> found{0};
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            provider->searchVideos(
                "/lib", std::nullopt, [&](std::shared_ptr<FileObject>) { ++found; },
                [done](std::optional<NSError> error) { done(!error); });
        });
        scanOurs.push_back(ok && found == treeVideos ? seconds(began) : NAN);
        scanCurl.push_back(curlSequence(scanPages));
        scanClient.push_back(curlClientPages(scanBase, 1000, Paging::cursor, treeEntries));

        std::size_t count = 0;
        began = Clock::now();
        ok = waitFor([&](auto done) {
            provider->contentsOfDirectory("/big", [&, done](auto items, auto error) {
                count = items.size();
                done(!error);
            });
        });
        listOurs.push_back(ok && count == 5000 ? seconds(began) : NAN);
        listCurl.push_back(curlSequence(listPages));
        listClient.push_back(curlClientPages(listBase, 100, Paging::offset, 5000));

        std::size_t sources = 0;
        began = Clock::now();
        waitFor([&](auto done) {
            provider->getMediaSources("/big/e00000.mkv", [&, done](std::vector<CloudDriveMediaSource> list) {
                sources = list.size();
                done(true);
            });
        });
        playOurs.push_back(sources == 3 ? seconds(began) : NAN);
        playCurl.push_back(
            curlSequence({streamURL}, {"Host: " + host, "User-Agent: " + baiduClientUserAgent()}));
    }
    bench::summaryRow("baidu_scan_20000", scanOurs, scanClient, "s");
    bench::summaryRow("baidu_scan_20000_fetch_only", scanOurs, scanCurl, "s");
    bench::summaryRow("baidu_list_5000", listOurs, listClient, "s");
    bench::summaryRow("baidu_list_5000_fetch_only", listOurs, listCurl, "s");
    bench::summaryRow("baidu_play_sources", playOurs, playCurl, "s");
    return 0;
}
