// The Dropbox provider against the loopback drive fake, in one run:
// - listing a folder of 20,000 entries (cursor pages of 2,000) against one curl process posting
//   the same page requests one after another;
// - uploading and downloading a 150 MiB file against curl moving the same bytes to and from the
//   same fake (both downloads land in a file in the same folder).
#include "ArdoFileProvider/Drives/DropboxFileProvider.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFakeDropbox.h"
#include "tests/support/Subprocess.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token = "bench-dropbox-token";
// 20,000 entries at 2,000 a page make ten requests for each listing, by the provider and by curl.
constexpr std::size_t entries = 20000, pageSize = 2000;
// 150 * 1,048,576 bytes. A whole number of the 1 MiB chunks written below, so the local file ends
// at exactly this size; the size checks after each transfer compare with it.
constexpr std::size_t fileSize = 157286400;
using bench::seconds;
using bench::waitFor;

// One curl process sending `requests` (URL, body, extra headers) one after another.
struct CurlRequest {
    std::string url;
    // When set, it goes out through data-binary, which makes the request a POST whatever `get`
    // says.
    std::optional<std::string> body; // JSON body, or "@file" for a file's bytes
    std::vector<std::string> headers;
    // Read only when there is no body: false then forces a POST, true leaves curl's default GET.
    bool get = false;
    // Asks for a compressed answer, as the provider's session does: the fake then compresses
    // for both.
    bool compressed = false;
    // Where the answer's body goes: a download lands in a file, as the provider's does.
    std::string output = "/dev/null";
};

