#pragma once
// The picture-in-picture controller as the player layer drives it. Linux has no picture in
// picture: the implementation reports it as not available and the layer plays inline.

#include "Platform/Combine/Published.h"

#include <memory>

class AVPictureInPictureControllerDelegate;
class KZPlayerLayer;
class UIView;

class KZPictureInPictureProtocol {
public:
    virtual ~KZPictureInPictureProtocol() = default;
    virtual bool isPictureInPictureActive() const = 0;
    // Held weakly.
    virtual std::weak_ptr<AVPictureInPictureControllerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<AVPictureInPictureControllerDelegate> delegate) = 0;
    // The platform's observable possibility: the current value on subscription, then changes.
    virtual const Published<bool>& isPictureInPicturePossible() const = 0;
    virtual void start(const std::shared_ptr<KZPlayerLayer>& layer) = 0;
    // Called once picture in picture has started.
    virtual void didStart(const std::shared_ptr<KZPlayerLayer>& layer) = 0;
    virtual void stop() = 0;
    virtual std::shared_ptr<UIView> pipView() const = 0;
};
