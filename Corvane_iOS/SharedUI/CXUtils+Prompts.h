#pragma once
// Screen control, the confirmations before a download, the what's-new notice and small fetches:
// the helpers of CXUtils that show the kit's alerts or ask the window's scene.

#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Platform/UIKit/UIInterfaceOrientation.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class UIImage;

namespace CXUtils {

UIDeviceOrientation currentDeviceOrientation();
void requestOrientation(UIDeviceOrientation orientation, unsigned mask);
// Runs `completion` when a download may go ahead: at once unless on mobile data without
// "allowsCellularAccess", else after the user confirms (which stores the key).
void checkCellularAccessBeforeDownload(std::function<void()> completion);
// The asking form: `answer` hears true to proceed.
void checkCellularAccessBeforeDownloadAsync(std::function<void(bool)> answer);
void remindAliyunThirdPartyDownloadPermission(std::function<void()> completion);
void remindAliyunThirdPartyDownloadPermissionAsync(std::function<void(bool)> answer);
void setMediaServerDownloadDisclaimerShown(std::function<void()> then = {});
// Fetches the what's-new document (setting "WhatsNewURL") and shows its notice for
// `appKey` in the user's language; only an https link is offered.
void checkWhatsNew(const std::string& appKey);
// What checkWhatsNew shows, from the document's data; no value when nothing qualifies.
struct WhatsNewNotice {
    std::string title, content, url, buttonTitle;
};
std::optional<WhatsNewNotice> whatsNewNotice(const std::string& json, const std::string& appKey,
                                             const std::string& languageCode);
// Installed as the application's unopened-address handler: an alert says no browser opened the
// page and gives its address.
void sayNoBrowserOpened(const URL& url);
// The image at `url`, or no value when it cannot be loaded or is no image; the completion
// always runs, on the shared session's queue.
void fetchData(const URL& url, std::function<void(std::shared_ptr<UIImage>)> completion);

} // namespace CXUtils
