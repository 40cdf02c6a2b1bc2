// Which of a drive's play sources the core player opens, the drives' own notices (Baidu's
// one-time warning, Aliyun's outside-app membership), and the library item's main-queue step
// with its failure alerts.

#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/PlayerFlags.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIViewController.h"

#include <algorithm>

namespace {

// The stored value reads the other way round from the key's name: the notice saves its "silenced"
// flag here, so true means that the notice stays away, and a missing value lets it appear.
constexpr const char* kRemindAliyunKey = "isRemindAliyunDrivePlay";

// An empty type equals neither drive, so the answer is then false.
bool isBaiduOr115(const std::optional<FileSourceProviderType>& type) {
    return type == FileSourceProviderType::BaiduDrive || type == FileSourceProviderType::Drive115;
}

} // namespace

std::optional<CloudDriveMediaSource>
PlayLauncher::chooseCloudMediaSource(PlayableMediaItem& item, const std::optional<FileSourceProviderType>& providerType,
                                     const std::vector<CloudDriveMediaSource>& sources,
                                     const std::optional<CloudDriveMediaSource>& selected) {
    // Leaving here touches neither the item nor the options, so the item still plays the url it
    // came with.
    auto drive = PlayStartSteps::cloudDriveOf(providerType);
    if (!drive || sources.empty()) return std::nullopt;

    // The item's url must still be the one it was resolved with, because it goes in as the
    // original source. It is overwritten further down, after the choice has been made.
    auto [original, choice] = PlayStartSteps::chooseCloudSource(item.url, *drive, sources, selected);
    // These drives refuse their transcoded streams to other apps' players.
    if (isBaiduOr115(item.fileSourceType)) choice = original;

    // With the original put in front, two sources give a list of three entries. If the options are
    // already gone only this publishing is skipped; the item below still receives its url.
    if (auto options = currentCXOptions.lock()) {
        options->selectedCloudMediaSource = choice;
        std::vector<CloudDriveMediaSource> list{original};
        list.insert(list.end(), sources.begin(), sources.end());
        options->cloudMediaSourceList = std::move(list);
    }
    // A choice without a url leaves both the item's url and its stream flags as they were.
    if (choice.url) {
        item.url = *choice.url;
        if (providerType == FileSourceProviderType::BaiduDrive && !choice.isOriginal) item.isBaiduStream = true;
        if (providerType == FileSourceProviderType::AliyunDrive && !choice.isOriginal) item.isAliyunStream = true;
    }
    return choice;
}

void PlayLauncher::showAliyunMembershipNotice(bool closesPlayer) {
    CXNoReminderAlert::show(
        localized("Alert.Title.Info"), localized("Aliyun.ThirdParty.Alert.OriginalPlay.Msg"),
        localized("Aliyun.ThirdParty.Alert.Purchase"), localized("Aliyun.ThirdParty.Alert.Resume"),
        [this, closesPlayer] {
            // When the page is missing or cannot be opened, the method ends before the closing
            // step, so the player stays open even with closesPlayer set.
            const auto& page = ServiceLinks::aliyunThirdPartyMembershipURL();
            if (!page || !UIApplication::shared().canOpenURL(*page)) return;
            UIApplication::shared().open(*page);
            if (!closesPlayer) return;
            // Closed like a failed playback: from the presenter, so that an alert the screen
            // shows meanwhile goes with it.
            closePlayerAfterFailure();
        },
        [] {}, [](bool silenced) { CXDefaults::set(silenced, kRemindAliyunKey); });
}

// ---- Drive files of a file source ------------------------------------------------------------

void PlayLauncher::launchCloudDriveFile(const std::weak_ptr<UIViewController>& from, const URLPlayRequest& request,
                                        const MediaItem& mediaItem, CoreLaunch launch) {
    if (request.fileSource && request.fileSource->providerType == FileSourceProviderType::BaiduDrive)
        PlayStartSteps::showBaiduWarningOnce(CXAlertType::warning);

    // This assignment replaces the whole item, so the tokens have to be copied in after it. The
    // list and subtitles in `launch` are not touched.
    launch.item = PlayableMediaItem::fromMediaItem(mediaItem, request.url);
    launch.item.basicAccessToken = request.basicAccessToken;
    launch.item.bearerAccessToken = request.bearerAccessToken;

    auto choice = chooseCloudMediaSource(launch.item, mediaItem.fileSourceProviderType, request.cloudMediaSourceList,
                                         request.selectedCloudMediaSource);
    // The membership matters only for the original file. For another drive's provider, or none,
    // the cast gives null and the block is skipped.
    if (choice && choice->isOriginal)
        if (auto aliyun = std::dynamic_pointer_cast<AliyunDriveFileProvider>(request.fileProvider)) {
            // Not waited for: the notice may appear once playback has started.
            DispatchQueue::global()->async([this, aliyun] {
                aliyun->getVipInfo([this](std::optional<AliyunVipInfo> info, std::optional<NSError>) {
                    // Only a definite false leads to the notice. When the request brought no info,
                    // nothing is shown, since the membership is then unknown.
                    if (!info || info->thirdPartyVip != false) return;
                    // The silencing choice is read when the answer arrives, not when playback
                    // starts, so a choice saved in between still counts.
                    if (CXDefaults::boolForKey(kRemindAliyunKey, false)) return;
                    DispatchQueue::main()->async([this] { showAliyunMembershipNotice(true); });
                });
            });
        }
    launchWith2_0(from.lock(), std::move(launch));
}

