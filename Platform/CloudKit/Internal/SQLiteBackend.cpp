// The file back end. Every process that names the file opens it; WAL lets readers run beside
// the one writer, and the busy timeout makes writers queue instead of failing at once.

#include "Platform/CloudKit/Internal/CloudBackend.h"
#include "Platform/CloudKit/Internal/LocalPushSocket.h"
#include "Platform/Foundation/ContainerFile.h"
#include "Platform/Foundation/DamagedFileAside.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/UUID.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

namespace cloudkit {
namespace {

// Written as text into the meta table when a store is first made. open() refuses a file that
// carries any other value, or an identity without this entry, but doesn't count it as damaged, so
// such a file stays where it is.
constexpr int kSchemaVersion = 1;

// Run on each open, so every statement has to be harmless on a store that already has its tables.
// The index on (zone, sequence) serves changesAfter(), and the CHECK on slot keeps the secret
// table to one row at most.
const char* kSchema = R"SQL(
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS zones (name TEXT PRIMARY KEY, generation INTEGER NOT NULL,
  sequence INTEGER NOT NULL, live INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS records (zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  fields BLOB NOT NULL, sequence INTEGER NOT NULL, PRIMARY KEY (zone, name));
CREATE INDEX IF NOT EXISTS records_by_sequence ON records (zone, sequence);
CREATE TABLE IF NOT EXISTS tombstones (zone TEXT NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,
  sequence INTEGER NOT NULL, PRIMARY KEY (zone, name));
CREATE TABLE IF NOT EXISTS subscriptions (id TEXT PRIMARY KEY, zone TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS devices (id TEXT PRIMARY KEY);
CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value BLOB NOT NULL, device TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS secret (slot INTEGER PRIMARY KEY CHECK (slot = 1), value BLOB NOT NULL);
)SQL";

// The low byte of a SQLite result is its primary code, the higher bits only refine it: 517
// (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY, and so maps to zoneBusy. The text is the
// connection's latest error, so call this before anything else runs on the connection.
CKError mapResult(sqlite3* db, int rc) {
    int primary = rc & 0xff;
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return CKError(CKErrorCode::zoneBusy, "store busy: " + text);
    if (primary == SQLITE_FULL) return CKError(CKErrorCode::quotaExceeded, "store full: " + text);
    return CKError(CKErrorCode::internalError, "store error: " + text);
}

// A short-lived hold on a statement that SQLiteBackend caches and finalizes. Binding positions
// count from 1, columns from 0. Two of these for the same SQL must not be alive together, because
// they would share one cursor and one set of bindings.
class Statement {
public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    // Resetting ends the read even when the caller stopped before the last row, and clearing the
    // bindings keeps one call's values from reaching the next user of the cached statement.
    ~Statement() { sqlite3_reset(stmt_), sqlite3_clear_bindings(stmt_); }
    Statement& text(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary string,
        // such as the JSON that records() builds, may be bound.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& blob(int i, const std::vector<uint8_t>& v) {
        sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // True means a row is ready to read, false that the statement has finished. Everything else is
    // thrown as BackendFailure, which transact() turns into a rollback and a returned error.
    bool step() {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw BackendFailure{mapResult(db_, rc)};
    }
    void run() {
        while (step()) {
        }
    }
    int64_t columnInt(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string columnText(int i) {
        // The text is fetched before its size, so that the size counts the bytes of the converted
        // text. Taking the length from SQLite also keeps text after an embedded zero byte. NULL
        // reads as an empty string.
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, sqlite3_column_bytes(stmt_, i)) : std::string();
    }
    // Valid until the next step.
    std::string_view columnView(int i) {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string_view(p, sqlite3_column_bytes(stmt_, i)) : std::string_view();
    }
    sqlite3_stmt* handle() const { return stmt_; }
    std::vector<uint8_t> columnBlob(int i) {
        // SQLite gives a null pointer for a zero-length blob as well as for NULL, and both come
        // back as an empty vector.
        auto p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, i));
        return p ? std::vector<uint8_t>(p, p + sqlite3_column_bytes(stmt_, i)) : std::vector<uint8_t>();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

// One connection to one store file. BackendTransaction is a private base, so outside callers reach
// the row operations only through the reference transact() passes to its body, with the mutex held
// and a transaction open.
class SQLiteBackend final : public CloudBackend, private BackendTransaction {
public:
    SQLiteBackend(std::string path) : path_(std::move(path)) {}
    ~SQLiteBackend() override {
        // Statements are finalized before the connection they belong to is closed. The handle can
        // be set even after a failed open, so it is tested by itself.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        if (db_) sqlite3_close_v2(db_);
    }

    // To be called once, before any other use. The order matters: links are moved away, the file
    // is created with its mode, SQLite opens it, the damage check runs, and only then do the
    // journal mode and schema get written.
    std::optional<CKError> open() {
        // Links in the place of the file or its journals are set aside, never followed.
        ContainerFile::setAsideLinksOfDatabase(path_);
        struct stat info {};
        // A missing file makes stat fail and passes on to be created below. A folder, for
        // instance, fills damage_, which lets makeSQLiteBackend try to set it aside.
        if (::stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            damage_ = "not a file";
            return CKError(CKErrorCode::internalError, "the cloud store is not a file");
        }
        // Owner-only from the first byte: the file holds the account's whole library.
        {
            auto file = ContainerFile::openFile(path_, O_RDWR | O_CREAT, 0600);
            if (!file) return CKError(CKErrorCode::internalError, "cannot open the cloud store file");
            ::fchmod(file->get(), 0600);
        }
        // There is no SQLITE_OPEN_CREATE because the file already exists by now, with its mode
        // set. NOFOLLOW makes SQLite refuse a link that has appeared at the path since the earlier
        // step.
        int rc =
            sqlite3_open_v2(path_.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
        if (rc != SQLITE_OK) return mapResult(db_, rc);
        // In milliseconds: a lock held by another connection is waited for up to five seconds
        // before SQLITE_BUSY comes back as zoneBusy.
        sqlite3_busy_timeout(db_, 5000);
        // Before anything writes to it: a damaged file is kept as it is.
        damage_ = damageOf(db_);
        // A filled damage_ is what tells makeSQLiteBackend that the file may be replaced. The
        // other errors here leave it empty, so the file is kept in place.
        if (damage_)
            return CKError(CKErrorCode::internalError, "the cloud store file is damaged: " + *damage_);
        // Outside a transaction, so a failure here (a store busy past the timeout) is answered
        // like any request's instead of escaping.
        try {
            // SQLite can't switch to WAL inside a transaction. The mode stays with the file, while
            // synchronous belongs to the connection and must be set on each open. With WAL, NORMAL
            // can lose the latest commits in a power cut but keeps the database consistent.
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
        } catch (const BackendFailure& failure) {
            return failure.error;
        }
        // Tables and identity are made in one write transaction. When two processes open a new
        // file together, the second waits and then finds the first one's identity instead of
        // making its own.
        return transact([&](BackendTransaction&) {
            exec(kSchema);
            auto identity = metaValue("identity");
            if (!identity) {
                identity = UUID().uuidString();
                setMeta("identity", *identity);
                setMeta("schema", std::to_string(kSchemaVersion));
            } else if (metaValue("schema") != std::to_string(kSchemaVersion)) {
                // Throwing rolls the transaction back, so the refused file doesn't keep anything
                // this open did to its tables.
                throw BackendFailure{CKError(CKErrorCode::internalError, "the cloud store file has another schema version")};
            }
            identity_ = *identity;
        });
    }

    // Why open() found the file unusable as a store (damaged, not SQLite, not a file); nothing
    // when it opened or failed for another reason (busy, another schema version, no room).
    const std::optional<std::string>& damage() const { return damage_; }

    std::string storeIdentity() override { return identity_; }
    std::string describe() const override { return "file " + path_; }

    // Runs the body between BEGIN and COMMIT and returns nothing on success. A BackendFailure from
    // any row operation undoes the whole body. The body must not call transact() again: the
    // recursive mutex would let the same thread in, but SQLite refuses a BEGIN inside a
    // transaction.
    std::optional<CKError> transact(const std::function<void(BackendTransaction&)>& body) override {
        // Declared outside the locked block so the pushes go out after the mutex is released, and
        // a slow send doesn't hold up other threads' transactions.
        std::set<std::pair<std::string, std::string>> notices;
        {
            std::lock_guard lock(mutex_);
            // Notices left from a transaction that rolled back must not be sent with this one. The
            // tombstone answers are dropped too, since another process may have written since they
            // were read.
            pendingNotices_.clear();
            tombstonesInZone_.clear();
            // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the
            // first write, where a busy store could fail the body halfway through.
            int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return mapResult(db_, rc);
            try {
                body(*this);
                rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
                if (rc != SQLITE_OK) {
                    // The message is read before the ROLLBACK, which would replace it. The
                    // ROLLBACK is needed because a COMMIT that fails as busy leaves the
                    // transaction open, and the next BEGIN would then fail.
                    auto error = mapResult(db_, rc);
                    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                    return error;
                }
            } catch (const BackendFailure& failure) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return failure.error;
            }
            // Reached only after a successful COMMIT, so a change that was rolled back is never
            // announced.
            notices.swap(pendingNotices_);
        }
        // After the commit, so that a device pushed finds the change when it pulls.
        for (auto& [zone, device] : notices) sendLocalPush(pushFolder(), zone, device);
        return std::nullopt;
    }

    std::shared_ptr<void> listen(const std::string& device, ChangeListener listener, std::optional<CKError>* error) override {
        // Uses the same folder transact() sends to, which is how a change made by one process
        // reaches a listener in another.
        return listenOnLocalSocket(pushFolder(), device, std::move(listener), error);
    }

private:
    // SQLite's word on the file: nothing when it reads as a sound database (an empty file is one).
    // The quick check reads every page, so a damaged page far inside is found before sync relies
    // on it.
    static std::optional<std::string> damageOf(sqlite3* db) {
        sqlite3_stmt* stmt = nullptr;
        std::optional<std::string> verdict;
        int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
        // A sound file gives one row, "ok". Otherwise the rows describe problems, and the first is
        // enough for a verdict.
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                if (!text || std::string_view(text) != "ok") verdict = text ? text : "failed check";
            }
        }
        // A file that can't be read as a database fails here instead of returning a row. Other
        // errors, such as a busy store, give no verdict, so a locked file isn't mistaken for a
        // damaged one. The message is copied before finalize can change it.
        if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) verdict = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return verdict;
    }

