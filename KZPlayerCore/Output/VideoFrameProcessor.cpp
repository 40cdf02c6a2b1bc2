/*
 * Turns decoded FFmpeg frames into tagged display pictures, one for each call of change. A frame
 * of a turned stream first tries the short way, converted and rotated in one step; otherwise it is
 * converted, tagged and then rotated into a second buffer. The apply methods hang metadata bytes
 * on the buffer change produced, so they need its result. At the end, shutdown hands the converter
 * and its pool to a process-wide slot, where setup of a later processor can pick them up until a
 * timer frees them.
 */
#include "KZPlayerCore/Output/VideoFrameProcessor.h"

#include "KZPlayerCore/Core/ColorAttachments.h"
#include "KZPlayerCore/Core/KZLogger.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "KZPlayerCore/Output/PixelBufferPoolFactory.h"
#include "Platform/CoreMedia/CVPixelBufferPool.h"
#include "Platform/Dispatch/DispatchQueue.h"

extern "C" {
#include <libavutil/common.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr size_t kMinimumBufferCount = 24;

// The converter and picture pool of the processor that ended last, kept a while for the next
// one of the same kind: a fresh converter takes some 4 ms to set up and each fresh 1080p
// picture some 3 ms of page faults, and a start waits for its first two pictures. Long enough
// for the next file of a list or a reopened one, short enough that an idle app holds none.
constexpr double kParkedRelease = 5.0;
// Pictures kept meanwhile: the two a start waits for.
constexpr size_t kParkedPictures = 2;

// One slot for the whole process, guarded by mutex. The fields from pixelFormat to lineSize are
// the key a taker must match in full. pool tells whether the slot is filled; sws may be null
// beside it. generation grows with each parking, so that a timer can tell its own entry from a
// later one.
struct ParkedConverter {
    std::mutex mutex;
    int pixelFormat = -1;
    int width = 0;
    int height = 0;
    bool fullRange = false;
    int lineSize = 0;
    SwsContext* sws = nullptr;
    std::shared_ptr<CVPixelBufferPool> pool;
    uint64_t generation = 0;
};

ParkedConverter& parked() {
    static auto* p = new ParkedConverter;  // never destroyed: the release may run at exit
    return *p;
}

// Needs the lock held and returns with it unlocked. The contents are moved out under the lock and
// freed after it, so that a slow release does not hold up another processor in setup. An empty
// slot is fine.
void releaseParked(std::unique_lock<std::mutex>& lock) {
    ParkedConverter& p = parked();
    SwsContext* sws = std::exchange(p.sws, nullptr);
    auto pool = std::move(p.pool);
    p.pixelFormat = -1;
    lock.unlock();
    sws_freeContext(sws);
}

// Takes only the turn from the orientation: 6 gives a clockwise quarter, 8 a counterclockwise one,
// and 1, 2 or an unknown number none.
PixelRotationSession::Rotation rotationFor(int orientation) {
    using R = PixelRotationSession::Rotation;
    switch (orientation) {
    case 3:
    case 4:
        return R::rotate180;
    case 5:
    case 8:
        return R::rotateCCW90;
    case 6:
    case 7:
        return R::rotateCW90;
    default:
        return R::rotate0;
    }
}

const char* rotationName(PixelRotationSession::Rotation rotation) {
    switch (rotation) {
    case PixelRotationSession::Rotation::rotateCW90:
        return "CW90";
    case PixelRotationSession::Rotation::rotate180:
        return "180";
    case PixelRotationSession::Rotation::rotateCCW90:
        return "CCW90";
    default:
        return "0";
    }
}

} // namespace

