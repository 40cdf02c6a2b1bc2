/*
 * Collects the changes of one zone fetch in lists under a mutex, then applies them in one pass
 * through the engine's delegate. Providers, file sources, media servers and privacy folders go
 * first, in that order: repeats are collapsed, each record is merged against the local store, and
 * the results are handed over as created, updated and deleted. Records in the general lists then
 * go over unmerged, grouped by type. The appends must be finished before processAllRecords, which
 * works on a snapshot; its outcome tells whether everything was applied and whether file sources
 * changed.
 */
#include "Corvane_iOS/Sync/OtherZoneProcessor.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using Type = CloudRecordType;

// The record name serves as the key for collapsing repeats and is parsed back into a UUID where
// parents are tracked.
std::string idOf(const SyncItem& item) { return item->CKRecordId().recordName; }

std::optional<double> updateDateOf(const SyncItem& item) {
    if (auto d = item->upts()) return d->timeIntervalSince1970();
    return std::nullopt;
}

std::string describe(const SyncItem& item, Type type) {
    if (type != Type::FileSource) return idOf(item);
    // File sources are written out in full.
    std::string text = "FileSource(id: " + idOf(item);
    if (auto d = updateDateOf(item)) text += ", updateDate: " + std::to_string(*d);
    // The cast looks at the value the record really carries. If it holds something else, the text
    // stops after the id and the date.
    if (auto* v = dynamic_cast<const SyncValue<FileSource>*>(item.get())) {
        auto& source = v->value();
        text += ", name: " + source.name + ", path: " + source.path +
                ", providerId: " + source.providerId.uuidString();
    }
    return text + ")";
}

// Repeats of one id: a later updateDate wins, else the first to arrive stays.
std::vector<CreatedRecordInfo> collapse(const std::vector<CreatedRecordInfo>& infos, Type type, const std::string& lead) {
    std::vector<CreatedRecordInfo> kept;
    // Maps an id to its index in kept. An index stays valid when push_back reallocates the vector,
    // where a pointer or reference would not.
    std::map<std::string, size_t> position;
    for (auto& info : infos) {
        if (info.record->cloudRecordType() != type) continue;
        auto id = idOf(info.record);
        auto it = position.find(id);
        if (it == position.end()) {
            position.emplace(id, kept.size());
            kept.push_back(info);
            continue;
        }
        auto& existing = kept[it->second];
        CXLogger::info(lead + describe(info.record, type) + " with existing " + describe(existing.record, type));
        auto repeatDate = updateDateOf(info.record), keptDate = updateDateOf(existing.record);
        // Dates 100, 120, 110 leave the record of 120. Equal dates, or a date missing on either
        // side, leave the one already kept. The replacement takes over the slot of the first
        // arrival, so the order of ids does not change.
        if (repeatDate && keptDate && *repeatDate > *keptDate) existing = info;
    }
    return kept;
}

// The parents a value of the processor's own kinds names: none for providers and servers.
std::vector<std::pair<UUID, Type>> parentsOf(const SyncItem& item) {
    if (auto* v = dynamic_cast<const SyncValue<FileSource>*>(item.get()))
        return {{v->value().providerId, Type::FileSourceProvider}};
    if (auto* v = dynamic_cast<const SyncValue<PrivacyFolder>*>(item.get()))
        return {{v->value().fileSourceProviderID, Type::FileSourceProvider},
                {v->value().fileSourceID, Type::FileSource}};
    return {};
}

// Whether a parent is stored; nothing when the store cannot be read.
std::optional<bool> isStored(const std::pair<UUID, Type>& parent, LocalDBManager& store) {
    // The result has three states on purpose: a failed read must not look like an absent parent,
    // or a child could be judged an orphan because of a store error.
    if (parent.second == Type::FileSourceProvider) {
        auto stored = store.fetchFileSourceProvider(parent.first);
        if (!stored.ok()) return std::nullopt;
        return stored->has_value();
    }
    auto stored = store.fetchFileSource(parent.first);
    if (!stored.ok()) return std::nullopt;
    return stored->has_value();
}

// Describes one merge step. Its position in the steps array also selects the created and deleted
// lists for the same kind.
struct TypedStep {
    Type type;
    std::string name;      // of the step, in its repeat line
    std::string countLead; // its count line
    bool deletedBeforeUpdated; // the provider line counts in another order
};

} // namespace

