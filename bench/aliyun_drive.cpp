// The Aliyun provider against the loopback drive fake, in one run:
// - listing a folder of 5,000 entries and scanning a tree of 300 folders with 3,000 files with
//   the limiter out of the way, against one curl process sending the same requests one after
//   another: the ratio is the provider's own cost;
// - the same scan with the limiter on, against the time the limiter's schedule allows for the
//   requests the scan sent (13 at once, then 13 a tick);
// - a download link while that scan keeps the limiter spent (the link takes no permit), against
//   one curl request.

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFakeAliyun.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token = "bench-token";

using bench::seconds;
using bench::waitFor;

std::shared_ptr<AliyunDriveFileProvider> makeProvider(bool limited) {
    static int users = 0;
    auto provider = AliyunDriveFileProvider::make(
        URLCredential(std::string(), std::string(token), URLCredential::Persistence::none),
        "bench-" + std::to_string(getpid()) + "-" + std::to_string(++users));
    provider->setLimiterBypassedForMeasuring(!limited);
    return provider;
}

// One curl process sending `bodies` to `url` one after another, as the provider would.
double curlSequence(const DriveFake& fake, const std::string& path, const std::vector<json>& bodies) {
    auto config = std::filesystem::temp_directory_path() / ("bench-aliyun-" + std::to_string(getpid()) + ".curl");
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            if (i) out << "next\n";
            // As the provider's session does, curl asks for a compressed answer.
            out << "silent\ncompressed\noutput = \"/dev/null\"\n"
                << "header = \"Authorization: Bearer " << token << "\"\n"
                << "header = \"Content-Type: application/json\"\n"
                << "cacert = \"" << DriveFake::caCertificateFile() << "\"\n"
                << "data-binary = " << json(bodies[i].dump()).dump() << "\n"
                << "url = \"" << fake.url(path) << "\"\n";
        }
    }
    return bench::timedCurl(config);
}

json listBody(const std::string& marker) {
    json body{{"drive_id", "b"}, {"limit", 100}, {"parent_file_id", "big"}, {"fields", "*"},
              {"video_thumbnail_width", 1280}};
    if (!marker.empty()) body["marker"] = marker;
    return body;
}

json searchBody(const std::string& folder) {
    return {{"drive_id", "b"}, {"limit", 100}, {"query", "parent_file_id = '" + folder + "'"},
            {"video_thumbnail_width", 1280}};
}

// Runs a scan of "tree" and gives its time, or NaN when it failed or missed finds.
double scan(const std::shared_ptr<AliyunDriveFileProvider>& provider, std::size_t expected) {
    std::atomic<std::size_t> found{0};
    auto began = Clock::now();
    bool ok = waitFor([&](auto done) {
        provider->searchVideos("tree@b", std::string("/tree"), [&](std::shared_ptr<FileObject>) { ++found; },
                               [done](std::optional<NSError> error) { done(!error); });
    });
    return ok && found == expected ? seconds(began) : NAN;
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("aliyun_drive")) return 1;
    DriveFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "aliyun_drive: the drive fake did not start\n");
        return 1;
    }
    UserDefaults::standard()->set(fake.baseURL().c_str(), AliyunDriveFileProvider::hostSettingKey);
    AliyunDriveFakeAPI api(fake, token);
    api.setDriveInfo({{"default_drive_id", "b"}, {"backup_drive_id", "b"}});
    api.addFiles("b", "big", "e", 5000);
    api.add({{"file_id", "tree"}, {"drive_id", "b"}, {"parent_file_id", "root"}, {"name", "tree"}, {"type", "folder"}});
    std::vector<std::string> folders{"tree"};
    for (int show = 0; show < 30; ++show) {
        std::string showId = "show" + std::to_string(show);
        api.add({{"file_id", showId}, {"drive_id", "b"}, {"parent_file_id", "tree"}, {"name", showId}, {"type", "folder"}});
        api.addFiles("b", showId, showId + "-extra", 10);
        folders.push_back(showId);
        for (int season = 0; season < 9; ++season) {
            std::string seasonId = showId + "-s" + std::to_string(season);
            api.add({{"file_id", seasonId}, {"drive_id", "b"}, {"parent_file_id", showId}, {"name", seasonId},
                     {"type", "folder"}});
            api.addFiles("b", seasonId, seasonId + "-e", 10);
            folders.push_back(seasonId);
        }
    }
    std::vector<json> listBodies{listBody("")};
    for (int offset = 100; offset < 5000; offset += 100)
        listBodies.push_back(listBody("m" + std::to_string(offset)));
    std::vector<json> searchBodies;
    for (const auto& folder : folders)
        searchBodies.push_back(searchBody(folder));

    std::vector<double> listOurs, listCurl, scanOurs, scanCurl;
    for (int run = 0; run < 5; ++run) {
        auto provider = makeProvider(false);
        // The drive list is asked once per provider; ask it before the clock starts.
        waitFor([&](auto done) { provider->getDriveInfo([done](auto, auto error) { done(!error); }); });
        auto began = Clock::now();
        std::size_t count = 0;
        bool ok = waitFor([&](auto done) {
            provider->contentsOfDirectory("big@b", [&, done](auto items, auto error) {
                count = items.size();
                done(!error);
            });
        });
        listOurs.push_back(ok && count == 5000 ? seconds(began) : NAN);
        listCurl.push_back(curlSequence(fake, AliyunDriveFakeAPI::listPath, listBodies));
        scanOurs.push_back(scan(provider, 3000));
        scanCurl.push_back(curlSequence(fake, AliyunDriveFakeAPI::searchPath, searchBodies));
    }
    bench::summaryRow("aliyun_list_5000", listOurs, listCurl, "s");
    bench::summaryRow("aliyun_scan_300_folders", scanOurs, scanCurl, "s");

    // With the limiter: the scan runs at the permitted pace. A link asked meanwhile goes out
    // at once.
    auto limited = makeProvider(true);
    fake.clearLog();
    std::vector<double> linkOurs, linkCurl;
    api.setDownloadLink("show0-s0-e0000", fake.url("/media/show0-s0-e0000.mkv"));
    std::thread links([&] {
        auto limiter = limited->relatedQpsFactory();
        for (int sample = 0; sample < 5; ++sample) {
            // Wait until the scan has spent the second's permits.
            while (limiter->signal(AliYunQPSType::others) > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto began = Clock::now();
            bool ok = waitFor([&](auto done) {
                limited->getDownloadUrl("show0-s0-e0000@b",
                                        [done](auto link, auto, auto, auto error) { done(link && !error); });
            });
            linkOurs.push_back(ok ? seconds(began) : NAN);
            linkCurl.push_back(curlSequence(fake, AliyunDriveFakeAPI::downloadUrlPath,
                                            {json{{"drive_id", "b"}, {"file_id", "show0-s0-e0000"}, {"expire_sec", 115200}}}));
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    });
    double paced = scan(limited, 3000);
    links.join();
    // Requests that took an "others" permit: the drive list and every search page.
    std::size_t permitted = fake.requestCount(AliyunDriveFakeAPI::searchPath) +
                            fake.requestCount(AliyunDriveFakeAPI::driveInfoPath);
    double allowed = permitted <= 13 ? 0 : std::ceil((permitted - 13) / 13.0);
    bench::summaryRow("aliyun_scan_paced", {paced}, {allowed}, "s");
    bench::summaryRow("aliyun_link_while_paced", linkOurs, linkCurl, "s");
    return 0;
}
