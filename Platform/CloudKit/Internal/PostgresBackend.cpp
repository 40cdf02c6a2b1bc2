// The server back end. A small pool of connections serves requests; each request is one
// transaction on one connection with prepared statements. The zone's row is locked for the
// request that advances its sequence, so a zone's changes commit in sequence order and a token
// never passes over a change that commits later.

#include "Platform/CloudKit/Internal/CloudBackend.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/UUID.h"

#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cloudkit {
namespace {

// Written to `meta` by the first device to open the database and compared by the later ones; on a
// difference open() fails and changes nothing.
constexpr int kSchemaVersion = 1;
// Bounds the idle connections kept, not those in use: if six requests run at once, six connections
// are open, and release() keeps four and closes two.
constexpr size_t kPoolSize = 4;

// Run at each open, so every CREATE has IF NOT EXISTS. The CHECK on `slot` together with the
// primary key limits `secret` to a single row.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS zones (name TEXT PRIMARY KEY, generation BIGINT NOT NULL,
  sequence BIGINT NOT NULL, live BOOLEAN NOT NULL);
CREATE TABLE IF NOT EXISTS records (zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  fields BYTEA NOT NULL, sequence BIGINT NOT NULL, PRIMARY KEY (zone, name));
CREATE INDEX IF NOT EXISTS records_by_sequence ON records (zone, sequence);
CREATE TABLE IF NOT EXISTS tombstones (zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  sequence BIGINT NOT NULL, PRIMARY KEY (zone, name));
CREATE TABLE IF NOT EXISTS subscriptions (id TEXT PRIMARY KEY, zone TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value BYTEA NOT NULL, device TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS secret (slot INTEGER PRIMARY KEY CHECK (slot = 1), value BYTEA NOT NULL);
REVOKE ALL ON secret FROM PUBLIC;
)SQL";

// The statements every connection prepares on first use, by index.
enum Query {
    // The position picks the text in kQueries and forms the statement's name on the server (qZone
    // is "q0", qRecord "q6"), so a query is added, removed or moved in both lists at the same
    // place.
    qZone, qZoneForUpdate, qPutZone, qRemoveRecords, qRemoveTombstones, qRemoveZoneSubscriptions, qRecord,
    qPutRecord, qRemoveRecord, qPutTombstone, qRemoveTombstone, qChanges, qChangesWithTombstones,
    qPutSubscription, qRemoveSubscription, qSubscriptions, qPutDevice, qKeyValue, qPutKeyValue,
    qKeyValueWriters, qSecret, qOfferSecret, qNotify, qRecords, qCount
};

