// The FTP provider over loopback, in one run, in the clear and under explicit TLS:
// - listing one folder of 10,000 entries on vsftpd (LIST) and on proftpd (MLSD) against curl
//   listing the same folder;
// - the video walk of a tree of 300 folders on vsftpd against one curl process listing the
//   same folders one after another.
// Prints the ratios (Lumora over curl) into the summary.

#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/Peers.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds;
using bench::waitFor;

// Times folder listings and a recursive video search through FTPFileProvider beside curl processes
// asking the same servers. main checks that both servers are available, then builds the folders
// directly on disk under their roots, in a folder named after the process id. Each measurement
// starts an asynchronous provider call, waits for its completion handler, then runs curl on the
// same paths. A failed run on either side is recorded as NAN, and so is a provider run that finds
// the wrong number of entries. makeFolder sets the mode itself so that the umask does not decide
// whether a server can read the folder.
void makeFolder(const fs::path& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms(0755));
}

std::shared_ptr<FTPFileProvider> provider(const std::string& url) {
    // The parsed URL is dereferenced at once, so the text passed in must be a valid URL.
    auto made = FTPFileProvider::make(*URL::string(url));
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 30;
    configuration.timeoutIntervalForResource = 30;
    made->setSession(URLSession::make(configuration));
    return made;
}

} // namespace

int main() {
    // As the app runs.
    retainFreedHeapMemory();
    // Runs before anything is created, so a missing server ends the program with a message and
    // leaves no folders behind.
    try {
        Peers::requireVsftpd();
        Peers::requireProftpd();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ftp_listing: %s\n", e.what());
        return 1;
    }
    const std::string name = "bench-ftp-" + std::to_string(getpid());
    const fs::path vsftpdRoot = fs::path(Peers::vsftpdRoot()) / name;
    const fs::path proftpdRoot = fs::path(Peers::proftpdRoot()) / name;
    for (const auto& root : {vsftpdRoot, proftpdRoot}) {
        makeFolder(root / "big");
        for (int i = 0; i < 10000; ++i)
            std::ofstream(root / "big" / ("Episode " + std::to_string(i) + ".mkv")) << "x";
    }
    // Collects the paths curl will list: the top folder, 30 shows and 30 times 9 seasons, 301 in
    // all. Each season holds one video, which is where the 270 expected from the search comes
    // from.
    std::vector<std::string> folders{"tree/"};
    for (int i = 0; i < 30; ++i) {
        folders.push_back("tree/Show" + std::to_string(i) + "/");
        for (int j = 0; j < 9; ++j) {
            std::string folder = "tree/Show" + std::to_string(i) + "/Season" + std::to_string(j) + "/";
            makeFolder(vsftpdRoot / folder);
            std::ofstream(vsftpdRoot / folder / "E01.mkv") << "x";
            folders.push_back(folder);
        }
    }
    makeFolder(vsftpdRoot / "tree");
    // makeFolder sets the mode of the last folder in a path only; parents created along the way,
    // such as the show folders, get theirs here.
    for (auto& entry : fs::recursive_directory_iterator(vsftpdRoot))
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms(0755));
    // Lets the provider's TLS side accept the test servers' certificate; curl is given the same
    // authority through --cacert.
    setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);

    struct Server {
        const char* label;
        std::string host;
        bool mlsd;
    };
    const Server servers[] = {
        {"vsftpd", "127.0.0.1:" + std::to_string(Peers::vsftpdPort()), false},
        {"proftpd", "127.0.0.1:" + std::to_string(Peers::proftpdPort()), true},
    };
    for (const auto& server : servers) {
        for (bool tls : {false, true}) {
            const std::string base =
                std::string(tls ? "ftpes" : "ftp") + "://" + server.host + "/" + name + "/";
            // One provider serves all five runs, while curl starts as a new process each time.
            auto ftp = provider(base);
            std::vector<double> ours, curl;
            for (int run = 0; run < 5; ++run) {
                auto began = Clock::now();
                size_t count = 0;
                bool ok = waitFor([&](auto done) {
                    ftp->contentsOfDirectory("big", [&, done](auto items, auto error) {
                        // The count is stored before done is called, so it is in place when the
                        // wait ends.
                        count = items.size();
                        done(!error);
                    });
                });
                // A listing that ends without error but is short of 10,000 entries does not count
                // as a time.
                ours.push_back(ok && count == 10000 ? seconds(began) : NAN);
                std::vector<std::string> argv{"curl", "-s", "-o", "/dev/null"};
                if (server.mlsd) argv.insert(argv.end(), {"-X", "MLSD"});
                // For curl the scheme stays ftp and --ssl-reqd demands the upgrade to TLS, which
                // matches ftpes on the provider's side.
                if (tls) argv.insert(argv.end(), {"--ssl-reqd", "--cacert", Peers::testCertificateAuthority()});
                argv.push_back("ftp://" + server.host + "/" + name + "/big/");
                began = Clock::now();
                auto listed = Subprocess::run(argv);
                curl.push_back(listed.exitCode == 0 ? seconds(began) : NAN);
            }
            bench::summaryRow(std::string("ftp_listing_10000_") + server.label + (tls ? "_tls" : "_plain"),
                              ours, curl, "s");
        }
    }

    setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    for (bool tls : {false, true}) {
        const std::string host = "127.0.0.1:" + std::to_string(Peers::vsftpdPort());
        auto ftp = provider(std::string(tls ? "ftpes" : "ftp") + "://" + host + "/" + name + "/");
        std::vector<double> ours, curl;
        for (int run = 0; run < 3; ++run) {
            auto began = Clock::now();
            size_t found = 0;
            // Guards the counter, since videos may be reported from more than one thread.
            std::mutex mutex;
            bool ok = waitFor([&](auto done) {
                ftp->searchVideos(
                    "tree", std::nullopt,
                    [&](std::shared_ptr<FileObject>) {
                        std::lock_guard lock(mutex);
                        ++found;
                    },
                    [done](std::optional<NSError> error) { done(!error); });
            });
            ours.push_back(ok && found == 270 ? seconds(began) : NAN);
            std::vector<std::string> argv{"curl", "-s"};
            if (tls) argv.insert(argv.end(), {"--ssl-reqd", "--cacert", Peers::testCertificateAuthority()});
            for (const auto& folder : folders) {
                // curl pairs each output option with one URL, so the option is repeated for each
                // folder; a single one would send the other listings to standard output.
                argv.push_back("-o");
                argv.push_back("/dev/null");
                argv.push_back("ftp://" + host + "/" + name + "/" + folder);
            }
            // The clock starts once the long argument list is complete, so building it is not
            // charged to curl.
            began = Clock::now();
            auto walked = Subprocess::run(argv);
            curl.push_back(walked.exitCode == 0 ? seconds(began) : NAN);
        }
        bench::summaryRow(std::string("ftp_walk_300_folders") + (tls ? "_tls" : "_plain"), ours, curl, "s");
    }
    // With an error code passed in, a failed removal does not throw, and the benchmark still ends
    // normally.
    std::error_code ignored;
    fs::remove_all(vsftpdRoot, ignored);
    fs::remove_all(proftpdRoot, ignored);
    return 0;
}
