#pragma once
// Turns each decoded picture of a video stream into a VideoFrame whose picture the display
// layer can show: converted with libswscale into a pooled bi-planar buffer of the nearest
// Core Video format, tagged with the picture's colour (matrix, primaries, transfer, chroma
// location and the colour space those describe), its pixel aspect ratio and HDR side data,
// and turned upright for rotated streams. Every failure gives a frame without a picture, which
// the output skips. Used by one decoder on its own thread; no locks.

#include "KZPlayerCore/Decode/DOVIRecord.h"
#include "KZPlayerCore/Decode/FrameChange.h"
#include "KZPlayerCore/Output/CorePixelBuffer.h"
#include "KZPlayerCore/Output/PixelRotationSession.h"
#include "KZPlayerCore/Output/VideoFrame.h"

#include <memory>
#include <optional>
#include <string_view>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

class CVPixelBufferPool;
struct SwsContext;

inline constexpr std::string_view kDolbyVisionRPUDataKey = "DolbyVisionRPUData";

class VideoFrameProcessor : public FrameChange {
public:
    // orientation: the image orientation the stream must be turned by (1 up, 3 down, 6 right,
    // 8 left). A sample aspect ratio with a part below 1 counts as square pixels.
    VideoFrameProcessor(float fps, std::optional<DOVIRecord> dovi, bool isFullRange, int orientation,
                        AVRational samplingAspectRatio);
    ~VideoFrameProcessor() override;
    VideoFrameProcessor(const VideoFrameProcessor&) = delete;
    VideoFrameProcessor& operator=(const VideoFrameProcessor&) = delete;

    // Never an error: a picture that cannot be made leaves the frame without one.
    Result<std::shared_ptr<DecodedFrame>> change(const AVFrame* avframe) override;
    // Only for Dolby Vision profile 5, or profile 8 at level 4.
    std::shared_ptr<DecodedFrame> applyDoviRPU(const std::vector<uint8_t>& bytes,
                                               std::shared_ptr<DecodedFrame> frame) override;
    // Only for upright streams.
    std::shared_ptr<DecodedFrame>
    applyAmbientViewingEnvironment(const std::vector<uint8_t>& bytes,
                                   std::shared_ptr<DecodedFrame> frame) override;
    std::shared_ptr<DecodedFrame> applyContentLightLevel(const std::vector<uint8_t>& bytes,
                                                         std::shared_ptr<DecodedFrame> frame) override;
    std::shared_ptr<DecodedFrame> applyMasteringDisplay(const std::vector<uint8_t>& bytes,
                                                        std::shared_ptr<DecodedFrame> frame) override;
    // Ends conversion. The converter and its picture pool are kept a few seconds for the next
    // processor that sets up for the same kind of picture.
    void shutdown() override;
    // Whether a converter is kept now; lets it go at once (for tests).
    static bool hasParkedConverter();
    static void releaseParkedConverter();

    // Prepares the converter and its pool for pictures of this kind; rebuilt when any of the
    // five differs from the last set-up.
    void setup(AVPixelFormat format, int width, int height, bool fullRange, int lineSize);

    // Read and written by the decoder when Dolby Vision metadata arrives.
    std::optional<DOVIRecord> dolbyInfo;
    float fps() const { return fps_; }
    bool isFullRange() const { return isFullRange_; }
    int orientation() const { return orientation_; }
    CGSize samplingAspectRatio() const { return samplingAspectRatio_; }
    const std::shared_ptr<CVPixelBufferPool>& bufferPool() const { return bufferPool_; }
    const std::shared_ptr<CVPixelBufferPool>& pixelBufferPool() const { return pixelBufferPool_; }

private:
    std::shared_ptr<CorePixelBuffer> convert(const AVFrame* avframe);
    std::shared_ptr<CorePixelBuffer> rotate(const CorePixelBuffer& picture);
    // The picture converted and turned in one pass; nullptr where that way does not apply.
    std::shared_ptr<CorePixelBuffer> convertTurned(const AVFrame* avframe);
    std::shared_ptr<CVPixelBuffer> turnedBuffer(int width, int height, int avPixelFormat, uint32_t pixelFormat);
    void tag(CVPixelBuffer& buffer, const AVFrame* avframe) const;
    std::shared_ptr<DecodedFrame> attach(std::string_view key, const std::vector<uint8_t>& bytes,
                                         std::shared_ptr<DecodedFrame> frame);

    int pixelFormat_ = -1;
    int width_ = 0;
    int height_ = 0;
    bool setupFullRange_ = false;
    int lineSize_ = 0;
    float fps_;
    int orientation_;
    SwsContext* swsCtx_ = nullptr;
    std::shared_ptr<CVPixelBufferPool> bufferPool_;
    std::optional<PixelRotationSession> vtRotationSession_;
    CGSize samplingAspectRatio_;
    std::shared_ptr<CVPixelBufferPool> pixelBufferPool_;
    bool isFullRange_;
};

// Copies a picture's planes into a buffer of the same size without swscale: two chroma planes
// are interleaved into one where the buffer has fewer planes than the picture has components.
void copyPlanes(const AVFrame& source, CVPixelBuffer& destination);