OtherZoneProcessor::~OtherZoneProcessor() { CXLogger::info("[OtherZoneProcessor] deinit"); }

// Parents stand before the records that refer to them, such as a playlist before its items. The
// grouped passes walk this list, so a type left out of it would not be handed over.
const std::vector<CloudRecordType>& OtherZoneProcessor::creationOrder() {
    static const std::vector<Type> order{Type::FileSourceProvider, Type::FileSource, Type::MediaServer,
                                         Type::Playlist, Type::PlaylistMediaItem, Type::FavoriteMediaItem,
                                         Type::PrivacyFolder, Type::MediaItem, Type::HomeResource};
    return order;
}

// Not the plain reverse of the creation order, but children still precede parents: file sources go
// before their providers and playlist items before their playlists. A type missing here would not
// have its deletions handed over.
const std::vector<CloudRecordType>& OtherZoneProcessor::deletionOrder() {
    static const std::vector<Type> order{Type::MediaItem, Type::FileSource, Type::FileSourceProvider,
                                         Type::MediaServer, Type::PlaylistMediaItem, Type::Playlist,
                                         Type::FavoriteMediaItem, Type::PrivacyFolder, Type::HomeResource};
    return order;
}

// The argument only chooses the list. Records in the general list are later grouped by their own
// recordType field, so the two have to agree.
void OtherZoneProcessor::appendCreatedRecordInfo(CreatedRecordInfo info, CloudRecordType recordType) {
    std::lock_guard lock(mutex_);
    switch (recordType) {
    case Type::FileSourceProvider: lists_.createdFileSourceProviderRecordInfos.push_back(std::move(info)); break;
    case Type::FileSource: lists_.createdFileSourceRecordInfos.push_back(std::move(info)); break;
    case Type::MediaServer: lists_.createdMediaServerRecordInfos.push_back(std::move(info)); break;
    case Type::PrivacyFolder: lists_.createdPrivacyFolderRecordInfos.push_back(std::move(info)); break;
    default: lists_.createdRecordInfos.push_back(std::move(info));
    }
}

void OtherZoneProcessor::appendDeletedRecordInfo(DeletedRecordInfo info, CloudRecordType recordType) {
    std::lock_guard lock(mutex_);
    switch (recordType) {
    case Type::FileSourceProvider: lists_.deletedFileSourceProviderRecordInfos.push_back(std::move(info)); break;
    case Type::FileSource: lists_.deletedFileSourceRecordInfos.push_back(std::move(info)); break;
    case Type::MediaServer: lists_.deletedMediaServerRecordInfos.push_back(std::move(info)); break;
    case Type::PrivacyFolder: lists_.deletedPrivacyFolderRecordInfos.push_back(std::move(info)); break;
    default: lists_.deletedRecordInfos.push_back(std::move(info));
    }
}

// Updates of every kind share one list and skip the merge. The updates sent by the merge steps
// come from the created lists instead.
void OtherZoneProcessor::appendUpdatedRecordInfo(CreatedRecordInfo info) {
    std::lock_guard lock(mutex_);
    lists_.updatedRecordInfos.push_back(std::move(info));
}

void OtherZoneProcessor::markUnapplied() {
    std::lock_guard lock(mutex_);
    unjudged_ = true;
}

// Copies the lists under the lock, so the pass can call the store and the delegate without holding
// the mutex. Anything appended after the copy is not part of that pass.
OtherZoneProcessor::Lists OtherZoneProcessor::snapshot() const {
    std::lock_guard lock(mutex_);
    return lists_;
}

