// The 189, 139 and Premiumize providers against their loopback fakes, in one run:
// - from a picked file to a playable link: 189 (the signed link request, then the one-byte probe
//   through two redirects) and 139 (the account query, then the download request), against one
//   curl process sending the same requests in the same order;
// - walks of a generated tree of 500 folders (139 and Premiumize), against curl sending the same
//   listing requests level by level with the same parallelism (six connections to the host).

#include "ArdoFileProvider/Drives/Drive189FileProvider.h"
#include "ArdoFileProvider/Drives/PremiumizeFileProvider.h"
#include "ArdoFileProvider/Drives/Yun139FileProvider.h"
#include "ArdoFileProvider/Drives/Yun139XML.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFake139.h"
#include "tests/support/DriveFake189.h"
#include "tests/support/DriveFakePremiumize.h"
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

// The fakes are constructed with these values, and the providers and the hand-built curl headers
// present them too, so all the sides have to keep using the same constants.
constexpr const char* token = "bench-token";
constexpr const char* secret = "5eaaeb5760f2268a608b77f40118c3e8";
constexpr const char* device = "BENCH-DEVICE";
constexpr int folders = 500;

using bench::seconds;
using bench::waitFor;

// One entry of a curl config file. The method follows from the body: with one curl POSTs, without
// one it sends a GET.
struct CurlRequest {
    std::string url;
    std::vector<std::string> headers;
    std::optional<std::string> body = std::nullopt; // POSTed as is
    // Emits curl's location option, without which a redirect answer would end the request instead
    // of leading on to its target.
    bool follow = false;
};

// Escapes a value for a double-quoted string in a curl config file, so that a"b is written as
// a\"b. A line break becomes the two characters \n, because a real one would end the config line
// in the middle of the value; curl turns it back when it reads the file.
std::string quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

// One curl process; `parallel` sends the requests over as many connections at once as a
// provider session opens to one host (6).
double curlRun(const std::vector<CurlRequest>& requests, bool parallel) {
    // The process id keeps two benches running at once from overwriting each other's file. Within
    // one process the name repeats, which works because the calls follow one another and each
    // removes its file.
    auto config = std::filesystem::temp_directory_path() / ("bench-id-drives-" + std::to_string(getpid()) + ".curl");
    {
        // The inner block destroys the stream, and so flushes and closes the file, before curl is
        // started to read it.
        std::ofstream out(config);
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // After next, curl starts the following request with fresh per-request options. That
            // is why the output, the certificate and the headers are written again for every
            // entry, and why no next goes before the first.
            if (i) out << "next\n";
            out << "silent\nfail\noutput = \"/dev/null\"\ncacert = \"" << DriveFake::caCertificateFile() << "\"\n";
            for (const auto& header : requests[i].headers)
                out << "header = \"" << quoted(header) << "\"\n";
            // data-binary sends the body byte for byte, where curl's plain data option may alter
            // what it is given.
            if (requests[i].body) out << "data-binary = \"" << quoted(*requests[i].body) << "\"\n";
            if (requests[i].follow) out << "location\n";
            out << "url = \"" << requests[i].url << "\"\n";
        }
    }
    std::vector<std::string> command{"curl"};
    if (parallel) command.insert(command.end(), {"--parallel", "--parallel-max", "6"});
    command.insert(command.end(), {"-K", config.string()});
    // The time covers starting the process, connecting and all transfers, but not writing the
    // config file above.
    auto began = Clock::now();
    auto run = Subprocess::run(command);
    double elapsed = seconds(began);
    std::filesystem::remove(config);
    // A nonzero exit becomes NAN instead of a time, so a failed run cannot pass for a fast one.
    return run.exitCode == 0 ? elapsed : NAN;
}