// A sampling ratio without a positive numerator and denominator, such as 0/1, becomes 1:1.
// Orientation 1 leaves the rotation session empty; any other value gets one, even if its rotation
// is 0, and its pictures take the turning path.
VideoFrameProcessor::VideoFrameProcessor(float fps, std::optional<DOVIRecord> dovi, bool isFullRange,
                                         int orientation, AVRational samplingAspectRatio)
    : dolbyInfo(dovi), fps_(fps), orientation_(orientation),
      samplingAspectRatio_(samplingAspectRatio.num < 1 || samplingAspectRatio.den < 1
                               ? CGSize{1, 1}
                               : CGSize{double(samplingAspectRatio.num), double(samplingAspectRatio.den)}),
      isFullRange_(isFullRange) {
    if (orientation_ == 1) return;
    vtRotationSession_.emplace();
    auto rotation = rotationFor(orientation_);
    vtRotationSession_->setRotation(rotation);
    KZLogger::debug(std::string("Successfully set rotation property: ") + rotationName(rotation) +
                    " on VTPixelRotationSession");
}

VideoFrameProcessor::~VideoFrameProcessor() {
    shutdown();
}

// Called for each frame that convert handles, so the usual case is the early return. Its test of
// bufferPool_ makes a call after a failed pool creation or after shutdown try again, although the
// remembered values match.
void VideoFrameProcessor::setup(AVPixelFormat format, int width, int height, bool fullRange, int lineSize) {
    // Any change rebuilds: a new range needs another Core Video format, a new line size another
    // row alignment.
    if (format == pixelFormat_ && width == width_ && height == height_ && fullRange == setupFullRange_ &&
        lineSize == lineSize_ && bufferPool_)
        return;
    pixelFormat_ = format;
    width_ = width;
    height_ = height;
    setupFullRange_ = fullRange;
    lineSize_ = lineSize;
    // Only a processor that holds nothing yet looks into the slot: overwriting a converter of its
    // own here would leak it.
    if (!swsCtx_ && !bufferPool_) {
        ParkedConverter& p = parked();
        std::lock_guard lock(p.mutex);
        if (p.pool && p.pixelFormat == format && p.width == width && p.height == height && p.fullRange == fullRange &&
            p.lineSize == lineSize) {
            // This converter got its colour details when it was made, and fullRange is part of the
            // match, so nothing is left to set up. The retained limit goes back up from the 2 that
            // shutdown set.
            swsCtx_ = std::exchange(p.sws, nullptr);
            bufferPool_ = std::move(p.pool);
            p.pixelFormat = -1;
            bufferPool_->setParked(false);
            bufferPool_->setMaximumRetained(kMinimumBufferCount);
            return;
        }
    }
    KZLogger::debug("Sws context setup: " + std::to_string(width) + "x" + std::to_string(height) + " -> " +
                    std::to_string(width) + "x" + std::to_string(height));
    AVPixelFormat target = compatiblePixelFormat(format);
    uint32_t coreVideo = vt_format_from_pixfmt(target, fullRange ? 2 : 1);
    // Source and target have the same size, so only the pixel format changes. The call frees the
    // context it is given if the parameters differ, so swsCtx_ must take the result.
    swsCtx_ = sws_getCachedContext(swsCtx_, width, height, format, width, height, target, SWS_FAST_BILINEAR,
                                   nullptr, nullptr, nullptr);
    // Needed after each rebuild, because a change of range alone gets the old context back with
    // its old levels. 1 << 16 is 1.0 in the fixed point of contrast and saturation.
    if (swsCtx_) {
        // The picture keeps its levels: full-range pictures go into a full-range format.
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(swsCtx_, coefficients, fullRange ? 1 : 0, coefficients, fullRange ? 1 : 0, 0,
                                 1 << 16, 1 << 16);
    }
    // Rows a multiple of the decoder's line size (raised to 64 bytes): the converter writes
    // whole aligned rows.
    bufferPool_ = createPixelBufferPool(width, height, lineSize, coreVideo, kMinimumBufferCount, target);
}

