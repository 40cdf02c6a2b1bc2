/*
 * Builds the values that the record and merge tests start from. The main ids are constants, so
 * separate calls name the same record and kinds can refer to one another: a file source names the
 * provider, a privacy folder names both, and list entries and favourites name the media item. Each
 * builder fills the required fields, returns early when full is false and otherwise goes on to the
 * optional ones. Generic tests reach the builders by type through of and can walk the kinds with
 * AllKinds.
 */
#pragma once
// One value of every synced kind with every field set, and the same value with every optional
// field nil, for the record tests.

#include "Corvane_iOS/Sync/SyncRecords.h"

#include <tuple>

namespace samples {

// Fractions of a second that a millisecond store would lose.
inline Date at(double seconds) {
    // Doubles of this size are about a quarter of a microsecond apart, so at(5) and at(5.000001)
    // stay different although the last digits of the fraction are rounded away.
    return Date(1700000000.0 + seconds + 0.123456789);
}

inline CloudSyncMediaItem mediaItem(bool full) {
    CloudSyncMediaItem v;
    v.id = *UUID::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    if (!full) return v;
    // New ids on every call, unlike the item's own: two full samples belong to different sources,
    // and a test that needs a stored source has to set this field itself.
    v.fileSourceID = UUID();
    v.fileSourceProviderID = UUID();
    v.fileSourceProviderType = FileSourceProviderType::WebDAV;
    v.createDate = at(1);
    v.updateDate = at(2);
    v.metadataUpdateDate = at(3);
    v.fileCreateDate = at(4);
    v.fileUpdateDate = at(5);
    v.isEnable = true;
    v.isPrivacy = false;
    v.watched = true;
    v.displayableInRecently = false;
    v.fileName = "Heat (1995).mkv";
    v.fileParent = "/Movies";
    v.cloudDriveFileID = "drive-42";
    v.contentHash = "abc123";
    v.tmdbSearchTitle = "Heat";
    v.tmdbSearchYear = 1995;
    v.isScrapedFailed = false;
    v.path = "/Movies/Heat (1995).mkv";
    v.realPath = "/dav/Movies/Heat (1995).mkv";
    v.type = MediaType::Movie;
    v.progress = 0.25;
    v.episodeNumber = 3;
    v.seasonNumber = 2;
    v.relatedTmdbTVID = 1396;
    MediaItemLocalInfo info;
    info.name = "Heat (1995).mkv";
    info.duration = 10260.5;
    info.width = 1920;
    info.height = 1080;
    info.isHDR = false;
    v.localInfo = info;
    // Movie and TV ids are set together, which suits no single film but leaves no optional field
    // out.
    v.tmdbMovieId = 949;
    v.tmdbTVId = 1396;
    v.lastAudioIndex = 1;
    v.lastMainSubtitleIndex = 2;
    // Zero is a value here, not nil, just as the false flags above are, so code that treats them
    // as unset would lose a field.
    v.lastSecondSubtitleIndex = 0;
    return v;
}

inline FileSourceProvider provider(bool full) {
    FileSourceProvider v;
    v.id = *UUID::fromString("11111111-2222-3333-4444-555555555555");
    v.name = "NAS";
    v.type = FileSourceProviderType::SMB;
    v.isEnable = false;
    // The dates are cleared explicitly, so the short sample has none whatever the type's own
    // defaults are.
    v.createDate = std::nullopt;
    v.updateDate = std::nullopt;
    if (!full) return v;
    v.path = "/share";
    v.server = "nas.local";
    v.username = "c3RvcmVkLXVzZXI="; // stored cipher texts travel as they are
    v.userId = "u-1";
    v.password = "c3KubjLwZRVnb5O1t4Jc";
    v.email = "me@example.org";
    v.domain = "WORKGROUP";
    v.sharedFolder = "media";
    v.httpScheme = SchemaType::https;
    v.httpPort = 445;
    v.token = "dG9rZW4=";
    v.refreshToken = "cmVmcmVzaA==";
    v.tokenExpireDate = at(9);
    v.relativePathForDocumentsSandBox = "Movies/2024";
    v.createDate = at(1);
    v.updateDate = at(2);
    v.deviceId = "device-139";
    return v;
}

inline FileSource fileSource(bool full) {
    FileSource v;
    v.id = *UUID::fromString("AAAAAAAA-2222-3333-4444-555555555555");
    v.name = "Movies";
    v.path = "/share/Movies";
    v.isEnable = true;
    // The provider's id does not depend on full, so this matches a stored provider built either
    // way.
    v.providerId = provider(false).id;
    v.providerType = FileSourceProviderType::SMB;
    v.createDate = std::nullopt;
    v.updateDate = std::nullopt;
    if (!full) return v;
    v.share = "media";
    v.createDate = at(1);
    v.updateDate = at(2);
    v.relativePathForDocumentsSandBox = "";
    return v;
}

inline Playlist playlist(bool full) {
    Playlist v;
    v.id = *UUID::fromString("BBBBBBBB-2222-3333-4444-555555555555");
    v.name = "Weekend";
    if (!full) return v;
    v.createDate = at(1);
    v.updateDate = at(2);
    return v;
}

// Fills the fields that playlist entries and favourites have in common; the two kinds differ in
// their fixed id, and the entry gets its playlists in its own builder.
template <class V> V listed(bool full) {
    V v;
    v.id = *UUID::fromString(std::is_same_v<V, FavoriteMediaItem> ? "CCCCCCCC-2222-3333-4444-555555555555"
                                                                  : "DDDDDDDD-2222-3333-4444-555555555555");
    v.mediaItemId = mediaItem(false).id;
    v.type = MediaType::TVEpisode;
    v.createDate = std::nullopt;
    v.updateDate = std::nullopt;
    if (!full) return v;
    v.tvTmdbId = 1396;
    v.movieCollectionTmdbId = 10;
    v.backdropImage = URL::string("https://image.example.org/backdrop.jpg");
    v.mediaItemPath = "/TV/Show/S01E01.mkv";
    v.cloudDriveFileID = "drive-7";
    v.thumbnailImage = URL::string("http://image.example.org/thumb.jpg");
    v.createDate = at(1);
    v.updateDate = at(2);
    return v;
}

inline PlaylistMediaItem entry(bool full) {
    auto v = listed<PlaylistMediaItem>(full);
    if (full) {
        auto other = playlist(true);
        // The second playlist needs an id of its own to be a second one. It is new on each call,
        // so two full entries are not equal in this field.
        other.id = UUID();
        other.name = "Later";
        v.relatedPlaylists = std::vector<Playlist>{playlist(true), other};
    }
    return v;
}

inline FavoriteMediaItem favorite(bool full) {
    return listed<FavoriteMediaItem>(full);
}

inline MediaServer mediaServer(bool full) {
    MediaServer v;
    v.id = *UUID::fromString("EEEEEEEE-2222-3333-4444-555555555555");
    v.name = "Living room";
    v.type = MediaServerType::Jellyfin;
    v.showHiddenFiles = false;
    v.createDate = std::nullopt;
    v.updateDate = std::nullopt;
    if (!full) return v;
    v.sequence = 2;
    v.server = "jelly.local";
    v.httpScheme = SchemaType::http;
    v.httpPort = 8096;
    v.username = "dXNlcg==";
    v.password = "cGFzcw==";
    v.userId = "42";
    v.token = "dG9r";
    v.plexServerId = "plex-1";
    v.plexAccessToken = "cGxleA==";
    v.path = "/web";
    // Not an optional field, so the short sample sets it to false and the full one turns it around
    // to show that it travels.
    v.showHiddenFiles = true;
    v.primaryImage = "primary.png";
    v.createDate = at(1);
    v.updateDate = at(2);
    return v;
}

inline HomeResourceDisplayType homeRow(bool full) {
    HomeResourceDisplayType v;
    // Takes the place of an id: home rows are told apart by their display type.
    v.mediaDisplayType = MediaDisplayType::favorite;
    v.isEnable = false;
    v.sequence = std::nullopt;
    v.createDate = std::nullopt;
    v.updateDate = std::nullopt;
    if (!full) return v;
    v.sequence = 7;
    v.createDate = at(1);
    v.updateDate = at(2);
    return v;
}

inline PrivacyFolder privacyFolder(bool full) {
    PrivacyFolder v;
    v.id = *UUID::fromString("FFFFFFFF-2222-3333-4444-555555555555");
    v.fileSourceID = fileSource(false).id;
    v.fileSourceProviderID = provider(false).id;
    v.fileSourceProviderType = FileSourceProviderType::SMB;
    v.path = "/share/Movies/Private";
    if (!full) return v;
    v.cloudDriveFileID = "drive-9";
    v.createDate = at(1);
    v.updateDate = at(2);
    return v;
}

// The sample of a kind.
template <class V> V of(bool full);
// The primary template has no body, so asking for a kind without a specialization fails at link
// time instead of giving an empty value. Full specializations are not inline by themselves;
// without the keyword, two sources including this header would define them twice.
template <> inline CloudSyncMediaItem of(bool full) {
    return mediaItem(full);
}
template <> inline FileSourceProvider of(bool full) {
    return provider(full);
}
template <> inline FileSource of(bool full) {
    return fileSource(full);
}
template <> inline Playlist of(bool full) {
    return playlist(full);
}
template <> inline PlaylistMediaItem of(bool full) {
    return entry(full);
}
template <> inline FavoriteMediaItem of(bool full) {
    return favorite(full);
}
template <> inline MediaServer of(bool full) {
    return mediaServer(full);
}
template <> inline HomeResourceDisplayType of(bool full) {
    return homeRow(full);
}
template <> inline PrivacyFolder of(bool full) {
    return privacyFolder(full);
}

using AllKinds = std::tuple<CloudSyncMediaItem, FileSourceProvider, FileSource, Playlist, PlaylistMediaItem,
                            FavoriteMediaItem, MediaServer, HomeResourceDisplayType, PrivacyFolder>;

} // namespace samples
