// Every synced kind's key table, the record names of the home rows and the value codecs the
// tables share: the records' shape, said once, apart from the merges against the library store.

#include "Corvane_iOS/Sync/SyncRecords.h"
#include "Platform/Foundation/JSON.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

using namespace RecordKeys;

// ---- codecs ------------------------------------------------------------------------------------

std::optional<CKFieldValue> RecordKeys::LocalInfoJSON::encode(const MediaItemLocalInfo& v) {
    auto text = v.jsonString();
    // To the key writer, no value here is the same as a nil member. The localInfo row is
    // `skipped`, so a failed encoding leaves the key unassigned and the stored text survives;
    // under `cleared` it would be removed.
    if (!text) return std::nullopt;
    return *text;
}

std::optional<MediaItemLocalInfo> RecordKeys::LocalInfoJSON::decode(const CKRecord& r,
                                                                    const std::string& key) {
    auto text = r.string(key);
    if (!text) return std::nullopt;
    // Both the parse and the conversion can throw. Caught here, a bad text costs the record only
    // its localInfo, which reads as nil, and the other keys are still read.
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
    // An address without a scheme, such as "images/a.png", reads as absent.
    if (!scheme) return std::nullopt;
    // Schemes are case-insensitive, so "HTTPS" has to pass as well. Only this copy is lowered; the
    // returned URL keeps its own spelling. The unsigned char parameter matters because tolower is
    // undefined for negative char values.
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
    // An absolute path is refused outright, not made relative by dropping the slash.
    if (!text->empty() && text->front() == '/') return std::nullopt;
    size_t start = 0;
    // Compares whole segments, not substrings: "a/../b" is cut into "a" and "..", and refused at
    // the second, while "a/..b" passes because its segment is "..b". After a trailing slash
    // `start` equals the size, a position compare still accepts as an empty segment; the loop ends
    // before `start` can go beyond it, where compare would throw.
    while (start <= text->size()) {
        size_t end = text->find('/', start);
        if (end == std::string::npos) end = text->size();
        if (text->compare(start, end - start, "..") == 0) return std::nullopt;
        start = end + 1;
    }
    // A std::string can hold a NUL, but C path functions stop at it, so the path opened could
    // differ from the one checked above.
    if (text->find('\0') != std::string::npos) return std::nullopt;
    return text;
}

// A value is returned in every case, so the key is always assigned: nil and an empty list both
// become an empty list in the record and cannot be told apart on reading. A playlist that yields
// no JSON text is left out, so the list can be shorter than the member's.
std::optional<CKFieldValue> RecordKeys::PlaylistTexts::encode(const std::optional<std::vector<Playlist>>& v) {
    std::vector<std::string> texts;
    if (v)
        for (auto& playlist : *v)
            if (auto text = playlist.toJSONString()) texts.push_back(std::move(*text));
    return texts;
}

