// How the classic screen starts what it plays: library items and tiles, browsed files, local
// files, other apps' requests and plain URLs. The library and the play-URL service are read on a
// global queue; everything that touches the screen comes back to the main queue and checks that
// the screen is still there.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoFileProvider/Core/FileProvider.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Drives/Drive115FileProvider.h"
#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/OpenWithParams.h"
#include "Corvane_iOS/Model/PlayableMediaItem.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/PlayLauncher/PlayStartSteps.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Corvane_iOS/SharedUI/CXNoReminderAlert.h"
#include "Corvane_iOS/VideoPlayer/MembershipPage.h"
#include "Corvane_iOS/VideoPlayer/PlaylistPopoverVC.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UILabel.h"

#include <algorithm>

namespace {

// Despite the names, true under either key means the notice is silenced: the alerts store the
// user's no-reminder choice here, and the checks skip the notice when they read true.
constexpr const char* kRemindAliyunKey = "isRemindAliyunDrivePlay";
constexpr const char* kRemind115Key = "isRemindDrive115VIPPlay";
// The 115 drive's basic, unpaid level.
constexpr const char* k115BasicLevel = "原石会员";
constexpr const char* k115UpgradeTitle = "升级VIP服务";

// Ends the screen by the same path as its close button. dismissAction wants a sender, so a
// throwaway button stands in; a screen that is already gone is left alone.
void closeScreen(const std::weak_ptr<VideoPlayerVC>& weak) {
    auto screen = weak.lock();
    if (!screen) return;
    auto sender = UIButton::make(UIButton::ButtonType::custom);
    screen->dismissAction(*sender);
}

// The blocks and callbacks below capture this weak pointer instead of the screen, so a slow answer
// cannot keep a closed screen alive. Each must lock it and check the result before use.
std::weak_ptr<VideoPlayerVC> weakScreen(VideoPlayerVC& screen) {
    return std::static_pointer_cast<VideoPlayerVC>(screen.shared());
}

} // namespace

// ---- Shared steps ----------------------------------------------------------------------------

void VideoPlayerVC::enterLoadingState() {
    // This can run twice for one start, since playDisplayMediaItem enters the state and then calls
    // playMediaItem, which enters it again. Steps added here must bear repeating.
    loadingIndicator->startAnimating();
    centerSpeedLabel->setHidden(false);
    disableControlsWhileLoading();
    playingTimeChanged = false;
}

// A list of one or none leaves both playlist buttons disabled. The player state is reset here, so
// callers set the manager's providers, lists and subtitles after this call, not before it.
void VideoPlayerVC::startSequence(size_t listSize) {
    playlistBtn->setEnabled(listSize > 1);
    castPlaylistBtn->setEnabled(listSize > 1);
    enterLoadingState();
    playerManager()->resetPlaybackState();
}

// Two ways lead to the player: showResumeAlert loads the item once the starting point is decided,
// and the other branch queues the load directly. The titles are set at once in both, so the item's
// title must be final before this call.
void VideoPlayerVC::startLoading(const PlayableMediaItem& item, bool askResume) {
    if (askResume) {
        showResumeAlert(item);
    } else {
        DispatchQueue::main()->async([weak = weakScreen(*this), item] {
            if (auto self = weak.lock()) self->playerManager()->load(item);
        });
    }
    videoTitleLabel->setText(item.title);
    mirrorCastTitleLabel->setText(item.title);
    updateMirrorCastDescription();
}

// The handler closes the screen, as there is nothing left to play. It holds the screen weakly, and
// the function needs no living screen to show the alert, so callers that care test for one first.
void VideoPlayerVC::showPlaybackFailedAlert(const std::weak_ptr<VideoPlayerVC>& screen,
                                            std::optional<std::string> title, const std::string& message) {
    CXAlert::show(std::move(title), message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false,
                  [screen] { closeScreen(screen); });
}

void VideoPlayerVC::showPlaybackNotExistAlert(const std::weak_ptr<VideoPlayerVC>& screen) {
    showPlaybackFailedAlert(screen, std::nullopt, localized("Player.Playback.Failed.NotExist"));
}