// ---- Library items ---------------------------------------------------------------------------

void PlayLauncher::launchLibraryItem(LibraryItemLaunch in) {
    // Once the presenting screen has gone, the step ends silently: neither the failure alerts nor
    // the launch would have a place to appear.
    auto from = in.from.lock();
    if (!from) return;
    // The box must not be null here. `in` owns a share of it, so this reference stays valid to the
    // end of the method.
    const MediaItem& mediaItem = *in.mediaItem;
    if (mediaItem.fileSourceProviderType == FileSourceProviderType::BaiduDrive) PlayStartSteps::showBaiduWarningOnce(CXAlertType::error);

    // No url means that the resolution failed. The message is picked by rank: an expired token
    // first, then the resolver's error, and the "not exist" text when neither applies.
    if (!in.url) {
        std::string message = localized("Player.Playback.Failed.NotExist");
        bool expired = false;
        if (mediaItem.fileSourceProviderType == FileSourceProviderType::Yun139 && mediaItem.fileSourceProviderID)
            if (auto account = LocalDBManager::shared().fetchFileSourceProvider(*mediaItem.fileSourceProviderID);
                account.ok() && *account) {
                // A missing expiry date counts as 0, the start of 1970, and therefore as expired.
                // An expiry of 1000 at time 1600 gives -600, also expired; an expiry equal to the
                // present moment counts too. When the account cannot be read, `expired` stays
                // false.
                double expiry = (*account)->tokenExpireDate ? (*account)->tokenExpireDate->timeIntervalSince1970() : 0;
                expired = expiry - Date::now().timeIntervalSince1970() <= 0;
            }
        if (expired)
            message = localized("Player.Playback.Failed.TokenExpired");
        else if (in.error)
            message = in.error->domain;
        CXAlert::show(std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false,
                      [this] { closePlayerAfterFailure(); });
        return;
    }

    URL url = *in.url;
    // An item without a file source lies on the device. iOS can give the app's container a new
    // path, so the url is relocated before the existence check; otherwise a file that is still
    // there could be reported missing.
    if (!mediaItem.fileSourceID) {
        // A download of the app: its stored path may name an older container.
        url = CXUtils::relocatedDownloadURL(url);
        if (!FileManager::defaultManager().fileExists(url.path())) {
            DispatchQueue::main()->async([this] { showFileMissingAlert(); });
            return;
        }
    }

    CoreLaunch launch(PlayableMediaItem::fromMediaItem(mediaItem, url));
    auto entry = std::find_if(in.playlist.begin(), in.playlist.end(),
                              [&](const PlaylistPlayableMediaItem& e) { return e.mediaItemId == mediaItem.id; });
    // The playlist entry supplies the episode: title "Show" with episode "Pilot" becomes "Show -
    // Pilot". An item that is not in the playlist keeps its own title.
    if (entry != in.playlist.end() && entry->episodeName) {
        launch.item.episodeName = entry->episodeName;
        launch.item.title += " - " + *entry->episodeName;
    }
    launch.item.basicAccessToken = in.basicAccessToken;
    launch.item.bearerAccessToken = in.bearerAccessToken;

    // Needs the finished item, since its url serves as the original source and may be replaced by
    // the chosen one.
    auto choice = chooseCloudMediaSource(launch.item, mediaItem.fileSourceProviderType, in.sources, in.selected);
    // The membership info came along with the resolution, so no request is needed here. The notice
    // is queued, which on the main queue puts it behind the launchWith2_0 call below, and its
    // purchase button leaves the player open.
    if (choice && choice->isOriginal && in.aliyunVipInfo && in.aliyunVipInfo->thirdPartyVip == false &&
        !CXDefaults::boolForKey(kRemindAliyunKey, false))
        DispatchQueue::main()->async([this] { showAliyunMembershipNotice(false); });

    // A missing box becomes -1, the value for an unknown position.
    launch.index = in.index ? *in.index : -1;
    // Entries are copied in order and none is left out, so `launch.index` still points at the same
    // entry in the new list.
    for (auto& e : in.playlist)
        launch.list.push_back(std::make_shared<PlaylistPlayableMediaItem>(e));
    launch.sameFolderSubtitleList = std::move(in.sameFolderSubtitleList);
    launch.cloudDriveSubtitleList = std::move(in.cloudDriveSubtitleList);
    launchWith2_0(from, std::move(launch));
}
