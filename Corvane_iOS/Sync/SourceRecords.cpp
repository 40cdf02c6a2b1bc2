// Provider and file-source records, and the orphan rule they share with privacy folders.
// Credentials travel as the stored cipher text: nothing here decrypts or re-encrypts them.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/DirtyCloudItemCleaner.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <algorithm>

using namespace RecordKeys;

LocalDBManager& RecordMerges::storeOf(const MergeContext& context) {
    return context.store ? *context.store : LocalDBManager::shared();
}

LocalMergeOutcome RecordMerges::orphan(SyncItem value, const MergeContext& context,
                                       std::initializer_list<UUID> parents) {
    for (auto& parent : parents)
        if (context.failedParents.count(parent)) return failed();
    LocalMergeOutcome outcome;
    outcome.parentMissing = true;
    if (context.parentsApplied) {
        SyncEngine::shared().dirtyMediaItemCleaner().appendDirtyRecord(std::move(value));
        outcome.sentToCleaner = true;
    }
    return outcome;
}

const std::vector<Key<FileSourceProvider>>& SyncRecordKind<FileSourceProvider>::keys() {
    using P = FileSourceProvider;
    static const std::vector<Key<P>>& keys = *new std::vector<Key<P>>{
        key<P>("name", &P::name, written, required),
        key<P>("path", &P::path, cleared, optional),
        key<P>("type", &P::type, written, OnRead::defaulted, FileSourceProviderType::otherDrives),
        key<P>("server", &P::server, cleared, optional),
        key<P>("username", &P::username, cleared, optional),
        key<P>("userId", &P::userId, cleared, optional),
        key<P>("password", &P::password, cleared, optional),
        key<P>("email", &P::email, cleared, optional),
        key<P>("domain", &P::domain, cleared, optional),
        key<P>("sharedFolder", &P::sharedFolder, cleared, optional),
        key<P>("httpScheme", &P::httpScheme, WhenNil::skipped, optional),
        key<P>("httpPort", &P::httpPort, cleared, optional),
        key<P>("token", &P::token, cleared, optional),
        key<P>("refreshToken", &P::refreshToken, cleared, optional),
        key<P>("tokenExpireDate", &P::tokenExpireDate, cleared, optional),
        keyWith<P, P, std::optional<std::string>, SandboxRelativePath>(
            "relativePathForDocumentsSandBox", &P::relativePathForDocumentsSandBox, cleared, optional),
        key<P>("isEnable", &P::isEnable, written, required),
        key<P>("createDate", &P::createDate, cleared, optional),
        key<P>("updateDate", &P::updateDate, cleared, optional),
        key<P>("deviceId", &P::deviceId, cleared, optional),
    };
    return keys;
}

LocalMergeOutcome SyncRecordKind<FileSourceProvider>::merge(const FileSourceProvider& v,
                                                            const MergeContext& context) {
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchFileSourceProvider(v.id));
}

const std::vector<Key<FileSource>>& SyncRecordKind<FileSource>::keys() {
    using S = FileSource;
    static const std::vector<Key<S>>& keys = *new std::vector<Key<S>>{
        key<S>("name", &S::name, written, required),
        key<S>("path", &S::path, written, required),
        key<S>("isEnable", &S::isEnable, written, required),
        key<S>("share", &S::share, cleared, optional),
        key<S>("createDate", &S::createDate, cleared, optional),
        key<S>("updateDate", &S::updateDate, cleared, optional),
        key<S>("providerId", &S::providerId, written, required),
        key<S>("providerType", &S::providerType, written, required),
        keyWith<S, S, std::optional<std::string>, SandboxRelativePath>(
            "relativePathForDocumentsSandBox", &S::relativePathForDocumentsSandBox, cleared, optional),
    };
    return keys;
}

SyncItem FileSourceRecord::parentRecord() const {
    auto provider = SyncEngine::shared().pullStore().fetchFileSourceProvider(value_.providerId);
    if (!provider.ok() || !*provider) return nullptr;
    return std::make_shared<FileSourceProviderRecord>(**provider);
}

LocalMergeOutcome SyncRecordKind<FileSource>::merge(const FileSource& v, const MergeContext& context) {
    auto& store = RecordMerges::storeOf(context);
    auto provider = store.fetchFileSourceProvider(v.providerId);
    if (!provider.ok()) return RecordMerges::failed();
    if (!*provider)
        return RecordMerges::orphan(std::make_shared<FileSourceRecord>(v), context, {v.providerId});
    auto outcome = RecordMerges::byUpdateDate(v, store.fetchFileSource(v.id));
    if (outcome.merged) outcome.merged = std::make_shared<FileSourceRecord>(v);
    return outcome;
}
