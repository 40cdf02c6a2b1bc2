/*
 * Takes a chosen media-server item from the disclaimer to an entry in the download manager. The
 * steps are separate functions which the caller chains: the disclaimer gate, the fetch of the full
 * item, the choice of a version and the hand-over. Control moves through callbacks, so each
 * function can return before its step is finished. No state is kept here between the steps; what a
 * later step needs travels in the captures.
 */
#include "Corvane_iOS/MediaServer/MediaServerItemDownload.h"

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/SharedUI/CXUtils+Prompts.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Downloads/CXDataTaskManager.h"
#include "Corvane_iOS/Downloads/DownloadDisclaimerAlert.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/UIKit/ProgressHUD.h"
#include "Platform/UIKit/UIAlertController.h"
#include "Platform/UIKit/UIViewController.h"

namespace MediaServerItemDownload {

void afterDisclaimer(std::function<void()> start) {
    if (CXDefaults::boolForKey("hasShowMediaServerDownloadDisclaimer", false)) {
        start();
        return;
    }
    auto alert = DownloadDisclaimerAlert::loadFromNib();
    if (!alert) return;
    // The pending start travels with the confirmation, so closing the alert without confirming
    // leaves it unrun.
    alert->confirmAction = [start] { CXUtils::setMediaServerDownloadDisclaimerShown(start); };
    alert->show();
}

void fetchVersions(const MediaServerClients& clients, const std::string& itemId,
                   std::function<void(MediaServerItem)> sources) {
    // With neither client the call ends before the HUD appears, and the callback is not run.
    if (!clients.emby && !clients.plex) return;
    ProgressHUD::show();
    // Both server branches end here. The hop to the main queue comes first because the HUD and the
    // callback belong there, and the HUD goes before the callback so that a sheet it presents is
    // not covered. An empty answer still takes the HUD down.
    auto arrived = [sources](std::optional<MediaServerItem> full) {
        DispatchQueue::main()->async([sources, full] {
            ProgressHUD::dismiss();
            if (full) sources(*full);
        });
    };
    DispatchQueue::global()->async([clients, itemId, arrived] {
        if (auto emby = clients.emby) {
            // The lambda holds its own reference to the client, which the second request needs
            // after this block has returned.
            emby->getUserInfo([emby, itemId, arrived](std::optional<EmbyMediaServerUserInfo> user, std::optional<NSError>) {
                // Only an explicit "no" forbids; a failed or silent answer lets the download go on.
                const bool forbidden = user && user->policy && user->policy->enableContentDownloading == false;
                if (forbidden) {
                    DispatchQueue::main()->async([] {
                        // This path never reaches the shared ending above, so it has to take down
                        // the HUD itself.
                        ProgressHUD::dismiss();
                        CXAlert::show(std::nullopt, localized("DownloadManager.UI.alert.NoPermission"), CXAlertType::info,
                                      std::nullopt, std::nullopt, std::nullopt, false);
                    });
                    return;
                }
                emby->getItem(itemId, [arrived](std::optional<MediaServerItem> full, std::optional<NSError>) {
                    arrived(std::move(full));
                });
            });
            // Emby wins when both clients are set; without this return the Plex request would go
            // out too, and the callback could run twice.
            return;
        }
        clients.plex->getItemMetadata(itemId, [arrived](std::optional<MediaServerItem> full) { arrived(std::move(full)); });
    });
}

void chooseVersion(const MediaServerItem& full, const std::function<void(const MediaServerItem&)>& sheet) {
    if (full.mediaSources.size() > 1) sheet(full);
    else if (full.mediaSources.size() == 1) handOver(full.mediaSources.front());
}

std::shared_ptr<UIAlertController> versionSheet(const MediaServerItem& item, UIViewController& anchor,
                                                UIAlertController::Style style) {
    auto sheet = UIAlertController::make(localized("DownloadManager.UI.alert.VersionSelect"), std::nullopt, style);
    for (const auto& source : item.mediaSources)
        sheet->addAction(UIAlertAction::make(source.name.value_or(""), UIAlertAction::Style::defaultStyle,
                                             [source](UIAlertAction&) { handOver(source); }));
    sheet->addAction(UIAlertAction::make(localized("MediaItemDetail.Download.Cancel"), UIAlertAction::Style::cancel));
    sheet->view()->setTintColor(UIColor::named("AccentColor"));
    anchor.present(sheet, true);
    return sheet;
}

void handOver(const MediaServerMediaSource& source) {
    // The entry asks the mobile-data question itself.
    CXDataTaskManager::shared()->addDownloadTask(source, [](bool added) {
        // The HUD calls are moved to the main queue, whichever queue the result arrives on.
        DispatchQueue::main()->async([added] {
            if (added) ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
            else ProgressHUD::showFailed(localized("DownloadCenter.Add.Failed"));
        });
    });
}

} // namespace MediaServerItemDownload
