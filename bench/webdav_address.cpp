// The address a WebDAV file plays from, against one `curl` GET of the same file in the same run:
// - the probe way: a plain server (nginx) answers the small probe of the file;
// - the Alist way: login, current user and file info (three requests) to the loopback fake
//   standing in for an Alist server, which then serves the signed /d/ link.
// A fresh provider each run, so every run makes all its requests. Prints the ratios (Lumora
// over curl) into the summary.

#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::seconds;

namespace {

constexpr int kRuns = 15;

// The time from the call to its answer; NaN when the answer is not `expected`.
double resolve(const std::shared_ptr<WebDAVFileProvider>& provider, const std::string& path,
               const std::string& expected) {
    auto began = Clock::now();
    std::string got;
    bool ok = bench::waitFor([&](auto done) {
        provider->playableURL(path, [&, done](std::optional<URL> url) {
            if (url) got = url->absoluteString();
            done(url.has_value());
        });
    });
    double took = seconds(began);
    return ok && got == expected ? took : NAN;
}

double curlGet(const std::string& url) {
    auto began = Clock::now();
    auto fetched = Subprocess::run({"curl", "-s", "-f", "-o", "/dev/null", url});
    return fetched.exitCode == 0 ? seconds(began) : NAN;
}

} // namespace

int main() {
    char home[] = "/tmp/lumora-bench-address-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("LUMORA_HOME", home, 1);
    if (!bench::requirePeers("webdav_address", [] { Peers::requireNginx(); })) return 1;
    const std::string video(1 << 20, 'v');

    // ---- Probe way, nginx
    std::string dir = Peers::publishDirectory() + "/bench-address-" + std::to_string(getpid());
    fs::create_directories(dir);
    std::ofstream(dir + "/Film.mkv", std::ios::binary) << video;
    fs::permissions(dir + "/Film.mkv", fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
    std::string base = Peers::nginxURL() + dir.substr(Peers::nginxRoot().size()) + "/";
    std::vector<double> ours, peer;
    for (int run = 0; run < kRuns; ++run) {
        auto dav =
            WebDAVFileProvider::make(*URL::string(base), URLCredential(std::string("u"), std::string("p")));
        ours.push_back(resolve(dav, "/Film.mkv", base + "Film.mkv"));
        peer.push_back(curlGet(base + "Film.mkv"));
    }
    bench::summaryRow("webdav_address_probe", ours, peer, "s");

    // ---- Alist way, the loopback fake
    HttpFake alist;
    auto json = [](const std::string& text) { return HttpFake::Response::text(text, "application/json"); };
    alist.route("/api/auth/login", json(R"({"code":200,"message":"success","data":{"token":"tok"}})"));
    alist.route("/api/me", json(R"({"code":200,"data":{"base_path":"/"}})"));
    alist.route("/api/fs/get",
                json(R"({"code":200,"data":{"raw_url":"http://storage.invalid/raw","sign":"s1"}})"));
    alist.route("/d/Movies/Film.mkv", HttpFake::Response::bytes(video, "video/x-matroska"));
    const std::string signed_ = alist.url("/d/Movies/Film.mkv?sign=s1");
    ours.clear();
    peer.clear();
    for (int run = 0; run < kRuns; ++run) {
        auto provider = WebDAVFileProvider::make(*URL::string(alist.url("/dav/")),
                                                 URLCredential(std::string("ann"), std::string("pw")));
        provider->setIsAlistWebDav(true);
        alist.clearLog();
        double took = resolve(provider, "/Movies/Film.mkv", signed_);
        // The three API requests, and nothing else.
        ours.push_back(alist.requests().size() == 3 ? took : NAN);
        peer.push_back(curlGet(signed_));
    }
    bench::summaryRow("webdav_address_alist", ours, peer, "s");

    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::remove_all(home, ignored);
    return 0;
}
