#pragma once
// A decoded 8-bit YUV 4:2:0 picture that a layer shows as it is. A host whose renderer takes
// such pictures uploads the planes and lets its renderer convert and scale them (no RGB copy
// made on the CPU); everywhere else the layer draws `image()`, made once on first use. Never
// changed after it is set on a layer: a new picture is a new object. Main thread only.

#include "Platform/UIKit/CGGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>

class UIImage;

struct CAVideoPicture {
    enum class Layout { nv12, yuv420p };  // Y plane, then interleaved CbCr or Cb and Cr planes
    enum class Matrix { bt601, bt709 };

    Layout layout = Layout::nv12;
    Matrix matrix = Matrix::bt709;
    bool fullRange = false;
    int width = 0, height = 0;  // pixels of the planes
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    // The size it is shown at, in pixels (its pixel aspect ratio applied): what gravity fits.
    CGSize displaySize;
    // Keeps the planes alive.
    std::shared_ptr<const void> owner;
    // The picture as an image where it cannot be handed over as it is.
    std::function<std::shared_ptr<UIImage>()> makeImage;

    std::shared_ptr<UIImage> image() const;

private:
    mutable std::shared_ptr<UIImage> image_;
    mutable bool imageMade_ = false;
};