// Changes the item in place, so it has to run before the item is copied into startLoading. With no
// cloud drive or no sources it returns early: the item keeps its address, and the membership check
// does not run.
void VideoPlayerVC::applyCloudDriveSource(PlayableMediaItem& item, const std::optional<FileSourceProviderType>& type,
                                          const std::vector<CloudDriveMediaSource>& sources,
                                          const std::optional<CloudDriveMediaSource>& asked,
                                          std::function<void()> checkMembership) {
    auto drive = PlayStartSteps::cloudDriveOf(type);
    if (!drive || sources.empty()) return;
    // The item's own address goes in here and may be replaced further down, so this call must come
    // before that change.
    auto [original, chosen] = PlayStartSteps::chooseCloudSource(item.url, *drive, sources, asked);
    // Queued: the notices come after the item has been handed on.
    if (chosen.isOriginal && checkMembership) DispatchQueue::main()->async(std::move(checkMembership));
    auto manager = playerManager();
    manager->selectedCloudMediaSource = chosen;
    // The original leads the list and the drive's sources follow in their order, so three sources
    // make four entries.
    std::vector<CloudDriveMediaSource> list{original};
    list.insert(list.end(), sources.begin(), sources.end());
    manager->cloudMediaSourceList = std::move(list);
    // A source without a name shows as "und" on both the normal and the cast version button.
    const std::string title = chosen.name.value_or("und");
    versionBtn->setTitle(title, UIControlState::normal);
    castVersionBtn->setTitle(title, UIControlState::normal);
    // A chosen source without an address leaves the item's address and both stream flags as they
    // were.
    if (chosen.url) {
        item.url = *chosen.url;
        // The stream flags mark a source other than the original, one flag for each of the two
        // drives. The original keeps them unset even when it brings its own address.
        if (type == FileSourceProviderType::BaiduDrive && !chosen.isOriginal) item.isBaiduStream = true;
        if (type == FileSourceProviderType::AliyunDrive && !chosen.isOriginal) item.isAliyunStream = true;
    }
}

void VideoPlayerVC::showAliyunNoticeIfNeeded(const std::optional<AliyunVipInfo>& info) {
    // Three things must hold for the notice: the drive gave an answer, that answer says false, and
    // the user has not silenced it. A failed query arrives as no info and shows nothing.
    if (!info || info->thirdPartyVip != false || CXDefaults::boolForKey(kRemindAliyunKey, false)) return;
    auto weak = weakScreen(*this);
    // The handler for going on is empty because this notice does not pause playback, unlike the
    // one for the 115 drive. The last handler stores the no-reminder choice.
    CXNoReminderAlert::show(
        localized("Alert.Title.Info"), localized("Aliyun.ThirdParty.Alert.OriginalPlay.Msg"),
        localized("Aliyun.ThirdParty.Alert.Purchase"), localized("Aliyun.ThirdParty.Alert.Resume"),
        [weak] {
            // The page is a setting of ours, not a drive's answer.
            const auto& page = ServiceLinks::aliyunThirdPartyMembershipURL();
            // The screen closes only after the page has been opened. With no page set, or one the
            // system cannot open, it stays.
            if (!page || !UIApplication::shared().canOpenURL(*page)) return;
            UIApplication::shared().open(*page);
            closeScreen(weak);
        },
        [] {}, [](bool silenced) { CXDefaults::set(silenced, kRemindAliyunKey); });
}

