#pragma once
// KZPictureInPictureProtocol over the platform's picture-in-picture controller, with the
// player's log lines. Where the platform has no picture in picture (here) make() gives none
// and the layer plays inline. Main thread only.

#include "KZPlayerCore/Player/KZPictureInPictureProtocol.h"
#include "Platform/AVFoundation/AVPictureInPictureController.h"

#include <memory>

class KZPictureInPictureController : public KZPictureInPictureProtocol {
    struct PrivateKey {
        explicit PrivateKey() = default;
    };

public:
    // None when the platform does not support picture in picture.
    static std::shared_ptr<KZPictureInPictureController>
    make(AVPictureInPictureController::ContentSource source);
    KZPictureInPictureController(PrivateKey, std::shared_ptr<AVPictureInPictureController> controller);

    bool isPictureInPictureActive() const override { return controller_->isPictureInPictureActive(); }
    std::weak_ptr<AVPictureInPictureControllerDelegate> delegate() const override {
        return controller_->delegate();
    }
    void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate) override {
        controller_->setDelegate(std::move(delegate));
    }
    const Published<bool>& isPictureInPicturePossible() const override {
        return controller_->isPictureInPicturePossible();
    }
    // Logs and asks the platform to start.
    void start(const std::shared_ptr<KZPlayerLayer>& layer) override;
    // Moves the app to the background, so that the window floats over the desktop.
    void didStart(const std::shared_ptr<KZPlayerLayer>& layer) override;
    void stop() override;
    // The platform offers no view of its window here.
    std::shared_ptr<UIView> pipView() const override { return nullptr; }

    const std::shared_ptr<AVPictureInPictureController>& controller() const { return controller_; }

private:
    std::shared_ptr<AVPictureInPictureController> controller_;
};
