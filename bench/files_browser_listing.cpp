// The file browser from refreshContent to its reloaded list, in one run each against a peer tool
// listing the same folder:
// - 10,000 entries on the local provider against `ls -l`;
// - 3,000 entries on the loopback smbd share against `smbclient -c ls`;
// each with the default view settings and with a name sort and a search key set.
// Prints the ratios (Lumora over the tool) into the summary; lower is better.

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Files/Browser/FilesBrowserVC.h"
#include "Platform/Dispatch/MainLoop.h"
#include "bench/BenchHome.h"
#include "bench/BenchSummary.h"
#include "bench/BenchWait.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One refresh of the browser until the list shows `expected` rows.
double timedRefresh(FilesBrowserVC& screen, size_t expected) {
    screen.fileObjects.clear();
    auto began = Clock::now();
    screen.refreshContent();
    bool ok = MainLoop::runUntil(
        [&] {
            if (screen.fileObjects.size() != expected) return false;
            screen.listTableView->layoutIfNeeded();
            return screen.listTableView->numberOfRows() == int(expected);
        },
        120);
    return ok ? bench::seconds(began) : NAN;
}

void setView(bool named) {
    CXDefaults::set(named ? std::optional<int64_t>(4) : std::nullopt, "fileSortType");
}

} // namespace

int main() {
    const fs::path home = fs::temp_directory_path() / ("bench-files-" + std::to_string(getpid()));
    setenv("LUMORA_HOME", home.c_str(), 1);
    fs::create_directories(home);
    bench::RemovedAtExit cleanup{home};

    // Local: a Documents folder of 10,000 entries.
    const fs::path folder = fs::path(CXUtils::documentsDirectory().path()) / "big";
    fs::create_directories(folder);
    for (int i = 0; i < 10000; ++i)
        std::ofstream(folder / ("Episode " + std::to_string(i) + (i % 10 ? ".mkv" : ".srt"))) << "x";
    auto account = LocalDBManager::shared().addFileSourceProvider(
        FileSourceProviderType::Local, "Documents", CXUtils::documentsDirectory().path(), std::nullopt);
    if (!account) {
        std::fprintf(stderr, "files_browser_listing: cannot store the Local account\n");
        return 1;
    }
    // A source the store does not hold: every listing still goes to the scraper, which finds
    // no such source and queues nothing, so the figure is the listing's alone.
    FileSource big;
    big.id = UUID();
    big.name = "big";
    big.path = folder.string();
    big.providerId = account->id;
    big.providerType = FileSourceProviderType::Local;
    auto source = std::optional<FileSource>(big);
    {
        auto screen = FilesBrowserVC::make(*source, *account, nullptr, true);
        screen->loadViewIfNeeded();
        MainLoop::runUntil([&] { return !screen->isLoading; }, 120);
        for (bool named : {false, true}) {
            setView(named);
            screen->searchKey = named ? std::optional<std::string>("episode") : std::nullopt;
            std::vector<double> ours, ls;
            for (int run = 0; run < 5; ++run) {
                ours.push_back(timedRefresh(*screen, 10000));
                auto began = Clock::now();
                auto listed = Subprocess::run({"ls", "-l", folder.string()});
                ls.push_back(listed.exitCode == 0 ? bench::seconds(began) : NAN);
            }
            bench::summaryRow(named ? "files_browser_local_10000_name_search" : "files_browser_local_10000",
                              ours, ls, "s");
        }
    }

    // SMB: 3,000 entries on the loopback share, listed by a sub-folder browser that keeps its
    // connected provider (the account's password never leaves the peer's settings).
    try {
        SmbPeer::require();
        SmbPeer::isolateHome();
        auto shared = SmbPeer::makeFolder();
        fs::create_directories(shared.local + "/many");
        for (int i = 0; i < 3000; ++i)
            std::ofstream(shared.local + "/many/Episode " + std::to_string(i) + ".mkv") << "x";
        auto provider = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                              URLCredential(SmbPeer::user(), SmbPeer::password()));
        FileSource share;
        share.name = "many";
        share.providerType = FileSourceProviderType::SMB;
        share.share = "media";
        auto many = std::make_shared<FileObject>(std::nullopt, "many", shared.path + "/many");
        many->setType(URLFileResourceType::directory);
        auto screen = FilesBrowserVC::make(
            share, FileSourceProvider(UUID(), "NAS", FileSourceProviderType::SMB), many, false);
        screen->fileProvider = provider;
        screen->loadViewIfNeeded();
        MainLoop::runUntil([&] { return !screen->isLoading; }, 120);
        const std::string rel = shared.path.substr(1);
        for (bool named : {false, true}) {
            setView(named);
            screen->searchKey = named ? std::optional<std::string>("episode") : std::nullopt;
            std::vector<double> ours, smbclient;
            for (int run = 0; run < 5; ++run) {
                ours.push_back(timedRefresh(*screen, 3000));
                auto began = Clock::now();
                auto listed = SmbPeer::smbclient("media", "ls " + rel + "/many/*");
                smbclient.push_back(listed.exitCode == 0 ? bench::seconds(began) : NAN);
            }
            bench::summaryRow(named ? "files_browser_smb_3000_name_search" : "files_browser_smb_3000", ours,
                              smbclient, "s");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "files_browser_listing: SMB part skipped: %s\n", e.what());
    }
    return 0;
}
