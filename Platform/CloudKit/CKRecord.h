#pragma once
// Zone and record identities, typed field values, records and assets.

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

inline constexpr const char* CKCurrentUserDefaultName = "__defaultOwner__";

struct CKRecordZoneID {
    std::string zoneName;
    std::string ownerName = CKCurrentUserDefaultName;
    auto operator<=>(const CKRecordZoneID&) const = default;
};

struct CKRecordZone {
    CKRecordZoneID zoneID;
    explicit CKRecordZone(CKRecordZoneID id) : zoneID(std::move(id)) {}
};

struct CKRecordID {
    std::string recordName;
    CKRecordZoneID zoneID;
    auto operator<=>(const CKRecordID&) const = default;
};

// A file held by the store. Saved from `fileURL`; a fetched asset's `fileURL` is a readable copy
// under Library/Caches/CloudKit.
struct CKAsset {
    std::string fileURL;
    bool operator==(const CKAsset&) const = default;
};

// Dates travel as seconds since 1970, like every stored date of the app.
struct CKDateValue {
    double secondsSince1970 = 0;
    bool operator==(const CKDateValue&) const = default;
};

using CKBytes = std::vector<uint8_t>;
using CKFieldValue = std::variant<int64_t, double, std::string, CKBytes, CKDateValue, CKAsset, std::vector<std::string>>;

// A record remembers which keys were assigned since it was made or fetched, in assignment
// order. An assigned nil is "assigned, no value": a save removes that key in the store, while
// keys never assigned keep what the store holds. Keys are case-sensitive.
class CKRecord {
public:
    CKRecord(std::string recordType, CKRecordID recordID)
        : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

    const std::string& recordType() const { return recordType_; }
    const CKRecordID& recordID() const { return recordID_; }

    const CKFieldValue* value(const std::string& key) const;
    void set(const std::string& key, CKFieldValue value);
    void setNil(const std::string& key);
    // Booleans are kept as the integer 0 or 1.
    void setBool(const std::string& key, bool value) { set(key, static_cast<int64_t>(value ? 1 : 0)); }
    void remove(const std::string& key);

    // Each gives absent for a missing key and for a value of another kind.
    std::optional<std::string> string(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::optional<double> doubleValue(const std::string& key) const;
    std::optional<CKDateValue> date(const std::string& key) const;
    // Only the integers 0 and 1.
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::vector<std::string>> strings(const std::string& key) const;

    std::vector<std::string> allKeys() const;
    const std::map<std::string, CKFieldValue>& fields() const { return fields_; }
    // Assigned keys, values and nils alike, in the order of their first assignment.
    const std::vector<std::string>& changedKeys() const { return changedKeys_; }
    // Assigned keys that hold no value.
    std::vector<std::string> clearedKeys() const;
    // As fetched: nothing assigned since.
    void resetChangedKeys() { changedKeys_.clear(); }

private:
    void markChanged(const std::string& key);
    std::string recordType_;
    CKRecordID recordID_;
    std::map<std::string, CKFieldValue> fields_;
    std::vector<std::string> changedKeys_;
};
