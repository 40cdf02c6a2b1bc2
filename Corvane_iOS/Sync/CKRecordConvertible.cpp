#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/Model/FileSourceProviderType.h"

RecordZone recordZoneOf(CloudRecordType type) {
    return type == CloudRecordType::MediaItem ? RecordZone::mediaItem : RecordZone::others;
}

namespace {
std::string idText(const UUID& id) { return id.uuidString(); }
}

std::shared_ptr<SyncRecordStandIn> SyncRecordStandIn::fromRecord(const CKRecord& record) {
    auto type = ::cloudRecordType(record.recordType());
    auto id = UUID::fromString(record.recordID().recordName);
    if (!type || !id) return nullptr;
    std::optional<double> updateDate;
    if (auto* v = record.value("updateDate"))
        if (auto* d = std::get_if<CKDateValue>(v)) updateDate = d->secondsSince1970;
    std::optional<UUID> parent;
    if (auto text = record.string("parentID")) parent = UUID::fromString(*text);
    std::map<std::string, CKFieldValue> fields;
    for (auto& [key, value] : record.fields())
        if (key != "updateDate" && key != "parentID") fields[key] = value;
    return std::make_shared<SyncRecordStandIn>(*type, *id, updateDate, parent, nullptr, fields);
}

CKRecordID SyncRecordStandIn::CKRecordId() const { return CKRecordID{idText(id_), recordZoneID(recordZoneOf(type_))}; }

CKRecord SyncRecordStandIn::toCKRecord() const {
    CKRecord record(cloudRecordTypeName(type_), CKRecordId());
    for (auto& [key, value] : fields_) record.set(key, value);
    if (updateDate_) record.set("updateDate", CKDateValue{*updateDate_});
    if (parent_) record.set("parentID", idText(*parent_));
    return record;
}

std::pair<LocalMergeAction, SyncItem> SyncRecordStandIn::mergeLocalRecord() const {
    // The verdict against the store comes with the sync records; a stand-in value is new.
    return {LocalMergeAction::save, std::make_shared<SyncRecordStandIn>(*this)};
}

CKRecordID CloudSyncMediaItemRecord::CKRecordId() const {
    return CKRecordID{idText(item_.id), recordZoneID(RecordZone::mediaItem)};
}

CKRecord CloudSyncMediaItemRecord::toCKRecord() const {
    CKRecord record("MediaItem", CKRecordId());
    if (item_.fileSourceID) record.set("fileSourceID", idText(*item_.fileSourceID));
    if (item_.fileSourceProviderID) record.set("fileSourceProviderID", idText(*item_.fileSourceProviderID));
    if (item_.fileSourceProviderType) record.set("fileSourceProviderType", rawValue(*item_.fileSourceProviderType));
    if (item_.updateDate) record.set("updateDate", CKDateValue{item_.updateDate->timeIntervalSince1970()});
    if (item_.path) record.set("path", *item_.path);
    if (item_.fileName) record.set("fileName", *item_.fileName);
    return record;
}

std::pair<LocalMergeAction, SyncItem> CloudSyncMediaItemRecord::mergeLocalRecord() const {
    return {LocalMergeAction::save, std::make_shared<CloudSyncMediaItemRecord>(*this)};
}

std::shared_ptr<CloudSyncMediaItemRecord> CloudSyncMediaItemRecord::fromRecord(const CKRecord& record) {
    auto id = UUID::fromString(record.recordID().recordName);
    if (!id) return nullptr;
    CloudSyncMediaItem item;
    item.id = *id;
    if (auto text = record.string("fileSourceID")) item.fileSourceID = UUID::fromString(*text);
    if (auto text = record.string("fileSourceProviderID")) item.fileSourceProviderID = UUID::fromString(*text);
    if (auto text = record.string("fileSourceProviderType"))
        item.fileSourceProviderType = FileSourceProviderTypeFromRawValue(*text);
    if (auto* v = record.value("updateDate"))
        if (auto* d = std::get_if<CKDateValue>(v)) item.updateDate = Date::fromTimeIntervalSince1970(d->secondsSince1970);
    item.path = record.string("path");
    item.fileName = record.string("fileName");
    return std::make_shared<CloudSyncMediaItemRecord>(std::move(item));
}
