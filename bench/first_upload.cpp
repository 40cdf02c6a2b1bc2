// The first full upload the user waits for behind the blocking screen: a library of 10,000 media
// items, 200 file sources, 50 playlists of 100 entries and 2,000 favourites in a real store file,
// uploaded into an empty cloud store from the start of initRecords to its result. The peer
// writes the same records (read back from the cloud afterwards, untimed) into a fresh store:
// through the sqlite3 command for the file back end, through libpq for the server back end (one
// transaction, prepared statements). Also checks that the progress handler was called at least
// once per page.

#include "Corvane_iOS/Database/CoreDataStack.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/tests/CloudBackendFixture.h"
#include "Corvane_iOS/Sync/tests/SyncRecordSamples.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/CloudKit/NSUbiquitousKeyValueStore.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/Progress.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"
#include "bench/SyncLibrary.h"
#include "tests/support/Peers.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Times the initial upload of a generated library, then the same records written by a plain
// database client, first over a file store and then over a server store. main builds the library
// once and reuses it for all runs. Each run points the cloud at a new folder or database, calls
// lumora, checks the outcome and passes the records read back from the cloud to the peer. The peer
// therefore has to run after the upload, since its input is what the upload left behind. Both
// times of a run go into parallel vectors that end in one summary row per back end.
constexpr int kItems = 10000, kSources = 200, kPlaylists = 50, kEntries = 100, kFavorites = 2000;
constexpr int kRuns = 2;

// Steady time has no meaningful zero, so only the difference of two calls is of use; clock
// adjustments during a run do not disturb it.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The values are matched by position, so their order has to follow SyncLibraryShape.
constexpr SyncLibraryShape kLibrary{kItems, kSources, 1, kPlaylists, kEntries, kFavorites, 0, true};

struct Upload {
    double seconds = 0;
    bool ok = false;
    int reports = 0;
    std::vector<CKRecord> records; // what reached the cloud, read back afterwards
};

// Turns the callback-driven fetch into a plain return value. Both callbacks share ownership of the
// vector, so it lives as long as either of them is held.
std::vector<CKRecord> zoneRecords(RecordZone zone) {
    return awaitCompletion<std::vector<CKRecord>>([&](std::function<void(std::vector<CKRecord>)> resume) {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(recordZoneID(zone), std::nullopt);
        auto out = std::make_shared<std::vector<CKRecord>>();
        op->recordWasChangedBlock = [out](auto, const std::optional<CKRecord>& r, auto) { out->push_back(*r); };
        // The outcome is not looked at: the wait also ends after a failed fetch, with the records
        // gathered so far.
        op->fetchRecordZoneChangesResultBlock = [out, resume](auto) { resume(*out); };
        CKContainer::defaultContainer()->privateCloudDatabase()->add(op);
    });
}

// Engine state and zone defaults are cleared first, so a second run does not start from what the
// first one remembered. The sync flag and the zone creation also come before the clock starts and
// are not part of the measured time.
Upload lumora(LocalDBManager& store) {
    auto& engine = SyncEngine::shared();
    engine.resetForTesting();
    forgetZoneDefaults();
    NSUbiquitousKeyValueStore::defaultStore()->set(true, "isCloudSyncEnabled");
    engine.createZone();
    Upload u;
    // The handler holds its own share of the counter, so a late call still has something valid to
    // write to. The counter is atomic because the handler may be called from another thread.
    auto reports = std::make_shared<std::atomic<int>>(0);
    double start = seconds();
    auto result = engine.initRecords([reports](Progress&) { ++*reports; }, &store);
    u.seconds = seconds() - start;
    // The value is dereferenced only once ok() holds; a call that succeeds but yields false counts
    // as a failed upload too.
    u.ok = result.ok() && *result.value;
    u.reports = *reports;
    for (auto zone : allRecordZones())
        for (auto& r : zoneRecords(zone)) u.records.push_back(std::move(r));
    return u;
}

// The peer's row: the fields flattened into one text.
std::string flatten(const CKRecord& r) {
    std::string out;
    for (auto& [key, value] : r.fields()) {
        out += key;
        out += '=';
        // Strings, 64-bit integers, doubles and dates are written out; a value of another type
        // leaves just its key and the equals sign. A double gets six decimals, so 2.5 becomes
        // 2.500000.
        if (auto* s = std::get_if<std::string>(&value)) out += *s;
        else if (auto* n = std::get_if<int64_t>(&value)) out += std::to_string(*n);
        else if (auto* x = std::get_if<double>(&value)) out += std::to_string(*x);
        else if (auto* dt = std::get_if<CKDateValue>(&value)) out += std::to_string(dt->secondsSince1970);
        out += '\n';
    }
    return out;
}

// Makes an SQL string literal by doubling each apostrophe: It's becomes 'It''s'. Without this a
// title with an apostrophe would end the literal early.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