// The methods of PostgresTransaction pass parameters by position and read columns by position, so
// either order can change only together with them. In the change queries, ORDER BY 4 means the
// sequence and applies to the whole union: records and tombstones share one page in sequence
// order, and the constant fifth column tells them apart.
const char* const kQueries[qCount] = {
    "SELECT generation, sequence, live FROM zones WHERE name = $1",
    "SELECT generation, sequence, live FROM zones WHERE name = $1 FOR UPDATE",
    "INSERT INTO zones (name, generation, sequence, live) VALUES ($1, $2, $3, $4) ON CONFLICT (name) DO UPDATE "
    "SET generation = EXCLUDED.generation, sequence = EXCLUDED.sequence, live = EXCLUDED.live",
    "DELETE FROM records WHERE zone = $1",
    "DELETE FROM tombstones WHERE zone = $1",
    "DELETE FROM subscriptions WHERE zone = $1",
    "SELECT type, fields, sequence FROM records WHERE zone = $1 AND name = $2",
    // One round trip: the tombstone goes in the same statement.
    "WITH revived AS (DELETE FROM tombstones WHERE zone = $1 AND name = $2) "
    "INSERT INTO records (zone, name, type, fields, sequence) VALUES ($1, $2, $3, $4, $5) ON CONFLICT (zone, name) "
    "DO UPDATE SET type = EXCLUDED.type, fields = EXCLUDED.fields, sequence = EXCLUDED.sequence",
    "DELETE FROM records WHERE zone = $1 AND name = $2",
    "INSERT INTO tombstones (zone, name, type, sequence) VALUES ($1, $2, $3, $4) ON CONFLICT (zone, name) "
    "DO UPDATE SET type = EXCLUDED.type, sequence = EXCLUDED.sequence",
    "DELETE FROM tombstones WHERE zone = $1 AND name = $2",
    "SELECT name, type, fields, sequence, false FROM records WHERE zone = $1 AND sequence > $2 ORDER BY 4 "
    "LIMIT $3",
    "SELECT name, type, fields, sequence, false FROM records WHERE zone = $1 AND sequence > $2 UNION ALL "
    "SELECT name, type, ''::bytea, sequence, true FROM tombstones WHERE zone = $1 AND sequence > $2 ORDER BY 4 "
    "LIMIT $3",
    "INSERT INTO subscriptions (id, zone) VALUES ($1, $2) ON CONFLICT (id) DO UPDATE SET zone = EXCLUDED.zone",
    "DELETE FROM subscriptions WHERE id = $1",
    "SELECT id, zone FROM subscriptions ORDER BY id",
    "INSERT INTO devices (id) VALUES ($1) ON CONFLICT DO NOTHING",
    "SELECT value FROM kv WHERE key = $1",
    "INSERT INTO kv (key, value, device) VALUES ($1, $2, $3) ON CONFLICT (key) DO UPDATE "
    "SET value = EXCLUDED.value, device = EXCLUDED.device",
    "SELECT key, device FROM kv ORDER BY key",
    "SELECT value FROM secret WHERE slot = 1",
    "INSERT INTO secret (slot, value) VALUES (1, $1) ON CONFLICT DO NOTHING",
    // NOTIFY inside the request's transaction: the server sends it only when the change commits.
    "SELECT pg_notify('lumora_changes', $1)",
    "SELECT name, type, fields, sequence FROM records WHERE zone = $1 AND name = ANY($2::text[])",
};

// One database is one account: its devices share one channel. A notice is "zone\ndevice".
constexpr const char* kChannel = "lumora_changes";

// Lets a result be freed on every way out, including the exceptions that run() and stream() throw.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Prepared statements belong to the server session, so the record of them sits beside the
// connection and starts empty with each new one.
struct Connection {
    PGconn* conn = nullptr;
    std::set<int> prepared;
    ~Connection() {
        if (conn) PQfinish(conn);
    }
};

// A login that fails leaves no result with an SQLSTATE to test, only libpq's message, so the text
// is searched.
bool credentialsRefused(const std::string& message) {
    return message.find("password authentication failed") != std::string::npos ||
           message.find("no password supplied") != std::string::npos ||
           message.find("fe_sendauth") != std::string::npos;
}

// Errors of a statement that ran (the connection may have gone with it).
CKError statementError(PGconn* conn, const PGresult* result) {
    // Tested first: once the connection is gone, the result's own code no longer matters to the
    // caller.
    if (PQstatus(conn) != CONNECTION_OK) return CKError(CKErrorCode::networkFailure, "the connection to the cloud server was lost");
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string code = state ? state : "";
    std::string text = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    // Serialization failure, deadlock, lock not available and cancelled query: the same request
    // may succeed later. The lock timeout that acquire() sets arrives here as 55P03.
    if (code == "40001" || code == "40P01" || code == "55P03" || code == "57014")
        return CKError(CKErrorCode::zoneBusy, "cloud server busy: " + text);
    // The SQLSTATE for a full disk.
    if (code == "53100") return CKError(CKErrorCode::quotaExceeded, "cloud server full: " + text);
    // Prefix tests: class 08 holds the connection exceptions, and 57P the shutdown codes such as
    // 57P01. 57014 shares only the "57" and was answered above.
    if (code.rfind("08", 0) == 0 || code.rfind("57P", 0) == 0)
        return CKError(CKErrorCode::networkFailure, "the connection to the cloud server was lost: " + text);
    return CKError(CKErrorCode::internalError, "cloud server error: " + text);
}

