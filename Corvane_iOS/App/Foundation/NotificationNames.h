#pragma once
// The app-wide notification names: the library, the scraper, sync, the players and the sign-in
// flows tell the screens that something changed. All are posted on the default centre and
// delivered synchronously on the posting thread. Beside each name, the user-information keys its
// observers read.
//
// Names defined where they are posted: the network notices (NetworkInfoDetector.h), the
// external screen's and picture-in-picture's.

#include "Platform/Foundation/NotificationCenter.h"

// A media item was added, changed or removed. "newDisplayMediaItem": the changed item's
// DisplayMediaItem; the thumbnail operation sends "updatedThumbnailDisplayItem" instead.
inline constexpr const char* kMediaItemUpdated = "kMediaItemUpdated";
inline constexpr const char* kNewDisplayMediaItemKey = "newDisplayMediaItem";
inline constexpr const char* kUpdatedThumbnailDisplayItemKey = "updatedThumbnailDisplayItem";

inline constexpr const char* kScrapperStart = "kScrapperStart";
inline constexpr const char* kScrapperChanged = "kScrapperChanged";
inline constexpr const char* kScrapperFinished = "kScrapperFinished";
inline constexpr const char* kScrapperRefreshFileStart = "kScrapperRefreshFileStart";
inline constexpr const char* kScrapperRefreshFileFinished = "kScrapperRefreshFileFinished";
inline constexpr const char* kScrapperRefreshTmdbInfoStart = "kScrapperRefreshTmdbInfoStart";
inline constexpr const char* kScrapperRefreshTmdbInfoFinished = "kScrapperRefreshTmdbInfoFinished";

inline constexpr const char* kCloudSyncStart = "kCloudSyncStart";
inline constexpr const char* kCloudSyncFinished = "kCloudSyncFinished";

// Posted together with kMediaItemUpdated. "object": the changed item's DisplayMediaItem.
inline constexpr const char* kMediaMetadataChanged = "kMediaMetadataChanged";
inline constexpr const char* kObjectKey = "object";

inline constexpr const char* kPlaylistItemChanged = "kPlaylistItemChanged";
inline constexpr const char* kFavItemChanged = "kFavItemChanged";
inline constexpr const char* kMediaServerChanged = "kMediaServerChanged";
inline constexpr const char* kHomeResourceChanged = "kHomeResourceChanged";
inline constexpr const char* kFileProviderChanged = "kFileProviderChanged";
inline constexpr const char* kFileSourceChanged = "kFileSourceChanged";

// "isUpdateNextTVEpisodeProgress": true when the progress of a next episode changed.
inline constexpr const char* kRecentlyPlayedUpdated = "kRecentlyPlayedUpdated";
inline constexpr const char* kIsUpdateNextTVEpisodeProgressKey = "isUpdateNextTVEpisodeProgress";

// "progress": the played fraction (only while above 0 and at most 0.95); "mediaServerItemId":
// the media-server item.
inline constexpr const char* kNotificationMediaServerProgressChanged =
    "kNotificationMediaServerProgressChanged";
inline constexpr const char* kProgressKey = "progress";
inline constexpr const char* kMediaServerItemIdKey = "mediaServerItemId";
inline constexpr const char* kNotificationMediaServerResumeItemChanged =
    "kNotificationMediaServerResumeItemChanged";

inline constexpr const char* TraktSignedIn = "TraktSignedIn";
inline constexpr const char* TraktSignedOut = "TraktSignedOut";

// Sign-in callbacks of the drives. "url": the callback URL.
inline constexpr const char* kYun139AuthCallback = "kYun139AuthCallback";
inline constexpr const char* kCloud189AuthCallback = "kCloud189AuthCallback";
inline constexpr const char* kDrive115AuthCallback = "kDrive115AuthCallback";
inline constexpr const char* kURLKey = "url";