// Writes all requests into one curl config file and returns what bench::timedCurl measures for it,
// so the writing itself stays outside the curl process.
double curlSequence(const std::vector<CurlRequest>& requests) {
    auto config =
        std::filesystem::temp_directory_path() / ("bench-dropbox-" + std::to_string(getpid()) + ".curl");
    {
        // The block closes the stream, and so flushes the whole config to disk, before curl is
        // started on it.
        std::ofstream out(config);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto& r = requests[i];
            // "next" resets curl's per-request options, so output, certificate and token are
            // written again for each request. It goes between requests, hence not before the
            // first.
            if (i) out << "next\n";
            if (r.compressed) out << "compressed\n";
            out << "silent\nfail\noutput = \"" << r.output << "\"\n"
                << "cacert = \"" << DriveFake::caCertificateFile() << "\"\n"
                << "header = \"Authorization: Bearer " << token << "\"\n";
            // Headers are copied in as they stand, inside a quoted config value. A header holding
            // quotes must arrive with them already escaped, as the Dropbox-API-Arg ones below do.
            for (const auto& header : r.headers)
                out << "header = \"" << header << "\"\n";
            if (r.body) {
                std::string escaped;
                // Bodies are escaped here instead: {"path":"/big"} is written as
                // {\"path\":\"/big\"}, which curl's config parser turns back into the plain JSON.
                // A leading "@" passes unchanged.
                for (char c : *r.body)
                    escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
                out << "data-binary = \"" << escaped << "\"\n";
            } else if (!r.get) {
                out << "request = \"POST\"\n";
            }
            out << "url = \"" << r.url << "\"\n";
        }
    }
    return bench::timedCurl(config);
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("dropbox_drive")) return 1;
    DriveFake api, content;
    if (!api.ready() || !content.ready()) {
        std::fprintf(stderr, "dropbox_drive: the drive fake did not start\n");
        return 1;
    }
    // The provider finds its two hosts through these settings, so they are stored before the first
    // one is made in the loop below.
    UserDefaults::standard()->set(api.baseURL().c_str(), DropboxFileProvider::apiHostSettingKey);
    UserDefaults::standard()->set(content.baseURL().c_str(), DropboxFileProvider::contentHostSettingKey);
    DropboxFakeAPI drive(api, content, token);
    // Must equal the step of the offsets used for curl's cursors below, or the two sides would ask
    // for different pages.
    drive.setPageSize(pageSize);
    drive.addFolder("/big");
    for (std::size_t i = 0; i < entries; ++i) {
        char name[32];
        // For i = 7 this gives "/big/e00007.mkv". Skipping 5 characters leaves the name
        // "e00007.mkv", skipping 6 leaves "00007.mkv" for the id. Five digits cover the highest
        // index, 19999.
        std::snprintf(name, sizeof name, "/big/e%05zu.mkv", i);
        drive.add(name, nlohmann::json{{".tag", "file"},
                                       {"name", name + 5},
                                       {"path_display", name},
                                       {"id", std::string("id:") + (name + 6)},
                                       {"size", 1000},
                                       {"server_modified", "2024-03-02T11:00:00Z"},
                                       {"rev", "0a"}});
    }
    std::vector<CurlRequest> pages;
    pages.push_back({api.url("/2/files/list_folder"),
                     R"({"path":"/big","recursive":false})",
                     {"Content-Type: application/json"},
                     false,
                     true});
    // Offsets 2,000 to 18,000 give nine continuation requests after the first page. The cursors
    // are worked out beforehand because a curl config cannot take one from the previous answer.
    for (std::size_t offset = pageSize; offset < entries; offset += pageSize)
        pages.push_back({api.url("/2/files/list_folder/continue"),
                         nlohmann::json{{"cursor", DropboxFakeAPI::cursorOf("/big", false, offset)}}.dump(),
                         {"Content-Type: application/json"},
                         false,
                         true});

    auto dir = std::filesystem::temp_directory_path() / ("bench-dropbox-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    auto local = dir / "big.bin";
    {
        // Closed at the end of the block, so the file is complete on disk before either side
        // uploads it.
        std::ofstream out(local, std::ios::binary);
        std::string chunk(1 << 20, 'v');
        for (std::size_t written = 0; written < fileSize; written += chunk.size())
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    // The raw string keeps its backslashes, which the config's quoted header value needs.
    // Overwrite mode lets each run store the same path again.
    auto upload = CurlRequest{content.url("/2/files/upload"),
                              "@" + local.string(),
                              {"Content-Type: application/octet-stream",
                               R"(Dropbox-API-Arg: {\"mode\":\"overwrite\",\"path\":\"/curl.bin\"})"}};
    // Fetches /up.bin, which the provider's upload puts there earlier in the same run, so the
    // upload step has to stay ahead of this one.
    auto download = CurlRequest{
        content.url("/2/files/download"), std::nullopt, {R"(Dropbox-API-Arg: {\"path\":\"/up.bin\"})"}, true};
    download.output = (dir / "curl-down.bin").string();

    std::vector<double> listOurs, listCurl, upOurs, upCurl, downOurs, downCurl;
    for (int run = 0; run < 3; ++run) {
        // A new provider for each run, made before the clock starts.
        auto provider = DropboxFileProvider::make(URLCredential(std::string(), std::string(token)));
        std::size_t count = 0;
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            provider->contentsOfDirectory("/big", [&, done](auto items, auto error) {
                count = items.size();
                done(!error);
            });
        });
        // A failed or incomplete listing is recorded as NAN rather than as a fast time: 18,000
        // entries without an error would still not count.
        listOurs.push_back(ok && count == entries ? seconds(began) : NAN);
        listCurl.push_back(curlSequence(pages));

        began = Clock::now();
        ok = waitFor([&](auto done) {
            provider->copyItem(*URL::string("file://" + local.string()), "/up.bin", true,
                               [done](std::optional<NSError> error) { done(!error); });
        });
        // The fake must hold the full 150 MiB for the time to count, not just report success.
        upOurs.push_back(ok && drive.contents("/up.bin").size() == fileSize ? seconds(began) : NAN);
        // curl's "@file" must not be read as JSON text: it goes through data-binary as a file.
        upCurl.push_back(curlSequence({upload}));

        auto target = dir / "down.bin";
        began = Clock::now();
        ok = waitFor([&](auto done) {
            provider->copyItem("/up.bin", *URL::string("file://" + target.string()),
                               [done](std::optional<NSError> error) { done(!error); });
        });
        downOurs.push_back(ok && std::filesystem::exists(target) &&
                                   std::filesystem::file_size(target) == fileSize
                               ? seconds(began)
                               : NAN);
        // Removed so that the next run again downloads to a path where no file exists.
        std::filesystem::remove(target);
        downCurl.push_back(curlSequence({download}));
        std::filesystem::remove(download.output);
    }
    std::filesystem::remove_all(dir);
    bench::summaryRow("dropbox_list_20000", listOurs, listCurl, "s");
    bench::summaryRow("dropbox_upload_150MiB", upOurs, upCurl, "s");
    bench::summaryRow("dropbox_download_150MiB", downOurs, downCurl, "s");
    return 0;
}
