/*
 * Forwards picture-in-picture requests to the platform controller it holds, logging a start or
 * stop before it is passed on. make() is the way in, since the constructor asks for a PrivateKey.
 */
#include "KZPlayerCore/Player/Layer/KZPictureInPictureController.h"

#include "KZPlayerCore/Core/KZLogger.h"
#include "Platform/UIKit/UIApplicationMain.h"

#include <cstdio>
#include <string>

std::shared_ptr<KZPictureInPictureController>
KZPictureInPictureController::make(AVPictureInPictureController::ContentSource source) {
    // Asked before anything is built: without support the source is dropped and the caller gets
    // null, which it must take as no picture in picture.
    if (!AVPictureInPictureController::isPictureInPictureSupported()) return nullptr;
    return std::make_shared<KZPictureInPictureController>(
        PrivateKey{}, AVPictureInPictureController::make(std::move(source)));
}

KZPictureInPictureController::KZPictureInPictureController(
    PrivateKey, std::shared_ptr<AVPictureInPictureController> controller)
    : controller_(std::move(controller)) {}

void KZPictureInPictureController::start(const std::shared_ptr<KZPlayerLayer>&) {
    // The delegate is held weakly; the lock keeps it alive while its address is written for the
    // log, and a missing one reads nil.
    auto delegate = controller_->delegate().lock();
    std::string described = "nil";
    if (delegate) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(delegate.get()));
        described = std::string("<AVPictureInPictureControllerDelegate: ") + address + ">";
    }
    KZLogger::info("[PIP]: Start PictureInPicture, calling startPictureInPicture, delegate " + described,
                   __FILE__, __func__, __LINE__);
    controller_->startPictureInPicture();
}

void KZPictureInPictureController::didStart(const std::shared_ptr<KZPlayerLayer>&) {
    UIApplicationTransition(UIApplicationState::background);
}

void KZPictureInPictureController::stop() {
    KZLogger::info("[PIP]: Stop PictureInPicture, calling stopPictureInPicture", __FILE__, __func__,
                   __LINE__);
    controller_->stopPictureInPicture();
}
