// Downloads from the network sources against the tools a user would pick, on the loopback peers,
// taking turns on the same files:
//  - a 512 MiB SMB copy from the share "media" through the download's SMB start against
//    `smbclient get`;
//  - a 512 MiB WebDAV download from nginx's Basic-auth location through the WebDAV builder
//    (fresh link, login header, the background session) against `curl -u` and
//    `aria2c --http-user --http-passwd`.
// Each download is known to the manager (its records, events and the move into the downloads
// folder), but its start phase is called here: the time runs from the start to the finished file
// in "Lumora_Downloads", without the start gate's fixed pause before it (the engine benchmark's
// rows hold that). Needs `scripts/peers start`. The ratio is the peer's throughput over Lumora's,
// lower is better.

#include "Corvane_iOS/App/Foundation/DirectoryConstants.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Dispatch/Operation.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 4; // even: each SMB side goes first as often
constexpr int64_t kSize = int64_t(512) << 20;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void writeFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, 's');
    for (int64_t left = kSize; left > 0; left -= int64_t(block.size()))
        out.write(block.data(), std::min<int64_t>(left, int64_t(block.size())));
    if (!out) throw std::runtime_error("cannot write " + path);
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

FileSourceProvider savedAccount(FileSourceProvider account) {
    auto& store = LocalDBManager::shared();
    bool saved = false;
    store.managedContext()->performAndWait([&] {
        store.managedContext()->insertNew<FileSourceProviderEntity>()->fill(account);
        saved = store.coreDataStack().saveContext();
    });
    if (!saved) throw std::runtime_error("cannot store the account");
    return account;
}

// One download through the manager's records and events, its start phase run from here (the
// manager's queue is suspended, so its gate never starts it); bytes per second from the start
// to the finished file.
double download(const std::string& name, const std::string& remote, CXBackgroundTaskDriverType driver,
                const FileSourceProvider& account, const FileSource& source) {
    auto manager = CXDataTaskManager::shared();
    auto task = CXDownloadTask::make(name, remote, std::nullopt, std::nullopt, driver, std::nullopt, account.id,
                                     source.id, kSize, std::nullopt);
    manager->addTask(task);
    auto t = Clock::now();
    // A start waits for its builder, whose answers may come through the main queue.
    std::thread starting([task] { task->start(); });
    bool ended = MainLoop::runUntil(
        [&] {
            auto s = task->status();
            return s == DownloadTaskStatus::finished || s == DownloadTaskStatus::failed;
        },
        1800);
    double rate = double(kSize) / seconds(t);
    starting.join();
    auto path = task->taskInfo().downloadedPath;
    if (!ended || task->status() != DownloadTaskStatus::finished || !path || fs::file_size(*path) != uintmax_t(kSize))
        throw std::runtime_error(name + " did not finish whole");
    fs::remove(*path);
    manager->downloadTaskQueue()->cancelAllOperations();
    manager->deleteTasks({task}, false);
    return rate;
}

void run(const std::vector<std::string>& argv) {
    auto result = Subprocess::run(argv);
    if (result.exitCode != 0) throw std::runtime_error(argv[0] + ": " + result.out + result.err);
}

} // namespace

