// Media-server, home-row and privacy-folder records. A server's credentials travel as the
// stored cipher text; a privacy folder is applied only under a stored source and provider.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

LocalMergeOutcome SyncRecordKind<MediaServer>::merge(const MediaServer& v, const MergeContext& context) {
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchMediaServer(v.id));
}

// Home rows are matched by their display type, not by an id.
LocalMergeOutcome SyncRecordKind<HomeResourceDisplayType>::merge(const HomeResourceDisplayType& v,
                                                                 const MergeContext& context) {
    return RecordMerges::byUpdateDate(
        v, RecordMerges::storeOf(context).fetchHomeResourceDisplayType(v.mediaDisplayType));
}

// Checks the provider, then the source, and compares dates only when both are stored.
LocalMergeOutcome SyncRecordKind<PrivacyFolder>::merge(const PrivacyFolder& v, const MergeContext& context) {
    auto& store = RecordMerges::storeOf(context);
    // Builds the record only when a parent turns out to be missing.
    auto self = [&] { return std::make_shared<PrivacyFolderRecord>(v); };
    auto provider = store.fetchFileSourceProvider(v.fileSourceProviderID);
    // A failed lookup must not pass for a missing parent, or a valid folder could end up with the
    // cleaner.
    if (!provider.ok()) return RecordMerges::failed();
    // Both parents are named although one is known to be missing, so a failed apply of either
    // makes the folder wait.
    if (!*provider) return RecordMerges::orphan(self(), context, {v.fileSourceProviderID, v.fileSourceID});
    auto source = store.fetchFileSource(v.fileSourceID);
    if (!source.ok()) return RecordMerges::failed();
    if (!*source) return RecordMerges::orphan(self(), context, {v.fileSourceProviderID, v.fileSourceID});
    return RecordMerges::byUpdateDate(v, store.fetchPrivacyFolder(v.id));
}