std::shared_ptr<CorePixelBuffer> VideoFrameProcessor::convert(const AVFrame* avframe) {
    // The second plane's line size counts if there is one, for planar 4:2:0 the chroma plane's:
    // 960 rather than 1920, say. Packed formats leave it 0 and use the first.
    int lineSize = avframe->linesize[1] != 0 ? avframe->linesize[1] : avframe->linesize[0];
    auto format = static_cast<AVPixelFormat>(avframe->format);
    setup(format, avframe->width, avframe->height, isFullRange_, lineSize);
    if (!bufferPool_) return nullptr;
    auto buffer = bufferPool_->createPixelBuffer();
    if (!buffer) return nullptr;
    if (swsCtx_) {
        uint8_t* planes[4] = {nullptr};
        int strides[4] = {0};
        for (size_t p = 0; p < buffer->planeCount() && p < 4; ++p) {
            planes[p] = buffer->baseAddressOfPlane(p);
            strides[p] = static_cast<int>(buffer->bytesPerRowOfPlane(p));
        }
        sws_scale(swsCtx_, avframe->data, avframe->linesize, 0, avframe->height, planes, strides);
    } else {
        // Without a converter the planes are copied, not converted.
        copyPlanes(*avframe, *buffer);
    }
    tag(*buffer, avframe);
    return std::make_shared<CorePixelBuffer>(std::move(buffer));
}

void VideoFrameProcessor::tag(CVPixelBuffer& buffer, const AVFrame* avframe) const {
    auto& a = buffer.attachments;
    auto matrix = ycbcrMatrix(avframe->colorspace);
    auto primaries = colorPrimaries(avframe->color_primaries);
    auto transfer = transferFunction(avframe->color_trc);
    a[std::string(kCVImageBufferYCbCrMatrixKey)] = matrix;
    a[std::string(kCVImageBufferColorPrimariesKey)] = primaries;
    a[std::string(kCVImageBufferTransferFunctionKey)] = transfer;
    if (auto location = chromaLocation(avframe->chroma_location))
        a[std::string(kCVImageBufferChromaLocationTopFieldKey)] = *location;
    // The colour space the picture's own primaries and transfer describe (not always sRGB).
    if (auto space = colorSpaceFor(primaries, transfer))
        a[std::string(kCVImageBufferCGColorSpaceKey)] = space->name();
    if (isFullRange_) a[std::string(kCMFormatDescriptionExtension_FullRangeVideo)] = 1;
}

// Expects the size after the turn. The pool is separate from bufferPool_, so a stream that needs
// both steps does not rebuild a pool for each frame. A failed creation leaves it empty, and the
// next call tries again.
std::shared_ptr<CVPixelBuffer> VideoFrameProcessor::turnedBuffer(int width, int height, int avPixelFormat,
                                                                 uint32_t pixelFormat) {
    // Made again whenever the picture's size or format changes.
    if (!pixelBufferPool_ || pixelBufferPool_->width() != width || pixelBufferPool_->height() != height ||
        pixelBufferPool_->avPixelFormat() != avPixelFormat || pixelBufferPool_->pixelFormat() != pixelFormat) {
        pixelBufferPool_ = CVPixelBufferPool::create(width, height, avPixelFormat, pixelFormat, kMinimumBufferCount);
        if (!pixelBufferPool_) {
            std::puts("Failed to create pixel buffer pool.");
            return nullptr;
        }
    }
    auto destination = pixelBufferPool_->createPixelBuffer();
    if (!destination) std::puts("Failed to create output pixel buffer from pool");
    return destination;
}

