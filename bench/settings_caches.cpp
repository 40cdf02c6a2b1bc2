// The resource screen's cache rows and the about page's log archive against the shell's tools
// on the same trees: measuring a Caches tree of 100 000 small files and a few large ones
// against `du -sb`, clearing it against `rm -rf` on a copy, and packing five 10 MiB logs with a
// folder of 2 000 failed replies against `zip -r`. Each side runs on its own fresh copy.
#include "BenchSummary.h"

#include "Corvane_iOS/Settings/CacheClearCell.h"
#include "Corvane_iOS/Settings/LogArchive.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write(const fs::path& path, size_t bytes, char fill) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, fill);
}

void makeCachesTree(const fs::path& root) {
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path dir = root / ("images-" + std::to_string(folder)) / "thumbs";
        fs::create_directories(dir);
        for (int file = 0; file < 1000; ++file) write(dir / (std::to_string(file) + ".jpg"), 64 + file % 200, 'x');
    }
    for (int large = 0; large < 4; ++large) write(root / ("video-" + std::to_string(large) + ".cache"), 32 << 20, 'v');
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

} // namespace

int main() {
    const fs::path base = fs::temp_directory_path() / ("lumora-bench-caches-" + std::to_string(::getpid()));
    const fs::path tree = base / "Caches";
    fs::create_directories(tree);
    makeCachesTree(tree);
    const int runs = 3;

    std::vector<double> measureOurs, measureDu;
    for (int i = 0; i < runs; ++i) {
        measureOurs.push_back(seconds([&] { (void)CacheFolders::measure(tree.string(), CacheFolders::transferServiceName, {}); }));
        measureDu.push_back(seconds([&] { run("du -sb '" + tree.string() + "' >/dev/null"); }));
    }
    bench::summaryRow("cache_measure", measureOurs, measureDu, "s");

    std::vector<double> clearOurs, clearRm;
    for (int i = 0; i < runs; ++i) {
        const fs::path ours = base / "ours", theirs = base / "theirs";
        run("cp -r '" + tree.string() + "' '" + ours.string() + "'");
        run("cp -r '" + tree.string() + "' '" + theirs.string() + "'");
        // The copies' writes reach the disk first, and the sides take turns going first, so
        // that neither pays for the other's write-back.
        run("sync");
        auto ourSide = [&] { clearOurs.push_back(seconds([&] { (void)CacheFolders::clearCaches(ours.string(), false); })); };
        auto rmSide = [&] { clearRm.push_back(seconds([&] { run("rm -rf '" + theirs.string() + "'"); })); };
        if (i % 2 == 0) ourSide(), rmSide();
        else rmSide(), ourSide();
        fs::remove_all(ours);
        fs::remove_all(theirs);
    }
    bench::summaryRow("cache_clear", clearOurs, clearRm, "s");
    fs::remove_all(tree);

    const fs::path logs = base / "Logs";
    const fs::path failed = base / "Failed_Json";
    fs::create_directories(logs);
    fs::create_directories(failed);
    std::vector<URL> items;
    for (int i = 0; i < 5; ++i) {
        const fs::path log = logs / ("Lumora " + std::to_string(i) + ".log");
        std::ofstream out(log);
        for (size_t written = 0; written < (10u << 20); written += 64) out << "2026-12-29 00:00:00.000  [Scraper] a line of the log " << i << "\n";
        items.push_back(URL::fileURLWithPath(log.string()));
    }
    for (int i = 0; i < 2000; ++i) write(failed / ("reply-" + std::to_string(i) + ".json"), 600, '{');
    items.push_back(URL::fileURLWithPath(failed.string(), true));
    std::vector<double> zipOurs, zipTool;
    for (int i = 0; i < runs; ++i) {
        zipOurs.push_back(seconds([&] { (void)packZipArchive(items, (base / "ours.zip").string()); }));
        fs::remove(base / "theirs.zip");
        zipTool.push_back(seconds([&] {
            run("cd '" + base.string() + "' && zip -q -r theirs.zip Logs Failed_Json");
        }));
    }
    bench::summaryRow("log_zip", zipOurs, zipTool, "s");
    fs::remove_all(base);
    return 0;
}
