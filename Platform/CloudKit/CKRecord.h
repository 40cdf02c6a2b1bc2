#pragma once
// Zone and record identities, typed field values, records and assets.

#include <algorithm>
#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// A record's fields in key order. Kept as one sorted vector: a record holds a few dozen keys
// and a pull decodes thousands of records, so one allocation per record beats one per key.
class CKFieldMap {
public:
    using value_type = std::pair<std::string, CKFieldValue>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    CKFieldMap() = default;
    CKFieldMap(std::initializer_list<value_type> items) {
        for (auto& item : items)
            (*this)[item.first] = item.second;
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void reserve(size_t n) { items_.reserve(n); }

    const_iterator find(std::string_view key) const {
        auto it = lowerBound(key);
        return it != items_.end() && it->first == key ? it : items_.end();
    }
    iterator find(std::string_view key) {
        auto it = lowerBound(key);
        return it != items_.end() && it->first == key ? it : items_.end();
    }
    size_t count(std::string_view key) const { return find(key) == items_.end() ? 0 : 1; }
    CKFieldValue& operator[](const std::string& key) {
        auto it = lowerBound(key);
        if (it == items_.end() || it->first != key) it = items_.emplace(it, key, CKFieldValue{});
        return it->second;
    }
    size_t erase(std::string_view key) {
        auto it = find(key);
        if (it == items_.end()) return 0;
        items_.erase(it);
        return 1;
    }
    // Fields read in key order go on at the end; any other is put in its place.
    void append(std::string&& key, CKFieldValue&& value) {
        if (items_.empty() || items_.back().first < key)
            items_.emplace_back(std::move(key), std::move(value));
        else
            (*this)[key] = std::move(value);
    }
    bool operator==(const CKFieldMap&) const = default;

private:
    const_iterator lowerBound(std::string_view key) const {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const value_type& a, std::string_view k) { return a.first < k; });
    }
    iterator lowerBound(std::string_view key) {
        return std::lower_bound(items_.begin(), items_.end(), key,
                                [](const value_type& a, std::string_view k) { return a.first < k; });
    }
    std::vector<value_type> items_;
};

// A record remembers which keys were assigned since it was made or fetched, in assignment
// order. An assigned nil is "assigned, no value": a save removes that key in the store, while
// keys never assigned keep what the store holds. Keys are case-sensitive.
class CKRecord {
public:
    CKRecord(std::string recordType, CKRecordID recordID)
        : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}
    // As fetched: holds `fields`, nothing assigned.
    CKRecord(std::string recordType, CKRecordID recordID, CKFieldMap fields)
        : recordType_(std::move(recordType)), recordID_(std::move(recordID)), fields_(std::move(fields)) {}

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
    const CKFieldMap& fields() const { return fields_; }
    // Assigned keys, values and nils alike, in the order of their first assignment.
    const std::vector<std::string>& changedKeys() const { return changedKeys_; }
    // Assigned keys that hold no value.
    std::vector<std::string> clearedKeys() const;
    // As fetched: nothing assigned since.
    void resetChangedKeys() { changedKeys_.clear(), nilAssigned_ = false; }

private:
    void markChanged(const std::string& key);
    std::string recordType_;
    CKRecordID recordID_;
    CKFieldMap fields_;
    std::vector<std::string> changedKeys_;
    // No nil assigned since the last reset: no key is cleared, without a lookup per key.
    bool nilAssigned_ = false;
};