// Null means that the short way does not apply or failed; change then falls back to convert and
// rotate.
std::shared_ptr<CorePixelBuffer> VideoFrameProcessor::convertTurned(const AVFrame* avframe) {
    // Only where the conversion would be a plain copy with U and V interleaved.
    if (avframe->format != AV_PIX_FMT_YUV420P || compatiblePixelFormat(AV_PIX_FMT_YUV420P) != AV_PIX_FMT_NV12 ||
        !vtRotationSession_)
        return nullptr;
    // Orientations 5 to 8 swap the sides: 1920x1080 becomes 1080x1920. The rotation call below
    // still gets the unturned size.
    bool quarter = orientation_ >= 5 && orientation_ <= 8;
    int width = quarter ? avframe->height : avframe->width;
    int height = quarter ? avframe->width : avframe->height;
    auto destination =
        turnedBuffer(width, height, AV_PIX_FMT_NV12, vt_format_from_pixfmt(AV_PIX_FMT_NV12, isFullRange_ ? 2 : 1));
    if (!destination) return nullptr;
    int32_t status = vtRotationSession_->rotatePlanar420(avframe->data, avframe->linesize, avframe->width,
                                                         avframe->height, *destination);
    if (status != PixelRotationSession::kStatusOK) {
        std::printf("Failed to rotate image: %d\n", status);
        return nullptr;
    }
    tag(*destination, avframe);
    return std::make_shared<CorePixelBuffer>(std::move(destination));
}

// The second step after convert. The source must already carry its tags and aspect ratio, because
// the new buffer gets them only by the copy of the attachments. Null if no buffer can be had, the
// turn fails or shutdown has dropped the session.
std::shared_ptr<CorePixelBuffer> VideoFrameProcessor::rotate(const CorePixelBuffer& picture) {
    auto source = picture.cvPixelBuffer();
    bool quarter = orientation_ >= 5 && orientation_ <= 8;
    int width = quarter ? source->height() : source->width();
    int height = quarter ? source->width() : source->height();
    auto destination = turnedBuffer(width, height, source->avPixelFormat(), source->pixelFormatType());
    if (!destination) return nullptr;
    if (!vtRotationSession_) return nullptr;
    int32_t status = vtRotationSession_->rotateImage(*source, *destination);
    if (status != PixelRotationSession::kStatusOK) {
        std::printf("Failed to rotate image: %d\n", status);
        return nullptr;
    }
    destination->attachments = source->attachments;
    auto rotated = std::make_shared<CorePixelBuffer>(std::move(destination));
    // A quarter turn swaps what the pixel's width and height mean.
    CGSize ratio = picture.samplingAspectRatio();
    // A ratio of 4:3 becomes 3:4. Square pixels read the same either way and keep what was copied.
    if (quarter && ratio.width != ratio.height) {
        rotated->cvPixelBuffer()->attachments.erase(std::string(kCVImageBufferPixelAspectRatioKey));
        rotated->setSamplingAspectRatio({ratio.height, ratio.width});
    }
    return rotated;
}

// Returns a frame even if no picture could be made; corePixelBuffer is then null. Apart from the
// picture only fps, isDovi and dts are filled in, and the other times and sizes keep their
// defaults.
Result<std::shared_ptr<DecodedFrame>> VideoFrameProcessor::change(const AVFrame* avframe) {
    auto frame = std::make_shared<VideoFrame>();
    frame->fps = fps_;
    frame->isDovi = dolbyInfo.has_value();
    frame->setDts(avframe->pkt_dts);
    // A planar 4:2:0 picture of a turned stream is turned on its way into the display buffer.
    std::shared_ptr<CorePixelBuffer> picture = orientation_ != 1 ? convertTurned(avframe) : nullptr;
    // Remembers which way was taken. A picture turned already needs its ratio swapped here and
    // must not reach rotate, which would turn it again; one from convert gets the plain ratio, and
    // rotate swaps it.
    bool turned = picture != nullptr;
    if (!turned) picture = convert(avframe);
    bool quarter = orientation_ >= 5 && orientation_ <= 8;
    // A quarter turn swaps what the pixel's width and height mean.
    if (picture)
        picture->setSamplingAspectRatio(turned && quarter
                                            ? CGSize{samplingAspectRatio_.height, samplingAspectRatio_.width}
                                            : samplingAspectRatio_);
    if (picture && dolbyInfo && dolbyInfo->dv_profile == 5) {
        // Profile 5 carries its own colour: PQ over BT.2020, whatever the stream says.
        picture->setTransferFunction(std::string(CVImageBufferValue::TransferFunction_SMPTE_ST_2084_PQ));
        picture->setColorPrimaries(std::string(CVImageBufferValue::ColorPrimaries_ITU_R_2020));
        picture->setYCbCrMatrix(std::string(CVImageBufferValue::YCbCrMatrix_ITU_R_2020));
        picture->setColorspace(CGColorSpace::named(CGColorSpaceName::ITUR_2100_PQ));
    }
    // Comes last, because rotate copies the attachments as they stand at this point. If it fails,
    // its null replaces the picture, so an unturned one is not passed on.
    if (picture && orientation_ != 1 && !turned) picture = rotate(*picture);
    frame->corePixelBuffer = picture;
    return std::shared_ptr<DecodedFrame>(frame);
}