// PostgreSQL's hex text form of a bytea: the bytes 0A FF become \x0aff. Used for values sent as
// text parameters; record fields go as raw bytes instead.
std::string hexOf(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = "\\x";
    out.reserve(2 + bytes.size() * 2);
    for (uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

class PostgresBackend;

// The statements of one request. It neither begins nor ends the transaction: transactBody does
// both around the body and turns the BackendFailure thrown here into a rollback. After such a
// throw the server refuses further statements until that rollback, so a body should let the
// exception pass.
class PostgresTransaction final : public BackendTransaction {
public:
    PostgresTransaction(Connection& c) : c_(c) {}

    // `binaryParam`: the index of a bytea parameter sent as raw bytes (no hex text to build and
    // parse); `binaryResult`: rows come back in binary (read with the raw accessors below).
    void prepare(Query q) {
        if (c_.prepared.count(q)) return;
        // No parameter types are given, so the server infers them from the statement, and numbers
        // and booleans can be sent as text.
        ResultPtr prep(PQprepare(c_.conn, ("q" + std::to_string(q)).c_str(), kQueries[q], 0, nullptr));
        if (!prep || PQresultStatus(prep.get()) != PGRES_COMMAND_OK)
            throw BackendFailure{statementError(c_.conn, prep.get())};
        // Marked only after success, so a failed preparation is tried again. The statement stays
        // in the session even if this transaction rolls back, so the mark remains true.
        c_.prepared.insert(q);
    }
    ResultPtr run(Query q, std::vector<std::string> params, int binaryParam = -1, bool binaryResult = false) {
        prepare(q);
        // These pointers reach into `params`, which is taken by value and outlives the call. libpq
        // uses the lengths only for the binary parameter; the text ones end at their terminating
        // zero.
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (size_t i = 0; i < params.size(); ++i) {
            values.push_back(params[i].c_str());
            lengths.push_back(static_cast<int>(params[i].size()));
            formats.push_back(static_cast<int>(i) == binaryParam ? 1 : 0);
        }
        ResultPtr r(PQexecPrepared(c_.conn, ("q" + std::to_string(q)).c_str(), static_cast<int>(values.size()),
                                   values.data(), lengths.data(), formats.data(), binaryResult ? 1 : 0));
        auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        // A statement without rows to return answers COMMAND_OK, a SELECT answers TUPLES_OK even
        // when it finds nothing. An empty result is therefore no failure, and callers test
        // PQntuples.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw BackendFailure{statementError(c_.conn, r.get())};
        return r;
    }
    // Runs `q` with binary results and hands `row` each row as its own result. The connection
    // is drained before a failure is thrown, so the transaction can still be rolled back.
    void stream(Query q, const std::vector<std::string>& params,
                const std::function<void(const PGresult*)>& row) {
        prepare(q);
        std::vector<const char*> values;
        for (auto& p : params)
            values.push_back(p.c_str());
        if (!PQsendQueryPrepared(c_.conn, ("q" + std::to_string(q)).c_str(), static_cast<int>(values.size()),
                                 values.data(), nullptr, nullptr, 1))
            throw BackendFailure{statementError(c_.conn, nullptr)};
        // Takes effect only between sending the query and fetching its first result; otherwise
        // libpq would gather the whole page in memory first.
        PQsetSingleRowMode(c_.conn);
        std::exception_ptr failure;
        // A null result is the only sign that the query is over, and the connection accepts no new
        // command before it. So the loop goes on after a failure, keeping the first exception and
        // discarding later rows.
        while (ResultPtr r{PQgetResult(c_.conn)}) {
            if (failure) continue;
            auto status = PQresultStatus(r.get());
            try {
                // Each row arrives as SINGLE_TUPLE; a last result with no rows and TUPLES_OK marks
                // a normal end.
                if (status == PGRES_SINGLE_TUPLE)
                    row(r.get());
                else if (status != PGRES_TUPLES_OK)
                    throw BackendFailure{statementError(c_.conn, r.get())};
            } catch (...) {
                failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
        // A lost connection can also end the loop, so the status is tested before the rows are
        // taken as complete.
        if (PQstatus(c_.conn) != CONNECTION_OK) throw BackendFailure{statementError(c_.conn, nullptr)};
    }
    static std::string text(const PGresult* r, int row, int col) {
        return std::string(PQgetvalue(r, row, col), PQgetlength(r, row, col));
    }
    // For text results. The columns read with it are NOT NULL, so there is a number to parse.
    static int64_t integer(const PGresult* r, int row, int col) { return std::stoll(PQgetvalue(r, row, col)); }
    static bool boolean(const PGresult* r, int row, int col) { return PQgetvalue(r, row, col)[0] == 't'; }
    static std::vector<uint8_t> rawBytes(const PGresult* r, int row, int col) {
        auto p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, col));
        return std::vector<uint8_t>(p, p + PQgetlength(r, row, col));
    }
    // Binary results carry a BIGINT as eight bytes, highest first: 00 00 00 00 00 00 01 02 gives
    // 258. A column of another width cannot be read with this.
    static int64_t rawInteger(const PGresult* r, int row, int col) {
        auto p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, col));
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
        return static_cast<int64_t>(v);
    }
    // For text results, where the bytea arrives escaped. libpq allocates the decoded copy, so it
    // goes back through PQfreemem.
    static std::vector<uint8_t> bytes(const PGresult* r, int row, int col) {
        size_t length = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, row, col)), &length);
        std::vector<uint8_t> out(raw, raw + length);
        PQfreemem(raw);
        return out;
    }

    // With `forUpdate` the row stays locked until the transaction ends, so a second request that
    // wants to advance the same zone waits here. A zone without a row gives nullopt.
    std::optional<ZoneRow> zone(const std::string& name, bool forUpdate) override {
        auto r = run(forUpdate ? qZoneForUpdate : qZone, {name});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return ZoneRow{integer(r.get(), 0, 0), integer(r.get(), 0, 1), boolean(r.get(), 0, 2)};
    }
    void putZone(const std::string& name, const ZoneRow& row) override {
        run(qPutZone, {name, std::to_string(row.generation), std::to_string(row.sequence), row.live ? "true" : "false"});
    }
    // The zone's own row is left in place with its generation and sequence; changing it is a
    // separate putZone.
    void removeZoneContents(const std::string& name) override {
        run(qRemoveRecords, {name});
        run(qRemoveTombstones, {name});
        run(qRemoveZoneSubscriptions, {name});
    }
    std::optional<RecordRow> record(const std::string& zone, const std::string& name) override {
        auto r = run(qRecord, {zone, name});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return RecordRow{text(r.get(), 0, 0), bytes(r.get(), 0, 1), integer(r.get(), 0, 2)};
    }
    void putRecord(const std::string& zone, const std::string& name, const RecordRow& row) override {
        // Index 3 is the fields parameter, $4 in the statement. Sent as binary with its length, it
        // may hold zero bytes, which would cut a text parameter short. The statement also deletes
        // the name's tombstone, so no removeTombstone call is needed.
        run(qPutRecord, {zone, name, row.type, std::string(row.fields.begin(), row.fields.end()), std::to_string(row.sequence)}, 3);
    }
    void removeRecord(const std::string& zone, const std::string& name) override { run(qRemoveRecord, {zone, name}); }
    void putTombstone(const std::string& zone, const std::string& name, const std::string& type, int64_t sequence) override {
        run(qPutTombstone, {zone, name, type, std::to_string(sequence)});
    }
    void removeTombstone(const std::string& zone, const std::string& name) override { run(qRemoveTombstone, {zone, name}); }
    // Row by row as the server sends them: the rows already here are decoded while the rest
    // are still on their way.
    void changesAfter(const std::string& zone, int64_t sequence, bool withTombstones, int64_t limit,
                      const std::function<bool(const ChangeView&)>& take) override {
        // Rows come one at a time; once `take` has had enough, the rest of the page (at most
        // `limit` rows) is read and dropped a row at a time, never held.
        bool taking = true;
        // The queries take rows with a sequence above the given one: after 7 the first is 8 or
        // later, so passing the last sequence seen repeats nothing.
        stream(withTombstones ? qChangesWithTombstones : qChanges,
               {zone, std::to_string(sequence), std::to_string(limit)}, [&](const PGresult* r) {
                   if (!taking) return;
                   auto view = [&](int col) {
                       return std::string_view(PQgetvalue(r, 0, col), PQgetlength(r, 0, col));
                   };
                   // The views and the field pointer reach into `r`, which is freed after this
                   // call, so `take` must copy what it wants to keep. Results are binary here, so
                   // the flag is a 0 or 1 byte, not the 't' that boolean() expects.
                   taking = take(ChangeView{view(0), view(1), reinterpret_cast<const uint8_t*>(PQgetvalue(r, 0, 2)),
                                            static_cast<size_t>(PQgetlength(r, 0, 2)), rawInteger(r, 0, 3),
                                            PQgetvalue(r, 0, 4)[0] != 0});
               });
    }
    // One round trip for a request's records instead of one per record.
    std::map<std::string, RecordRow> records(const std::string& zone, const std::vector<std::string>& names) override {
        // Builds an array literal: the names a and b"c become {"a","b\"c"}. Quoting each name
        // keeps commas, braces, empty names and the word NULL as plain text. With no names the
        // literal is {}, which matches no row.
        std::string array = "{";
        for (auto& name : names) {
            if (array.size() > 1) array += ',';
            array += '"';
            for (char ch : name) {
                if (ch == '"' || ch == '\\') array += '\\';
                array += ch;
            }
            array += '"';
        }
        array += '}';
        auto r = run(qRecords, {zone, array}, -1, true);
        // Names without a record are simply absent, and a name asked for twice appears once, since
        // the query returns each matching row a single time.
        std::map<std::string, RecordRow> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i)
            out.emplace(text(r.get(), i, 0), RecordRow{text(r.get(), i, 1), rawBytes(r.get(), i, 2), rawInteger(r.get(), i, 3)});
        return out;
    }
    void putSubscription(const SubscriptionRow& row) override { run(qPutSubscription, {row.id, row.zone}); }
    bool removeSubscription(const std::string& id) override {
        auto r = run(qRemoveSubscription, {id});
        // The server reports how many rows were deleted; `id` is the primary key, so that is 0 or
        // 1, and false means there was no such subscription.
        return std::string(PQcmdTuples(r.get())) != "0";
    }
    std::vector<SubscriptionRow> subscriptions() override {
        auto r = run(qSubscriptions, {});
        std::vector<SubscriptionRow> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i) out.push_back({text(r.get(), i, 0), text(r.get(), i, 1)});
        return out;
    }
    void putDevice(const std::string& id) override { run(qPutDevice, {id}); }
    std::optional<std::vector<uint8_t>> keyValue(const std::string& key) override {
        auto r = run(qKeyValue, {key});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return bytes(r.get(), 0, 0);
    }
    void putKeyValue(const std::string& key, const std::vector<uint8_t>& value, const std::string& device) override {
        // Sent as hex text, unlike a record's fields: run() is called without a binary index, so
        // the server parses the value as bytea text.
        run(qPutKeyValue, {key, hexOf(value), device});
    }
    std::vector<std::pair<std::string, std::string>> keyValueWriters() override {
        auto r = run(qKeyValueWriters, {});
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0, n = PQntuples(r.get()); i < n; ++i) out.emplace_back(text(r.get(), i, 0), text(r.get(), i, 1));
        return out;
    }
    std::optional<std::vector<uint8_t>> secret() override {
        auto r = run(qSecret, {});
        if (PQntuples(r.get()) == 0) return std::nullopt;
        return bytes(r.get(), 0, 0);
    }
    // The first value offered stays and later offers change nothing, so a caller has to read
    // secret() to learn which one holds.
    void offerSecret(const std::vector<uint8_t>& value) override { run(qOfferSecret, {hexOf(value)}); }
    void notifyChange(const std::string& zone, const std::string& device) override {
        // One notice per zone and transaction: a request that changes five records of one zone
        // sends a single one. The set lives as long as this object, so the next request starts
        // afresh.
        if (notified_.insert(zone).second) run(qNotify, {zone + "\n" + device});
    }

