/*
 * Makes the shared instance with its display layer ready, and takes the picture-in-picture
 * arrangement down in a fixed order.
 */
#include "Corvane_iOS/Playback/PlayerPip.h"

#include "Platform/AVFoundation/AVPictureInPictureController.h"
#include "Platform/AVFoundation/AVSampleBufferDisplayLayer.h"
#include "Platform/UIKit/UIView.h"

PlayerPip& PlayerPip::shared() {
    static PlayerPip pip;
    return pip;
}

PlayerPip::PlayerPip() : bufferDisplayLayer(AVSampleBufferDisplayLayer::make()) {}

bool PlayerPip::isPictureInPictureActive() const {
    return pipController && pipController->isPictureInPictureActive();
}

void PlayerPip::tearDown(const std::shared_ptr<UIView>& renderView) {
    if (renderView) renderView->setHidden(false);
    relatedRenderView.reset();
    // The flag serves one call: that call shows the view, forgets it and returns early, and the
    // next one stops the layer and the controller.
    if (appBecomeActivePIPDestoried) {
        appBecomeActivePIPDestoried = false;
        return;
    }
    // The layer is never put into a view tree here, so there is no superlayer to leave.
    if (bufferDisplayLayer) bufferDisplayLayer->stopRequestingMediaData();
    if (pipController) pipController->stopPictureInPicture();
    pipController.reset();
}
