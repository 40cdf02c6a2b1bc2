// A file source deleted on another device, applied here, against the same deletions written as
// SQL statements.
//
// A store in a temporary container holds one SMB source of 20 000 items with 20 privacy folders,
// 2 000 side-file records, 10 playlists of 100 entries and 1 000 favourites on its items, beside a
// second source of 1 000 items that stays. Each run copies that file twice. Lumora opens one copy
// and times deleteCloudFileSourceToLocal until it has answered and its queued clean-ups (the
// items' entries and favourites) are done, which closing the store waits for. The peer opens the
// other copy through SQLite's C API with the store's connection settings (foreign keys on, so that
// links and references go with their rows) and deletes the same rows in one transaction: the
// source, its items, folders and side files, the playlist links and favourites of items that are
// gone, and the playlists' entry counts. Runs take turns on which side goes first; the ratio is
// Lumora over the peer, the aim under 2x.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/FavoriteMediaItemEntity.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/PlaylistEntity.h"
#include "Corvane_iOS/Database/PlaylistMediaItemEntity.h"
#include "Corvane_iOS/Database/PrivacyFolderEntity.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/PlaylistRecords.h"
#include "Corvane_iOS/Model/PrivacyFolder.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/MainLoop.h"
#include "bench/BenchRun.h"
#include "bench/BenchSummary.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Two products here must stay within kItems: kPlaylists * kEntriesEach (10 * 100 = 1000) and
// kFavourites (1000) both index into the seeded items. kFolders stands for 100 items each, so 20
// folders cover the first 2000 items.
constexpr int kItems = 20000, kKeptItems = 1000, kFolders = 20, kSideFiles = 2000, kPlaylists = 10,
              kEntriesEach = 100, kFavourites = 1000, kRuns = 5;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One instance serves the whole process. `lumora` and `peer` hold seconds and grow together, so
// the same index in both is the same run; `runs` decides which side goes first next.
struct Library {
    fs::path dir, seed;
    UUID source, providerID;
    std::string linkTable, entryColumn; // the playlists' entry links and the column naming the entry
    std::vector<double> lumora, peer;
    int runs = 0;
};