private:
    Connection& c_;
    std::set<std::string> notified_;
};

// The connection of a running device that LISTENs. Lost, it is made again after a backoff on
// the shared clock; listening again, it reports none so that what was committed meanwhile is
// pulled.
class PostgresListener {
public:
    PostgresListener(std::string url, std::string device, ChangeListener listener)
        : url_(std::move(url)), device_(std::move(device)), listener_(std::move(listener)) {
        if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    }
    // The byte ends wait() and with it run(). Only after the join can the connection be closed
    // here, since the thread uses it without a lock. If start() failed there is no thread to join.
    ~PostgresListener() {
        if (stop_[1] >= 0) (void)!::write(stop_[1], "x", 1);
        if (thread_.joinable()) thread_.join();
        if (conn_) PQfinish(conn_);
        for (int fd : stop_)
            if (fd >= 0) ::close(fd);
    }
    std::optional<CKError> start() {
        // The first connection is made on the caller's thread, so an unreachable server is
        // reported at once. Later losses are handled by run() and never reach the caller.
        if (!connect()) return CKError(CKErrorCode::networkUnavailable, "the cloud server cannot be reached for pushes");
        thread_ = std::thread([this] { run(); });
        return std::nullopt;
    }

private:
    // Leaves `conn_` either connected and listening or null, and run() relies on that to tell the
    // two states apart. LISTEN belongs to the session, so it is issued again on each new
    // connection.
    bool connect() {
        if (conn_) PQfinish(conn_);
        conn_ = PQconnectdb(url_.c_str());
        if (PQstatus(conn_) == CONNECTION_OK) {
            ResultPtr r(PQexec(conn_, (std::string("LISTEN ") + kChannel).c_str()));
            if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) return true;
        }
        PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    // Waits for the socket (when connected) or until `timeoutMs`; false when stopped.
    bool wait(int timeoutMs) {
        // Without a connection only the stop pipe is polled. A timeout or an interrupted poll also
        // returns true, so callers must check for themselves whether there is anything to do.
        pollfd fds[2] = {{stop_[0], POLLIN, 0}, {conn_ ? PQsocket(conn_) : -1, POLLIN, 0}};
        int n = ::poll(fds, conn_ ? 2 : 1, timeoutMs);
        return !(n > 0 && fds[0].revents);
    }
    void run() {
        double backoff = 0;
        double retryAt = 0;
        for (;;) {
            if (!conn_) {
                // Short real waits, each checking the shared clock's deadline.
                if (!wait(100)) return;
                if (Clock::current()->now() < retryAt) continue;
                if (!connect()) {
                    // The waits grow 0.25, 0.5, 1, 2, 4, 8 and then stay at 8; a successful
                    // connection sets them back to zero.
                    backoff = std::min(backoff == 0 ? 0.25 : backoff * 2, 8.0);
                    retryAt = Clock::current()->now() + backoff;
                    continue;
                }
                backoff = 0;
                NSLog("[CloudKit] listening for pushes again");
                listener_(std::nullopt);
            }
            if (!wait(1000)) return;
            // PQnotifies hands out only notices that were already read from the socket, so input
            // is consumed first. This also runs when the wait timed out.
            if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) {
                NSLog("[CloudKit] lost the cloud server's push connection");
                PQfinish(conn_);
                conn_ = nullptr;
                // The deadline is now, so the first attempt comes without a backoff; only a failed
                // one starts it.
                retryAt = Clock::current()->now();
                continue;
            }
            while (PGnotify* notice = PQnotifies(conn_)) {
                std::string text = notice->extra ? notice->extra : "";
                // The text has been copied by now; the notice is libpq's allocation and is freed
                // before the `continue` below can skip it.
                PQfreemem(notice);
                auto newline = text.find('\n');
                if (newline == std::string::npos) continue;
                // The server also sends a device the notices of its own commits, so they are
                // dropped here.
                if (text.substr(newline + 1) != device_) listener_(text.substr(0, newline));
            }
        }
    }

    std::string url_;
    std::string device_;
    ChangeListener listener_;
    PGconn* conn_ = nullptr;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Lends a connection to each request and takes it back afterwards. `mutex_` is held only while the