// The outer optional tells the key reader whether the key was present, the inner one is the
// member's own value. The outer one is always filled here, so the reader never falls back to the
// row's default, and a missing key gives an empty list, not nil.
std::optional<std::optional<std::vector<Playlist>>>
RecordKeys::PlaylistTexts::decode(const CKRecord& r, const std::string& key) {
    std::vector<Playlist> playlists;
    if (auto texts = r.strings(key))
        for (auto& text : *texts) {
            // The try sits inside the loop so that one bad text costs only itself: of three texts
            // with a broken second, the first and third are kept, in order.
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
    // In the -1 rows the number stands for "none" in a plain integer: it is written like any other
    // value, and an absent key reads back as -1. The default is spelled int64_t{-1} because `key`
    // deduces one type from member and default together; a bare -1 is an int and would not
    // compile. The `skipped` rows never remove their key, so a nil `type` leaves the stored one
    // alone.
    return keys;
}

// ---- providers and file sources ---------------------------------------------------------------

const std::vector<Key<FileSourceProvider>>& SyncRecordKind<FileSourceProvider>::keys() {
    using P = FileSourceProvider;
    // The strings are the names in stored records: after a rename, existing values read as absent,
    // and a renamed required key makes the reader refuse those records. A `type` that is missing
    // or matches no known raw value becomes otherDrives, so the provider is still read. A refused
    // sandbox path likewise only leaves that member nil.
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

const std::vector<Key<FileSource>>& SyncRecordKind<FileSource>::keys() {
    using S = FileSource;
    // Stricter than the provider table: a missing or unrecognised providerType fails the whole
    // record, as does a providerId that is not a UUID text. The reader stops at the first such
    // row, by which time the earlier members are already overwritten, so the object must not be
    // used after a false result.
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

// ---- playlists, entries and favourites -----------------------------------------------------------

namespace {

// Keys 1 to 10 of an entry and of a favourite, alike.
template <class V> std::vector<Key<V>> listedKeys() {
    using L = ListedMediaItem;
    // The members belong to ListedMediaItem while the rows are built for V, which must derive from
    // it. V appears in no argument, so each row has to name it. An image address that is not http
    // or https reads as nil and the item is kept, whereas a missing mediaItemId or type refuses
    // the item.
    return {
        key<V>("mediaItemId", &L::mediaItemId, written, required),
        key<V>("tvTmdbId", &L::tvTmdbId, cleared, optional),
        key<V>("movieCollectionTmdbId", &L::movieCollectionTmdbId, cleared, optional),
        key<V>("type", &L::type, written, required),
        keyWith<V, L, std::optional<URL>, WebImageURL>("backdropImage", &L::backdropImage, cleared, optional),
        key<V>("mediaItemPath", &L::mediaItemPath, cleared, optional),
        key<V>("cloudDriveFileID", &L::cloudDriveFileID, cleared, optional),
        keyWith<V, L, std::optional<URL>, WebImageURL>("thumbnailImage", &L::thumbnailImage, cleared,
                                                       optional),
        key<V>("createDate", &L::createDate, cleared, optional),
        key<V>("updateDate", &L::updateDate, cleared, optional),
    };
}
} // namespace

const std::vector<Key<Playlist>>& SyncRecordKind<Playlist>::keys() {
    // Built on the first call; C++ makes that initialisation thread-safe, so several threads may
    // ask for the table at once. Only the name is required, and a playlist without dates reads
    // with both nil.
    static const std::vector<Key<Playlist>>& keys = *new std::vector<Key<Playlist>>{
        key<Playlist>("name", &Playlist::name, written, required),
        key<Playlist>("createDate", &Playlist::createDate, cleared, optional),
        key<Playlist>("updateDate", &Playlist::updateDate, cleared, optional),
    };
    return keys;
}

const std::vector<Key<PlaylistMediaItem>>& SyncRecordKind<PlaylistMediaItem>::keys() {
    // The lambda runs once, so the extra row is appended a single time, before any caller can see
    // the table.
    static const std::vector<Key<PlaylistMediaItem>>& keys = *[] {
        auto keys = new std::vector<Key<PlaylistMediaItem>>(listedKeys<PlaylistMediaItem>());
        // PlaylistTexts takes the whole optional, not the list inside it, so nil reaches its
        // encode too. The codec is the last template argument and cannot be deduced, which is why
        // the member type is written out before it.
        keys->push_back(keyWith<PlaylistMediaItem, PlaylistMediaItem, std::optional<std::vector<Playlist>>,
                               PlaylistTexts>("relatedPlaylists", &PlaylistMediaItem::relatedPlaylists,
                                              written, OnRead::defaulted, std::vector<Playlist>{}));
        return keys;
    }();
    return keys;
}

const std::vector<Key<FavoriteMediaItem>>& SyncRecordKind<FavoriteMediaItem>::keys() {
    // The shared rows and nothing more, so a row added to listedKeys changes favourites and
    // playlist entries alike.
    static const std::vector<Key<FavoriteMediaItem>>& keys =
        *new std::vector<Key<FavoriteMediaItem>>(listedKeys<FavoriteMediaItem>());
    return keys;
}

// ---- media servers, home rows and privacy folders ------------------------------------------------

const std::vector<Key<MediaServer>>& SyncRecordKind<MediaServer>::keys() {
    using S = MediaServer;
    // A nil httpScheme removes the key here, while the provider table skips it and keeps the
    // stored value. A record without showHiddenFiles still reads, as false, but one without a
    // recognised type is refused.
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

std::string DisplayTypeNamedRecord::recordName(const HomeResourceDisplayType& v) {
    // The raw number is the record's whole identity, so a display type maps to the same record
    // wherever it is written, and changing a raw value would detach the records already stored
    // under it.
    return std::to_string(rawValue(v.mediaDisplayType));
}

bool DisplayTypeNamedRecord::readName(const std::string& name, HomeResourceDisplayType& v) {
    // One leading sign is allowed. With an empty name or a lone "-" the count equals the size, and
    // the name is refused for having no digits.
    size_t digits = !name.empty() && (name[0] == '+' || name[0] == '-') ? 1 : 0;
    if (digits == name.size()) return false;
    // strtoll would skip leading blanks and stop quietly at the first odd character, reading "12a"
    // as 12, so every character is checked beforehand.
    for (size_t i = digits; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    // strtoll sets errno on overflow but never resets it; without this line an ERANGE left by an
    // earlier call would refuse a good name.
    errno = 0;
    long long number = std::strtoll(name.c_str(), nullptr, 10);
    // A number too large for long long comes back clamped to the limit, and only errno shows it.
    if (errno == ERANGE) return false;
    auto type = MediaDisplayTypeFromRawValue(number);
    if (!type) return false;
    // Assigned only once all checks have passed, so a refused name leaves `v` as it was.
    v.mediaDisplayType = *type;
    return true;
}

const std::vector<Key<HomeResourceDisplayType>>& SyncRecordKind<HomeResourceDisplayType>::keys() {
    using H = HomeResourceDisplayType;
    // The display type has no row because the record name carries it: a reader needs readName as
    // well as this table to fill the whole value.
    static const std::vector<Key<H>>& keys = *new std::vector<Key<H>>{
        key<H>("isEnable", &H::isEnable, written, required),
        key<H>("sequence", &H::sequence, cleared, optional),
        key<H>("createDate", &H::createDate, cleared, optional),
        key<H>("updateDate", &H::updateDate, cleared, optional),
    };
    return keys;
}

const std::vector<Key<PrivacyFolder>>& SyncRecordKind<PrivacyFolder>::keys() {
    using F = PrivacyFolder;
    // The first four rows are required, so a record lacking its source, provider, provider type or
    // path is refused whole, not read as a half-known folder. Without cloudDriveFileID it still
    // reads, with that member nil.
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