    void exec(const char* sql) {
        char* message = nullptr;
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
        // The separate message is dropped because mapResult reads the same text from the
        // connection. Freeing null is allowed.
        sqlite3_free(message);
        if (rc != SQLITE_OK) throw BackendFailure{mapResult(db_, rc)};
    }
    // Compiles each SQL text once and keeps it for the life of the connection. The cache key is
    // the pointer, not the characters, so pass string literals only: a buffer built at run time
    // could reuse an address and get another query's statement.
    Statement prepare(const char* sql) {
        auto& stmt = statements_[sql];
        if (!stmt) {
            // On failure SQLite leaves stmt null, so the next call compiles again instead of using
            // a broken entry.
            int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
            if (rc != SQLITE_OK) throw BackendFailure{mapResult(db_, rc)};
        }
        return Statement(db_, stmt);
    }
    std::optional<std::string> metaValue(const std::string& key) {
        auto s = prepare("SELECT value FROM meta WHERE key = ?1");
        s.text(1, key);
        if (s.step()) return s.columnText(0);
        return std::nullopt;
    }
    void setMeta(const std::string& key, const std::string& value) {
        prepare("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)").text(1, key).text(2, value).run();
    }

    // BackendTransaction. The file has one writer at a time (BEGIN IMMEDIATE), which is the
    // zone lock as well.
    std::optional<ZoneRow> zone(const std::string& name, bool) override {
        // The unnamed flag has no effect here. A row with live 0 is still returned, so callers can
        // tell a zone that isn't live from one that has no row.
        auto s = prepare("SELECT generation, sequence, live FROM zones WHERE name = ?1");
        s.text(1, name);
        if (!s.step()) return std::nullopt;
        return ZoneRow{s.columnInt(0), s.columnInt(1), s.columnInt(2) != 0};
    }
    void putZone(const std::string& name, const ZoneRow& row) override {
        prepare("INSERT OR REPLACE INTO zones (name, generation, sequence, live) VALUES (?1, ?2, ?3, ?4)")
            .text(1, name).integer(2, row.generation).integer(3, row.sequence).integer(4, row.live ? 1 : 0).run();
    }
    // Leaves the row in zones, so the generation and sequence outlast the contents.
    void removeZoneContents(const std::string& name) override {
        prepare("DELETE FROM records WHERE zone = ?1").text(1, name).run();
        prepare("DELETE FROM tombstones WHERE zone = ?1").text(1, name).run();
        // The cached answer must follow the delete. False is exact here, and later saves in this
        // transaction skip their tombstone delete.
        tombstonesInZone_[name] = false;
        prepare("DELETE FROM subscriptions WHERE zone = ?1").text(1, name).run();
    }
    std::optional<RecordRow> record(const std::string& zone, const std::string& name) override {
        auto s = prepare("SELECT type, fields, sequence FROM records WHERE zone = ?1 AND name = ?2");
        s.text(1, zone).text(2, name);
        if (!s.step()) return std::nullopt;
        return RecordRow{s.columnText(0), s.columnBlob(1), s.columnInt(2)};
    }
    // One statement for a request's records instead of one per record; the names travel as a
    // JSON array, so no name is ever part of the SQL.
    std::map<std::string, RecordRow> records(const std::string& zone,
                                             const std::vector<std::string>& names) override {
        // Names without a record are simply absent from the result, and a name asked for twice
        // appears once.
        std::map<std::string, RecordRow> out;
        auto s = prepare("SELECT name, type, fields, sequence FROM records WHERE zone = ?1 AND name IN "
                         "(SELECT value FROM json_each(?2))");
        s.text(1, zone).text(2, nlohmann::json(names).dump());
        while (s.step())
            out.emplace(s.columnText(0), RecordRow{s.columnText(1), s.columnBlob(2), s.columnInt(3)});
        return out;
    }
    void putRecord(const std::string& zone, const std::string& name, const RecordRow& row) override {
        prepare("INSERT OR REPLACE INTO records (zone, name, type, fields, sequence) VALUES (?1, ?2, ?3, ?4, ?5)")
            .text(1, zone).text(2, name).text(3, row.type).blob(4, row.fields).integer(5, row.sequence).run();
        // A name is either a record or a tombstone. If both stayed, changesAfter() would report
        // the same name as present and deleted.
        removeTombstone(zone, name);
    }
    // Writes no tombstone. The caller adds one with putTombstone() when the deletion has to show
    // up in changesAfter().
    void removeRecord(const std::string& zone, const std::string& name) override {
        prepare("DELETE FROM records WHERE zone = ?1 AND name = ?2").text(1, zone).text(2, name).run();
    }
    void putTombstone(const std::string& zone, const std::string& name, const std::string& type,
                      int64_t sequence) override {
        prepare("INSERT OR REPLACE INTO tombstones (zone, name, type, sequence) VALUES (?1, ?2, ?3, ?4)")
            .text(1, zone).text(2, name).text(3, type).integer(4, sequence).run();
        // Without this, a false cached earlier in the transaction would make a later putRecord()
        // of this name leave the tombstone behind.
        tombstonesInZone_[zone] = true;
    }
    void removeTombstone(const std::string& zone, const std::string& name) override {
        if (!mayHoldTombstones(zone)) return;
        prepare("DELETE FROM tombstones WHERE zone = ?1 AND name = ?2").text(1, zone).text(2, name).run();
    }
    // Every save clears a tombstone of its name, and most zones hold none: asked once per
    // transaction (the one writer's, so the answer holds until it ends) instead of a delete per save.
    bool mayHoldTombstones(const std::string& zone) {
        auto it = tombstonesInZone_.find(zone);
        if (it == tombstonesInZone_.end()) {
            auto s = prepare("SELECT EXISTS (SELECT 1 FROM tombstones WHERE zone = ?1)");
            s.text(1, zone);
            it = tombstonesInZone_.emplace(zone, s.step() && s.columnInt(0) != 0).first;
        }
        // True may be out of date once the last tombstone has gone, which costs only a delete that
        // matches nothing. False must be exact, which is why putTombstone() updates the entry.
        return it->second;
    }
    // Hands over changes in rising sequence order, strictly after the given one. With records at 5
    // and 9, a tombstone at 7, sequence 5 and limit 2, take sees 7 and then 9. ORDER BY 4 is the
    // sequence column, and the constant fifth column marks deletions.
    void changesAfter(const std::string& zone, int64_t sequence, bool withTombstones, int64_t limit,
                      const std::function<bool(const ChangeView&)>& take) override {
        auto s = withTombstones
                     ? prepare("SELECT name, type, fields, sequence, 0 FROM records WHERE zone = ?1 AND sequence > ?2 "
                               "UNION ALL SELECT name, type, x'', sequence, 1 FROM tombstones WHERE zone = ?1 AND "
                               "sequence > ?2 ORDER BY 4 LIMIT ?3")
                     : prepare("SELECT name, type, fields, sequence, 0 FROM records WHERE zone = ?1 AND sequence > ?2 "
                               "ORDER BY 4 LIMIT ?3");
        s.text(1, zone).integer(2, sequence).integer(3, limit);
        while (s.step()) {
            // The name, type and fields point into SQLite's current row and are valid only during
            // the call to take, which must copy what it keeps. This spares a copy of each record's
            // fields.
            ChangeView change{s.columnView(0), s.columnView(1),    nullptr, 0,
                              s.columnInt(3),  s.columnInt(4) != 0};
            change.fields = static_cast<const uint8_t*>(sqlite3_column_blob(s.handle(), 2));
            change.fieldsSize = static_cast<size_t>(sqlite3_column_bytes(s.handle(), 2));
            // Returning false ends the walk early, and the Statement's destructor resets the
            // unfinished query.
            if (!take(change)) break;
        }
    }
    void putSubscription(const SubscriptionRow& row) override {
        prepare("INSERT OR REPLACE INTO subscriptions (id, zone) VALUES (?1, ?2)").text(1, row.id).text(2, row.zone).run();
    }
    bool removeSubscription(const std::string& id) override {
        prepare("DELETE FROM subscriptions WHERE id = ?1").text(1, id).run();
        // Counts the rows of the latest write on this connection, so it must directly follow the
        // delete. False means the id wasn't there.
        return sqlite3_changes(db_) > 0;
    }
    std::vector<SubscriptionRow> subscriptions() override {
        std::vector<SubscriptionRow> out;
        auto s = prepare("SELECT id, zone FROM subscriptions ORDER BY id");
        while (s.step()) out.push_back({s.columnText(0), s.columnText(1)});
        return out;
    }
    void putDevice(const std::string& id) override {
        // IGNORE makes registering a known device again do nothing.
        prepare("INSERT OR IGNORE INTO devices (id) VALUES (?1)").text(1, id).run();
    }
    std::optional<std::vector<uint8_t>> keyValue(const std::string& key) override {
        auto s = prepare("SELECT value FROM kv WHERE key = ?1");
        s.text(1, key);
        // Nothing means the key was never stored, while a stored empty value comes back as an
        // empty vector.
        if (!s.step()) return std::nullopt;
        return s.columnBlob(0);
    }
    // The device is replaced along with the value, so keyValueWriters() names the writer of the
    // current value, not of earlier ones.
    void putKeyValue(const std::string& key, const std::vector<uint8_t>& value, const std::string& device) override {
        prepare("INSERT OR REPLACE INTO kv (key, value, device) VALUES (?1, ?2, ?3)").text(1, key).blob(2, value).text(3, device).run();
    }
    std::vector<std::pair<std::string, std::string>> keyValueWriters() override {
        std::vector<std::pair<std::string, std::string>> out;
        auto s = prepare("SELECT key, device FROM kv ORDER BY key");
        while (s.step()) out.emplace_back(s.columnText(0), s.columnText(1));
        return out;
    }
    std::optional<std::vector<uint8_t>> secret() override {
        auto s = prepare("SELECT value FROM secret WHERE slot = 1");
        if (!s.step()) return std::nullopt;
        return s.columnBlob(0);
    }
    void offerSecret(const std::vector<uint8_t>& value) override {
        // The first offer wins: a second one meets slot 1 already taken and is ignored. A caller
        // that needs the value in force has to read secret() afterwards.
        prepare("INSERT OR IGNORE INTO secret (slot, value) VALUES (1, ?1)").blob(1, value).run();
    }

