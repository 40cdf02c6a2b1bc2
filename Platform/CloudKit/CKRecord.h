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

class CKRecord {
public:
    CKRecord(std::string recordType, CKRecordID recordID)
        : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

    const std::string& recordType() const { return recordType_; }
    const CKRecordID& recordID() const { return recordID_; }

    const CKFieldValue* value(const std::string& key) const;
    void set(const std::string& key, CKFieldValue value) { fields_[key] = std::move(value); }
    void remove(const std::string& key) { fields_.erase(key); }
    std::optional<std::string> string(const std::string& key) const;
    std::optional<int64_t> integer(const std::string& key) const;
    std::vector<std::string> allKeys() const;
    const std::map<std::string, CKFieldValue>& fields() const { return fields_; }

private:
    std::string recordType_;
    CKRecordID recordID_;
    std::map<std::string, CKFieldValue> fields_;
};
