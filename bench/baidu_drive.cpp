// The Baidu provider against the loopback drive fake, in one run:
// - a recursive video scan of a tree of 20,000 entries through the drive's own listing (pages
//   of 1,000, the next asked for before the current one is read), against one curl process
//   fetching the same pages one after another;
// - listing a folder of 5,000 entries (pages of 100), against curl fetching the same pages;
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

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("baidu_drive")) return 1;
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
    bench::summaryRow("baidu_scan_20000", scanOurs, scanCurl, "s");
    bench::summaryRow("baidu_list_5000", listOurs, listCurl, "s");
    bench::summaryRow("baidu_play_sources", playOurs, playCurl, "s");
    return 0;
}
