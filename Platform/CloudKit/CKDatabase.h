#pragma once
// The private database and its operations. An operation is made new for every request, added
// to the database, and completes exactly once on a queue of this layer (never the main queue).
// Quality of service is only recorded.

#include "Platform/CloudKit/CKError.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/CloudKit/CKServerChangeToken.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CKNotificationInfo {
    bool shouldSendContentAvailable = true; // silent pushes
};

struct CKRecordZoneSubscription {
    CKRecordZoneID zoneID;
    std::string subscriptionID;
    CKNotificationInfo notificationInfo;
};

class CKDatabaseOperation : public std::enable_shared_from_this<CKDatabaseOperation> {
public:
    virtual ~CKDatabaseOperation() = default;
    DispatchQoS qualityOfService = DispatchQoS::defaultQoS;
    virtual const char* operationName() const = 0;
    virtual void main() = 0; // runs the request on the layer's queue
};

class CKDatabase {
public:
    void add(std::shared_ptr<CKDatabaseOperation> operation);
    // Where requests go, credentials removed: "file:<path>" or "postgresql://user@host:port/db".
    std::string storeDescription() const;
};

class CKFetchRecordZonesOperation : public CKDatabaseOperation {
public:
    explicit CKFetchRecordZonesOperation(std::vector<CKRecordZoneID> ids) : recordZoneIDs(std::move(ids)) {}
    std::vector<CKRecordZoneID> recordZoneIDs;
    // The zones found; 26 (also per zone in partialErrorsByItemID) when one is missing.
    std::function<void(std::map<std::string, CKRecordZone>, std::optional<CKError>)> fetchRecordZonesCompletionBlock;
    const char* operationName() const override { return "CKFetchRecordZonesOperation"; }
    void main() override;
};

class CKModifyRecordZonesOperation : public CKDatabaseOperation {
public:
    CKModifyRecordZonesOperation(std::vector<CKRecordZone> save, std::vector<CKRecordZoneID> remove)
        : recordZonesToSave(std::move(save)), recordZoneIDsToDelete(std::move(remove)) {}
    std::vector<CKRecordZone> recordZonesToSave;
    std::vector<CKRecordZoneID> recordZoneIDsToDelete;
    std::function<void(std::vector<CKRecordZone>, std::vector<CKRecordZoneID>, std::optional<CKError>)>
        modifyRecordZonesCompletionBlock;
    const char* operationName() const override { return "CKModifyRecordZonesOperation"; }
    void main() override;
};

class CKModifySubscriptionsOperation : public CKDatabaseOperation {
public:
    CKModifySubscriptionsOperation(std::vector<CKRecordZoneSubscription> save, std::vector<std::string> remove)
        : subscriptionsToSave(std::move(save)), subscriptionIDsToDelete(std::move(remove)) {}
    std::vector<CKRecordZoneSubscription> subscriptionsToSave;
    std::vector<std::string> subscriptionIDsToDelete;
    std::function<void(std::vector<CKRecordZoneSubscription>, std::vector<std::string>, std::optional<CKError>)>
        modifySubscriptionsCompletionBlock;
    const char* operationName() const override { return "CKModifySubscriptionsOperation"; }
    void main() override;
};

enum class CKRecordSavePolicy { ifServerRecordUnchanged, changedKeys, allKeys };

class CKModifyRecordsOperation : public CKDatabaseOperation {
public:
    CKModifyRecordsOperation(std::vector<CKRecord> save, std::vector<CKRecordID> remove)
        : recordsToSave(std::move(save)), recordIDsToDelete(std::move(remove)) {}
    std::vector<CKRecord> recordsToSave;
    std::vector<CKRecordID> recordIDsToDelete;
    bool isAtomic = true;
    // Every policy is an upsert of the supplied keys: the store keeps no change tags.
    CKRecordSavePolicy savePolicy = CKRecordSavePolicy::changedKeys;
    std::function<void(const CKRecord&, double)> perRecordProgressBlock;
    std::function<void(const CKRecordID&, const std::optional<CKRecord>&, const std::optional<CKError>&)> perRecordSaveBlock;
    std::function<void(const CKRecordID&, const std::optional<CKError>&)> perRecordDeleteBlock;
    std::function<void(std::optional<CKError>)> modifyRecordsResultBlock;
    const char* operationName() const override { return "CKModifyRecordsOperation"; }
    void main() override;
};

class CKFetchRecordZoneChangesOperation : public CKDatabaseOperation {
public:
    CKFetchRecordZoneChangesOperation(CKRecordZoneID zone, std::optional<CKServerChangeToken> previous)
        : zoneID(std::move(zone)), previousServerChangeToken(std::move(previous)) {}
    CKRecordZoneID zoneID;
    // None delivers the whole zone, without deletions.
    std::optional<CKServerChangeToken> previousServerChangeToken;
    // The changes come a page at a time, each page's handed over (and its token told through
    // recordZoneChangeTokensUpdatedBlock) before the next is read, so a zone of any size is held
    // a page at a time. Without fetchAllChanges the operation ends after one page, moreComing
    // set when there is more. resultsLimit is the most changes a page holds; 0 keeps the
    // store's own page size.
    bool fetchAllChanges = true;
    int64_t resultsLimit = 0;
    std::function<void(const CKRecordID&, const std::optional<CKRecord>&, const std::optional<CKError>&)> recordWasChangedBlock;
    std::function<void(const CKRecordID&, const std::string& recordType)> recordWithIDWasDeletedBlock;
    std::function<void(const CKRecordZoneID&, const std::optional<CKServerChangeToken>&)> recordZoneChangeTokensUpdatedBlock;
    std::function<void(const CKRecordZoneID&, const std::optional<CKServerChangeToken>&, bool moreComing,
                       const std::optional<CKError>&)>
        recordZoneFetchResultBlock;
    std::function<void(std::optional<CKError>)> fetchRecordZoneChangesResultBlock;
    const char* operationName() const override { return "CKFetchRecordZoneChangesOperation"; }
    void main() override;
};

// A query of one zone (the default zone unless told) for the records of one type whose string
// field equals a text: the one predicate form the app asks ("name == %@"). Fetched assets are
// readable copies under Library/Caches/CloudKit. A default zone that was never written holds
// no records.
struct CKQuery {
    std::string recordType;
    std::string fieldName;
    std::string equalTo;
};

class CKQueryOperation : public CKDatabaseOperation {
public:
    static constexpr const char* defaultZoneName = "_defaultZone";
    explicit CKQueryOperation(CKQuery q) : query(std::move(q)) {}
    CKQuery query;
    CKRecordZoneID zoneID{defaultZoneName};
    // The zone is read a page at a time; this many changes a page (0: the store's own size).
    int64_t resultsLimit = 0;
    std::function<void(const CKRecordID&, const CKRecord&)> recordMatchedBlock;
    std::function<void(std::optional<CKError>)> queryResultBlock;
    const char* operationName() const override { return "CKQueryOperation"; }
    void main() override;
};
