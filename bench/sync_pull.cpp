// A fresh device pulling a whole cloud store into its empty library, from syncToLocal to the end
// of both zones' cycles (records judged, applied in batches, tokens stored). Device A's library
// is uploaded once per back end, untimed; every run pulls it into a new store file.
//   sync_pull_10k_*: 10,000 media items over 50 file sources and about 2,000 other records
//     (providers, playlists with entries, favourites, media servers), against the raw copy of the
//     same rows: with the sqlite3 command from the cloud store file into a copy of the library's
//     schema, or read with libpq (one transaction, a prepared statement) and written into that
//     copy (one transaction, a prepared statement).
//   sync_first_apply_20k*: 20,000 media items in 50 file sources with playlists and favourites,
//     against the same records fetched through the layer's zone-changes fetch alone (no apply):
//     the ratio is the apply overhead.
// The items carry no movie or show ids, so the metadata proxy is never asked.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"
#include "bench/SyncLibrary.h"
#include "tests/support/Peers.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRuns = 2, kSources = 50;

constexpr SyncLibraryShape kPull10k{10000, kSources, 5, 20, 50, 900, 30};
constexpr SyncLibraryShape kApply20k{20000, kSources, 1, 20, 50, 900, 0};

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::unique_ptr<LocalDBManager> openStore(const std::string& path) {
    auto store = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", path));
    SyncCloudPushes::installOn(*store);
    return store;
}

void forgetDevice() {
    forgetZoneDefaults();
    UserDefaults::standard()->removeObject("hasDoInitFetch");
}

// Device A's upload into the current cloud store.
bool upload(LocalDBManager& library) {
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    forgetDevice();
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    NSUbiquitousKeyValueStore::defaultStore()->set(false, "hasInitNewRecords");
    engine.createZone();
    auto result = engine.initRecords(nullptr, &library);
    return result.ok() && *result.value;
}

struct Pull {
    double seconds = 0;
    int64_t items = -1;
};

// Device B: an empty library in a new file pulls everything.
Pull pull(const std::string& path) {
    auto store = openStore(path);
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    forgetDevice();
    engine.setPullStoreForTesting(store.get());
    auto delegate = std::make_shared<LocalDBManagerSyncDelegate>(*store);
    engine.setDelegate(delegate);
    engine.createZone();
    Pull p;
    double start = seconds();
    auto result = engine.syncToLocal(false, true);
    p.seconds = seconds() - start;
    if (!result.ok()) std::fprintf(stderr, "sync_pull: the pull did not start\n");
    auto count = store->getAllCouldSyncMediaItemsCount();
    p.items = count.ok() ? *count : -1;
    engine.setDelegate(nullptr);
    engine.setPullStoreForTesting(nullptr);
    return p;
}

// Both zones through the layer's zone-changes fetch alone.
double fetchOnly(size_t& records) {
    double start = seconds();
    records = 0;
    for (auto zone : allRecordZones()) {
        records += awaitCompletion<size_t>([&](std::function<void(size_t)> resume) {
            auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(recordZoneID(zone), std::nullopt);
            auto count = std::make_shared<size_t>(0);
            op->recordWasChangedBlock = [count](auto, const std::optional<CKRecord>& r, auto) {
                *count += r.has_value();
            };
            op->fetchRecordZoneChangesResultBlock = [count, resume](auto) { resume(*count); };
            CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
        });
    }
    return seconds() - start;
}

// A copy of the empty library's schema, as the raw copies' target.
std::string schemaCopy(const std::string& emptyLibrary, const std::string& to) {
    std::filesystem::copy_file(emptyLibrary, to, std::filesystem::copy_options::overwrite_existing);
    return to;
}

double sqlitePeer(const std::string& cloudFile, const std::string& target) {
    std::string sql = "ATTACH '" + cloudFile +
                      "' AS cloud; BEGIN; CREATE TABLE pulled AS SELECT zone, name, type, "
                      "fields, sequence FROM cloud.records; COMMIT;";
    double start = seconds();
    int rc = std::system(("sqlite3 " + target + " \"" + sql + "\" > /dev/null").c_str());
    double elapsed = seconds() - start;
    if (rc != 0) std::fprintf(stderr, "sync_pull: sqlite3 failed (%d)\n", rc);
    return elapsed;
}

