#include "Corvane_iOS/App/Launch/AppSlots.h"

#include "Corvane_iOS/Downloads/DownloadCenterVC.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"

void installAppSlots() {
    // A downloaded file plays in the core player, like any other URL.
    DownloadCenterVC::playFile = [](const std::shared_ptr<UIViewController>& from, const URL& file) {
        PlayLauncher::shared().startPlayURL(from, false, URLPlayRequest(file));
    };
}
