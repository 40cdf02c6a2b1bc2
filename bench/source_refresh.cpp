// The library refresh of an unchanged source, from refreshMediaItemFiles to
// "kScrapperRefreshFileFinished", in one run each against a peer tool walking the same tree:
// - 10,000 videos in a Local folder against `find <folder> -type f`, and against a find that also
//   reads each file's size and date as the refresh's records hold them
//   (`find <folder> -type f -printf '%s %T@\n'`);
// - 3,000 videos on the loopback smbd share against smbclient's "recurse ON; ls".
// Every video is already in the library, so nothing is scraped: the figure is the walk, the
// comparison with the stored rows and the finish. The provider's bare video walk of each tree is
// printed beside them. Ratios (Lumora over the tool) go into the summary; lower is better.

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/SmbPeerConfig.h"
#include "tests/support/Subprocess.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Stores one item per path, as a scan would have left them.
bool storeItems(const FileSource& source, const std::vector<std::string>& paths) {
    auto& store = LocalDBManager::shared();
    store.managedContext()->performAndWait([&] {
        for (const auto& path : paths) {
            auto row = store.managedContext()->insertNew<MediaItemEntity>();
            row->setId(UUID());
            row->setType(std::string("Video"));
            row->setFileName(fs::path(path).filename().string());
            row->setPath(path);
            row->setRealPath(path);
            row->setFileSourceID(source.id);
            row->setFileSourceProviderType(rawValue(source.providerType));
            row->setIsEnable(true);
        }
    });
    return store.coreDataStack().saveContext();
}

// One refresh of the whole source until its finish.
double timedRefresh(const FileSource& source) {
    std::atomic<bool> finished{false};
    auto token = NotificationCenter::defaultCenter()->addObserver(
        kScrapperRefreshFileFinished, nullptr, nullptr, [&](const Notification&) { finished = true; });
    auto began = Clock::now();
    MediaScrapper::shared().refreshMediaItemFiles(source, std::nullopt, std::nullopt);
    bool ok = MainLoop::runUntil(
        [&] { return finished.load() && MediaScrapper::shared().refreshingFileSourceTargetList->isEmpty(); }, 300);
    double elapsed = ok ? bench::seconds(began) : NAN;
    NotificationCenter::defaultCenter()->removeObserver(token);
    return elapsed;
}

// The provider's own walk of the tree, reporting videos only to a counter.
template <class Provider> double bareWalk(Provider& provider, const std::string& path) {
    std::promise<void> done;
    auto began = Clock::now();
    provider.searchVideos(path, std::nullopt, [](std::shared_ptr<FileObject>) {},
                          [&](std::optional<NSError>) { done.set_value(); });
    done.get_future().wait();
    return bench::seconds(began);
}

} // namespace

int main() {
    auto home = bench::enterOwnHome("source-refresh");
    if (home.empty()) return 1;
    bench::RemovedAtExit cleanup{home};

    // Local: 10,000 videos in 100 folders.
    const fs::path folder = fs::path(CXUtils::documentsDirectory().path()) / "library";
    std::vector<std::string> paths;
    for (int f = 0; f < 100; ++f) {
        fs::create_directories(folder / ("Show " + std::to_string(f)));
        for (int i = 0; i < 100; ++i) {
            auto file = folder / ("Show " + std::to_string(f)) / ("Episode " + std::to_string(i) + ".mkv");
            std::ofstream(file) << "x";
            paths.push_back(file.string());
        }
    }
    SyncCloudPushes::installOn(LocalDBManager::shared());
    auto account = LocalDBManager::shared().addFileSourceProvider(
        FileSourceProviderType::Local, "Documents", CXUtils::documentsDirectory().path(), std::nullopt);
    auto source = account ? LocalDBManager::shared().addFileSource("library", folder.string(), *account, std::nullopt)
                          : Result<FileSource>(NSError("bench", 1));
    if (!source || !storeItems(*source, paths)) {
        std::fprintf(stderr, "source_refresh: cannot store the Local source\n");
        return 1;
    }
    {
        std::vector<double> ours, find, findStat, walk;
        auto provider = *LocalFileProvider::make(URL::fileURLWithPath(folder.string(), true));
        for (int run = 0; run < 5; ++run) {
            ours.push_back(timedRefresh(*source));
            auto began = Clock::now();
            auto listed = Subprocess::run({"find", folder.string(), "-type", "f"});
            find.push_back(listed.exitCode == 0 ? bench::seconds(began) : NAN);
            began = Clock::now();
            auto stated = Subprocess::run({"find", folder.string(), "-type", "f", "-printf", "%s %T@\n"});
            findStat.push_back(stated.exitCode == 0 ? bench::seconds(began) : NAN);
            walk.push_back(bareWalk(*provider, "/"));
        }
        bench::summaryRow("source_refresh_local_10000", ours, find, "s");
        bench::summaryRow("source_refresh_local_10000_stat", ours, findStat, "s");
        bench::summaryValue("source_refresh_local_10000_bare_walk", walk, "s");
    }

    // SMB: 3,000 videos in 30 folders of the loopback share.
    try {
        SmbPeer::require();
        SmbPeer::isolateHome();
        auto shared = SmbPeer::makeFolder();
        std::vector<std::string> remote;
        for (int f = 0; f < 30; ++f) {
            std::string sub = "/Show " + std::to_string(f);
            fs::create_directories(shared.local + sub);
            for (int i = 0; i < 100; ++i) {
                std::string name = sub + "/Episode " + std::to_string(i) + ".mkv";
                std::ofstream(shared.local + name) << "x";
                remote.push_back(shared.path + name);
            }
        }
        auto config = smbPeerConfig("NAS", "media");
        auto& store = LocalDBManager::shared();
        auto nas = store.addFileSourceProvider(FileSourceProviderType::SMB, "NAS", std::nullopt, CloudFileConfig(config));
        if (!nas) throw std::runtime_error("cannot store the SMB account");
        auto share = store.addFileSource("share", shared.path, *nas, std::string("media"));
        if (!share || !storeItems(*share, remote)) throw std::runtime_error("cannot store the SMB source");
        auto provider = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                              URLCredential(SmbPeer::user(), SmbPeer::password()));
        std::promise<void> connected;
        provider->connectShare("media", [&](bool, std::optional<NSError>) { connected.set_value(); });
        connected.get_future().wait();
        const std::string rel = shared.path.substr(1);
        std::vector<double> ours, smbclient, walk;
        for (int run = 0; run < 5; ++run) {
            ours.push_back(timedRefresh(*share));
            auto began = Clock::now();
            auto listed = SmbPeer::smbclient("media", "cd " + rel + "; recurse ON; ls");
            smbclient.push_back(listed.exitCode == 0 ? bench::seconds(began) : NAN);
            walk.push_back(bareWalk(*provider, shared.path));
        }
        bench::summaryRow("source_refresh_smb_3000", ours, smbclient, "s");
        bench::summaryValue("source_refresh_smb_3000_bare_walk", walk, "s");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "source_refresh: SMB part skipped: %s\n", e.what());
    }
    return 0;
}