double postgresPeer(const std::string& url, const std::string& target) {
    double start = seconds();
    PGconn* c = PQconnectdb(url.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(target.c_str(), &db);
    sqlite3_exec(
        db, "CREATE TABLE pulled (zone TEXT, name TEXT, type TEXT, fields BLOB, sequence INTEGER); BEGIN;",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO pulled VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    PQclear(PQexec(c, "BEGIN"));
    PQclear(PQprepare(
        c, "read", "SELECT zone, name, type, fields, sequence FROM records WHERE zone = $1 ORDER BY sequence",
        1, nullptr));
    size_t rows = 0;
    for (auto zone : allRecordZones()) {
        std::string name = recordZoneName(zone);
        const char* values[] = {name.c_str()};
        int formats[] = {0};
        PGresult* r = PQexecPrepared(c, "read", 1, values, nullptr, formats, 1);
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int col = 0; col < 5; ++col) {
                if (col == 4) {
                    int64_t sequence = 0;
                    for (int b = 0; b < PQgetlength(r, i, col); ++b)
                        sequence = (sequence << 8) | static_cast<unsigned char>(PQgetvalue(r, i, col)[b]);
                    sqlite3_bind_int64(insert, col + 1, sequence);
                } else {
                    sqlite3_bind_blob(insert, col + 1, PQgetvalue(r, i, col), PQgetlength(r, i, col),
                                      SQLITE_TRANSIENT);
                }
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
            ++rows;
        }
        PQclear(r);
    }
    PQclear(PQexec(c, "COMMIT"));
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    PQfinish(c);
    double elapsed = seconds() - start;
    if (rows == 0) std::fprintf(stderr, "sync_pull: libpq read no rows\n");
    return elapsed;
}

void checkPull(const Pull& p, int expected, const char* figure) {
    if (p.items != expected)
        std::fprintf(stderr, "sync_pull: %s pulled %lld of %d media items\n", figure,
                     static_cast<long long>(p.items), expected);
}

// One back end: the upload of each shape, then the runs of both figures.
void measure(const std::string& folder, const std::string& backend, const std::string& emptyLibrary,
             const std::string& cloudFile, const std::string& serverURL) {
    bool server = !serverURL.empty();
    {
        auto library = makeSyncLibrary(folder + "/a-10k-" + backend + ".sqlite", kPull10k);
        if (!upload(*library)) std::fprintf(stderr, "sync_pull: the 10k upload failed\n");
    }
    std::vector<double> ours, peer;
    for (int run = 0; run < kRuns; ++run) {
        auto p = pull(folder + "/b-10k-" + backend + "-" + std::to_string(run) + ".sqlite");
        checkPull(p, kPull10k.items, "10k");
        auto target =
            schemaCopy(emptyLibrary, folder + "/raw-10k-" + backend + "-" + std::to_string(run) + ".sqlite");
        double raw = server ? postgresPeer(serverURL, target) : sqlitePeer(cloudFile, target);
        ours.push_back(p.seconds), peer.push_back(raw);
        std::printf("%s 10k run %d: lumora %.3f s (%lld items), raw copy %.3f s\n", backend.c_str(), run,
                    p.seconds, static_cast<long long>(p.items), raw);
    }
    bench::summaryRow(server ? "sync_pull_10k_postgresql" : "sync_pull_10k_sqlite", ours, peer, "s");
}

void measureApply(const std::string& folder, const std::string& backend) {
    {
        auto library = makeSyncLibrary(folder + "/a-20k-" + backend + ".sqlite", kApply20k);
        if (!upload(*library)) std::fprintf(stderr, "sync_pull: the 20k upload failed\n");
    }
    std::vector<double> ours, fetched;
    for (int run = 0; run < kRuns; ++run) {
        auto p = pull(folder + "/b-20k-" + backend + "-" + std::to_string(run) + ".sqlite");
        checkPull(p, kApply20k.items, "20k");
        size_t records = 0;
        double fetch = fetchOnly(records);
        ours.push_back(p.seconds), fetched.push_back(fetch);
        std::printf("%s 20k run %d: lumora %.3f s (%lld items), fetch alone %.3f s (%zu records)\n",
                    backend.c_str(), run, p.seconds, static_cast<long long>(p.items), fetch, records);
    }
    bench::summaryRow(backend == "sqlite" ? "sync_first_apply_20k" : "sync_first_apply_20k_postgresql", ours,
                      fetched, "s");
}

} // namespace

int main() {
    std::string folder = std::filesystem::temp_directory_path() / ("lumora-sync-pull-" + UUID().uuidString());
    std::filesystem::create_directories(folder);
    setenv("LUMORA_HOME", (folder + "/home").c_str(), 1);
    // Upgraded since the first install: the direct path, no legacy data.
    UserDefaults::standard()->set(std::string("0.1"), "firstInstallVersion");
    std::string emptyLibrary = folder + "/empty.sqlite";
    openStore(emptyLibrary).reset();

    for (const char* shape : {"10k", "20k"}) {
        std::string cloud = folder + "/cloud-" + shape;
        useCloudFolder(cloud);
        if (std::string(shape) == "10k")
            measure(folder, "sqlite", emptyLibrary, cloud + "/CloudStore.sqlite", "");
        else
            measureApply(folder, "sqlite");
    }

    for (const char* shape : {"10k", "20k"}) {
        ServerDatabase database;
        useCloudServer(database.url());
        if (std::string(shape) == "10k")
            measure(folder, "postgresql", emptyLibrary, "", database.url());
        else
            measureApply(folder, "postgresql");
        UserDefaults::standard()->removeObject("cloudStoreURL");
    }
    std::filesystem::remove_all(folder);
    return 0;
}