// Replaces any earlier bytes under the same key. A frame of another kind, or one without a
// picture, comes back unchanged, so the callers need no check of their own.
std::shared_ptr<DecodedFrame> VideoFrameProcessor::attach(std::string_view key,
                                                          const std::vector<uint8_t>& bytes,
                                                          std::shared_ptr<DecodedFrame> frame) {
    auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
    if (video && video->corePixelBuffer)
        if (auto buffer = video->corePixelBuffer->cvPixelBuffer())
            buffer->attachments[std::string(key)] = bytes;
    return frame;
}

std::shared_ptr<DecodedFrame> VideoFrameProcessor::applyDoviRPU(const std::vector<uint8_t>& bytes,
                                                                std::shared_ptr<DecodedFrame> frame) {
    if (!dolbyInfo) return frame;
    bool wanted = dolbyInfo->dv_profile == 5 || (dolbyInfo->dv_profile == 8 && dolbyInfo->dv_level == 4);
    return wanted ? attach(kDolbyVisionRPUDataKey, bytes, std::move(frame)) : frame;
}

std::shared_ptr<DecodedFrame>
VideoFrameProcessor::applyAmbientViewingEnvironment(const std::vector<uint8_t>& bytes,
                                                    std::shared_ptr<DecodedFrame> frame) {
    return orientation_ == 1 ? attach(kCVImageBufferAmbientViewingEnvironmentKey, bytes, std::move(frame))
                             : frame;
}

std::shared_ptr<DecodedFrame>
VideoFrameProcessor::applyContentLightLevel(const std::vector<uint8_t>& bytes,
                                            std::shared_ptr<DecodedFrame> frame) {
    return attach(kCVImageBufferContentLightLevelInfoKey, bytes, std::move(frame));
}

std::shared_ptr<DecodedFrame>
VideoFrameProcessor::applyMasteringDisplay(const std::vector<uint8_t>& bytes,
                                           std::shared_ptr<DecodedFrame> frame) {
    return attach(kCVImageBufferMasteringDisplayColorVolumeKey, bytes, std::move(frame));
}

// Also runs from the destructor, so it must bear a second call: the first leaves bufferPool_ and
// swsCtx_ empty, and the next finds nothing to free or park.
void VideoFrameProcessor::shutdown() {
    vtRotationSession_.reset();
    // There is no pool if setup never ran, for instance when convertTurned handled every picture.
    if (!bufferPool_) {
        sws_freeContext(std::exchange(swsCtx_, nullptr));
        return;
    }
    // Pictures still shown return to it later: those beyond the few are freed as they come,
    // and not kept in the planes' memory either.
    bufferPool_->setMaximumRetained(kParkedPictures);
    bufferPool_->setParked(true);
    // The pool's limits are set before it enters the slot: after that another processor may own it
    // and have raised them again.
    ParkedConverter& p = parked();
    std::unique_lock lock(p.mutex);
    // The inner exchange empties swsCtx_, the outer one stores its value and yields the former
    // occupant, which is freed after the unlock.
    SwsContext* older = std::exchange(p.sws, std::exchange(swsCtx_, nullptr));
    auto olderPool = std::exchange(p.pool, std::move(bufferPool_));
    p.pixelFormat = pixelFormat_;
    p.width = width_;
    p.height = height_;
    p.fullRange = setupFullRange_;
    p.lineSize = lineSize_;
    // Parked at 0 s as number 1, taken at 2 s and parked again at 3 s as number 2: the timer at 5
    // s finds 2 instead of 1 and does nothing, the one at 8 s frees the entry.
    uint64_t generation = ++p.generation;
    lock.unlock();
    sws_freeContext(older);
    olderPool.reset();
    // Captures the number and not the processor, which may be gone when the timer fires.
    DispatchQueue::global(DispatchQoS::background)->asyncAfter(kParkedRelease, [generation] {
        std::unique_lock lock(parked().mutex);
        if (parked().generation == generation) releaseParked(lock);
    });
}

