// Media-server, home-row and privacy-folder records. A server's credentials travel as the
// stored cipher text; a privacy folder is applied only under a stored source and provider.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncRecords.h"

#include <cerrno>
#include <cstdlib>

using namespace RecordKeys;

const std::vector<Key<MediaServer>>& SyncRecordKind<MediaServer>::keys() {
    using S = MediaServer;
    static const std::vector<Key<S>>& keys = *new std::vector<Key<S>>{
        key<S>("sequence", &S::sequence, cleared, optional),
        key<S>("name", &S::name, written, required),
        key<S>("server", &S::server, cleared, optional),
        key<S>("httpScheme", &S::httpScheme, cleared, optional),
        key<S>("httpPort", &S::httpPort, cleared, optional),
        key<S>("username", &S::username, cleared, optional),
        key<S>("password", &S::password, cleared, optional),
        key<S>("userId", &S::userId, cleared, optional),
        key<S>("token", &S::token, cleared, optional),
        key<S>("plexServerId", &S::plexServerId, cleared, optional),
        key<S>("plexAccessToken", &S::plexAccessToken, cleared, optional),
        key<S>("path", &S::path, cleared, optional),
        key<S>("showHiddenFiles", &S::showHiddenFiles, written, OnRead::defaulted, false),
        key<S>("type", &S::type, written, required),
        key<S>("primaryImage", &S::primaryImage, cleared, optional),
        key<S>("createDate", &S::createDate, cleared, optional),
        key<S>("updateDate", &S::updateDate, cleared, optional),
    };
    return keys;
}

LocalMergeOutcome SyncRecordKind<MediaServer>::merge(const MediaServer& v, const MergeContext& context) {
    return RecordMerges::byUpdateDate(v, RecordMerges::storeOf(context).fetchMediaServer(v.id));
}

std::string DisplayTypeNamedRecord::recordName(const HomeResourceDisplayType& v) {
    return std::to_string(rawValue(v.mediaDisplayType));
}

bool DisplayTypeNamedRecord::readName(const std::string& name, HomeResourceDisplayType& v) {
    size_t digits = !name.empty() && (name[0] == '+' || name[0] == '-') ? 1 : 0;
    if (digits == name.size()) return false;
    for (size_t i = digits; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    errno = 0;
    long long number = std::strtoll(name.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    auto type = MediaDisplayTypeFromRawValue(number);
    if (!type) return false;
    v.mediaDisplayType = *type;
    return true;
}

const std::vector<Key<HomeResourceDisplayType>>& SyncRecordKind<HomeResourceDisplayType>::keys() {
    using H = HomeResourceDisplayType;
    static const std::vector<Key<H>>& keys = *new std::vector<Key<H>>{
        key<H>("isEnable", &H::isEnable, written, required),
        key<H>("sequence", &H::sequence, cleared, optional),
        key<H>("createDate", &H::createDate, cleared, optional),
        key<H>("updateDate", &H::updateDate, cleared, optional),
    };
    return keys;
}

LocalMergeOutcome SyncRecordKind<HomeResourceDisplayType>::merge(const HomeResourceDisplayType& v,
                                                                 const MergeContext& context) {
    return RecordMerges::byUpdateDate(
        v, RecordMerges::storeOf(context).fetchHomeResourceDisplayType(v.mediaDisplayType));
}

const std::vector<Key<PrivacyFolder>>& SyncRecordKind<PrivacyFolder>::keys() {
    using F = PrivacyFolder;
    static const std::vector<Key<F>>& keys = *new std::vector<Key<F>>{
        key<F>("fileSourceID", &F::fileSourceID, written, required),
        key<F>("fileSourceProviderID", &F::fileSourceProviderID, written, required),
        key<F>("fileSourceProviderType", &F::fileSourceProviderType, written, required),
        key<F>("path", &F::path, written, required),
        key<F>("cloudDriveFileID", &F::cloudDriveFileID, cleared, optional),
        key<F>("createDate", &F::createDate, cleared, optional),
        key<F>("updateDate", &F::updateDate, cleared, optional),
    };
    return keys;
}

LocalMergeOutcome SyncRecordKind<PrivacyFolder>::merge(const PrivacyFolder& v, const MergeContext& context) {
    auto& store = RecordMerges::storeOf(context);
    auto self = [&] { return std::make_shared<PrivacyFolderRecord>(v); };
    auto provider = store.fetchFileSourceProvider(v.fileSourceProviderID);
    if (!provider.ok()) return RecordMerges::failed();
    if (!*provider) return RecordMerges::orphan(self(), context, {v.fileSourceProviderID, v.fileSourceID});
    auto source = store.fetchFileSource(v.fileSourceID);
    if (!source.ok()) return RecordMerges::failed();
    if (!*source) return RecordMerges::orphan(self(), context, {v.fileSourceProviderID, v.fileSourceID});
    return RecordMerges::byUpdateDate(v, store.fetchPrivacyFolder(v.id));
}