double sqlitePeer(const std::vector<CKRecord>& records, const std::string& folder) {
    std::string script = folder + "/peer.sql", file = folder + "/peer.sqlite";
    {
        // The inner block closes the stream, which flushes the script to disk before sqlite3 reads
        // it.
        std::ofstream sql(script);
        // A single transaction surrounds all inserts; without it each row would be committed on
        // its own and the peer would be far slower.
        sql << "PRAGMA journal_mode=WAL;\nCREATE TABLE records (zone TEXT, name TEXT, type TEXT, fields BLOB, sequence "
               "INTEGER, PRIMARY KEY (zone, name));\nBEGIN;\n";
        int sequence = 0;
        for (const auto& r : records)
            sql << "INSERT OR REPLACE INTO records VALUES (" << quoted(r.recordID().zoneID.zoneName) << ","
                << quoted(r.recordID().recordName) << "," << quoted(r.recordType()) << "," << quoted(flatten(r)) << ","
                << ++sequence << ");\n";
        sql << "COMMIT;\n";
    }
    double start = seconds();
    // Only the command is timed, not the writing of the script, but the time does include starting
    // the process and parsing the SQL.
    int rc = std::system(("sqlite3 " + file + " < " + script + " > /dev/null").c_str());
    double elapsed = seconds() - start;
    if (rc != 0) std::fprintf(stderr, "first_upload: sqlite3 failed (%d)\n", rc);
    return elapsed;
}

double postgresPeer(const std::vector<CKRecord>& records, const std::string& url) {
    PGconn* c = PQconnectdb(url.c_str());
    PQclear(PQexec(c, "CREATE TABLE records (zone TEXT, name TEXT, type TEXT, fields BYTEA, sequence BIGINT, PRIMARY KEY "
                      "(zone, name))"));
    // Prepared before the clock starts, so the statement is parsed once and outside the
    // measurement. A repeated zone and name updates the existing row instead of failing the
    // transaction.
    PQclear(PQprepare(c, "insert", "INSERT INTO records VALUES ($1, $2, $3, $4, $5) ON CONFLICT (zone, name) DO UPDATE "
                                   "SET fields = EXCLUDED.fields, sequence = EXCLUDED.sequence", 5, nullptr));
    double start = seconds();
    PQclear(PQexec(c, "BEGIN"));
    int sequence = 0;
    for (const auto& r : records) {
        // Both strings need names of their own: the pointer array below refers to their buffers
        // until the statement has run.
        std::string blob = flatten(r), seq = std::to_string(++sequence);
        const char* values[] = {r.recordID().zoneID.zoneName.c_str(), r.recordID().recordName.c_str(), r.recordType().c_str(),
                                blob.c_str(), seq.c_str()};
        // Only the fourth parameter is sent as binary, so only its length counts; the others are
        // text and end at their null byte.
        int lengths[] = {0, 0, 0, static_cast<int>(blob.size()), 0};
        int formats[] = {0, 0, 0, 1, 0};
        PQclear(PQexecPrepared(c, "insert", 5, values, lengths, formats, 0));
    }
    // The commit falls inside the timed span, so the server's work to make the rows durable is
    // counted.
    PQclear(PQexec(c, "COMMIT"));
    double elapsed = seconds() - start;
    PQfinish(c);
    return elapsed;
}

void check(const Upload& u) {
    // Rounds up to pages of 200: 10,000 items give 50 and 2,000 favourites give 10, so at least 60
    // reports are expected. A shortfall is printed and the benchmark goes on.
    int pages = (kItems + 199) / 200 + (kFavorites + 199) / 200;
    if (!u.ok) std::fprintf(stderr, "first_upload: the upload did not succeed\n");
    if (u.reports < pages) std::fprintf(stderr, "first_upload: %d progress reports for %d pages\n", u.reports, pages);
}

} // namespace

int main() {
    std::string folder = std::filesystem::temp_directory_path() / ("lumora-first-upload-" + UUID().uuidString());
    std::filesystem::create_directories(folder);
    setenv("LUMORA_HOME", (folder + "/home").c_str(), 1);
    // Upgraded since the first install: the direct path, no legacy data.
    UserDefaults::standard()->set(std::string("0.1"), "firstInstallVersion");
    auto store = makeSyncLibrary(folder + "/library.sqlite", kLibrary);

    std::vector<double> lumoraTimes, peerTimes;
    for (int run = 0; run < kRuns; ++run) {
        std::string cloud = folder + "/cloud-" + std::to_string(run);
        useCloudFolder(cloud);
        auto u = lumora(*store);
        check(u);
        std::string peerFolder = folder + "/peer-" + std::to_string(run);
        // Each run has its own peer folder, because CREATE TABLE would fail on a database left by
        // the run before.
        std::filesystem::create_directories(peerFolder);
        double peer = sqlitePeer(u.records, peerFolder);
        lumoraTimes.push_back(u.seconds), peerTimes.push_back(peer);
        std::printf("sqlite run %d: lumora %.3f s (%zu records, %d reports), sqlite3 %.3f s\n", run, u.seconds,
                    u.records.size(), u.reports, peer);
    }
    bench::summaryRow("first_upload_sqlite", lumoraTimes, peerTimes, "s");

    // Emptied so that the server row does not include the times of the file back end.
    lumoraTimes.clear(), peerTimes.clear();
    for (int run = 0; run < kRuns; ++run) {
        ServerDatabase lumoraDB, peerDB;
        useCloudServer(lumoraDB.url());
        auto u = lumora(*store);
        check(u);
        double peer = postgresPeer(u.records, peerDB.url());
        lumoraTimes.push_back(u.seconds), peerTimes.push_back(peer);
        std::printf("postgresql run %d: lumora %.3f s (%zu records, %d reports), libpq %.3f s\n", run, u.seconds,
                    u.records.size(), u.reports, peer);
        // Removed while lumoraDB still exists, so the setting does not outlive the database of
        // this run.
        UserDefaults::standard()->removeObject("cloudStoreURL");
    }
    bench::summaryRow("first_upload_postgresql", lumoraTimes, peerTimes, "s");
    // The library is let go before the folder that holds its file is deleted.
    store.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