void VideoPlayerVC::show115NoticeIfNeeded(const std::optional<Drive115UserInfo>& info,
                                          const std::shared_ptr<Drive115FileProvider>& provider) {
    // The level is matched as exact text, so a level with another name gets no notice and playback
    // goes on undisturbed.
    if (!info || info->vipInfo.levelName != k115BasicLevel || CXDefaults::boolForKey(kRemind115Key, false)) return;
    // Paused at once, before the alert is queued. The handler for going on resumes playback; the
    // upgrade handler does not. The check above must come first, or a user who silenced the notice
    // would be paused with no alert to resume from.
    playerManager()->pause(true);
    auto weak = weakScreen(*this);
    DispatchQueue::main()->async([weak, provider] {
        if (weak.expired()) return;
        CXNoReminderAlert::show(
            localized("Alert.Title.Info"),
            "未购买115网盘VIP服务，播放速度受限，升级VIP服务可享受高速通道，保障播放速度。", k115UpgradeTitle,
            "继续播放",
            [weak, provider] {
                // Library items come without a provider, because playMediaItem has already stored
                // the purchase address on the screen. Browsed files bring their provider, which is
                // asked for the address below.
                if (!provider) {
                    if (auto self = weak.lock(); self && self->drive115ProductURL)
                        openMembershipPage(*self->drive115ProductURL);
                    return;
                }
                ProgressHUD::show();
                DispatchQueue::global()->async([weak, provider] {
                    provider->getVIPQRCodeURL(
                        SharedUtils::deviceIdentifier().value_or(""), "1",
                        [weak](std::optional<std::string> address, std::optional<NSError>) {
                            DispatchQueue::main()->async([weak, address] {
                                // Dismissed before the screen is checked, or the progress display
                                // would stay up when the screen closes during the request.
                                ProgressHUD::dismiss();
                                auto self = weak.lock();
                                if (!self) return;
                                // The answer replaces the stored address even when it is empty;
                                // the page opens only when there is one.
                                self->drive115ProductURL = address;
                                if (address) openMembershipPage(*address);
                            });
                        });
                });
            },
            [weak] {
                if (auto self = weak.lock()) self->playerManager()->resume(true);
            },
            [](bool silenced) { CXDefaults::set(silenced, kRemind115Key); });
    });
}

// ---- Library items ---------------------------------------------------------------------------