int main() {
    try {
        Peers::requireNginx();
        SmbPeer::require();
        SmbPeer::isolateHome();
        auto scratch = fs::temp_directory_path() / "lumora-download-sources-bench";
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        setenv("LUMORA_HOME", (scratch / "home").c_str(), 1);
        saveDownloadTaskInfos({});
        CXDataTaskManager::shared()->downloadTaskQueue()->setSuspended(true);

        // SMB: the file in a folder of the share "media", the account and the share's source.
        auto folder = SmbPeer::makeFolder();
        writeFile(folder.local + "/smb-512mib.bin");
        FileSourceProvider nas(UUID(), "NAS", FileSourceProviderType::SMB);
        nas.server = SmbPeer::url();
        nas.username = aesEncrypted(SmbPeer::user());
        nas.password = aesEncrypted(SmbPeer::password());
        savedAccount(nas);
        auto media = LocalDBManager::shared().addFileSource("Share", folder.path, nas, std::string("media"));
        if (!media.ok()) throw std::runtime_error("cannot add the share");

        // WebDAV: nginx's root behind its Basic login.
        auto davFile = Peers::publishDirectory() + "/webdav-512mib.bin";
        writeFile(davFile);
        const std::string remote = davFile.substr(Peers::nginxRoot().size());
        auto base = *URL::string(Peers::nginxAuthURL());
        FileSourceProvider dav(UUID(), "DAV", FileSourceProviderType::WebDAV);
        dav.server = base.host().value_or("127.0.0.1");
        dav.httpScheme = SchemaType::http;
        dav.httpPort = base.port().value_or(80);
        dav.path = base.path();
        dav.username = aesEncrypted(Peers::davUser());
        dav.password = aesEncrypted(Peers::davPassword());
        savedAccount(dav);
        auto davSource = LocalDBManager::shared().addFileSource("DAV", "/", dav, std::nullopt);
        if (!davSource.ok()) throw std::runtime_error("cannot add the WebDAV source");
        const std::string davURL = Peers::nginxAuthURL() + remote;
        const std::string peerFile = (scratch / "peer.bin").string();

        std::vector<double> smbL, smbP, davL, davCurl, davAria2;
        for (int i = 0; i < kRuns; ++i) {
            // Whichever side goes first in a round is slower here (by a fifth to a half; reading
            // the share's file into the page cache first does not change that), so the sides take
            // turns, each after a sync.
            auto settle = [] { ::sync(); };
            auto ours = [&] {
                settle();
                smbL.push_back(download("smb-512mib.bin", folder.path + "/smb-512mib.bin",
                                        CXBackgroundTaskDriverType::SMB, nas, *media));
            };
            auto theirs = [&] {
                settle();
                auto t = Clock::now();
                auto result =
                    SmbPeer::smbclient("media", "get " + folder.path.substr(1) + "/smb-512mib.bin " + peerFile);
                smbP.push_back(double(kSize) / seconds(t));
                if (result.exitCode != 0) throw std::runtime_error("smbclient: " + result.err);
                fs::remove(peerFile);
            };
            if (i % 2)
                theirs(), ours();
            else
                ours(), theirs();
            std::printf("smb run %d (%s first): Lumora %.0f MB/s, smbclient %.0f MB/s\n", i + 1,
                        i % 2 ? "smbclient" : "Lumora", smbL.back() / 1e6, smbP.back() / 1e6);

            davL.push_back(download("webdav-512mib.bin", remote, CXBackgroundTaskDriverType::WebDAV, dav, *davSource));
            auto t = Clock::now();
            run({"curl", "-s", "--fail", "-u", Peers::davUser() + ":" + Peers::davPassword(), "-o", peerFile, davURL});
            davCurl.push_back(double(kSize) / seconds(t));
            fs::remove(peerFile);
            t = Clock::now();
            run({"aria2c", "-q", "-x1", "-s1", "--file-allocation=none", "--allow-overwrite=true",
                 "--auto-file-renaming=false", "--http-user=" + Peers::davUser(),
                 "--http-passwd=" + Peers::davPassword(), "-d", scratch.string(), "-o", "peer.bin", davURL});
            davAria2.push_back(double(kSize) / seconds(t));
            fs::remove(peerFile);
        }
        bench::summaryRow("download_smb_512mib", smbL, smbP, "B/s", bench::Better::higher);
        bench::summaryRow("download_webdav_512mib", davL, davCurl, "B/s", bench::Better::higher);
        bench::summaryRow("download_webdav_512mib_aria2", davL, davAria2, "B/s", bench::Better::higher);
        fs::remove_all(folder.local);
        fs::remove_all(Peers::publishDirectory());
        fs::remove_all(scratch);
        std::fflush(stdout);
        std::_Exit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_sources: %s\n", e.what());
        return 1;
    }
}
