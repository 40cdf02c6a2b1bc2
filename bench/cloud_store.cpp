// Pushing and pulling 5,000 media-item records through the cloud store, against the same rows
// written and read directly through SQLite's C API (file back end) and libpq (server back end).
// Lumora pushes in 25 requests of 200 as the engine sends them and pulls once from no token;
// each peer writes the same 25 batches, one transaction each with a prepared statement, and
// reads the zone back with one prepared query. Runs alternate Lumora and the peer.
//
// Where Lumora's time goes beyond the peer's: on the pull, decoding the typed fields into
// records (one allocation per record for its fields and one per longer text), which on the
// server overlaps the rows still arriving (they are read row by row); on the push, encoding the
// fields, the merge read of the request's rows (one statement per request on both back ends),
// the tombstone clean-up per record and the sequence index. The zone row's lock and sequence
// update and the one change notice cost one statement per request each.

#include "Corvane_iOS/Sync/tests/ServerDatabase.h"
#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKDatabase.h"
#include "Platform/Dispatch/Task.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The push loops run kRecords / kBatch = 25 times, so kRecords has to stay a whole multiple of
// kBatch; a remainder would not be pushed, and the row count checks would report it.
constexpr int kRecords = 5000;
constexpr int kBatch = 200;
constexpr int kRuns = 3;

// The steady clock's starting point is arbitrary, so a value means something only when subtracted
// from another.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// About the record format's size: 30 keys and a local-info text.
std::vector<CKRecord> makeRecords(const std::string& zone) {
    // Names are new UUIDs on each call, so records from different runs never replace one another.
    // Values vary with record and key: record 2 has number3 = 65 and date3 = 1700000005.
    std::vector<CKRecord> records;
    std::string localInfo(900, 'i');
    for (int i = 0; i < kRecords; ++i) {
        CKRecord r("MediaItem", CKRecordID{UUID().uuidString(), CKRecordZoneID{zone}});
        for (int k = 0; k < 12; ++k) r.set("text" + std::to_string(k), std::string("value of field ") + std::to_string(k * i));
        for (int k = 0; k < 10; ++k) r.set("number" + std::to_string(k), int64_t(i * 31 + k));
        for (int k = 0; k < 7; ++k) r.set("date" + std::to_string(k), CKDateValue{1.7e9 + i + k});
        r.set("localInfo", localInfo);
        records.push_back(std::move(r));
    }
    return records;
}

// The peer's row: the same fields flattened into one text blob.
std::string flatten(const CKRecord& r) {
    // Writes one key=value line per field. Dates go through std::to_string for doubles and so
    // carry six decimals, as in 1700000005.000000. A value of a type not tested here would leave
    // its key with nothing after the sign.
    std::string out;
    for (auto& [key, value] : r.fields()) {
        out += key;
        out += '=';
        if (auto* s = std::get_if<std::string>(&value)) out += *s;
        else if (auto* n = std::get_if<int64_t>(&value)) out += std::to_string(*n);
        else if (auto* d = std::get_if<CKDateValue>(&value)) out += std::to_string(d->secondsSince1970);
        out += '\n';
    }
    return out;
}

// Both are elapsed seconds, the push summed over the 25 batches.
struct Times {
    double push = 0, pull = 0;
};

// Uses whichever back end main has selected through cloudStoreURL. Building the records and
// creating the zone come before the clock starts; the zone is waited for because the pushes write
// into it.
Times lumora(const std::string& zone) {
    auto db = CKContainer::defaultContainer()->privateCloudDatabase();
    auto records = makeRecords(zone);
    awaitCompletion<bool>([&](std::function<void(bool)> resume) {
        auto op = std::make_shared<CKModifyRecordZonesOperation>(std::vector<CKRecordZone>{CKRecordZone(CKRecordZoneID{zone})},
                                                                 std::vector<CKRecordZoneID>{});
        op->modifyRecordZonesCompletionBlock = [resume](auto, auto, auto) { resume(true); };
        db->add(op);
    });
    Times t;
    double start = seconds();
    // Batch 3 covers records 600 to 799. Awaiting the result before the next turn keeps one
    // request in flight, matching the peers, which commit one batch before starting another.
    for (int b = 0; b < kRecords / kBatch; ++b) {
        std::vector<CKRecord> batch(records.begin() + b * kBatch, records.begin() + (b + 1) * kBatch);
        auto error = awaitCompletion<std::optional<CKError>>([&](std::function<void(std::optional<CKError>)> resume) {
            auto op = std::make_shared<CKModifyRecordsOperation>(batch, std::vector<CKRecordID>{});
            op->modifyRecordsResultBlock = [resume](std::optional<CKError> e) { resume(e); };
            db->add(op);
        });
        // A failed batch is reported but does not stop the run, so a message here means that the
        // printed push time covers fewer stored records.
        if (error) std::fprintf(stderr, "cloud_store: push failed: %s\n", error->localizedDescription().c_str());
    }
    t.push = seconds() - start;
    start = seconds();
    int got = awaitCompletion<int>([&](std::function<void(int)> resume) {
        auto op = std::make_shared<CKFetchRecordZoneChangesOperation>(CKRecordZoneID{zone}, std::nullopt);
        // The counter is shared by both blocks and must outlive the lambda that creates it, which
        // returns once the operation is queued; hence the shared pointer and the captures by
        // value.
        auto count = std::make_shared<int>(0);
        op->recordWasChangedBlock = [count](const auto&, const auto&, const auto&) { ++*count; };
        op->fetchRecordZoneChangesResultBlock = [count, resume](auto) { resume(*count); };
        db->add(op);
    });
    t.pull = seconds() - start;
    if (got != kRecords) std::fprintf(stderr, "cloud_store: pulled %d of %d\n", got, kRecords);
    return t;
}