void VideoPlayerVC::playMediaItem(const MediaItem& mediaItem, const std::vector<PlaylistPlayableMediaItem>& playlist,
                                  const std::optional<CloudDriveMediaSource>& selected) {
    // The reset comes before the popover is fetched and filled, so the list and selection below
    // belong to the new sequence.
    resetPlaylistPopover();
    auto popover = playlistPopoverVC();
    popover->playableMediaItemList = playlist;
    popover->selectedMediaItemId = mediaItem.id;
    startSequence(playlist.size());

    // One copy is shared by the nested blocks. The caller's reference may be gone by the time they
    // run, and findLibraryVersions changes the item, which must not reach the caller's object.
    auto copy = std::make_shared<MediaItem>(mediaItem);
    // Has to finish before the block below is queued: from then on the copy is read on another
    // queue and no longer changed.
    PlayStartSteps::findLibraryVersions(*copy);
    auto weak = weakScreen(*this);
    DispatchQueue::global()->async([weak, copy, playlist, selected] {
        SharedUtils::getAccessURLFor(
            copy->fileSourceID, copy->fileSourceProviderID, copy->path, copy->cloudDriveFileID,
            [weak, copy, playlist, selected](SharedUtils::LibraryItemAccess access) {
                DispatchQueue::main()->async([weak, copy, playlist, selected, access = std::move(access)] {
                    auto self = weak.lock();
                    if (!self) return;
                    const MediaItem& item = *copy;
                    // Stored before the failure check, because showLibraryItemFailure reads it for
                    // its upgrade button. The 115 notice reads it later as well.
                    self->drive115ProductURL = access.drive115VipLink;
                    if (item.fileSourceProviderType == FileSourceProviderType::BaiduDrive)
                        PlayStartSteps::showBaiduWarningOnce(CXAlertType::warning);
                    if (!access.url) return self->showLibraryItemFailure(item, access.error);

                    URL url = *access.url;
                    if (!item.fileSourceID) {
                        // A download of the app: its stored path may name an older container.
                        url = CXUtils::relocatedDownloadURL(url);
                        // The test uses the relocated path, since the stored one could fail for a
                        // file that is still there. Items with a file source skip this block and
                        // keep the address they were given.
                        if (!FileManager::defaultManager().fileExists(url.path())) {
                            DispatchQueue::main()->async([weak] {
                                showPlaybackFailedAlert(weak, std::nullopt,
                                                        localized("DownloadManager.UI.alert.FileNotExist"));
                            });
                            return;
                        }
                    }
                    auto playable = PlayableMediaItem::fromMediaItem(item, url);
                    auto entry = std::find_if(playlist.begin(), playlist.end(), [&](const PlaylistPlayableMediaItem& e) {
                        return e.mediaItemId == item.id;
                    });
                    // A title "Show" with the episode name "Pilot" becomes "Show - Pilot". This is
                    // done before startLoading, which copies the title to the labels. An item that
                    // is not in the playlist keeps its plain title.
                    if (entry != playlist.end() && entry->episodeName) {
                        playable.episodeName = entry->episodeName;
                        playable.title += " - " + *entry->episodeName;
                    }
                    playable.basicAccessToken = access.webDavToken;
                    playable.bearerAccessToken = access.googleToken;
                    // Taken out of the answer so that the membership check carries just these
                    // values and not the source and subtitle lists.
                    auto aliyun = access.aliyunVipInfo;
                    auto drive115 = access.drive115UserInfo;
                    const bool hasPurchasePage = access.drive115VipLink.has_value();
                    // The accounts' details came with the access answer, so this check needs no
                    // further query, unlike the one for browsed files.
                    self->applyCloudDriveSource(playable, item.fileSourceProviderType, access.playSources, selected,
                                                [weak, aliyun, drive115, hasPurchasePage] {
                                                    auto self = weak.lock();
                                                    if (!self) return;
                                                    // Which drive it is follows from what the answer
                                                    // holds: membership info for Aliyun is tried first,
                                                    // then a purchase address stands for the 115 drive.
                                                    // With neither, no notice is shown.
                                                    if (aliyun)
                                                        self->showAliyunNoticeIfNeeded(aliyun);
                                                    else if (hasPurchasePage)
                                                        self->show115NoticeIfNeeded(drive115, nullptr);
                                                });
                    // The lists go to the manager before startLoading, so they are in place when
                    // the item is loaded.
                    auto manager = self->playerManager();
                    manager->sameFolderSubtitleList = access.subtitlePaths;
                    manager->cloudDriveSubtitleList = access.cloudSubtitles;
                    manager->playableMediaItemList = playlist;
                    self->startLoading(playable, true);
                });
            });
    });
}

// The causes are tried from the most exact to the most general: an expired token, no error at all,
// a refusal that an upgrade may lift, then any other error with its own text. Each case ends in
// one alert that closes the screen.
void VideoPlayerVC::showLibraryItemFailure(const MediaItem& item, const std::optional<NSError>& error) {
    auto weak = weakScreen(*this);
    if (item.fileSourceProviderType == FileSourceProviderType::Yun139 && item.fileSourceProviderID)
        if (auto account = LocalDBManager::shared().fetchFileSourceProvider(*item.fileSourceProviderID);
            account.ok() && *account) {
            // An account without an expiry date counts as 0 and therefore as expired. A token with
            // 60 seconds left gives 60, which is above 0, so the checks go on to the error itself.
            double expiry = (*account)->tokenExpireDate ? (*account)->tokenExpireDate->timeIntervalSince1970() : 0;
            if (expiry - Date::now().timeIntervalSince1970() <= 0)
                return showPlaybackFailedAlert(weak, std::nullopt, localized("Player.Playback.Failed.TokenExpired"));
        }
    if (!error) return showPlaybackNotExistAlert(weak);

    std::optional<std::string> title;
    // Cloud drives put their name before the error title; other sources keep an empty title. The
    // leading :: is needed because the local variable hides the function of the same name.
    if (item.fileSourceProviderType && isCloudDrive(*item.fileSourceProviderType))
        title = ::title(*item.fileSourceProviderType) + localized("Alert.Title.Error");
    // The error's domain is shown as the message here and below, so it holds text for the user and
    // not just a category.
    if (item.fileSourceProviderType == FileSourceProviderType::Drive115 && error->code == 406) {
        // Both handlers close the screen; the upgrade handler first opens the purchase page if an
        // address was stored.
        CXAlert::show(title, error->domain, CXAlertType::error, k115UpgradeTitle, std::nullopt, std::nullopt, true,
                      [weak] {
                          if (auto self = weak.lock(); self && self->drive115ProductURL)
                              openMembershipPage(*self->drive115ProductURL);
                          closeScreen(weak);
                      },
                      [weak] { closeScreen(weak); });
        return;
    }
    showPlaybackFailedAlert(weak, title, error->domain);
}

