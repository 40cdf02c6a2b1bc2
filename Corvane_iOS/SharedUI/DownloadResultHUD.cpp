/*
 * Shows exactly one HUD per call, chosen by the success flag; a message passed along with success
 * is ignored.
 */
#include "Corvane_iOS/SharedUI/DownloadResultHUD.h"

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Platform/UIKit/ProgressHUD.h"

void showDownloadResultHUD(bool success, const std::optional<std::string>& message) {
    if (success) return ProgressHUD::showSuccess(localized("DownloadCenter.Added.Title"));
    ProgressHUD::showFailed(message.value_or(localized("DownloadCenter.Add.Failed")));
}
