/*
 * Small steps that prepare an item for playback, either by changing the object passed in by
 * reference or by returning a choice. They keep no state of their own; the settings sit in
 * CXDefaults and the versions in the library. The server steps depend on each other:
 * takePlexRecord replaces the item's versions and subtitle map, so it has to run before
 * chooseServerSourceIfNone and serverExternalSubtitles if these are to read the record's data.
 */
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"

#include <algorithm>

namespace PlayStartSteps {

void findLibraryVersions(MediaItem& item) {
    // Leaving a filled list alone also keeps a repeated call from appending the same versions
    // twice.
    if (!item.relatedMediaItemSources.empty()) return;
    auto& db = LocalDBManager::shared();
    // Starts as an empty success, so an item without a usable id falls through both branches and
    // stays unchanged.
    Result<std::vector<MediaItem>> versions = std::vector<MediaItem>{};
    if (item.type == MediaType::Movie && item.movieInfo) {
        versions = db.fetchMediaItemsMovieID(item.movieInfo->id);
    } else if ((item.type == MediaType::TVEpisode || item.type == MediaType::TVSeason || item.type == MediaType::TV) &&
               item.tvInfoId) {
        versions = db.fetchMediaItemsTVID(*item.tvInfoId, item.seasonNumber, item.episodeNumber);
    }
    // A failed query is treated like no match. One file found adds nothing; three found add three
    // sources.
    if (versions && versions->size() >= 2)
        for (auto& version : *versions)
            item.relatedMediaItemSources.push_back(MediaItemSource::fromMediaItem(version));
}

void showBaiduWarningOnce(CXAlertType type) {
    if (CXDefaults::boolForKey("isRemindBaiduDrive", false)) return;
    CXAlert::show(std::nullopt, localized("BaiduDrive.Warning.Msg"), type, std::nullopt, std::nullopt, std::nullopt,
                  type != CXAlertType::error, [] {});
    // Set right after the alert is requested, not from its callback, so the warning counts as
    // shown however the user closes it.
    CXDefaults::set(true, "isRemindBaiduDrive");
}

std::optional<CloudDriveMediaSourceDrive> cloudDriveOf(const std::optional<FileSourceProviderType>& type) {
    if (!type) return std::nullopt;
    switch (*type) {
    case FileSourceProviderType::AliyunDrive:
        return CloudDriveMediaSourceDrive::aliyun;
    case FileSourceProviderType::BaiduDrive:
        return CloudDriveMediaSourceDrive::baidudrive;
    case FileSourceProviderType::Drive123:
        return CloudDriveMediaSourceDrive::drive123;
    case FileSourceProviderType::Drive115:
        return CloudDriveMediaSourceDrive::drive115;
    default:
        return std::nullopt;
    }
}

CloudSourceChoice chooseCloudSource(const URL& resolved, CloudDriveMediaSourceDrive drive,
                                    const std::vector<CloudDriveMediaSource>& sources,
                                    const std::optional<CloudDriveMediaSource>& asked) {
    CloudDriveMediaSource original("Original", resolved, localized("MediaSource.Name.Original"), std::nullopt,
                                   std::nullopt, CloudDriveStatus::finished, drive, std::nullopt, false);
    original.isOriginal = true;
    // Both start as the original, so a lookup below that finds nothing leaves a playable choice.
    CloudSourceChoice choice{original, original};
    if (CXDefaults::integer("defaultCloudDrivePlaybackType", 1) == 0) {
        auto open = std::find_if(sources.begin(), sources.end(),
                                 [](const CloudDriveMediaSource& s) { return !s.isNeedThirdPartyVIP; });
        if (open != sources.end()) choice.chosen = *open;
    }
    // Runs last so that the asked source beats the setting. With sources A (needs membership) and
    // B (does not) and the setting at 0, B is chosen; asking for A gives A, and asking for an id
    // not in the list keeps B.
    if (asked) {
        if (asked->isOriginal) {
            // Takes the original built here, which carries `resolved`, not the URL inside the
            // asked source.
            choice.chosen = original;
        } else {
            auto same = std::find_if(sources.begin(), sources.end(),
                                     [&](const CloudDriveMediaSource& s) { return s.id == asked->id; });
            if (same != sources.end()) choice.chosen = *same;
        }
    }
    return choice;
}

void chooseServerSourceIfNone(const MediaServerItem& item, std::optional<MediaServerMediaSource>& source,
                              int lastIndex) {
    if (source || item.mediaSources.empty()) return;
    // With three versions, 2 picks the third, while 3 and -1 both pick the first, which exists
    // because an empty list returned above.
    bool inList = lastIndex >= 0 && static_cast<size_t>(lastIndex) < item.mediaSources.size();
    source = item.mediaSources[inList ? static_cast<size_t>(lastIndex) : 0];
}

// Nothing is merged: an empty version list in the record empties the item's. Versions and subtitle
// map move together because the map is keyed by version id.
void takePlexRecord(MediaServerItem& item, MediaServerItem record) {
    item.introTime = record.introTime;
    item.endCreditTime = record.endCreditTime;
    item.mediaSources = std::move(record.mediaSources);
    item.mediaSourceSubtitleURLDict = std::move(record.mediaSourceSubtitleURLDict);
}

std::vector<MediaServerExternalUrl> serverExternalSubtitles(const MediaServerItem& item,
                                                            const std::optional<MediaServerMediaSource>& source) {
    if (!source || !source->id) return {};
    auto found = item.mediaSourceSubtitleURLDict.find(*source->id);
    return found == item.mediaSourceSubtitleURLDict.end() ? std::vector<MediaServerExternalUrl>{} : found->second;
}

} // namespace PlayStartSteps

// Call this once the playable's URL is final, since a URL changed later is not checked again.
void PlayStartSteps::keepTokenOnServer(PlayableMediaItem& playable, const MediaServerFileProvider& server) {
    if (server.isOwnURL(playable.url)) return;
    playable.embyAccessToken.reset();
    playable.embyAPIHeader.reset();
}