void VideoPlayerVC::playDisplayMediaItem(const DisplayMediaItem& item,
                                         const std::vector<PlaylistPlayableMediaItem>& playlist) {
    // Entered before the lookup, so the spinner is already turning while the library is read on
    // the global queue.
    enterLoadingState();
    auto weak = weakScreen(*this);
    DispatchQueue::global()->async([weak, item, playlist] {
        // Held by a shared pointer so that the item and its playlist reach the main queue without
        // another copy.
        auto resolved = std::make_shared<PlayLauncher::DisplayItemResolution>(
            PlayLauncher::resolveDisplayMediaItem(item, playlist));
        DispatchQueue::main()->async([weak, resolved] {
            auto self = weak.lock();
            if (!self) return;
            if (!resolved->item)
                return showPlaybackFailedAlert(weak, std::nullopt, localized("Player.Playback.Failed.ItemNotFound"));
            // No cloud source is asked for here, so the choice is left to playMediaItem's own
            // steps.
            self->playMediaItem(*resolved->item, resolved->playlist, std::nullopt);
        });
    });
}

// ---- Files and URLs --------------------------------------------------------------------------

void VideoPlayerVC::playFileObject(const URLPlayRequest& request) {
    // Three routes follow: a file of a known source, an address or another app's request, and a
    // local file. The first and last store a library item and ask where to resume; the middle one
    // does neither.
    resetPlaylistPopover();
    auto popover = playlistPopoverVC();
    popover->playableFileObjectList = request.fileObjectList;
    if (request.fileObject) popover->selectedFileName = request.fileObject->name();
    startSequence(request.fileObjectList.size());
    auto manager = playerManager();
    // The cast gives null when the provider is of another kind, which the manager then holds. The
    // test below looks at the request's own pointer, so such a file still takes the first route.
    manager->fileProvider = std::dynamic_pointer_cast<FileProvider>(request.fileProvider);
    manager->fileSource = request.fileSource;
    auto weak = weakScreen(*this);

    // All three are needed: the block dereferences the source and passes the file object on to be
    // stored.
    if (request.fileProvider && request.fileSource && request.fileObject) {
        DispatchQueue::global()->async([weak, request] {
            if (weak.expired()) return;
            std::optional<FileSourceProvider> account;
            // A failed lookup leaves the account empty and does not stop playback; the manager is
            // simply given no account.
            if (auto found = LocalDBManager::shared().fetchFileSourceProvider(request.fileSource->providerId);
                found.ok())
                account = *found;
            LocalDBManager::shared().saveMediaItem(
                request.url, request.fileObject, *request.fileSource,
                [weak, request, account](std::optional<MediaItem> stored) {
                    DispatchQueue::main()->async([weak, request, account, stored] {
                        auto self = weak.lock();
                        if (!self) return;
                        auto manager = self->playerManager();
                        manager->fileSourceProvider = account;
                        // Left alone, the screen would spin for ever.
                        if (!stored)
                            return showPlaybackFailedAlert(weak, std::nullopt, localized("Player.Playback.Failed"));
                        if (request.fileSource->providerType == FileSourceProviderType::BaiduDrive)
                            PlayStartSteps::showBaiduWarningOnce(CXAlertType::warning);
                        // The details come from the stored library item, but the address comes
                        // from the request, as do the tokens set next.
                        auto playable = PlayableMediaItem::fromMediaItem(*stored, request.url);
                        playable.basicAccessToken = request.basicAccessToken;
                        playable.bearerAccessToken = request.bearerAccessToken;
                        auto provider = request.fileProvider;
                        self->applyCloudDriveSource(
                            playable, stored->fileSourceProviderType, request.cloudMediaSourceList,
                            request.selectedCloudMediaSource, [weak, provider] {
                                // The kind of provider decides which account is queried, and other
                                // kinds end here without a notice. The query runs only when the
                                // original was chosen.
                                if (auto aliyun = std::dynamic_pointer_cast<AliyunDriveFileProvider>(provider)) {
                                    DispatchQueue::global()->async([weak, aliyun] {
                                        aliyun->getVipInfo([weak](std::optional<AliyunVipInfo> info, std::optional<NSError>) {
                                            DispatchQueue::main()->async([weak, info] {
                                                if (auto self = weak.lock()) self->showAliyunNoticeIfNeeded(info);
                                            });
                                        });
                                    });
                                } else if (auto drive115 = std::dynamic_pointer_cast<Drive115FileProvider>(provider)) {
                                    DispatchQueue::global()->async([weak, drive115] {
                                        drive115->getUserInfo(
                                            [weak, drive115](std::optional<Drive115UserInfo> info, std::optional<NSError>) {
                                                // The provider goes along because the notice asks it
                                                // for the purchase page; no address has been stored
                                                // on this route.
                                                DispatchQueue::main()->async([weak, drive115, info] {
                                                    if (auto self = weak.lock()) self->show115NoticeIfNeeded(info, drive115);
                                                });
                                            });
                                    });
                                }
                            });
                        manager->sameFolderSubtitleList = request.sameFolderSubtitleList;
                        manager->cloudDriveSubtitleList = request.cloudDriveSubtitleList;
                        manager->playableFileObjectList = request.fileObjectList;
                        // Queued behind the membership check, which by then has only started its
                        // query. The answer needs another turn of the main queue, so the notice
                        // still comes after the item is handed on.
                        DispatchQueue::main()->async([weak, playable] {
                            if (auto self = weak.lock()) self->startLoading(playable, true);
                        });
                    });
                });
        });
        return;
    }

    // Another app's request takes this route even for a file address. Nothing is stored in the
    // library, so there is no watched position to ask about and the load starts directly.
    if (request.openWithParams || !request.url.isFileURL()) {
        DispatchQueue::main()->async([weak, url = request.url, params = request.openWithParams] {
            auto self = weak.lock();
            if (!self) return;
            auto playable = PlayableMediaItem::fromURL(url);
            playable.openWithInfo = params;
            self->startLoading(playable, false);
        });
        return;
    }

    DispatchQueue::global()->async([weak, url = request.url] {
        // A screen closed before this runs leaves the library untouched.
        if (weak.expired()) return;
        // Stored under the address as it was given; only the file test and the playback below use
        // the relocated one.
        LocalDBManager::shared().saveMediaItem(url, 0, [weak, url](std::optional<MediaItem> stored) {
            // The library keeps no item for a file it cannot read: said rather than left spinning.
            if (!stored) {
                DispatchQueue::main()->async([weak] {
                    if (!weak.expired())
                        showPlaybackFailedAlert(weak, std::nullopt, localized("Player.Playback.Failed"));
                });
                return;
            }
            URL relocated = CXUtils::relocatedDownloadURL(url);
            // Tested after storing, so the library item is already there when this alert appears.
            if (!FileManager::defaultManager().fileExists(relocated.path())) {
                DispatchQueue::main()->async([weak] {
                    if (!weak.expired())
                        showPlaybackFailedAlert(weak, std::nullopt, localized("DownloadManager.UI.alert.FileNotExist"));
                });
                return;
            }
            auto playable = PlayableMediaItem::fromMediaItem(*stored, relocated);
            DispatchQueue::main()->async([weak, playable] {
                if (auto self = weak.lock()) self->startLoading(playable, true);
            });
        });
    });
}
