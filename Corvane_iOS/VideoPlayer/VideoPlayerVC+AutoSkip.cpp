// Jumps over a file's intro once it has loaded, and at the end credits moves on to the next
// item, each announced by a notice that fades by itself.

#include "Corvane_iOS/VideoPlayer/VideoPlayerVC.h"

#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/Timer.h"
#include "Platform/UIKit/UIActivityIndicatorView.h"
#include "Platform/UIKit/UILabel.h"

#include <cmath>

namespace {

bool autoSkipOn() { return CXDefaults::boolForKey("enableAutoSkipIntroCreditTime", false); }

// Shows the notice, then fades it after `delay`; it comes back hidden and opaque.
void flashNotice(const std::shared_ptr<VideoPlayerVC>& screen, const std::shared_ptr<UILabel>& notice, double delay) {
    notice->setHidden(false);
    UIView::animate(0.2, delay, 0, [screen, notice] { notice->setAlpha(0); },
                    [screen, notice](bool) {
                        notice->setHidden(true);
                        notice->setAlpha(1);
                    });
}

} // namespace

void VideoPlayerVC::autoSkipIntroIfNeeded() {
    if (!autoSkipOn()) return;
    auto manager = playerManager();
    if (!manager->introTime || *manager->introTime <= 0 || !manager->mpvManager) return;
    const double intro = *manager->introTime;
    const double position = manager->mpvManager->getDouble("time-pos");
    if (!(position < intro && intro < manager->currentDuration)) return;
    manager->seekTo(intro, true);
    flashNotice(std::static_pointer_cast<VideoPlayerVC>(shared()), autoSkipIntroOSDView, 1.5);
}

void VideoPlayerVC::autoSkipEndCreditsIfNeeded() {
    if (!autoSkipOn()) return;
    auto manager = playerManager();
    if (!manager->endCreditTime || *manager->endCreditTime <= 0 || !manager->mpvManager) return;
    const double e = *manager->endCreditTime;
    auto& mpv = *manager->mpvManager;

    // The notice shows while the whole-second position lies within the five seconds before e.
    if (std::floor(e) - 5 <= std::floor(mpv.getDouble("time-pos")))
        autoSkipEndOSDView->setHidden(!(std::floor(mpv.getDouble("time-pos")) <= std::floor(e)));
    else
        autoSkipEndOSDView->setHidden(true);

    if (!(e <= mpv.getDouble("time-pos"))) return;
    const double customIntro = CXDefaults::doubleForKey("customIntroCreditTime", 0);
    const double customEnd = CXDefaults::doubleForKey("customEndCreditTime", 0);
    if (customIntro + customEnd > manager->currentDuration) {
        autoSkipEndOSDView->setHidden(true);
        return;
    }
    if (!manager->hasAdjacentItem(true)) return;
    // Once per file: the ticks go on while the next item resolves, and each would pause, save
    // and move on again, skipping past the next item.
    if (endCreditsSkipDone_) return;
    endCreditsSkipDone_ = true;

    flashNotice(std::static_pointer_cast<VideoPlayerVC>(shared()), autoSkipEndOSDView, 0.5);
    restartControlPanelHiddenTimer();
    loadingIndicator->startAnimating();
    centerSpeedLabel->setHidden(false);
    disableControlsWhileLoading();
    manager->pause(true);
    manager->savePlayProgress(false, true);
    manager->playNextItem();
}
