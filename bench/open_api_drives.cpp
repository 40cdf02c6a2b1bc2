// The 115 and 123 drives at their per-second budgets, against a reference client in the same run
// that sends the same requests to the same fake paced exactly at the budget (one request or one
// batch per second, through a session of its own):
// - browsing a 115 folder of 2 000 items (21 pages at one listing a second);
// - walking a 123 tree of 200 folders (200 pages at ten listings a second);
// figures in pages a second, the ratio the reference's over ours (0.9 or better of the budget's
// pace is a ratio of 1.11 or less). The fakes' budget checks must stay silent.
// - the time from a link request with a free permit to the link, against curl making the same
// request.
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "ArdoFileProvider/Drives/Drive115QPSFactory.h"
#include "ArdoFileProvider/Drives/Drive123FileProvider.h"
#include "ArdoFileProvider/Drives/Drive123QPSFactory.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchDrives.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/DriveFake115.h"
#include "tests/support/DriveFake123.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* token115 = "bench-115-token";
constexpr const char* token123 = "bench-123-token";
using bench::seconds;
using bench::waitFor;

// One curl config entry for the request: its method, headers and body as the provider sends them.
void writeEntry(std::ofstream& out, const URLRequest& request, bool first) {
    if (!first) out << "next\n";
    out << "silent\nfail\noutput = \"/dev/null\"\ncacert = \"" << DriveFake::caCertificateFile() << "\"\n";
    for (const auto& [name, value] : request.allHTTPHeaderFields)
        out << "header = \"" << name << ": " << value << "\"\n";
    if (request.httpMethod != "GET") out << "request = \"" << request.httpMethod << "\"\n";
    if (request.httpBody) out << "data-raw = \"" << request.httpBody->toString() << "\"\n";
    out << "url = \"" << request.url->absoluteString() << "\"\n";
}

// The requests in one curl run, in parallel.
bool curl(const std::filesystem::path& dir, const std::vector<URLRequest>& requests) {
    auto config = dir / "batch.curl";
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < requests.size(); ++i)
            writeEntry(out, requests[i], i == 0);
    }
    std::vector<std::string> command{"curl"};
    if (requests.size() > 1) command.insert(command.end(), {"--parallel", "--parallel-max", "64"});
    command.insert(command.end(), {"-K", config.string()});
    auto result = Subprocess::run(command);
    std::filesystem::remove(config);
    return result.exitCode == 0;
}

// The batches sent one a second from the start, each when its second begins whether or not the
// one before has been answered: the budget's pace, by a plain client in this process (a session
// of its own over the same transport), so that no process start shifts a batch. The time until
// the last answer.
double pacedReference(const std::vector<std::vector<URLRequest>>& batches) {
    auto session = URLSession::make();
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t pending = 0;
    bool ok = true;
    auto began = Clock::now();
    for (std::size_t i = 0; i < batches.size(); ++i) {
        std::this_thread::sleep_until(began + std::chrono::seconds(i));
        for (const auto& request : batches[i]) {
            {
                std::lock_guard lock(mutex);
                ++pending;
            }
            session
                ->dataTask(request,
                           [&](std::optional<Data>, std::optional<HTTPURLResponse> response,
                               std::optional<NSError> error) {
                               std::lock_guard lock(mutex);
                               if (error || !response || response->statusCode != 200) ok = false;
                               --pending;
                               answered.notify_all();
                           })
                ->resume();
        }
    }
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return pending == 0; });
    return ok ? seconds(began) : NAN;
}

void reportExcesses(const char* drive, const std::vector<std::string>& excesses) {
    for (const auto& excess : excesses)
        std::fprintf(stderr, "open_api_drives: %s over the budget: %s\n", drive, excess.c_str());
}

} // namespace

