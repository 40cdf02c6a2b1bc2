// The media-item record, its merge, and the value codecs every kind's key table shares.

#include "Corvane_iOS/Sync/CKRecordConvertible.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Sync/RecordKeys.h"
#include "Corvane_iOS/Sync/RecordMerges.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace RecordKeys;

RecordZone recordZoneOf(CloudRecordType type) {
    return type == CloudRecordType::MediaItem ? RecordZone::mediaItem : RecordZone::others;
}

// ---- codecs ------------------------------------------------------------------------------------

std::optional<CKFieldValue> RecordKeys::LocalInfoJSON::encode(const MediaItemLocalInfo& v) {
    auto text = v.jsonString();
    if (!text) return std::nullopt;
    return *text;
}

std::optional<MediaItemLocalInfo> RecordKeys::LocalInfoJSON::decode(const CKRecord& r,
                                                                    const std::string& key) {
    auto text = r.string(key);
    if (!text) return std::nullopt;
    try {
        return JSONSerialization::parseOrThrow(*text).get<MediaItemLocalInfo>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<URL> RecordKeys::WebImageURL::decode(const CKRecord& r, const std::string& key) {
    auto text = r.string(key);
    if (!text) return std::nullopt;
    auto url = URL::string(*text);
    if (!url) return std::nullopt;
    auto scheme = url->scheme();
    if (!scheme) return std::nullopt;
    std::string lower = *scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower != "http" && lower != "https") return std::nullopt;
    return url;
}

std::optional<std::string> RecordKeys::SandboxRelativePath::decode(const CKRecord& r,
                                                                   const std::string& key) {
    auto text = r.string(key);
    if (!text) return std::nullopt;
    if (!text->empty() && text->front() == '/') return std::nullopt;
    size_t start = 0;
    while (start <= text->size()) {
        size_t end = text->find('/', start);
        if (end == std::string::npos) end = text->size();
        if (text->compare(start, end - start, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    if (text->find('\0') != std::string::npos) return std::nullopt;
    return text;
}

std::optional<CKFieldValue> RecordKeys::PlaylistTexts::encode(const std::optional<std::vector<Playlist>>& v) {
    std::vector<std::string> texts;
    if (v)
        for (auto& playlist : *v)
            if (auto text = playlist.toJSONString()) texts.push_back(std::move(*text));
    return texts;
}

std::optional<std::optional<std::vector<Playlist>>>
RecordKeys::PlaylistTexts::decode(const CKRecord& r, const std::string& key) {
    std::vector<Playlist> playlists;
    if (auto texts = r.strings(key))
        for (auto& text : *texts) {
            try {
                playlists.push_back(JSONSerialization::parseOrThrow(text).get<Playlist>());
            } catch (const std::exception&) {
            }
        }
    return std::optional<std::vector<Playlist>>(std::move(playlists));
}

// ---- media item ----------------------------------------------------------------------------------

const std::vector<Key<CloudSyncMediaItem>>& SyncRecordKind<CloudSyncMediaItem>::keys() {
    using M = CloudSyncMediaItem;
    // Never destroyed, as every kind's table: a push still on its queue at exit reads them.
    static const std::vector<Key<M>>& keys = *new std::vector<Key<M>>{
        key<M>("fileSourceID", &M::fileSourceID, cleared, optional),
        key<M>("fileSourceProviderID", &M::fileSourceProviderID, cleared, optional),
        key<M>("fileSourceProviderType", &M::fileSourceProviderType, WhenNil::skipped, optional),
        key<M>("createDate", &M::createDate, cleared, optional),
        key<M>("updateDate", &M::updateDate, cleared, optional),
        key<M>("metadataUpdateDate", &M::metadataUpdateDate, cleared, optional),
        key<M>("fileCreateDate", &M::fileCreateDate, cleared, optional),
        key<M>("fileUpdateDate", &M::fileUpdateDate, cleared, optional),
        key<M>("isEnable", &M::isEnable, cleared, optional),
        key<M>("isPrivacy", &M::isPrivacy, cleared, optional),
        key<M>("displayableInRecently", &M::displayableInRecently, cleared, optional),
        key<M>("watched", &M::watched, cleared, optional),
        key<M>("fileName", &M::fileName, cleared, optional),
        key<M>("fileParent", &M::fileParent, cleared, optional),
        key<M>("cloudDriveFileID", &M::cloudDriveFileID, cleared, optional),
        key<M>("contentHash", &M::contentHash, cleared, optional),
        key<M>("tmdbSearchTitle", &M::tmdbSearchTitle, cleared, optional),
        key<M>("tmdbSearchYear", &M::tmdbSearchYear, cleared, optional),
        key<M>("isScrapedFailed", &M::isScrapedFailed, cleared, optional),
        key<M>("path", &M::path, cleared, optional),
        key<M>("realPath", &M::realPath, cleared, optional),
        key<M>("type", &M::type, WhenNil::skipped, optional),
        key<M>("progress", &M::progress, cleared, optional),
        key<M>("episodeNumber", &M::episodeNumber, WhenNil::written, OnRead::defaulted, int64_t{-1}),
        key<M>("seasonNumber", &M::seasonNumber, WhenNil::written, OnRead::defaulted, int64_t{-1}),
        key<M>("relatedTmdbTVID", &M::relatedTmdbTVID, cleared, optional),
        key<M>("localInfo", &M::localInfo, WhenNil::skipped, optional),
        key<M>("tmdbMovieId", &M::tmdbMovieId, cleared, optional),
        key<M>("tmdbTVId", &M::tmdbTVId, cleared, optional),
        key<M>("lastAudioIndex", &M::lastAudioIndex, WhenNil::written, OnRead::defaulted, int64_t{-1}),
        key<M>("lastMainSubtitleIndex", &M::lastMainSubtitleIndex, WhenNil::written, OnRead::defaulted,
               int64_t{-1}),
        key<M>("lastSecondSubtitleIndex", &M::lastSecondSubtitleIndex, WhenNil::written, OnRead::defaulted,
               int64_t{-1}),
    };
    return keys;
}

std::shared_ptr<CloudSyncMediaItemRecord> CloudSyncMediaItemRecord::fromRecord(const CKRecord& record) {
    auto item = read(record);
    return item ? std::make_shared<CloudSyncMediaItemRecord>(std::move(*item)) : nullptr;
}

SyncItem CloudSyncMediaItemRecord::parentRecord() const {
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
                action = LocalMergeAction::update;
            }
        }
    } else {
        auto& localDate = (*local)->updateDate;
        if (localDate && v.updateDate && !(*v.updateDate > *localDate)) return {};
        action = LocalMergeAction::update;
    }
    if (!v.fileSourceID) return {};
    auto sources = context.fileSources ? *context.fileSources : SyncEngine::shared().cachedFileSources();
    auto source = std::find_if(sources.begin(), sources.end(),
                               [&](const FileSource& s) { return s.id == *v.fileSourceID; });
    if (source == sources.end()) {
        LocalMergeOutcome outcome;
        outcome.parentMissing = true;
        return outcome;
    }
    auto merged = v;
    merged.isEnable = source->isEnable;
    LocalMergeOutcome outcome;
    outcome.action = action;
    outcome.merged = std::make_shared<CloudSyncMediaItemRecord>(std::move(merged));
    return outcome;
}
