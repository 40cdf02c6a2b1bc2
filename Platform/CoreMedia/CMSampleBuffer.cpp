/*
 * Checks the parts of a sample buffer and joins them into an immutable shared object, either
 * around bytes or around one picture. Refused input gives null.
 */
#include "Platform/CoreMedia/CMSampleBuffer.h"

CMSampleBufferRef CMSampleBufferCreateReady(std::shared_ptr<CMBlockBuffer> data,
                                            CMFormatDescriptionRef format, int64_t numSamples,
                                            std::vector<CMSampleTimingInfo> timing,
                                            std::vector<size_t> sampleSizes) {
    // The format may be null here, unlike for a picture. Ruling out negative counts first lets the
    // count be cast to size_t below.
    if (!data || numSamples < 0) return nullptr;
    if (sampleSizes.size() == 1) {
        // One size for every sample: the bytes must hold them all.
        if (sampleSizes.front() * static_cast<size_t>(numSamples) > data->dataLength()) return nullptr;
    } else if (!sampleSizes.empty()) {
        // Several sizes must match the count: three sizes need numSamples to be 3. An empty list
        // skips the size checks altogether.
        if (sampleSizes.size() != static_cast<size_t>(numSamples)) return nullptr;
        size_t total = 0;
        for (size_t s : sampleSizes)
            total += s;
        // Spare bytes after the last sample are allowed.
        if (total > data->dataLength()) return nullptr;
    }
    return std::make_shared<const CMSampleBuffer>(CMSampleBuffer::PrivateKey(), std::move(data),
                                                  std::move(format), numSamples, std::move(timing),
                                                  std::move(sampleSizes));
}

CMSampleBufferRef CMSampleBufferCreateReadyWithImageBuffer(std::shared_ptr<CVPixelBuffer> imageBuffer,
                                                           CMFormatDescriptionRef formatDescription,
                                                           const CMSampleTimingInfo& timing) {
    // Only the media type is checked; whether the description fits the picture is the question
    // CMVideoFormatDescriptionMatchesImageBuffer answers.
    if (!imageBuffer || !formatDescription || formatDescription->mediaType() != kCMMediaType_Video)
        return nullptr;
    return std::make_shared<const CMSampleBuffer>(CMSampleBuffer::PrivateKey(), std::move(imageBuffer),
                                                  std::move(formatDescription), timing);
}