// Builds the headers of a signed 189 request. The signature covers the token, the method, the path
// and the time, so path must be the one actually requested and the method must be POST.
std::vector<std::string> signedHeaders(const std::string& path, const std::string& host) {
    auto millis = std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    // The same millis string goes into the signed text and into the Date header. Reading the clock
    // twice could give two values, and the signature would no longer match the header.
    std::string text = std::string("AccessToken=") + token + "&Operate=POST&RequestURI=" + path + "&Date=" + millis;
    return {std::string("AccessToken: ") + token, "Date: " + millis, "X-Request-ID: 3F2504E0-4F89-11D3-9A0C-0305E82C3301",
            "Accept: application/json;charset=UTF-8", "Host: " + host,
            "Signature: " + Cloud189FakeAPI::signature(secret, text),
            "Content-Type: application/x-www-form-urlencoded"};
}

std::vector<std::string> relayHeaders() {
    return {std::string("accesstoken: ") + token, std::string("deviceid: ") + device, "channelid: 10004",
            "Content-Type: text/xml"};
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("id_drives")) return 1;
    DriveFake fake;
    if (!fake.ready()) {
        std::fprintf(stderr, "id_drives: the drive fake did not start\n");
        return 1;
    }
    fake.setLoggedBodyLimit(0);
    // All three providers are pointed at the one loopback server, before any of them is made.
    for (const char* key : {Drive189FileProvider::hostSettingKey, Yun139FileProvider::hostSettingKey,
                            PremiumizeFileProvider::hostSettingKey})
        UserDefaults::standard()->set(fake.baseURL().c_str(), key);
    Cloud189FakeAPI cloud189(fake, token, secret);
    Yun139FakeAPI yun139(fake, token, device);
    PremiumizeFakeAPI premiumize(fake, token);
    // These two files, 42 and clip, are the picked ones. The providers and the curl requests below
    // name them by the same ids.
    cloud189.addFile(42, Cloud189FakeAPI::root, "a.mkv", std::string(4096, 'x'));
    yun139.addContent("clip", Yun139FakeAPI::root, "a.mkv", std::string(4096, 'x'));
    // Every folder hangs directly under the root and holds one video, so a walk needs the root's
    // listing and then 500 more. For i = 7 the folder is f7 and its video f7v, named v7.mkv.
    for (int i = 0; i < folders; ++i) {
        std::string id = "f" + std::to_string(i);
        yun139.addCatalog(id, Yun139FakeAPI::root, "Folder " + std::to_string(i));
        yun139.addContent(id + "v", id, "v" + std::to_string(i) + ".mkv");
        premiumize.addFolder(id, PremiumizeFakeAPI::root, "Folder " + std::to_string(i));
        premiumize.addFile(id + "v", id, "v" + std::to_string(i) + ".mkv");
    }
    std::string host = fake.baseURL().substr(fake.baseURL().find("://") + 3);
    URLCredential login(std::string(), std::string(token), URLCredential::Persistence::none);

    std::vector<double> link189Ours, link189Curl, link139Ours, link139Curl, walk139Ours, walk139Curl, walkPmOurs,
        walkPmCurl;
    for (int run = 0; run < 5; ++run) {
        // A new provider is made in every round, before the clock starts, so its construction is
        // not part of the figure.
        auto drive189 = Drive189FileProvider::make(login, secret);
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            drive189->resolvedDownloadURL("42", [done](std::optional<URL> link, auto) { done(link.has_value()); });
        });
        link189Ours.push_back(ok ? seconds(began) : NAN);
        std::string linkPath = "/open/file/getFileDownloadUrl.action";
        // Both requests go through one curl process, in the order the provider needs them. The
        // range 0-0 is inclusive and asks for a single byte, and only this second request follows
        // redirects.
        link189Curl.push_back(curlRun({{fake.url(linkPath), signedHeaders(linkPath, host), "fileId=42"},
                                       {fake.url("/189/hop/1/42"), {"Range: bytes=0-0"}, std::nullopt, true}},
                                      false));

        auto drive139 = Yun139FileProvider::make(std::string(device), std::nullopt, login);
        began = Clock::now();
        ok = waitFor([&](auto done) {
            drive139->getDownloadURL("clip", [done](std::optional<URL> link, auto) { done(link.has_value()); });
        });
        link139Ours.push_back(ok ? seconds(began) : NAN);
        // curl cannot carry a value from the first answer into the second request, so the second
        // body is built beforehand with a constant account.
        link139Curl.push_back(
            curlRun({{fake.url(Yun139FakeAPI::path("getUserInfo")), relayHeaders(), Yun139XML::getUserInfoBody()},
                     {fake.url(Yun139FakeAPI::path("downloadRequest")), relayHeaders(),
                      Yun139XML::downloadRequestBody("clip", "13800138000")}},
                    false));

        // Counted in the search callback and reset before the Premiumize walk. The count is part
        // of the success test: a walk that ends without an error but misses a folder is recorded
        // as NAN.
        std::atomic<int> found{0};
        began = Clock::now();
        ok = waitFor([&](auto done) {
            drive139->searchVideos("/", std::string(""), [&](auto) { ++found; },
                                   [done](std::optional<NSError> error) { done(!error); });
        });
        // Every folder holds one video, and the root the picked one.
        walk139Ours.push_back(ok && found == folders + 1 ? seconds(began) : NAN);
        // The 500 requests are prepared before the clock is restarted, so building the bodies does
        // not count against curl.
        std::vector<CurlRequest> level;
        for (int i = 0; i < folders; ++i)
            level.push_back({fake.url(Yun139FakeAPI::path("getdisk")), relayHeaders(),
                             Yun139XML::getDiskBody("f" + std::to_string(i), "1", "200")});
        began = Clock::now();
        // The root is listed alone first, since a walker learns the folder ids only from that
        // answer. The two returned times serve just as failure marks; the recorded figure is read
        // from began and spans both processes.
        double rootLevel = curlRun({{fake.url(Yun139FakeAPI::path("getdisk")), relayHeaders(),
                                     Yun139XML::getDiskBody(Yun139XML::rootCatalogID, "1", "200")}},
                                   false);
        double subLevel = curlRun(level, true);
        walk139Curl.push_back(std::isnan(rootLevel) || std::isnan(subLevel) ? NAN : seconds(began));

        auto pm = PremiumizeFileProvider::make(login);
        found = 0;
        began = Clock::now();
        ok = waitFor([&](auto done) {
            pm->searchVideos("/", std::string(""), [&](auto) { ++found; },
                             [done](std::optional<NSError> error) { done(!error); });
        });
        // Here the count is 500, not 501, because no video was put in the Premiumize root.
        walkPmOurs.push_back(ok && found == folders ? seconds(began) : NAN);
        std::vector<std::string> bearer{std::string("Authorization: Bearer ") + token, "Content-Type: application/json"};
        // These requests carry no body, so curl sends them as GETs with the folder id in the
        // query.
        std::vector<CurlRequest> pmLevel;
        for (int i = 0; i < folders; ++i)
            pmLevel.push_back({fake.url("/api/folder/list?includebreadcrumbs=true&id=f" + std::to_string(i)), bearer});
        began = Clock::now();
        double probe = curlRun({{fake.url("/api/folder/list?id=%2F"), bearer},
                                {fake.url("/api/folder/list?includebreadcrumbs=true"), bearer}},
                               false);
        double pmSub = curlRun(pmLevel, true);
        walkPmCurl.push_back(std::isnan(pmSub) ? NAN : seconds(began));
        (void)probe;
    }
    // Each round appends one value to every vector, NAN included, so entry i on both sides of a
    // row comes from the same round.
    bench::summaryRow("drive189_pick_to_link", link189Ours, link189Curl, "s");
    bench::summaryRow("yun139_pick_to_link", link139Ours, link139Curl, "s");
    bench::summaryRow("yun139_walk_500_folders", walk139Ours, walk139Curl, "s");
    bench::summaryRow("premiumize_walk_500_folders", walkPmOurs, walkPmCurl, "s");
    return 0;
}