// pool and the retry state are touched, not while statements run, so requests on different
// connections proceed side by side. `identity_` is set by open(), which makePostgresBackend
// completes before handing the object out.
class PostgresBackend final : public CloudBackend {
public:
    explicit PostgresBackend(std::string url) : url_(std::move(url)) {}

    std::optional<CKError> open() {
        return transactOn([&](PGconn* conn) -> std::optional<CKError> {
            // Two devices may make the schema at once: the advisory lock orders them.
            const char* steps[] = {"SELECT pg_advisory_xact_lock(7294017)", kSchema};
            for (const char* step : steps) {
                ResultPtr r(PQexec(conn, step));
                auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
                if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return statementError(conn, r.get());
            }
            ResultPtr meta(PQexec(conn, "SELECT key, value FROM meta WHERE key IN ('identity', 'schema')"));
            if (!meta || PQresultStatus(meta.get()) != PGRES_TUPLES_OK) return statementError(conn, meta.get());
            std::map<std::string, std::string> values;
            for (int i = 0; i < PQntuples(meta.get()); ++i)
                values[PostgresTransaction::text(meta.get(), i, 0)] = PostgresTransaction::text(meta.get(), i, 1);
            // The first device to get here creates the store's identity; later ones wait for the
            // advisory lock and then read the one it committed.
            if (!values.count("identity")) {
                std::string identity = UUID().uuidString();
                std::string sql = "INSERT INTO meta (key, value) VALUES ('identity', '" + identity + "'), ('schema', '" +
                                  std::to_string(kSchemaVersion) + "')";
                ResultPtr r(PQexec(conn, sql.c_str()));
                if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) return statementError(conn, r.get());
                values["identity"] = identity;
            } else if (values["schema"] != std::to_string(kSchemaVersion)) {
                // The error makes transactOn roll back, so a database of another version is left
                // as it was.
                return CKError(CKErrorCode::internalError, "the cloud server's database has another schema version");
            }
            identity_ = values["identity"];
            return std::nullopt;
        });
    }

    std::string storeIdentity() override { return identity_; }
    std::string describe() const override { return "server " + redacted_; }
    std::shared_ptr<void> listen(const std::string& device, ChangeListener listener, std::optional<CKError>* error) override {
        // Uses a connection of its own outside the pool, because listening needs one session that
        // stays open. The returned handle owns the thread, and dropping it stops the pushes.
        auto listening = std::make_shared<PostgresListener>(url_, device, std::move(listener));
        if (auto e = listening->start()) {
            if (error) *error = e;
            return nullptr;
        }
        return listening;
    }
    void setRedacted(std::string text) { redacted_ = std::move(text); }
    bool refusedCredentials() const { return refusedCredentials_; }

    std::optional<CKError> transact(const std::function<void(BackendTransaction&)>& body) override {
        std::unique_ptr<Connection> c;
        if (auto error = acquire(c)) return error;
        // The connection returns to the pool after success and after a reported failure alike. If
        // the body throws something other than BackendFailure, release() is skipped: the unwinding
        // closes the connection, and the server drops the open transaction.
        auto result = transactBody(*c, body);
        release(std::move(c));
        return result;
    }