// Nothing is removed from the lists here, so a second call would hand over the same records again.
// A failure turns outcome.applied off but does not end the pass: the remaining records are still
// processed.
OtherZoneProcessor::Outcome OtherZoneProcessor::processAllRecords(const std::shared_ptr<SyncEngineDelegate>& delegate,
                                                                  LocalDBManager* storeOrNull) {
    auto& store = storeOrNull ? *storeOrNull : LocalDBManager::shared();
    Outcome outcome;
    // Without a delegate nothing can be applied; the records stay in the cloud for the next pull.
    if (!delegate) outcome.applied = false;
    const auto lists = snapshot();
    {
        // Read after the snapshot, so a mark set between the two still counts against this pass.
        std::lock_guard lock(mutex_);
        if (unjudged_) outcome.applied = false;
    }
    const TypedStep steps[] = {
        {Type::FileSourceProvider, "processFileSourceProviderRecordChanges",
         "[OtherZoneProcessor] processFileSourceProviderRecordChanges, fount created record count ", true},
        {Type::FileSource, "processFileSourceRecordChanges",
         "[OtherZoneProcessor] processFileSourceRecordCreated, fount created record count ", false},
        {Type::MediaServer, "processMediaServerRecordChanges",
         "[OtherZoneProcessor] processMediaServerRecordChanges, fount created record count ", false},
        {Type::PrivacyFolder, "processPrivacyFolderRecordChanges",
         "[OtherZoneProcessor] processPrivacyFolderRecordChanges, fount created record count ", false},
    };
    // These two tables run parallel to steps and must keep the same order, otherwise records would
    // reach the delegate under the wrong type.
    const std::vector<CreatedRecordInfo>* created[] = {
        &lists.createdFileSourceProviderRecordInfos, &lists.createdFileSourceRecordInfos,
        &lists.createdMediaServerRecordInfos, &lists.createdPrivacyFolderRecordInfos};
    const std::vector<DeletedRecordInfo>* deleted[] = {
        &lists.deletedFileSourceProviderRecordInfos, &lists.deletedFileSourceRecordInfos,
        &lists.deletedMediaServerRecordInfos, &lists.deletedPrivacyFolderRecordInfos};

    // A batch the delegate could not apply keeps the token, so the next pull brings it again.
    auto handled = [&outcome](bool applied, const char* handler, Type type) {
        if (applied) return;
        outcome.applied = false;
        CXLogger::error(std::string("[OtherZoneProcessor] ") + handler + " of " + cloudRecordTypeName(type) +
                        " was not applied, the zone's token stays");
    };
    // One context serves all the steps, because the ids of parents that failed in an early step
    // must be visible when their children are judged later.
    MergeContext context;
    context.store = &store;
    // Parents handed to the delegate in this pass. A child of one of them that the store still
    // lacks is no orphan (a delegate may apply later than it is called): it goes to the delegate
    // with its parent, never to the cleaner.
    std::set<UUID> handedParents;
    // The index picks the step and both of its lists, so a further kind needs a row in all three
    // tables and a higher bound.
    for (size_t i = 0; i < 4; ++i) {
        auto& step = steps[i];
        // Providers are applied before file sources are judged, and both before privacy folders:
        // from the second step on, a parent still missing from the store is absent.
        context.parentsApplied = i > 0;
        auto kept = collapse(*created[i], step.type, "[OtherZoneProcessor] " + step.name + " found repeat record ");
        std::vector<CreatedRecordInfo> toCreate, toUpdate;
        for (auto& info : kept) {
            // Judged as an orphan only when a parent is neither handed over in this pass nor stored.
            bool parentHanded = false, parentAbsent = false, unreadable = false;
            // A parent handed over in this pass needs no store lookup. For the others, a failed
            // read and a missing row are noted apart, since they lead to different verdicts.
            for (auto& parent : parentsOf(info.record)) {
                if (handedParents.count(parent.first)) {
                    parentHanded = true;
                    continue;
                }
                auto stored = isStored(parent, store);
                if (!stored)
                    unreadable = true;
                else if (!*stored)
                    parentAbsent = true;
            }
            // A copy for this record alone: changing parentsApplied in the shared context would
            // affect the records after it.
            MergeContext judged = context;
            // If a privacy folder's provider was handed over and its file source is stored or
            // handed over too, the flag goes off and the merge does not take the parents as
            // settled. If the file source is neither, the flag stays on and the folder is judged
            // with an absent parent.
            if (parentHanded && !parentAbsent) judged.parentsApplied = false;
            // An unreadable store skips the merge altogether and counts as a failed verdict.
            auto verdict = unreadable ? RecordMerges::failed() : info.record->mergeLocalRecord(judged);
            if (verdict.failed) {
                // Not judged, so not applied: the token stays and the next pull judges it again;
                // its children wait with it.
                outcome.applied = false;
                if (auto id = UUID::fromString(idOf(info.record))) context.failedParents.insert(*id);
                continue;
            }
            // The parent is on its way in this pass, so the fetched record itself is passed on as
            // created; there is no merged version to use.
            if (verdict.parentMissing && parentHanded && !parentAbsent) {
                toCreate.push_back(info);
                continue;
            }
            // Without a merged record there is nothing to hand over, and the pass goes on to the
            // next one.
            if (!verdict.merged) continue;
            CreatedRecordInfo merged{verdict.merged, info.recordType};
            // Any action other than save or update puts the record in neither list.
            if (verdict.action == LocalMergeAction::save)
                toCreate.push_back(std::move(merged));
            else if (verdict.action == LocalMergeAction::update)
                toUpdate.push_back(std::move(merged));
        }
        // Only these two kinds appear as parents in parentsOf. Updated ones are added as well as
        // created ones, and this happens before the next step judges their children.
        if (step.type == Type::FileSourceProvider || step.type == Type::FileSource)
            for (auto* list : {&toCreate, &toUpdate})
                for (auto& info : *list)
                    if (auto id = UUID::fromString(idOf(info.record))) handedParents.insert(*id);
        // Deletions are neither collapsed nor judged; they go over as they arrived.
        auto& gone = *deleted[i];
        auto c = std::to_string(toCreate.size()), u = std::to_string(toUpdate.size()), d = std::to_string(gone.size());
        if (step.deletedBeforeUpdated)
            CXLogger::info(step.countLead + c + ", deleted record count " + d + ", updated record count " + u + "!");
        else
            CXLogger::info(step.countLead + c + ", updated record count " + u + ", deleted record count " + d +
                           (step.type == Type::FileSource ? " !" : "!"));
        // Deletions come last, so an id that was both created and deleted in the fetch reaches the
        // delegate as deleted after its creation. Empty batches are not sent.
        if (delegate) {
            if (!toCreate.empty()) handled(delegate->recordsCreated(toCreate, step.type), "recordsCreated", step.type);
            if (!toUpdate.empty()) handled(delegate->recordsUpdated(toUpdate, step.type), "recordsUpdated", step.type);
            if (!gone.empty()) handled(delegate->recordsDeleted(gone, step.type), "recordsDeleted", step.type);
        }
        // Set by the presence of changes, not by their success: one deleted file source sets it
        // even when the delegate reports the batch as not applied.
        if (step.type == Type::FileSource && (!toCreate.empty() || !toUpdate.empty() || !gone.empty()))
            outcome.fileSourcesChanged = true;
    }

    CXLogger::info("[OtherZoneProcessor] processOthersRecordZoneOperationChanges, fount created record count " +
                   std::to_string(lists.createdRecordInfos.size()) + ", deleted record count " +
                   std::to_string(lists.deletedRecordInfos.size()) + ", updated record count " +
                   std::to_string(lists.updatedRecordInfos.size()) + "!");
    // Sends one batch per type, in creation order, with arrival order kept inside each batch.
    // Repeated ids are not collapsed here.
    auto applyGrouped = [&](const std::vector<CreatedRecordInfo>& infos, bool update) {
        for (auto type : creationOrder()) {
            std::vector<CreatedRecordInfo> group;
            for (auto& info : infos)
                if (info.recordType == type) group.push_back(info);
            if (group.empty() || !delegate) continue;
            if (update) handled(delegate->recordsUpdated(group, type), "recordsUpdated", type);
            else handled(delegate->recordsCreated(group, type), "recordsCreated", type);
        }
    };
    // All creations of all types go before the first update, so an update can refer to a record of
    // another type created in the same fetch.
    applyGrouped(lists.createdRecordInfos, false);
    applyGrouped(lists.updatedRecordInfos, true);
    // Runs after both grouped passes and uses its own order, so that children are handed over for
    // deletion before their parents.
    for (auto type : deletionOrder()) {
        std::vector<DeletedRecordInfo> group;
        for (auto& info : lists.deletedRecordInfos)
            if (info.recordType == type) group.push_back(info);
        if (!group.empty() && delegate) handled(delegate->recordsDeleted(group, type), "recordsDeleted", type);
    }
    CXLogger::info("[OtherZoneProcessor] processOthersRecordZoneOperationChanges finished");
    return outcome;
}
