#pragma once
// What every synced value offers the engine: its record type and ID, its full record, its
// reader, and the verdict of a fetched value against the library store. The nine conformances
// are SyncValue<V> over the model values (SyncRecords.h); the media item's is declared here,
// where the engine meets it first.

#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Sync/RecordKeys.h"
#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/Foundation/UUID.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CKRecordConvertible;
class LocalDBManager;
using SyncItem = std::shared_ptr<const CKRecordConvertible>;

// What a merge may know of the pass it runs in.
struct MergeContext {
    LocalDBManager* store = nullptr; // the app's when none
    // The pass has applied the parents' kinds: a parent still not stored is then known to be
    // absent, and its children go to the dirty-record cleaner. Until then they are only skipped.
    bool parentsApplied = false;
    // Parents whose apply failed in this pass: their children wait for the next pull.
    std::set<UUID> failedParents;
    // The file sources a media item must belong to; the engine's cached ones when none.
    std::optional<std::vector<FileSource>> fileSources;
};

struct LocalMergeOutcome {
    LocalMergeAction action = LocalMergeAction::nothing;
    SyncItem merged; // set exactly for save and update
    // The store could not be read, or a parent's apply failed: the value is left unapplied and
    // its batch reports failure, so that the change token stays.
    bool failed = false;
    // The value's parent is not stored here (see MergeContext::parentsApplied).
    bool parentMissing = false;
    // Handed to the dirty-record cleaner.
    bool sentToCleaner = false;
};

class CKRecordConvertible {
public:
    virtual ~CKRecordConvertible() = default;
    virtual std::string recordTypeName() const = 0; // the value type's name; only logged
    virtual CloudRecordType cloudRecordType() const = 0;
    virtual CKRecordID CKRecordId() const = 0;
    virtual bool hasChildRelation() const = 0;
    virtual std::optional<Date> crts() const = 0;
    virtual std::optional<Date> upts() const = 0;
    // A new record holding every key of the type, in the order of its key table.
    virtual CKRecord toCKRecord() const = 0;

    // The verdict against the library store, with the value to apply. A failed store read gives
    // `nothing` here; callers that keep their change token on failure use the outcome form.
    std::pair<LocalMergeAction, SyncItem> mergeLocalRecord() const {
        auto outcome = judge(MergeContext{});
        return {outcome.action, outcome.merged};
    }
    LocalMergeOutcome mergeLocalRecord(const MergeContext& context) const { return judge(context); }

protected:
    virtual LocalMergeOutcome judge(const MergeContext& context) const = 0;
};

// A value whose record needs its parent's record in the cloud first.
class ParentRelationRequired {
public:
    virtual ~ParentRelationRequired() = default;
    virtual std::optional<UUID> parentID() const = 0;
    virtual SyncItem parentRecord() const = 0;
};

// What each synced kind says once, in its record's source (SyncRecordKind<V> specialisations):
//   type, typeName, hasChildRelation; keys() (its key table, in write order); recordName(v)
//   and readName(name, v) (false when the name is none of the kind's); merge(v, context).
template <class V> struct SyncRecordKind;

template <class V> class SyncValue : public CKRecordConvertible {
public:
    using Kind = SyncRecordKind<V>;
    explicit SyncValue(V value) : value_(std::move(value)) {}
    const V& value() const { return value_; }

    // The reader: nothing when the record's name is not the kind's or a required key is absent.
    static std::optional<V> read(const CKRecord& record) {
        V v;
        if (!Kind::readName(record.recordID().recordName, v)) return std::nullopt;
        if (!RecordKeys::read(Kind::keys(), record, v)) return std::nullopt;
        return v;
    }

    std::string recordTypeName() const override { return Kind::typeName; }
    CloudRecordType cloudRecordType() const override { return Kind::type; }
    CKRecordID CKRecordId() const override {
        return CKRecordID{Kind::recordName(value_),
                          recordZoneID(Kind::type == CloudRecordType::MediaItem ? RecordZone::mediaItem
                                                                                : RecordZone::others)};
    }
    bool hasChildRelation() const override { return Kind::hasChildRelation; }
    std::optional<Date> crts() const override { return value_.createDate; }
    std::optional<Date> upts() const override { return value_.updateDate; }
    CKRecord toCKRecord() const override {
        return RecordKeys::write(Kind::keys(), value_, cloudRecordTypeName(Kind::type), CKRecordId());
    }

protected:
    LocalMergeOutcome judge(const MergeContext& context) const override {
        return Kind::merge(value_, context);
    }
    V value_;
};

// Record names of the kinds keyed by id: the id's upper-case text.
struct IdNamedRecord {
    template <class V> static std::string recordName(const V& v) {
        if constexpr (RecordKeys::IsOptional<decltype(v.id)>::value)
            return v.id ? v.id->uuidString() : std::string();
        else
            return v.id.uuidString();
    }
    template <class V> static bool readName(const std::string& name, V& v) {
        auto id = UUID::fromString(name);
        if (!id) return false;
        v.id = *id;
        return true;
    }
};

template <> struct SyncRecordKind<CloudSyncMediaItem> : IdNamedRecord {
    static constexpr CloudRecordType type = CloudRecordType::MediaItem;
    static constexpr const char* typeName = "CloudSyncMediaItem";
    static constexpr bool hasChildRelation = false;
    static const std::vector<RecordKeys::Key<CloudSyncMediaItem>>& keys();
    static LocalMergeOutcome merge(const CloudSyncMediaItem& v, const MergeContext& context);
};

// A media item as the engine pushes and pulls it: its parent is its file source.
class CloudSyncMediaItemRecord : public SyncValue<CloudSyncMediaItem>, public ParentRelationRequired {
public:
    explicit CloudSyncMediaItemRecord(CloudSyncMediaItem item) : SyncValue(std::move(item)) {}
    // The reader of a fetched media-item record; nothing when its name is no UUID.
    static std::shared_ptr<CloudSyncMediaItemRecord> fromRecord(const CKRecord& record);
    std::optional<UUID> parentID() const override { return value_.fileSourceID; }
    // Its file source as the library holds it now (the engine's store); none when the library
    // has none or cannot read it.
    SyncItem parentRecord() const override;
    const CloudSyncMediaItem& item() const { return value_; }
};

// The zone a record of the type lives in.
RecordZone recordZoneOf(CloudRecordType type);
