#pragma once
// What every synced value offers the engine: its record type, its record ID and its full
// record. The record conversions of the nine synced types land with the sync records; until
// then SyncRecordStandIn carries a record's identity and a few fields for any of them, and
// CloudSyncMediaItem converts its id, file source and dates only.

#include "Corvane_iOS/Model/CloudSyncMediaItem.h"
#include "Corvane_iOS/Sync/SyncTypes.h"
#include "Platform/CloudKit/CKRecord.h"
#include "Platform/Foundation/UUID.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CKRecordConvertible {
public:
    virtual ~CKRecordConvertible() = default;
    virtual std::string recordTypeName() const = 0; // only logged
    virtual CloudRecordType cloudRecordType() const = 0;
    virtual CKRecordID CKRecordId() const = 0;
    virtual CKRecord toCKRecord() const = 0;
    // The verdict against the library store, with the value to apply.
    virtual std::pair<LocalMergeAction, std::shared_ptr<const CKRecordConvertible>> mergeLocalRecord() const = 0;
};

using SyncItem = std::shared_ptr<const CKRecordConvertible>;

// A value whose record needs its parent's record in the cloud first.
class ParentRelationRequired {
public:
    virtual ~ParentRelationRequired() = default;
    virtual std::optional<UUID> parentID() const = 0;
    virtual SyncItem parentRecord() const = 0;
};

// Stand-in conversion for any of the nine types until the sync records land.
class SyncRecordStandIn : public CKRecordConvertible, public ParentRelationRequired {
public:
    SyncRecordStandIn(CloudRecordType type, UUID id, std::optional<double> updateDate = std::nullopt,
                      std::optional<UUID> parent = std::nullopt, SyncItem parentValue = nullptr,
                      std::map<std::string, CKFieldValue> fields = {})
        : type_(type), id_(id), updateDate_(updateDate), parent_(parent), parentValue_(std::move(parentValue)),
          fields_(std::move(fields)) {}

    // The reader of a fetched record; nothing for a record of another type or with an ID
    // that is no UUID.
    static std::shared_ptr<SyncRecordStandIn> fromRecord(const CKRecord& record);

    std::string recordTypeName() const override { return cloudRecordTypeName(type_); }
    CloudRecordType cloudRecordType() const override { return type_; }
    CKRecordID CKRecordId() const override;
    CKRecord toCKRecord() const override;
    std::pair<LocalMergeAction, SyncItem> mergeLocalRecord() const override;
    std::optional<UUID> parentID() const override { return parent_; }
    SyncItem parentRecord() const override { return parentValue_; }

    const UUID& id() const { return id_; }
    std::optional<double> updateDate() const { return updateDate_; }
    const std::map<std::string, CKFieldValue>& fields() const { return fields_; }

private:
    CloudRecordType type_;
    UUID id_;
    std::optional<double> updateDate_;
    std::optional<UUID> parent_;
    SyncItem parentValue_;
    std::map<std::string, CKFieldValue> fields_;
};

// A media item as the engine pushes it: its parent is its file source.
class CloudSyncMediaItemRecord : public CKRecordConvertible, public ParentRelationRequired {
public:
    explicit CloudSyncMediaItemRecord(CloudSyncMediaItem item, SyncItem fileSource = nullptr)
        : item_(std::move(item)), fileSource_(std::move(fileSource)) {}
    // The reader of a fetched media-item record; nothing without an id that is a UUID.
    static std::shared_ptr<CloudSyncMediaItemRecord> fromRecord(const CKRecord& record);
    std::string recordTypeName() const override { return "CloudSyncMediaItem"; }
    CloudRecordType cloudRecordType() const override { return CloudRecordType::MediaItem; }
    CKRecordID CKRecordId() const override;
    CKRecord toCKRecord() const override;
    std::pair<LocalMergeAction, SyncItem> mergeLocalRecord() const override;
    std::optional<UUID> parentID() const override { return item_.fileSourceID; }
    SyncItem parentRecord() const override { return fileSource_; }
    const CloudSyncMediaItem& item() const { return item_; }

private:
    CloudSyncMediaItem item_;
    SyncItem fileSource_;
};

// The zone a record of the type lives in.
RecordZone recordZoneOf(CloudRecordType type);
