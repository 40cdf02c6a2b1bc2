#pragma once
// Turns a shown picture into a BGRA image at its display size (pixel aspect ratio applied),
// so that the view's layer can draw it; HDR10 (PQ) pictures are tone-mapped to SDR on the way.
// Keeps its scaler between calls: use from one thread at a time (the display view converts on
// the main thread).

#include "Platform/AVFoundation/VideoDisplaySink.h"

#include <memory>
#include <utility>
#include <vector>

class UIImage;
struct SwsContext;

class DisplayFrameConverter {
public:
    DisplayFrameConverter() = default;
    ~DisplayFrameConverter();
    DisplayFrameConverter(const DisplayFrameConverter&) = delete;
    DisplayFrameConverter& operator=(const DisplayFrameConverter&) = delete;

    // nullptr when the frame has no picture or its format cannot be converted. With a
    // `limit`, sides larger than it are scaled down to it (a side of 0 sets no limit).
    std::shared_ptr<UIImage> image(const DisplayedFrame& frame, int maxWidth = 0, int maxHeight = 0);
    // The picture's size with its pixel aspect ratio applied; 0x0 without a picture.
    static std::pair<int, int> displaySize(const DisplayedFrame& frame);

private:
    SwsContext* context_ = nullptr;
    // The scaler's 16-bit output for pictures that are tone-mapped, kept between calls.
    std::vector<uint8_t> linearRows_;
};
