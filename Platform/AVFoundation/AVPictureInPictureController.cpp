/*
 * Reports picture in picture as unsupported and answers a start request by telling the delegate,
 * from a later main-queue task, that it failed.
 */
#include "Platform/AVFoundation/AVPictureInPictureController.h"

#include "Platform/Dispatch/DispatchQueue.h"

bool AVPictureInPictureController::isPictureInPictureSupported() {
    return false;
}

std::shared_ptr<AVPictureInPictureController>
AVPictureInPictureController::make(ContentSource contentSource) {
    return std::make_shared<AVPictureInPictureController>(PrivateKey{}, std::move(contentSource));
}

// PrivateKey is a private type, so outside callers go through make, which gives weak_from_this()
// an owning shared_ptr to refer to.
AVPictureInPictureController::AVPictureInPictureController(PrivateKey, ContentSource contentSource)
    : contentSource_(std::move(contentSource)) {}

void AVPictureInPictureController::startPictureInPicture() {
    // If the controller is gone before the task runs, the delegate hears nothing.
    DispatchQueue::main()->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->delegate_.lock())
            delegate->failedToStartPictureInPicture(
                *self,
                avError(AVError::deviceNotAvailable, "Picture in picture is not available on this system."));
    });
}
