// Unpacking season packs of 40 subtitle files (ZIP, 7z, RAR, and a ZIP holding a ZIP) through the
// subtitle unarchiver, against Debian's bsdtar -xf on the same files in the same runs.
// Prints the ratio (Lumora over bsdtar) into the summary.
#include "ArdoSubtitleManager_iOS/SubtitleUnarchiver.h"
#include "bench/BenchSummary.h"
#include "tests/support/StoredRar.h"
#include "tests/support/Subprocess.h"

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds one SRT body of 600 cues. The minute field is 10 + cue % 50, so it stays between 10 and
// 59 and needs no padding: cue 49 gives 59, cue 50 wraps to 10. Times therefore repeat through the
// file, and only the cue number and line text tell the cues apart.
std::string episode(int n) {
    std::string body;
    for (int cue = 1; cue <= 600; ++cue)
        body += std::to_string(cue) + "\n00:" + std::to_string(10 + cue % 50) + ":01,000 --> 00:" +
                std::to_string(10 + cue % 50) + ":03,000\nEpisode " + std::to_string(n) + " line " + std::to_string(cue) + "\n\n";
    return body;
}

// Writes every name and body pair as a regular file entry, in the order given, into a 7z or ZIP
// archive at path.
void writePack(const std::string& path, bool sevenZip, const std::vector<std::pair<std::string, std::string>>& files) {
    archive* a = archive_write_new();
    if (sevenZip) archive_write_set_format_7zip(a);
    else archive_write_set_format_zip(a);
    archive_write_open_filename(a, path.c_str());
    for (auto& [name, body] : files) {
        archive_entry* e = archive_entry_new();
        archive_entry_copy_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // The size goes into the entry before its header is written, because libarchive takes no
        // more data for an entry than its header declares.
        archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
        archive_write_header(a, e);
        archive_write_data(a, body.data(), body.size());
        archive_entry_free(e);
    }
    // Closing writes the archive's closing index, so the file is complete on return and can be
    // read back into another pack.
    archive_write_close(a);
    archive_write_free(a);
}

// Returns the raw bytes, or an empty string when the file cannot be opened.
std::string readAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string out;
    char buffer[65536];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    if (f) std::fclose(f);
    return out;
}

// Wall time of one call on the steady clock, including any thread or process the work starts and
// waits for.
double seconds(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    if (!fs::exists("/usr/bin/bsdtar")) {
        std::fprintf(stderr, "subtitle_unpack_packs: bsdtar (libarchive-tools, scripts/setup) is missing\n");
        return 1;
    }
    // The process id keeps runs at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / ("subtitle-unpack-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::vector<std::pair<std::string, std::string>> files;
    // Numbers below 10 get a leading zero: 9 gives S01E09, 10 gives S01E10.
    for (int n = 1; n <= 40; ++n) files.push_back({"Show.S01E" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".srt", episode(n)});
    writePack((root / "season.zip").string(), false, files);
    writePack((root / "season.7z").string(), true, files);
    // No RAR packer is free to ship: the RAR pack is written stored, as the tests write theirs.
    {
        std::vector<storedrar::Item> items;
        for (auto& [name, body] : files) items.push_back({name, body});
        std::FILE* out = std::fopen((root / "season.rar").string().c_str(), "wb");
        std::string bytes = storedrar::rar5(items);
        if (out) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    // Has to follow the writing of season.zip, whose finished bytes become an entry here.
    writePack((root / "nested.zip").string(), false, {{"season.zip", readAll((root / "season.zip").string())}, {"readme.txt", "x"}});

    std::vector<double> ours, peer;
    // Each run adds up its four packs, so both lists get one total per run.
    for (int run = 0; run < 7; ++run) {
        double lumora = 0, bsdtar = 0;
        for (const char* pack : {"season.zip", "season.7z", "season.rar", "nested.zip"}) {
            // Every run and pack unpacks into its own folder, such as mine-0season.zip, so neither
            // side meets files from an earlier run.
            fs::path mine = root / ("mine-" + std::to_string(run) + pack);
            fs::path theirs = root / ("theirs-" + std::to_string(run) + pack);
            fs::create_directories(mine);
            fs::create_directories(theirs);
            std::string archive = (root / pack).string();
            bool ok = false;
            lumora += seconds([&] {
                // Off the main thread the run happens inside the call, as the fetchers use it.
                std::thread([&] { SubtitleUnarchiver::make()->unarchiveFile(archive, mine.string(), {}); }).join();
                // Success means a folder entry named after the pack without its extension: season
                // for season.7z, nested for nested.zip.
                ok = fs::exists(mine / fs::path(pack).stem());
            });
            // The time includes starting the bsdtar process. From nested.zip it extracts the inner
            // season.zip as a plain file.
            bsdtar += seconds([&] { Subprocess::run({"bsdtar", "-xf", archive, "-C", theirs.string()}); });
            if (!ok) std::fprintf(stderr, "subtitle_unpack_packs: %s did not unpack\n", pack);
        }
        ours.push_back(lumora);
        peer.push_back(bsdtar);
    }
    bench::summaryRow("subtitle_unpack_packs", ours, peer, "s");
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing after the summary is written.
    fs::remove_all(root, ignored);
    return 0;
}
