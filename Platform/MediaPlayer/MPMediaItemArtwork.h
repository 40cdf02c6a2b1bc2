#pragma once
// The artwork of the now-playing information: its size and a handler that gives the image for
// a requested size. Stored in the now-playing dictionary under MPMediaItemPropertyArtwork as a
// std::shared_ptr<MPMediaItemArtwork>. Immutable once made; any thread.

#include "Platform/UIKit/CGGeometry.h"

#include <functional>
#include <memory>

class UIImage;

class MPMediaItemArtwork {
public:
    using RequestHandler = std::function<std::shared_ptr<UIImage>(CGSize)>;

    MPMediaItemArtwork(CGSize boundsSize, RequestHandler requestHandler)
        : bounds_{CGPoint::zero(), boundsSize}, requestHandler_(std::move(requestHandler)) {}

    CGRect bounds() const { return bounds_; }
    std::shared_ptr<UIImage> image(CGSize size) const {
        return requestHandler_ ? requestHandler_(size) : nullptr;
    }

private:
    CGRect bounds_;
    RequestHandler requestHandler_;
};