int main() {
    if (!bench::trustDriveFakeAuthority("open_api_drives")) return 1;
    DriveFake fake115, fake123;
    if (!fake115.ready() || !fake123.ready()) {
        std::fprintf(stderr, "open_api_drives: the drive fakes did not start\n");
        return 1;
    }
    fake115.setLoggedBodyLimit(0);
    fake123.setLoggedBodyLimit(0);
    UserDefaults::standard()->set(fake115.baseURL().c_str(), Drive115FileProvider::apiRootSettingKey);
    UserDefaults::standard()->set(fake123.baseURL().c_str(), Drive123FileProvider::apiOriginSettingKey);
    Drive115FakeAPI api115(fake115, token115);
    Drive123FakeAPI api123(fake123, token123);
    auto dir = std::filesystem::temp_directory_path() / ("bench-open-api-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    // 115: a folder of 2 000 items is 20 full pages and the empty one that ends it.
    auto folder = api115.addFolder("Big");
    api115.addFiles(folder, "clip", 2000);
    auto p115 = Drive115FileProvider::make(URLCredential(std::string(), std::string(token115)));
    std::vector<std::vector<URLRequest>> pages115;
    for (int offset = 0; offset <= 2000; offset += Drive115FileProvider::pageSize)
        pages115.push_back({*p115->listRequest(folder, offset)});
    std::vector<double> ours115, ref115;
    // Excesses while our side ran; the reference's own are only reported.
    std::size_t oursOver = 0, seen = 0;
    for (int run = 0; run < 2; ++run) {
        // Each side starts from a full second's budget.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Drive115QPSFactory::resetShared();
        auto began = Clock::now();
        std::size_t count = 0;
        bool ok = waitFor([&](auto done) {
            p115->contentsOfDirectory(folder, [&count, done](std::vector<std::shared_ptr<FileObject>> items,
                                                             std::optional<NSError> error) {
                count = items.size();
                done(!error);
            });
        });
        ours115.push_back(ok && count == 2000 ? pages115.size() / seconds(began) : NAN);
        oursOver += api115.budget().excesses().size() - seen;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ref115.push_back(pages115.size() / pacedReference(pages115));
        seen = api115.budget().excesses().size();
    }
    reportExcesses("115", api115.budget().excesses());

    // 123: a tree of 200 folders (the top, 10 below it, 21 below each of 9 of those), a video in
    // each: one page a folder.
    auto top = api123.addFolder("Top");
    std::vector<int64_t> folders{top};
    for (int i = 0; i < 10; ++i) {
        auto middle = api123.addFolder("M" + std::to_string(i), top);
        folders.push_back(middle);
        for (int j = 0; i < 9 && j < 21; ++j)
            folders.push_back(api123.addFolder("L" + std::to_string(j), middle));
    }
    for (auto id : folders)
        api123.addFile("v.mkv", id);
    auto p123 = Drive123FileProvider::make(URLCredential(std::string(), std::string(token123)));
    std::vector<std::vector<URLRequest>> batches123;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (i % 10 == 0) batches123.emplace_back();
        batches123.back().push_back(*p123->listRequest(std::to_string(folders[i]), std::nullopt));
    }
    std::vector<double> ours123, ref123;
    seen = api123.budget().excesses().size();
    for (int run = 0; run < 2; ++run) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Drive123QPSFactory::resetShared();
        std::atomic<std::size_t> found{0};
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            p123->searchVideos(
                std::to_string(top), "/Top", [&found](std::shared_ptr<FileObject>) { ++found; },
                [done](std::optional<NSError> error) { done(!error); });
        });
        ours123.push_back(ok && found == folders.size() ? folders.size() / seconds(began) : NAN);
        oursOver += api123.budget().excesses().size() - seen;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        ref123.push_back(folders.size() / pacedReference(batches123));
        seen = api123.budget().excesses().size();
    }
    reportExcesses("123", api123.budget().excesses());

    // Links with a free permit: a refill comes between two requests.
    auto movie115 = api115.addFile("m.mkv", "0", "m");
    auto movie123 = api123.addFile("m.mkv", 0, "m");
    auto linkRequest115 = *p115->apiRequest("/open/ufile/downurl", {}, "POST");
    linkRequest115.setValue(Drive115FileProvider::userAgent(), "User-Agent");
    linkRequest115.httpBody = Data("pick_code=" + Drive115FakeAPI::pickCode(movie115));
    auto linkRequest123 =
        *p123->apiRequest("/api/v1/file/download_info", {{"fileId", std::to_string(movie123)}});
    std::vector<double> link115, curl115, link123, curl123;
    for (int run = 0; run < 9; ++run) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        auto began = Clock::now();
        bool ok = waitFor([&](auto done) {
            p115->getDownloadURL(
                Drive115FakeAPI::pickCode(movie115),
                [done](std::optional<URL> link, auto, auto, auto) { done(link.has_value()); });
        });
        link115.push_back(ok ? seconds(began) : NAN);
        // curl's request counts against the same budget at the fake.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        began = Clock::now();
        curl115.push_back(curl(dir, {linkRequest115}) ? seconds(began) : NAN);

        began = Clock::now();
        ok = waitFor([&](auto done) {
            p123->getDownloadInfo(std::to_string(movie123), [done](std::optional<URL> link, auto, auto,
                                                                   auto) { done(link.has_value()); });
        });
        link123.push_back(ok ? seconds(began) : NAN);
        began = Clock::now();
        curl123.push_back(curl(dir, {linkRequest123}) ? seconds(began) : NAN);
    }
    std::filesystem::remove_all(dir);

    std::fprintf(
        stderr, "open_api_drives: 115 browse %.3g pages/s (reference %.3g), 123 walk %.3g (reference %.3g)\n",
        bench::median(ours115), bench::median(ref115), bench::median(ours123), bench::median(ref123));
    bench::summaryRow("drive115_browse_2000", ours115, ref115, "pages/s", bench::Better::higher);
    bench::summaryRow("drive123_walk_200", ours123, ref123, "pages/s", bench::Better::higher);
    bench::summaryRow("drive115_link_free_permit", link115, curl115, "s");
    bench::summaryRow("drive123_link_free_permit", link123, curl123, "s");
    std::fprintf(stderr, "open_api_drives: %zu excesses while the providers browsed and walked\n", oursOver);
    return oursOver == 0 ? 0 : 1;
}
