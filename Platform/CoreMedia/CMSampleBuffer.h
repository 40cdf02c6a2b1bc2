#pragma once
// A run of media samples ready for a renderer: the bytes, their format, the sample count,
// timing and sizes. Immutable once made; shared read-only.

#include "Platform/CoreMedia/CMBlockBuffer.h"
#include "Platform/CoreMedia/CMFormatDescription.h"
#include "Platform/CoreMedia/CMTime.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"

#include <memory>
#include <vector>

struct CMSampleTimingInfo {
    CMTime duration;
    CMTime presentationTimeStamp;
    CMTime decodeTimeStamp;
};

class CMSampleBuffer {
public:
    std::shared_ptr<CMBlockBuffer> dataBuffer() const { return dataBuffer_; }
    CMFormatDescriptionRef formatDescription() const { return formatDescription_; }
    int64_t numSamples() const { return numSamples_; }
    const std::vector<CMSampleTimingInfo>& timing() const { return timing_; }
    const std::vector<size_t>& sampleSizes() const { return sampleSizes_; }
    // A video sample's picture; null for sample buffers that carry bytes.
    std::shared_ptr<CVPixelBuffer> imageBuffer() const { return imageBuffer_; }
    // The first timing entry's presentation time; invalid without timing.
    CMTime presentationTimeStamp() const {
        return timing_.empty() ? CMTime::invalid() : timing_.front().presentationTimeStamp;
    }

    struct PrivateKey {
        explicit PrivateKey() = default;
    };
    CMSampleBuffer(PrivateKey, std::shared_ptr<CMBlockBuffer> data, CMFormatDescriptionRef format,
                   int64_t numSamples, std::vector<CMSampleTimingInfo> timing,
                   std::vector<size_t> sampleSizes)
        : dataBuffer_(std::move(data)), formatDescription_(std::move(format)), numSamples_(numSamples),
          timing_(std::move(timing)), sampleSizes_(std::move(sampleSizes)) {}
    CMSampleBuffer(PrivateKey, std::shared_ptr<CVPixelBuffer> image, CMFormatDescriptionRef format,
                   CMSampleTimingInfo timing)
        : formatDescription_(std::move(format)), numSamples_(1), timing_{timing},
          imageBuffer_(std::move(image)) {}

private:
    std::shared_ptr<CMBlockBuffer> dataBuffer_;
    CMFormatDescriptionRef formatDescription_;
    int64_t numSamples_;
    std::vector<CMSampleTimingInfo> timing_;
    std::vector<size_t> sampleSizes_;
    std::shared_ptr<CVPixelBuffer> imageBuffer_;
};

using CMSampleBufferRef = std::shared_ptr<const CMSampleBuffer>;

// Null without data, with a negative count, or when one sample size per sample (or one for
// all) is given and the bytes do not add up, as the platform refuses such buffers.
CMSampleBufferRef CMSampleBufferCreateReady(std::shared_ptr<CMBlockBuffer> data,
                                            CMFormatDescriptionRef format, int64_t numSamples,
                                            std::vector<CMSampleTimingInfo> timing,
                                            std::vector<size_t> sampleSizes);

// One picture with its format description and timing. Null without a picture or a video
// description.
CMSampleBufferRef CMSampleBufferCreateReadyWithImageBuffer(std::shared_ptr<CVPixelBuffer> imageBuffer,
                                                           CMFormatDescriptionRef formatDescription,
                                                           const CMSampleTimingInfo& timing);
