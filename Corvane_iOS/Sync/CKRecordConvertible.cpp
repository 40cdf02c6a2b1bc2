// The media-item record and its merge.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <algorithm>

// Links media items to cloud sync: it picks the zone for a record type, builds an item from a
// cloud record, finds the file source it belongs to, and decides how an incoming item meets the
// local database. The merge hands back an action and the record to store, an empty outcome when
// there is nothing to do, or a mark that the parent is missing.
RecordZone recordZoneOf(CloudRecordType type) {
    return type == CloudRecordType::MediaItem ? RecordZone::mediaItem : RecordZone::others;
}

std::shared_ptr<CloudSyncMediaItemRecord> CloudSyncMediaItemRecord::fromRecord(const CKRecord& record) {
    auto item = read(record);
    return item ? std::make_shared<CloudSyncMediaItemRecord>(std::move(*item)) : nullptr;
}

SyncItem CloudSyncMediaItemRecord::parentRecord() const {
    // Null stands for three cases alike: no source id, a failed read, and a source that is not in
    // the store.
    if (!value_.fileSourceID) return nullptr;
    auto source = SyncEngine::shared().pullStore().fetchFileSource(*value_.fileSourceID);
    if (!source.ok() || !*source) return nullptr;
    return std::make_shared<FileSourceRecord>(**source);
}

LocalMergeOutcome SyncRecordKind<CloudSyncMediaItem>::merge(const CloudSyncMediaItem& v,
                                                            const MergeContext& context) {
    auto& store = RecordMerges::storeOf(context);
    auto local = store.fetchMediaItem(v.id, false);
    if (!local.ok()) return RecordMerges::failed();
    LocalMergeAction action;
    if (!*local) {
        action = LocalMergeAction::save;
        if (v.path && v.fileSourceID) {
            // A failed re-key read is not "no such file": saving would store the file twice.
            auto rekeyed = store.updateMediaItemId(v.id, *v.fileSourceID, *v.path);
            if (!rekeyed.ok()) return RecordMerges::failed();
            if (*rekeyed) {
                CXLogger::info("[SyncEngine] local item id and cloud item id is different, but with same "
                               "file source id: " +
                               v.fileSourceID->uuidString() + ", path: " + *v.path);
                // The file was already known under another id, so the item now updates that entry
                // instead of adding a second one.
                action = LocalMergeAction::update;
            }
        }
    } else {
        auto& localDate = (*local)->updateDate;
        // The local item wins only when both dates exist and the cloud's is not later, so equal
        // dates change nothing. If either date is missing, the cloud item is taken.
        if (localDate && v.updateDate && !(*v.updateDate > *localDate)) return {};
        action = LocalMergeAction::update;
    }
    if (!v.fileSourceID) return {};
    // A list supplied by the context takes precedence over the engine's cached one.
    auto sources = context.fileSources ? *context.fileSources : SyncEngine::shared().cachedFileSources();
    auto source = std::find_if(sources.begin(), sources.end(),
                               [&](const FileSource& s) { return s.id == *v.fileSourceID; });
    if (source == sources.end()) {
        LocalMergeOutcome outcome;
        outcome.parentMissing = true;
        return outcome;
    }
    auto merged = v;
    // The enabled flag follows the local file source, whatever value the cloud item carries.
    merged.isEnable = source->isEnable;
    LocalMergeOutcome outcome;
    outcome.action = action;
    outcome.merged = std::make_shared<CloudSyncMediaItemRecord>(std::move(merged));
    return outcome;
}