// Expects a path with no earlier rows, because the final query reads the whole zone. main passes a
// new file name per run.
Times sqlitePeer(const std::string& path) {
    auto records = makeRecords("peer");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; CREATE TABLE IF NOT EXISTS records (zone TEXT, "
                     "name TEXT, type TEXT, fields BLOB, sequence INTEGER, PRIMARY KEY (zone, name))",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records VALUES ('peer', ?1, 'MediaItem', ?2, ?3)", -1, &insert, nullptr);
    Times t;
    double start = seconds();
    int sequence = 0;
    for (int b = 0; b < kRecords / kBatch; ++b) {
        // The explicit transaction makes 200 inserts share one commit; without it SQLite would
        // commit after each insert. IMMEDIATE takes the write lock at the start and not at the
        // first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
            std::string blob = flatten(records[i]);
            // SQLITE_TRANSIENT makes SQLite copy the bytes while binding, so the statement does
            // not depend on how long the strings live.
            sqlite3_bind_text(insert, 1, records[i].recordID().recordName.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 2, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
            // The sequence runs on across batches, from 1 to 5000, and is what the read orders by.
            sqlite3_bind_int64(insert, 3, ++sequence);
            sqlite3_step(insert);
            // A stepped statement must be reset before new values can be bound to it. The old
            // bindings survive the reset and are overwritten in the next turn.
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    t.push = seconds() - start;
    sqlite3_finalize(insert);
    start = seconds();
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, type, fields, sequence FROM records WHERE zone = 'peer' ORDER BY sequence", -1, &read,
                       nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Copying each blob into a string makes the peer touch the field data and not just step over
    // rows. The total doubles as a check that something came back.
    size_t bytes = 0;
    while (sqlite3_step(read) == SQLITE_ROW) bytes += std::string(static_cast<const char*>(sqlite3_column_blob(read, 2)), sqlite3_column_bytes(read, 2)).size();
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    t.pull = seconds() - start;
    // Statements are finalized before the close, since sqlite3_close refuses to close a connection
    // that still has some open.
    sqlite3_finalize(read);
    sqlite3_close(db);
    if (bytes == 0) std::fprintf(stderr, "cloud_store: the SQLite peer read nothing\n");
    return t;
}

// Mirrors sqlitePeer over libpq. Each PGresult belongs to the caller, which is why even the
// results that are not looked at go through PQclear.
Times postgresPeer(const std::string& url) {
    auto records = makeRecords("peer");
    PGconn* c = PQconnectdb(url.c_str());
    PQclear(PQexec(c, "CREATE TABLE IF NOT EXISTS records (zone TEXT, name TEXT, type TEXT, fields BYTEA, sequence BIGINT, "
                      "PRIMARY KEY (zone, name))"));
    PQclear(PQprepare(c, "insert", "INSERT INTO records VALUES ('peer', $1, 'MediaItem', $2, $3) ON CONFLICT (zone, name) DO "
                                   "UPDATE SET fields = EXCLUDED.fields, sequence = EXCLUDED.sequence", 3, nullptr));
    Times t;
    double start = seconds();
    int sequence = 0;
    for (int b = 0; b < kRecords / kBatch; ++b) {
        PQclear(PQexec(c, "BEGIN"));
        for (int i = b * kBatch; i < (b + 1) * kBatch; ++i) {
            // blob and seq are named locals because the values array holds bare pointers into
            // them, which must stay valid until PQexecPrepared returns.
            std::string blob = flatten(records[i]), seq = std::to_string(++sequence);
            const char* values[] = {records[i].recordID().recordName.c_str(), blob.c_str(), seq.c_str()};
            int lengths[] = {0, static_cast<int>(blob.size()), 0};
            // The fields go in binary format (1), which needs the explicit length above and no
            // BYTEA escaping. Name and sequence go as text (0), where libpq ignores the length and
            // the server converts the digits to BIGINT.
            int formats[] = {0, 1, 0};
            PQclear(PQexecPrepared(c, "insert", 3, values, lengths, formats, 0));
        }
        PQclear(PQexec(c, "COMMIT"));
    }
    t.push = seconds() - start;
    PQclear(PQprepare(c, "read", "SELECT name, type, fields, sequence FROM records WHERE zone = 'peer' ORDER BY sequence", 0, nullptr));
    start = seconds();
    // The last argument asks for binary results. The call returns once the whole result set is in
    // client memory, so the time covers the transfer of all rows.
    PGresult* r = PQexecPrepared(c, "read", 0, nullptr, nullptr, nullptr, 1);
    size_t rows = PQntuples(r);
    PQclear(r);
    t.pull = seconds() - start;
    PQfinish(c);
    if (rows != static_cast<size_t>(kRecords)) std::fprintf(stderr, "cloud_store: the PostgreSQL peer read %zu rows\n", rows);
    return t;
}

} // namespace

int main() {
    std::string folder = std::filesystem::temp_directory_path() / ("lumora-cloud-bench-" + UUID().uuidString());
    std::filesystem::create_directories(folder);
    // Both variables are set before the first use of UserDefaults or the cloud container below, so
    // code that reads them later finds paths inside this run's own folder.
    setenv("LUMORA_HOME", (folder + "/home").c_str(), 1);
    setenv("LUMORA_CLOUD", (folder + "/cloud").c_str(), 1);

    // The first letter is the side, l for Lumora and p for the peer; the second is p for push and
    // q for pull.
    std::vector<double> lp, lq, pp, pq;
    for (int run = 0; run < kRuns; ++run) {
        // Without this key the runs use the file back end; the second half of main sets it to a
        // server URL.
        UserDefaults::standard()->removeObject("cloudStoreURL");
        // The runs share one store, so each gets its own zone. A pull without a token would
        // otherwise return the records of earlier runs too and miss the expected 5,000.
        auto l = lumora("bench." + std::to_string(run));
        auto p = sqlitePeer(folder + "/peer-" + std::to_string(run) + ".sqlite");
        lp.push_back(l.push), lq.push_back(l.pull), pp.push_back(p.push), pq.push_back(p.pull);
        std::printf("sqlite run %d: lumora push %.3f s pull %.3f s, peer push %.3f s pull %.3f s\n", run, l.push, l.pull, p.push,
                    p.pull);
    }
    bench::summaryRow("cloud_push_5000_sqlite", lp, pp, "s");
    bench::summaryRow("cloud_pull_5000_sqlite", lq, pq, "s");

    // Two databases keep Lumora's tables apart from the peer's records table, which is dropped
    // between runs.
    auto lumoraDB = std::make_unique<ServerDatabase>(), peerDB = std::make_unique<ServerDatabase>();
    // The vectors still hold the SQLite figures, which would otherwise be mixed into the
    // PostgreSQL rows.
    lp.clear(), lq.clear(), pp.clear(), pq.clear();
    for (int run = 0; run < kRuns; ++run) {
        UserDefaults::standard()->set(lumoraDB->url(), "cloudStoreURL");
        auto l = lumora("bench." + std::to_string(run));
        {
            // Dropping the table through a short connection of its own gives the peer an empty
            // start outside its timed part; postgresPeer then creates it again.
            PGconn* c = PQconnectdb(peerDB->url().c_str());
            PQclear(PQexec(c, "DROP TABLE IF EXISTS records"));
            PQfinish(c);
        }
        auto p = postgresPeer(peerDB->url());
        lp.push_back(l.push), lq.push_back(l.pull), pp.push_back(p.push), pq.push_back(p.pull);
        std::printf("postgresql run %d: lumora push %.3f s pull %.3f s, peer push %.3f s pull %.3f s\n", run, l.push, l.pull,
                    p.push, p.pull);
    }
    bench::summaryRow("cloud_push_5000_postgresql", lp, pp, "s");
    bench::summaryRow("cloud_pull_5000_postgresql", lq, pq, "s");
    // The key is removed before the databases go away, so the setting does not keep pointing at a
    // server that has been torn down.
    UserDefaults::standard()->removeObject("cloudStoreURL");
    lumoraDB.reset();
    peerDB.reset();
    std::filesystem::remove_all(folder);
    return 0;
}