// Ends the process with status 1 from any depth, so callers need no error path after it.
void die(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// Writes the store that every run copies. The manager is a local, so the store is closed on
// return, before library() opens the file with SQLite and copyOf() copies it.
void seedStore(Library& l) {
    LocalDBManager store(std::make_unique<CoreDataStack>("Corvane", l.seed.string()));
    auto context = store.managedContext();
    bool saved = false;
    context->performAndWait([&] {
        FileSource source;
        source.id = l.source;
        source.name = "Movies";
        source.path = "/share/Movies";
        source.providerId = l.providerID;
        source.providerType = FileSourceProviderType::SMB;
        context->insertNew<FileSourceEntity>()->fill(source);
        const UUID kept;
        std::vector<UUID> items;
        auto item = [&](const UUID& owner, int n) {
            auto row = context->insertNew<MediaItemEntity>();
            UUID id;
            // A hundred items share a directory: item 1234 lies at /share/Movies/12/1234.mkv.
            const std::string path =
                "/share/Movies/" + std::to_string(n / 100) + "/" + std::to_string(n) + ".mkv";
            row->setId(id);
            row->setFileSourceID(owner);
            row->setFileSourceProviderID(l.providerID);
            row->setFileSourceProviderType(std::string("SMB"));
            row->setPath(path);
            row->setRealPath(path);
            row->setFileName(std::to_string(n) + ".mkv");
            row->setType(std::string("Video"));
            row->setIsEnable(true);
            // Marks the items that lie in the privacy folders written below: 1999 / 100 = 19 is
            // private, 2000 / 100 = 20 is not.
            row->setIsPrivacy(n / 100 < kFolders);
            return id;
        };
        for (int n = 0; n < kItems; ++n)
            items.push_back(item(l.source, n));
        // These reuse the paths and the provider id of the first source's items 0 to 999. Only
        // fileSourceID tells them apart, so a delete that matched on path or provider would take
        // them too.
        for (int n = 0; n < kKeptItems; ++n)
            item(kept, n);
        for (int f = 0; f < kFolders; ++f) {
            PrivacyFolder folder;
            folder.fileSourceID = l.source;
            folder.fileSourceProviderID = l.providerID;
            folder.fileSourceProviderType = FileSourceProviderType::SMB;
            // Must stay the same directory as the item paths give, since the items' privacy flag
            // is set from the same number.
            folder.path = "/share/Movies/" + std::to_string(f);
            context->insertNew<PrivacyFolderEntity>()->fill(folder);
        }
        for (int s = 0; s < kSideFiles; ++s) {
            LocalScrapperFileInfo info;
            info.id = UUID();
            info.fileSourceID = l.source;
            info.fileSourceProviderID = l.providerID;
            info.fileSourceProviderType = FileSourceProviderType::SMB;
            info.fileName = std::to_string(s) + ".nfo";
            info.fileType = LocalInfoFileType::nfo;
            info.path = info.realPath = "/share/Movies/" + std::to_string(s) + ".nfo";
            context->insertNew<LocalScrapperFileInfoEntity>()->fill(info);
        }
        for (int p = 0; p < kPlaylists; ++p) {
            Playlist playlist;
            playlist.id = UUID();
            playlist.name = "Playlist " + std::to_string(p);
            auto list = context->insertNew<PlaylistEntity>();
            list->fill(playlist);
            for (int e = 0; e < kEntriesEach; ++e) {
                PlaylistMediaItem entry;
                entry.id = UUID();
                // Runs through items 0 to 999 without repeating one (p = 9, e = 99 gives 999). All
                // of them belong to the deleted source, so every playlist loses all its entries.
                entry.mediaItemId = items[size_t(p * kEntriesEach + e)];
                auto row = context->insertNew<PlaylistMediaItemEntity>();
                row->fill(entry);
                list->addMediaItemsObject(row);
            }
            // The count is a stored value of its own, which the peer's UPDATE has to bring in line
            // after the links go.
            list->setMediaItemsCount(kEntriesEach);
        }
        for (int f = 0; f < kFavourites; ++f) {
            FavoriteMediaItem favourite;
            favourite.id = UUID();
            // Taken from the end, items 19999 down to 19000, so no favourite shares an item with a
            // playlist entry.
            favourite.mediaItemId = items[size_t(kItems - 1 - f)];
            context->insertNew<FavoriteMediaItemEntity>()->fill(favourite);
        }
        // Saved inside the block, on the context's own turn; the result is checked once
        // performAndWait has returned.
        saved = store.coreDataStack().saveContext();
    });
    if (!saved) die("could not store the library");
}

// Seeds on the first call and hands back the same object afterwards, so the benchmark and main
// share the timings. The first call comes from inside the benchmark, but outside the manual times
// it reports.
Library& library() {
    static Library* made = [] {
        auto* l = new Library;
        l->dir = fs::temp_directory_path() / ("lumora-bench-cloud-delete-" + std::to_string(getpid()));
        fs::create_directories(l->dir);
        // Set before the first store is made, with the process id in the path to keep parallel
        // runs apart.
        setenv("LUMORA_HOME", l->dir.c_str(), 1);
        l->seed = l->dir / "seed.sqlite";
        seedStore(*l);
        sqlite3* db = nullptr;
        if (sqlite3_open(l->seed.c_str(), &db) != SQLITE_OK) die("could not open the seeded store");
        sqlite3_stmt* statement = nullptr;
        // The link table may be named from either end of the relation, so the seeded file is asked
        // which of the two exists.
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN "
                           "('PlaylistEntity_mediaItems', 'PlaylistMediaItemEntity_playlists')",
                           -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            l->linkTable = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (l->linkTable.empty()) die("no table of playlist links");
        // The columns follow the table's name: with PlaylistEntity_mediaItems, `a` holds the
        // playlist and `b` the entry; with the other name they swap.
        l->entryColumn = l->linkTable == "PlaylistEntity_mediaItems" ? "b" : "a";
        return l;
    }();
    return *made;
}

fs::path copyOf(const Library& l, const char* name) {
    auto path = l.dir / name;
    // copy_file refuses an existing target, and each run uses the same name again. Removing the
    // last copy also gives the run undeleted data.
    fs::remove(path);
    fs::copy_file(l.seed, path);
    return path;
}

double lumoraRun(const Library& l) {
    auto store = std::make_unique<LocalDBManager>(
        std::make_unique<CoreDataStack>("Corvane", copyOf(l, "lumora.sqlite")));
    SyncCloudPushes::installOn(*store);
    store->managedContext()->performAndWait([] {}); // the store is open before the clock starts
    DispatchSemaphore answered(0);
    bool applied = false;
    const auto start = Clock::now();
    // The callback writes to locals of this function, which the wait below keeps alive. It sets
    // `applied` before signalling, so the value is there once the wait ends.
    store->deleteCloudFileSourceToLocal({l.source}, [&](bool ok) {
        applied = ok;
        answered.signal();
    });
    answered.wait();
    // Splits the total on request: the time up to the answer, without the clean-ups that closing
    // waits for.
    if (getenv("BENCH_STAGES")) std::fprintf(stderr, "answered %.1f ms\n", seconds(start) * 1e3);
    // Closing waits for the clean-ups the delete queued on other queues and on the context.
    store.reset();
    const double took = seconds(start);
    if (!applied) die("the delete was not applied");
    return took;
}

double peerRun(const Library& l) {
    const auto path = copyOf(l, "peer.sqlite");
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("could not open the peer's copy");
    // The store's own connection settings: its links and references go with their rows.
    if (sqlite3_exec(db,
                     "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; PRAGMA mmap_size = 268435456;",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        die(sqlite3_errmsg(db));
    // The NOT NULL filter matters: a single NULL in the list would keep NOT IN from ever being
    // true, and no link would be found.
    const std::string gone = "(SELECT pk FROM \"PlaylistMediaItemEntity\" WHERE mediaItemId NOT IN "
                             "(SELECT id FROM \"MediaItemEntity\" WHERE id IS NOT NULL))";
    const std::string ownerColumn = l.entryColumn == "a" ? "b" : "a";
    // The order counts. Items go before the statements that look for missing items, and links go
    // before the playlists are counted again. Here only the 1000 kept items remain, so all ten
    // counts fall from 100 to 0.
    const std::vector<std::string> statements{
        "DELETE FROM \"FileSourceEntity\" WHERE id = ?1",
        "DELETE FROM \"MediaItemEntity\" WHERE fileSourceID = ?1",
        "DELETE FROM \"PrivacyFolderEntity\" WHERE fileSourceID = ?1",
        "DELETE FROM \"LocalScrapperFileInfoEntity\" WHERE fileSourceID = ?1",
        "DELETE FROM \"" + l.linkTable + "\" WHERE " + l.entryColumn + " IN " + gone,
        "UPDATE \"PlaylistEntity\" SET mediaItemsCount = (SELECT count(*) FROM \"" + l.linkTable +
            "\" WHERE " + ownerColumn + " = \"PlaylistEntity\".pk)",
        "DELETE FROM \"FavoriteMediaItemEntity\" WHERE mediaItemId NOT IN "
        "(SELECT id FROM \"MediaItemEntity\" WHERE id IS NOT NULL)",
    };
    const std::string id = l.source.uuidString();
    // Opening and the settings stay outside the clock, as on Lumora's side; the commit and the
    // close are inside, as closing the store is there.
    const auto start = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(db));
        // Only the first four statements name ?1; binding to the others would be out of range.
        if (sqlite3_bind_parameter_count(statement) > 0)
            sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE) die(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) die(sqlite3_errmsg(db));
    sqlite3_close(db);
    return seconds(start);
}

void BM_CloudDeleteSource(benchmark::State& state) {
    Library& l = library();
    for (auto _ : state) {
        double lumora = 0, peer = 0;
        // Odd runs start with the peer, even ones with Lumora: of five runs, Lumora goes first in
        // 0, 2 and 4.
        if (l.runs % 2) peer = peerRun(l);
        lumora = lumoraRun(l);
        if (l.runs % 2 == 0) peer = peerRun(l);
        l.lumora.push_back(lumora);
        l.peer.push_back(peer);
        state.SetIterationTime(lumora);
        ++l.runs;
    }
}
// The fixed count keeps the library from choosing its own number of iterations. Manual time leaves
// the copying and the peer out of the reported figure.
BENCHMARK(BM_CloudDeleteSource)->Iterations(kRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    MainLoop::adoptCurrentThreadAsMain();
    if (!bench::runBenchmarks(argc, argv)) return 1;
    Library& l = library();
    // Works on a copy, so the stored seconds stay as they are for the medians printed below.
    auto ms = [](std::vector<double> v) {
        for (double& x : v)
            x *= 1e3;
        return v;
    };
    std::printf("\ncloud delete of a source of %d items (medians of %zu runs):\n", kItems, l.lumora.size());
    std::printf("  deleteCloudFileSourceToLocal until its clean-ups end  %9.3f ms\n",
                bench::median(l.lumora) * 1e3);
    std::printf("  the same deletions as SQL in one transaction          %9.3f ms\n",
                bench::median(l.peer) * 1e3);
    bench::summaryRow("cloud_delete_source_20k", ms(l.lumora), ms(l.peer), "ms");
    // With an error code the removal does not throw, and a failure leaves the exit status at 0.
    std::error_code ec;
    fs::remove_all(l.dir, ec);
    return 0;
}