private:
    std::optional<CKError> transactBody(Connection& c, const std::function<void(BackendTransaction&)>& body) {
        ResultPtr begin(PQexec(c.conn, "BEGIN"));
        if (!begin || PQresultStatus(begin.get()) != PGRES_COMMAND_OK) return statementError(c.conn, begin.get());
        PostgresTransaction txn(c);
        try {
            body(txn);
        } catch (const BackendFailure& failure) {
            // The outcome is not examined: the caller gets the error that caused the rollback, and
            // release() discards the connection if it broke.
            ResultPtr rollback(PQexec(c.conn, "ROLLBACK"));
            return failure.error;
        }
        ResultPtr commit(PQexec(c.conn, "COMMIT"));
        if (!commit || PQresultStatus(commit.get()) != PGRES_COMMAND_OK) return statementError(c.conn, commit.get());
        return std::nullopt;
    }

    // The counterpart of transact() for open(): the body works on the bare connection and returns
    // its error instead of throwing it.
    std::optional<CKError> transactOn(const std::function<std::optional<CKError>(PGconn*)>& body) {
        std::unique_ptr<Connection> c;
        if (auto error = acquire(c)) return error;
        ResultPtr begin(PQexec(c->conn, "BEGIN"));
        std::optional<CKError> error;
        if (!begin || PQresultStatus(begin.get()) != PGRES_COMMAND_OK) error = statementError(c->conn, begin.get());
        if (!error) error = body(c->conn);
        // A failed BEGIN arrives here as well, with `error` set and the body not run.
        ResultPtr end(PQexec(c->conn, error ? "ROLLBACK" : "COMMIT"));
        if (!error && (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK)) error = statementError(c->conn, end.get());
        release(std::move(c));
        return error;
    }

    // A pooled connection, or a new one. While the server cannot be reached, new connections
    // are tried again only after a backoff on the shared clock; requests meanwhile answer 3.
    std::optional<CKError> acquire(std::unique_ptr<Connection>& out) {
        {
            // This lock ends before PQconnectdb below, which can block for long; meanwhile other
            // requests can still take and return pooled connections.
            std::unique_lock lock(mutex_);
            while (!idle_.empty()) {
                out = std::move(idle_.back());
                idle_.pop_back();
                // This is the state libpq last saw, without asking the server. A connection known
                // to be broken is closed and the next one tried; a loss not yet noticed shows at
                // BEGIN.
                if (PQstatus(out->conn) == CONNECTION_OK) return std::nullopt;
                out.reset();
            }
            if (Clock::current()->now() < retryAt_)
                return CKError(CKErrorCode::networkUnavailable, "the cloud server cannot be reached");
        }
        auto c = std::make_unique<Connection>();
        c->conn = PQconnectdb(url_.c_str());
        if (PQstatus(c->conn) != CONNECTION_OK) {
            std::string message = PQerrorMessage(c->conn);
            std::lock_guard lock(mutex_);
            // A refused login sets no backoff, so the next request tries again at once and can
            // succeed as soon as the password is in place.
            if (credentialsRefused(message)) {
                refusedCredentials_ = true;
                return CKError(CKErrorCode::notAuthenticated,
                               "the cloud server refused the login: the password goes into libpq's password file "
                               "(~/.pgpass or $PGPASSFILE, mode 0600)");
            }
            // Consecutive failures wait 0.25, 0.5, 1, 2, 4 and then 8, the upper limit. Until
            // `retryAt_` requests are answered above without touching the network.
            backoff_ = std::min(backoff_ == 0 ? 0.25 : backoff_ * 2, 8.0);
            retryAt_ = Clock::current()->now() + backoff_;
            return CKError(CKErrorCode::networkUnavailable, "the cloud server cannot be reached");
        }
        // A statement gives up waiting for a lock after ten seconds, which statementError reports
        // as zoneBusy. The second setting silences the notices that CREATE ... IF NOT EXISTS
        // raises for tables already there.
        ResultPtr setup(PQexec(c->conn, "SET lock_timeout = '10s'; SET client_min_messages = warning"));
        std::lock_guard lock(mutex_);
        backoff_ = 0;
        retryAt_ = 0;
        refusedCredentials_ = false;
        out = std::move(c);
        return std::nullopt;
    }

    // A broken connection, or one beyond the pool's size, is closed when `c` goes out of scope.
    void release(std::unique_ptr<Connection> c) {
        if (PQstatus(c->conn) != CONNECTION_OK) return;
        std::lock_guard lock(mutex_);
        if (idle_.size() < kPoolSize) idle_.push_back(std::move(c));
    }

    std::string url_;
    std::string redacted_;
    std::string identity_;
    std::mutex mutex_;
    // Holds only connections that no request is using; one on loan belongs to its request until
    // release().
    std::vector<std::unique_ptr<Connection>> idle_;
    double backoff_ = 0;
    double retryAt_ = 0;
    bool refusedCredentials_ = false;
};

} // namespace

// The backend is handed out only once the schema, version and identity are settled. On failure the
// result is null and `openError`, if given, says why.
std::shared_ptr<CloudBackend> makePostgresBackend(const std::string& url, std::optional<CKError>* openError) {
    auto backend = std::make_shared<PostgresBackend>(url);
    if (auto error = backend->open()) {
        if (openError) *openError = error;
        return nullptr;
    }
    return backend;
}

} // namespace cloudkit