// Tests the pool, since a parked entry can lack a converter.
bool VideoFrameProcessor::hasParkedConverter() {
    std::lock_guard lock(parked().mutex);
    return parked().pool != nullptr;
}

// Empties the slot at once. The raised number makes a release still waiting for its timer do
// nothing.
void VideoFrameProcessor::releaseParkedConverter() {
    std::unique_lock lock(parked().mutex);
    ++parked().generation;
    releaseParked(lock);
}

void copyPlanes(const AVFrame& source, CVPixelBuffer& destination) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format));
    // Samples deeper than 8 bits take two bytes. Without a descriptor each plane is copied at full
    // height.
    int bytesPerSample = d && d->comp[0].depth > 8 ? 2 : 1;
    int components = d ? d->nb_components : 1;
    size_t planes = destination.planeCount();
    for (size_t p = 0; p < planes; ++p) {
        uint8_t* dst = destination.baseAddressOfPlane(p);
        size_t dstStride = destination.bytesPerRowOfPlane(p);
        // Chroma rows round up: at 4:2:0, 1080 rows give 540 and 1081 give 541.
        int rows =
            p == 0 || !d ? destination.height() : AV_CEIL_RSHIFT(destination.height(), d->log2_chroma_h);
        int srcStride = source.linesize[p];
        // Planar 4:2:0 has 3 components. With 2 destination planes, p = 1 meets 1 + 2 == 3, while
        // p = 0 is copied as luma.
        if (planes < static_cast<size_t>(components) && static_cast<int>(p) + 2 == components) {
            // Separate U and V planes become one interleaved UV plane.
            const uint8_t* u = source.data[p];
            const uint8_t* v = source.data[p + 1];
            for (int y = 0; y < rows; ++y) {
                uint8_t* out = dst + y * dstStride;
                const uint8_t* uRow = u + static_cast<size_t>(y) * source.linesize[p];
                const uint8_t* vRow = v + static_cast<size_t>(y) * source.linesize[p + 1];
                // x counts source bytes and the output advances twice as fast: with one-byte
                // samples x = 1 puts U at byte 2 and V at byte 3, with two-byte samples x = 2 puts
                // them at 4 and 6. The loop ends when the U stride or the destination row has no
                // room for another sample.
                for (int x = 0; x + bytesPerSample <= srcStride &&
                                (static_cast<size_t>(2 * x) + 2 * bytesPerSample) <= dstStride;
                     x += bytesPerSample) {
                    std::memcpy(out + 2 * x, uRow + x, bytesPerSample);
                    std::memcpy(out + 2 * x + bytesPerSample, vRow + x, bytesPerSample);
                }
            }
        } else if (static_cast<size_t>(srcStride) == dstStride) {
            // Equal strides allow one copy of the whole plane, padding included.
            std::memcpy(dst, source.data[p], static_cast<size_t>(srcStride) * rows);
        } else {
            // The shorter stride bounds each row's copy, so a wider source row does not spill into
            // the next destination row.
            size_t length = std::min(static_cast<size_t>(srcStride), dstStride);
            for (int y = 0; y < rows; ++y)
                std::memcpy(dst + y * dstStride, source.data[p] + static_cast<size_t>(y) * srcStride, length);
        }
    }
}
