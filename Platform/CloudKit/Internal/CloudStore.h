#pragma once
// The store's rules over a back end: zones with generations and sequences, change tokens,
// changed-keys merges, tombstones, atomic requests, and the test hooks. Called on the layer's
// queues; thread-safe.

#include "Platform/CloudKit/CKContainer.h"
#include "Platform/CloudKit/CKError.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/CloudKit/CKServerChangeToken.h"
#include "Platform/CloudKit/Internal/CloudBackend.h"
#include "Platform/CloudKit/Internal/FieldCoding.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cloudkit {

struct RecordResult {
    CKRecordID id;
    std::optional<CKRecord> record; // the saved record, as stored after the merge (when asked for)
    std::optional<CKError> error;
};

struct ModifyOutcome {
    std::vector<RecordResult> saved;
    std::vector<RecordResult> deleted;
    std::optional<CKError> error; // 2 with the items' errors when any item failed
};

// One page of a zone's changes. Its token is the position after the page: the zone's own
// position once nothing more is to come, else the last change handed over (so that fetching
// on from it misses nothing and hands over nothing twice).
struct ZoneChanges {
    std::vector<CKRecord> records;
    std::vector<std::pair<CKRecordID, std::string>> deletions; // id and record type
    std::optional<CKServerChangeToken> token;
    bool moreComing = false;
    std::optional<CKError> error;
};

// What one page may hold: the changes, and the encoded bytes of its records (a page holds at
// least one change, whatever its size).
struct ChangesPageLimit {
    static constexpr int64_t defaultChanges = 10000;
    static constexpr size_t defaultBytes = size_t(16) << 20;
    int64_t changes = defaultChanges;
    size_t bytes = defaultBytes;
};

class CloudStore : public std::enable_shared_from_this<CloudStore> {
public:
    // The store the current setting names: $LUMORA_CLOUD with a postgresql:// URL, else the
    // device setting "cloudStoreURL" with one, else the file in the cloud folder. Made again
    // when the choice changes.
    static std::shared_ptr<CloudStore> current();
    // The location current() would open, credentials removed (for logs and tests).
    static std::string currentLocationDescription();

    explicit CloudStore(std::string location);
    // The last store file any store of this process set aside.
    static std::optional<CKStoreSetAside> storeSetAside();

    // Without a back end (the server could not be reached yet) requests answer 3 and try again.
    std::optional<CKError> withBackend(const std::function<std::optional<CKError>(CloudBackend&)>& body);
    bool credentialsRefused() const { return credentialsRefused_; }
    bool unusableLocation() const { return unusable_.has_value(); }

    std::optional<CKError> fetchZone(const std::string& zone);
    std::map<std::string, std::optional<CKError>> saveZones(const std::vector<std::string>& zones);
    std::map<std::string, std::optional<CKError>> deleteZones(const std::vector<std::string>& zones, bool serverSide = false);
    std::map<std::string, std::optional<CKError>> saveSubscriptions(const std::vector<SubscriptionRow>& subscriptions);
    std::map<std::string, std::optional<CKError>> deleteSubscriptions(const std::vector<std::string>& ids);
    std::vector<SubscriptionRow> subscriptions(std::optional<CKError>* error);
    // Without `keepRecords` the results carry no saved record.
    ModifyOutcome modifyRecords(const std::vector<CKRecord>& saves, const std::vector<CKRecordID>& deletions,
                                bool atomic, const std::function<void(const CKRecordID&, double)>& progress,
                                bool keepRecords = true);
    // One page of the changes after `since` (none: the zone's records as they are, without
    // deletions).
    ZoneChanges fetchChanges(const CKRecordZoneID& zone, const std::optional<CKServerChangeToken>& since,
                             ChangesPageLimit limit = {});

    std::optional<CKError> putKeyValue(const std::string& key, const std::vector<uint8_t>& value, const std::string& device);
    // Every key with its value and writer.
    std::optional<CKError> keyValues(std::map<std::string, std::pair<std::vector<uint8_t>, std::string>>& out);
    // The account secret: the first value offered, given to every device afterwards.
    std::optional<CKError> exchangeSecret(const std::vector<uint8_t>& offer, std::vector<uint8_t>& kept);
    std::optional<CKError> registerDevice(const std::string& id);
    // Registers `device` and hands `deliver` (on the store's listening thread) the silent payload
    // of every subscription of a zone another device changed, until the handle goes.
    std::shared_ptr<void> listenForPushes(const std::string& device, std::function<void(const nlohmann::json&)> deliver,
                                          std::optional<CKError>* error);

    const std::string& location() const { return location_; }

private:
    std::string location_;
    std::shared_ptr<CloudBackend> backend_;
    std::optional<CKError> unusable_;
    bool credentialsRefused_ = false;
    std::mutex mutex_;
};

// Whether a hook asks the named request to fail; consumes the hook.
std::optional<CKError> takeInjectedFailure(const std::string& operation, const std::string& zone,
                                           const std::string& record);
bool takeRepeatedProgress(const std::string& recordName);
// Whether saves may pass the record size bound (a test hook).
std::atomic<bool>& oversizedAccepted();
// Keeps `completion` until a test releases held completions, when a hold matches; else hands
// it back to be run now.
std::optional<std::function<void()>> holdCompletion(const std::string& operation, const std::string& zone,
                                                    std::function<void()> completion);
struct AccountOverride {
    std::optional<CKAccountStatus> status;
    std::optional<CKError> error;
};
AccountOverride accountOverride();

// Fields to bytes and back (FieldCoding.h); assets are read into the store and fetched copies
// written under Library/Caches/CloudKit.
std::vector<uint8_t> encodeFields(const CKRecord& record);
// A fetched record: nothing assigned.
CKRecord decodeRecord(std::string type, CKRecordID id, const uint8_t* bytes, size_t size);

} // namespace cloudkit