    void notifyChange(const std::string& zone, const std::string& device) override {
        // Only queued here, and sent by transact() after the commit. Being a set, it folds
        // repeats: 100 saves in one zone by one device make one push.
        pendingNotices_.emplace(zone, device);
    }

    std::string pushFolder() const {
        // The folder sits beside the store: "/a/b/store" gives "/a/b/Push", "/store" gives
        // "/Push", and a bare "store" gives "./Push".
        auto slash = path_.rfind('/');
        return (slash == std::string::npos ? std::string(".") : path_.substr(0, slash)) + "/Push";
    }

    std::string path_;
    std::string identity_;
    std::optional<std::string> damage_;
    std::set<std::pair<std::string, std::string>> pendingNotices_; // under mutex_
    std::map<std::string, bool> tombstonesInZone_;                 // under mutex_, this transaction's
    sqlite3* db_ = nullptr;
    std::recursive_mutex mutex_;
    // Keyed by the literal's address. The same text written in two places may get two entries,
    // which is harmless.
    std::map<const char*, sqlite3_stmt*> statements_;
};

} // namespace

namespace {

// Held while a damaged store is set aside: the devices of this machine share the file, and one
// that comes second must find the fresh store, not set that aside too.
class FolderLock {
public:
    explicit FolderLock(const std::string& file) {
        // The folder is locked, not the store, because the store file is the thing being moved: a
        // lock on it would go with the old file and not cover the new one.
        auto slash = file.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : file.substr(0, slash);
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Waits without a time limit until the other holder is done.
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        // Closing the descriptor releases the lock. O_CLOEXEC keeps a program started meanwhile
        // from inheriting it and holding it longer.
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

} // namespace

// Opens the store and, only when the file itself is damaged, moves it away and starts an empty
// one. Returns null with openError filled on failure. A filled setAside doesn't prove success,
// since the fresh store can still fail to open.
std::shared_ptr<CloudBackend> makeSQLiteBackend(const std::string& path, std::optional<CKError>* openError,
                                                std::optional<SetAsideStore>* setAside) {
    auto backend = std::make_shared<SQLiteBackend>(path);
    auto error = backend->open();
    if (error && backend->damage()) {
        // Closes the first connection before waiting for the lock, so this process doesn't keep
        // the damaged file open while another one moves it.
        backend.reset();
        FolderLock lock(path);
        // Looked at again under the lock: another process may have replaced the file during the
        // wait, and then this open succeeds and nothing is moved.
        backend = std::make_shared<SQLiteBackend>(path);
        error = backend->open();
        if (error && backend->damage()) {
            // Copied because damage() returns a reference into the backend, which the next line
            // destroys. The backend has to go first so that no connection is open on the file when
            // it is moved.
            const std::string reason = *backend->damage();
            backend.reset();
            std::string why;
            auto kept = setDamagedFileAside(path, &why);
            if (!kept) {
                NSLog("[CloudKit] the damaged cloud store " + path + " could not be set aside (" + why + ")");
                if (openError)
                    *openError =
                        CKError(CKErrorCode::internalError, "the cloud store file is damaged: " + reason);
                return nullptr;
            }
            NSLog("[CloudKit] the cloud store was damaged (" + reason + ") and is kept as " + *kept +
                  "; a new, empty store is started");
            if (setAside) *setAside = SetAsideStore{*kept, reason};
            backend = std::make_shared<SQLiteBackend>(path);
            // Still under the folder lock, so a process waiting for it finds the new store already
            // set up.
            error = backend->open();
        }
    }
    // Covers both a first failure without damage, such as a busy store, and a failure of either
    // reopening. The file is left in place in these cases, and the caller may try again.
    if (error) {
        if (openError) *openError = error;
        return nullptr;
    }
    return backend;
}

} // namespace cloudkit
