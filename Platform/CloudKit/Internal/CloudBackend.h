#pragma once
// The store under the cloud classes: the same tables and rules in a SQLite file and on a
// PostgreSQL server. Back ends offer rows inside one transaction; every rule of the store
// (sequences, tokens, merges, tombstones, atomic requests) is written once above them, in
// CloudStore.cpp, so both behave alike by construction.

#include "Platform/CloudKit/CKError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cloudkit {

// Thrown inside a transaction by a back end (or by the rules above it) to end the request with
// that code; the transaction is rolled back.
struct BackendFailure {
    CKError error;
};

struct ZoneRow {
    int64_t generation = 0;
    int64_t sequence = 0;
    bool live = false; // false: deleted, its generation kept so old tokens read as expired
};

struct RecordRow {
    std::string type;
    std::vector<uint8_t> fields; // encoded by FieldCoding
    int64_t sequence = 0;
};

// A change as the back end holds it: the views are valid only while it is handed over, so
// records are decoded straight from the back end's buffers.
struct ChangeView {
    std::string_view name;
    std::string_view type;
    const uint8_t* fields = nullptr; // encoded by FieldCoding
    size_t fieldsSize = 0;
    int64_t sequence = 0;
    bool deleted = false;
};

struct SubscriptionRow {
    std::string id;
    std::string zone;
};

class BackendTransaction {
public:
    virtual ~BackendTransaction() = default;
    // With `forUpdate` the zone's row stays locked until the transaction ends, so a zone's
    // changes commit in sequence order.
    virtual std::optional<ZoneRow> zone(const std::string& name, bool forUpdate) = 0;
    virtual void putZone(const std::string& name, const ZoneRow& row) = 0;
    virtual void removeZoneContents(const std::string& name) = 0;
    virtual std::optional<RecordRow> record(const std::string& zone, const std::string& name) = 0;
    // The stored ones of `names`, by name.
    virtual std::map<std::string, RecordRow> records(const std::string& zone, const std::vector<std::string>& names) {
        std::map<std::string, RecordRow> out;
        for (auto& name : names)
            if (auto row = record(zone, name)) out.emplace(name, std::move(*row));
        return out;
    }
    // Also clears a tombstone of that name: the record lives again.
    virtual void putRecord(const std::string& zone, const std::string& name, const RecordRow& row) = 0;
    virtual void removeRecord(const std::string& zone, const std::string& name) = 0;
    virtual void putTombstone(const std::string& zone, const std::string& name, const std::string& type,
                              int64_t sequence) = 0;
    virtual void removeTombstone(const std::string& zone, const std::string& name) = 0;
    // Hands `take` the records (and with `withTombstones` the deletions) changed after
    // `sequence`, in sequence order: at most `limit` of them, fewer when `take` answers false
    // (the rest are not read).
    virtual void changesAfter(const std::string& zone, int64_t sequence, bool withTombstones, int64_t limit,
                              const std::function<bool(const ChangeView&)>& take) = 0;
    virtual void putSubscription(const SubscriptionRow& row) = 0;
    virtual bool removeSubscription(const std::string& id) = 0;
    virtual std::vector<SubscriptionRow> subscriptions() = 0;
    virtual void putDevice(const std::string& id) = 0;
    virtual std::optional<std::vector<uint8_t>> keyValue(const std::string& key) = 0;
    virtual void putKeyValue(const std::string& key, const std::vector<uint8_t>& value, const std::string& device) = 0;
    virtual std::vector<std::pair<std::string, std::string>> keyValueWriters() = 0; // key, device
    virtual std::optional<std::vector<uint8_t>> secret() = 0;
    // Keeps the first value offered; later offers change nothing.
    virtual void offerSecret(const std::vector<uint8_t>& value) = 0;
    // Tells the other running devices that `zone` ("" for the key-value pairs) changed; sent
    // only when the transaction commits.
    virtual void notifyChange(const std::string& zone, const std::string& device) = 0;
};

// Hears changes committed by other devices: the zone ("" for the key-value pairs), or none
// after the listener had lost the store and listens again (anything may have changed).
using ChangeListener = std::function<void(const std::optional<std::string>& zone)>;

class CloudBackend {
public:
    virtual ~CloudBackend() = default;
    // Made once, with the schema; names this store in change tokens.
    virtual std::string storeIdentity() = 0;
    // Runs `body` in one transaction; a BackendFailure (from the body or the back end) rolls back
    // and is answered as the error. Back-end failures map to codes 3, 4, 23 and 25.
    virtual std::optional<CKError> transact(const std::function<void(BackendTransaction&)>& body) = 0;
    virtual std::string describe() const = 0; // for logs: never credentials
    // Hands `listener` (on a thread of its own) every change that a device other than `device`
    // commits, until the returned handle goes.
    virtual std::shared_ptr<void> listen(const std::string& device, ChangeListener listener, std::optional<CKError>* error) = 0;
};

// A damaged store file that was set aside for a fresh one.
struct SetAsideStore {
    std::string keptAt; // the damaged file, renamed beside the store, unchanged
    std::string reason; // SQLite's word on it
};

// The file back end: one SQLite file, owner-only, WAL, a busy timeout. A file that is damaged,
// not SQLite or not a file is set aside (`setAside` says where) and a fresh store is made.
std::shared_ptr<CloudBackend> makeSQLiteBackend(const std::string& path, std::optional<CKError>* openError,
                                                std::optional<SetAsideStore>* setAside = nullptr);
// The server back end over libpq. `url` carries no password (refused before this is called).
std::shared_ptr<CloudBackend> makePostgresBackend(const std::string& url, std::optional<CKError>* openError);

} // namespace cloudkit
