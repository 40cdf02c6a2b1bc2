#pragma once
// Where a display layer hands the picture that is due: the UI layer draws it; tests record it.
// Called on the layer's presentation thread; must not block for long.

#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <memory>
#include <string>

enum class AVLayerVideoGravity { resize, resizeAspect, resizeAspectFill };

struct DisplayedFrame {
    std::shared_ptr<CVPixelBuffer> pixelBuffer;
    CMFormatDescriptionRef formatDescription;
    CMTime presentationTime;
    // The picture's size with its pixel aspect ratio applied (what a viewer sees).
    double displayWidth = 0;
    double displayHeight = 0;
    AVLayerVideoGravity videoGravity = AVLayerVideoGravity::resizeAspect;
    // Steady-clock seconds at which the frame was handed on.
    double hostTime = 0;
};

class VideoDisplaySink {
public:
    virtual ~VideoDisplaySink() = default;
    virtual void display(const DisplayedFrame& frame) = 0;
};
