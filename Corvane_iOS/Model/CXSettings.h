#pragma once
// The library's list and metadata settings over the standard user defaults, with the
// defaults and fallbacks each reader applies. Every write is followed by a synchronize.

#include "ArdoFileProvider/MediaServer/MediaServerDefaultSort.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/Model/SettingsTypes.h"

#include <cstdint>
#include <string>

class CXSettings {
public:
    CXSettings() = delete;

    // "mediaSortType": a value outside 0...3, or none, reads as dateAdded.
    static MediaSortType mediaSortType();
    static void setMediaSortType(MediaSortType type);
    // "mediaSortOrderType": only a stored 0 reads as ascending; unset means descending.
    static MediaSortOrderType mediaSortOrderType();
    static void setMediaSortOrderType(MediaSortOrderType order);
    // "episodeSortType": any other value reads as resourceName.
    static EpisodeSortType episodeSortType();
    static void setEpisodeSortType(EpisodeSortType type);
    // "episodeSortOrderType": only a stored 1 reads as descending.
    static EpisodeSortOrderType episodeSortOrderType();
    static void setEpisodeSortOrderType(EpisodeSortOrderType order);
    // "mediaListDisplayType" when it holds 0 or 1; else list exactly when the older
    // "listDisplayType" holds 1.
    static ListDisplayType mediaListDisplayType();
    static void setMediaListDisplayType(ListDisplayType type);
    // "fileSourceSortType" (unknown or unset: dateAdded) and "fileSourceSortOrderType"
    // (descending exactly when it holds 1, as the enumeration's raw values say).
    static FileSourceSortType fileSourceSortType();
    static void setFileSourceSortType(FileSourceSortType type);
    static FileSourceSortOrderType fileSourceSortOrderType();
    static void setFileSourceSortOrderType(FileSourceSortOrderType order);

    // Side-file metadata first, for items without a choice of their own: texts off by
    // default, images on.
    static bool useLocalScrapperNfoFirst();
    static void setUseLocalScrapperNfoFirst(bool on);
    static bool useLocalScrapperImagesFirst();
    static void setUseLocalScrapperImagesFirst(bool on);

    // "enableHashScrapeReport": a confirmed manual match of a drive's file is reported to the
    // scrape server by the file's content hash; on by default.
    static bool reportManualMatches();
    static void setReportManualMatches(bool on);

    // The preferred languages of audio tracks ("defaultAudioTrackLanguage"), embedded subtitles
    // ("autoloadInternalLanguage") and the online subtitle search ("searchLanguageFirstly"),
    // each stored as property-list data of one language and read anew on every call. Nothing
    // stored: derived from the current locale (languageFromLocale); stored data that does not
    // decode: Chinese (simplified).
    static ArdoSubtitleLanguage defaultAudioTrackLanguage();
    static void setDefaultAudioTrackLanguage(const ArdoSubtitleLanguage& language);
    static ArdoSubtitleLanguage autoloadInternalLanguage();
    static void setAutoloadInternalLanguage(const ArdoSubtitleLanguage& language);
    static ArdoSubtitleLanguage searchLanguageFirstly();
    static void setSearchLanguageFirstly(const ArdoSubtitleLanguage& language);
    // Region "cn": Chinese (simplified); "hk" or "tw": Chinese (traditional); else the search's
    // language of the locale's language code; else "zh": Chinese (simplified); else English.
    static ArdoSubtitleLanguage languageFromLocale();

    // "embyDefaultSortDict": the sort remembered per media-server sub-view (keyed by the sub-view's
    // raw value), stored as property-list data; missing or unreadable data reads as no entries.
    static MediaServerDefaultSortDict embyDefaultSortDict();
    static void setEmbyDefaultSortDict(const MediaServerDefaultSortDict& sorts);

    // The stored integer (through CXDefaults), else the default; writes synchronize.
    static int64_t integer(const std::string& key, int64_t defaultValue);
    static void setInteger(int64_t value, const std::string& key);
};
