#pragma once
// Downloading one version of a media-server item, the steps the home and the browser share:
// the disclaimer agreed to once, the user's download right (Emby-type servers), the full item
// with its versions, the version sheet and the hand-over to the download manager with its
// result shown. The screens keep their own entry points and call these. Main queue.

#include "ArdoFileProvider/MediaServer/MediaServerItem.h"
#include "Corvane_iOS/MediaServer/MediaServerItemActions.h"
#include "Platform/UIKit/UIAlertController.h"

#include <functional>
#include <memory>

class UIViewController;

namespace MediaServerItemDownload {

// Runs `start` at once once the disclaimer was agreed to, else after the user agrees now.
void afterDisclaimer(std::function<void()> start);
// Under the HUD: checks the right, fetches the full item and hands it to `sources` on the main
// queue with the HUD gone. A forbidding policy shows the no-permission alert instead; no item
// ends quietly.
void fetchVersions(const MediaServerClients& clients, const std::string& itemId,
                   std::function<void(MediaServerItem full)> sources);
// What a full item's versions lead to: several to the sheet, one straight to the hand-over,
// none to nothing.
void chooseVersion(const MediaServerItem& full, const std::function<void(const MediaServerItem&)>& sheet);
// The sheet of the item's versions in server order, each handing its version over, and Cancel.
// The detail page shows it as an alert.
std::shared_ptr<UIAlertController> versionSheet(const MediaServerItem& item, UIViewController& anchor,
                                                UIAlertController::Style style = UIAlertController::Style::actionSheet);
// Asks about mobile data when needed, then gives the version to the download manager and shows
// the result mark.
void handOver(const MediaServerMediaSource& source);

} // namespace MediaServerItemDownload
