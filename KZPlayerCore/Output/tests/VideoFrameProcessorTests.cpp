/*
 * Feeds synthetic and decoded AVFrames to VideoFrameProcessor and checks the pixel buffers that
 * come out: their layout, samples, colour tags, side data and orientation. Most tests build a flat
 * picture, convert it and then read the buffer's planes or attachments directly.
 * PixelRotationSession is tested on hand-filled buffers first, and then serves as the yardstick
 * for the processor's own turned output. The processors share one piece of process-wide state, the
 * parked converter, so the test about it clears that before it starts.
 */
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "Platform/CoreMedia/CMVideoFormatDescription.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/CoreMedia/CVPixelBufferPool.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// av_frame_free takes the address of the pointer and clears it. Here it clears only the deleter's
// local copy, which is enough because unique_ptr drops its own.
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A picture of one flat colour: every luma sample `y`, every chroma sample `u` and `v` (in the
// format's own sample size).
FramePtr flatPicture(AVPixelFormat format, int width, int height, int y, int u, int v,
                     AVColorPrimaries primaries = AVCOL_PRI_BT709,
                     AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709,
                     AVColorSpace space = AVCOL_SPC_BT709) {
    // Format, width and height have to be set before av_frame_get_buffer, which works out the
    // plane sizes from them. The colour fields do not affect the allocation; they are what the
    // processor later reads as the picture's own colour.
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    frame->color_primaries = primaries;
    frame->color_trc = transfer;
    frame->colorspace = space;
    frame->chroma_location = AVCHROMA_LOC_LEFT;
    av_frame_get_buffer(frame.get(), 0);
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    // Formats deeper than 8 bits store each sample in two bytes, so the fill loop has to step two
    // bytes per sample. The value is written unshifted: a 10-bit sample of 500 is stored as 500,
    // in the low bits.
    bool wide = d->comp[0].depth > 8;
    for (int p = 0; p < 3; ++p) {
        // Chroma sizes round up, so an odd picture keeps a chroma sample for its last column and
        // row: a 37x21 4:2:0 picture has 19x11 chroma samples. Rows are addressed through linesize
        // because allocation may pad them beyond the visible width.
        int w = p == 0 ? width : AV_CEIL_RSHIFT(width, d->log2_chroma_w);
        int h = p == 0 ? height : AV_CEIL_RSHIFT(height, d->log2_chroma_h);
        int value = p == 0 ? y : p == 1 ? u : v;
        for (int row = 0; row < h; ++row) {
            uint8_t* line = frame->data[p] + row * frame->linesize[p];
            for (int x = 0; x < w; ++x) {
                if (wide) {
                    uint16_t s = static_cast<uint16_t>(value);
                    std::memcpy(line + 2 * x, &s, 2);
                } else {
                    line[x] = static_cast<uint8_t>(value);
                }
            }
        }
    }
    return frame;
}

// A result that is not a VideoFrame comes back as a null pointer, which is why several callers
// assert on the frame before they look into it.
std::shared_ptr<VideoFrame> convert(VideoFrameProcessor& processor, const AVFrame* picture) {
    auto result = processor.change(picture);
    EXPECT_TRUE(result.ok());
    return std::dynamic_pointer_cast<VideoFrame>(*result);
}

// A missing key and a value that is not text give the same fallback, so a caller cannot tell the
// two apart. That is enough for comparing with an expected tag.
std::string attachment(const CVPixelBuffer& buffer, std::string_view key) {
    auto it = buffer.attachments.find(std::string(key));
    return it != buffer.attachments.end() && it->second.text() ? *it->second.text() : "";
}

// The first decoded picture of a file's video stream.
FramePtr firstPicture(const std::string& path) {
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    avformat_find_stream_info(format, nullptr);
    int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    FramePtr frame(av_frame_alloc());
    AVPacket* packet = av_packet_alloc();
    bool got = false;
    while (!got && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(context, packet) >= 0)
            got = avcodec_receive_frame(context, frame.get()) == 0;
        av_packet_unref(packet);
    }
    // If the whole file was read without a picture coming out, the decoder may still be holding
    // it. Sending a null packet starts draining and lets it deliver what it has buffered.
    if (!got) {
        avcodec_send_packet(context, nullptr);
        got = avcodec_receive_frame(context, frame.get()) == 0;
    }
    // Closing the decoder and the file does not invalidate the frame, which keeps its own
    // references to the sample buffers.
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    EXPECT_TRUE(got) << path;
    return frame;
}

} // namespace

TEST(VideoFrameProcessorTests, PicturesBecomeTheNearestBiPlanarFormatInTheStreamsRange) {
    struct Case {
        AVPixelFormat source;
        bool fullRange;
        AVPixelFormat target;
        const char code[5];
        int32_t depth;
    };
    // The cases pair 4:2:0 in both ranges and both depths with their codes, and add one 4:2:2 and
    // one 4:4:4 source. The range changes only the four-character code, not the FFmpeg format:
    // NV12 is "420v" in video range and "420f" in full range.
    for (const Case& c : {Case{AV_PIX_FMT_YUV420P, false, AV_PIX_FMT_NV12, "420v", 8},
                          Case{AV_PIX_FMT_YUV420P, true, AV_PIX_FMT_NV12, "420f", 8},
                          Case{AV_PIX_FMT_YUV420P10LE, false, AV_PIX_FMT_P010LE, "x420", 10},
                          Case{AV_PIX_FMT_YUV420P10LE, true, AV_PIX_FMT_P010LE, "xf20", 10},
                          Case{AV_PIX_FMT_YUV422P, false, AV_PIX_FMT_NV16, "422v", 8},
                          Case{AV_PIX_FMT_YUV444P10LE, false, AV_PIX_FMT_P410LE, "x444", 10}}) {
        SCOPED_TRACE(av_get_pix_fmt_name(c.source) + std::string(c.fullRange ? " full" : " video"));
        VideoFrameProcessor processor(25, std::nullopt, c.fullRange, 1, {1, 1});
        // Luma, U and V get three different values, so a swapped or misplaced plane shows up in
        // the sample checks below.
        auto picture = flatPicture(c.source, 64, 48, 100, 60, 200);
        auto frame = convert(processor, picture.get());
        ASSERT_TRUE(frame && frame->corePixelBuffer);
        auto buffer = frame->corePixelBuffer->cvPixelBuffer();
        EXPECT_EQ(buffer->avPixelFormat(), c.target);
        EXPECT_EQ(fourCCText(buffer->pixelFormatType()), c.code);
        EXPECT_EQ(frame->corePixelBuffer->bitDepth(), c.depth);
        EXPECT_EQ(frame->corePixelBuffer->isFullRangeVideo(), c.fullRange);
        EXPECT_EQ(frame->fps, 25);
        // The samples survive: luma as it was, chroma interleaved U then V.
        if (c.target == AV_PIX_FMT_NV12) {
            EXPECT_EQ(buffer->baseAddressOfPlane(0)[5], 100);
            EXPECT_EQ(buffer->baseAddressOfPlane(1)[0], 60);
            EXPECT_EQ(buffer->baseAddressOfPlane(1)[1], 200);
        } else if (c.target == AV_PIX_FMT_P010LE) {
            // Each P010 sample takes two bytes, so byte offset 10 is the sixth luma sample. The
            // source's 100 is stored as 100 << 6 = 6400, and shifting right by 6 gives the 100
            // back.
            uint16_t luma;
            std::memcpy(&luma, buffer->baseAddressOfPlane(0) + 10, 2);
            EXPECT_EQ(luma >> 6, 100) << "10-bit samples sit in the high bits";
        }
    }
}

TEST(VideoFrameProcessorTests, PicturesAreTaggedWithTheirOwnColour) {
    struct Case {
        AVColorPrimaries primaries;
        AVColorTransferCharacteristic transfer;
        AVColorSpace matrix;
        std::string_view expectedMatrix, expectedTransfer, expectedSpace;
    };
    // The processor gets the same arguments in all three cases, so the differing tags can only
    // have come from the colour fields of the picture itself.
    for (const Case& c : {Case{AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, "ITU_R_709_2",
                               "ITU_R_709_2", CGColorSpaceName::ITUR_709},
                          Case{AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, "ITU_R_2020",
                               "SMPTE_ST_2084_PQ", CGColorSpaceName::ITUR_2100_PQ},
                          Case{AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL, "ITU_R_2020",
                               "ITU_R_2100_HLG", CGColorSpaceName::ITUR_2100_HLG}}) {
        VideoFrameProcessor processor(24, std::nullopt, false, 1, {1, 1});
        auto picture =
            flatPicture(AV_PIX_FMT_YUV420P10LE, 32, 16, 500, 512, 512, c.primaries, c.transfer, c.matrix);
        auto frame = convert(processor, picture.get());
        auto buffer = frame->corePixelBuffer->cvPixelBuffer();
        EXPECT_EQ(attachment(*buffer, kCVImageBufferYCbCrMatrixKey), c.expectedMatrix);
        EXPECT_EQ(attachment(*buffer, kCVImageBufferTransferFunctionKey), c.expectedTransfer);
        EXPECT_EQ(attachment(*buffer, kCVImageBufferCGColorSpaceKey), c.expectedSpace) << "not always sRGB";
        EXPECT_EQ(attachment(*buffer, kCVImageBufferChromaLocationTopFieldKey), "Left");
    }
}

// The arguments of setup are format, width, height, full range and line size. The pool's identity
// tells whether a rebuild took place: an unchanged call must return the same pool, and a changed
// one a different pool.
TEST(VideoFrameProcessorTests, AnyChangeOfFormatSizeRangeOrLineSizeRebuildsTheConverter) {
    VideoFrameProcessor processor(25, std::nullopt, false, 1, {1, 1});
    processor.setup(AV_PIX_FMT_YUV420P, 64, 48, false, 32);
    // Holding on to the old pool matters for the comparisons below. If it were freed, a rebuilt
    // pool could land on the same address and look like the old one.
    auto first = processor.bufferPool();
    ASSERT_TRUE(first);
    processor.setup(AV_PIX_FMT_YUV420P, 64, 48, false, 32);
    EXPECT_EQ(processor.bufferPool(), first) << "the same pictures keep the pool";

    processor.setup(AV_PIX_FMT_YUV420P, 64, 48, false, 64);
    EXPECT_NE(processor.bufferPool(), first) << "a new line size alone rebuilds";
    auto second = processor.bufferPool();
    processor.setup(AV_PIX_FMT_YUV420P, 64, 48, true, 64);
    EXPECT_NE(processor.bufferPool(), second) << "a new range alone rebuilds";
    EXPECT_EQ(fourCCText(processor.bufferPool()->pixelFormat()), "420f");
    processor.setup(AV_PIX_FMT_YUV420P, 128, 96, true, 64);
    EXPECT_EQ(processor.bufferPool()->width(), 128);
}

// A processor's converter and pictures wait a few seconds after it ends for the next one of
// the same kind of picture (the next file's start then finds them warm), and then go.
TEST(VideoFrameProcessorTests, TheNextProcessorOfTheSameKindTakesTheConverterAndPicturesOfTheLast) {
    // The parked converter outlives the processor that left it, so an earlier test in the same
    // process may have left one behind. It is dropped first, so that what is found below comes
    // from this test.
    VideoFrameProcessor::releaseParkedConverter();
    // A weak pointer watches the pool without keeping it alive. A strong one would make the expiry
    // check at the end fail whatever the processors did.
    std::weak_ptr<CVPixelBufferPool> firstPool;
    const uint8_t* firstPlane = nullptr;
    {
        VideoFrameProcessor first(25, std::nullopt, false, 1, {1, 1});
        auto picture = flatPicture(AV_PIX_FMT_YUV420P, 64, 48, 100, 60, 200);
        auto frame = convert(first, picture.get());
        ASSERT_TRUE(frame && frame->corePixelBuffer);
        firstPool = first.bufferPool();
        firstPlane = frame->corePixelBuffer->cvPixelBuffer()->baseAddressOfPlane(0);
        frame.reset();  // its picture goes back to the pool
        // Shutdown is what parks the converter and its pool. The frame was released first, so its
        // picture is already back in the pool when the next processor takes that over.
        first.shutdown();
    }
    ASSERT_TRUE(VideoFrameProcessor::hasParkedConverter());
    // Another kind of picture does not take it.
    struct Other {
        const char* what;
        AVPixelFormat format;
        int width;
        bool fullRange;
    };
    // These processors are kept alive until after the takeover. Ending one inside the loop would
    // park its own converter in place of the first one's, and the checks that the original is
    // still waiting would prove nothing.
    std::vector<std::unique_ptr<VideoFrameProcessor>> others;
    for (const Other& o : {Other{"size", AV_PIX_FMT_YUV420P, 128, false},
                           Other{"range", AV_PIX_FMT_YUV420P, 64, true},
                           Other{"format", AV_PIX_FMT_YUV422P, 64, false}}) {
        SCOPED_TRACE(o.what);
        auto& other = others.emplace_back(std::make_unique<VideoFrameProcessor>(25, std::nullopt, o.fullRange, 1,
                                                                                 AVRational{1, 1}));
        ASSERT_TRUE(convert(*other, flatPicture(o.format, o.width, 48, 100, 60, 200).get()));
        EXPECT_NE(other->bufferPool(), firstPool.lock());
        EXPECT_TRUE(VideoFrameProcessor::hasParkedConverter());
    }
    // The frame rate differs from the first processor's 25 on purpose: it is not part of what
    // makes two kinds of picture the same, so the takeover must still happen.
    VideoFrameProcessor same(30, std::nullopt, false, 1, {1, 1});
    // The sample values differ from the first picture's 100, 60 and 200. Since the same memory is
    // reused, leftovers from the earlier conversion would be caught by the checks on 30, 90 and
    // 150 below.
    auto frame = convert(same, flatPicture(AV_PIX_FMT_YUV420P, 64, 48, 30, 90, 150).get());
    ASSERT_TRUE(frame && frame->corePixelBuffer);
    EXPECT_EQ(same.bufferPool(), firstPool.lock()) << "the pool is taken over";
    auto buffer = frame->corePixelBuffer->cvPixelBuffer();
    EXPECT_EQ(buffer->baseAddressOfPlane(0), firstPlane) << "and its picture reused";
    // Taking the converter over empties the parking place, so two live processors cannot end up
    // sharing one converter.
    EXPECT_FALSE(VideoFrameProcessor::hasParkedConverter());
    // The taken-over converter converts this processor's pictures.
    EXPECT_EQ(buffer->baseAddressOfPlane(0)[5], 30);
    EXPECT_EQ(buffer->baseAddressOfPlane(1)[0], 90);
    EXPECT_EQ(buffer->baseAddressOfPlane(1)[1], 150);
    frame.reset();
    same.shutdown();
    others.clear();  // each ends in turn, and the last one's stays
    ASSERT_TRUE(VideoFrameProcessor::hasParkedConverter());
    // Nobody comes: it is let go on its own.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling ends as soon as the converter is gone. The 60 seconds are only an upper bound, so
    // that a slow machine does not fail the test and a converter that never leaves does not hang
    // it.
    while (VideoFrameProcessor::hasParkedConverter() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(VideoFrameProcessor::hasParkedConverter());
    // The processor that took the pool over is still in scope here, so expiry also shows that its
    // shutdown gave up its reference.
    EXPECT_TRUE(firstPool.expired()) << "its pictures are freed";
}

TEST(VideoFrameProcessorTests, RotatedStreamsTurnUprightAcrossSizeChanges) {
    // Orientation 6 asks for a quarter turn clockwise, so the 64x48 picture must come out 48 wide
    // and 64 high.
    VideoFrameProcessor processor(30, std::nullopt, false, 6, {4, 3});
    auto big = flatPicture(AV_PIX_FMT_YUV420P, 64, 48, 80, 128, 128);
    // Mark the top-left corner: after a quarter turn clockwise it is the top-right one.
    big->data[0][0] = 250;
    auto frame = convert(processor, big.get());
    ASSERT_TRUE(frame->corePixelBuffer);
    auto turned = frame->corePixelBuffer->cvPixelBuffer();
    EXPECT_EQ(turned->width(), 48);
    EXPECT_EQ(turned->height(), 64);
    // A clockwise turn sends (x, y) to (height - 1 - y, x), so the mark at (0, 0) lands at (47,
    // 0). That is in row 0, so the index needs no row stride. Index 0 now holds what was the
    // bottom-left sample, an unmarked 80.
    EXPECT_EQ(turned->baseAddressOfPlane(0)[47], 250);
    EXPECT_EQ(turned->baseAddressOfPlane(0)[0], 80);
    EXPECT_EQ(frame->corePixelBuffer->samplingAspectRatio(), (CGSize{3, 4}))
        << "a quarter turn swaps the ratio";

    // The same processor now gets a smaller picture. Buffers kept from the first size would be
    // 48x64, while this one needs 16x32.
    auto small = flatPicture(AV_PIX_FMT_YUV420P, 32, 16, 80, 128, 128);
    auto next = convert(processor, small.get());
    ASSERT_TRUE(next->corePixelBuffer) << "a new size gets a rotation pool of its own";
    EXPECT_EQ(next->corePixelBuffer->width(), 16);
    EXPECT_EQ(next->corePixelBuffer->height(), 32);
    // The width of this pool is the turned one, 16 and not the source's 32, which shows that it
    // supplies the buffers for the turned pictures.
    EXPECT_EQ(processor.pixelBufferPool()->width(), 16);
}

TEST(VideoFrameProcessorTests, RotationSessionTurnsEveryPlane) {
    using R = PixelRotationSession::Rotation;
    struct Case {
        R rotation;
        int width, height;
        // Where the source's top-left luma sample and its first UV pair land.
        int lumaX, lumaY, chromaX, chromaY;
    };
    // The expected positions follow from an 8x4 luma plane and a 4x2 plane of UV pairs. Clockwise,
    // (0, 0) goes to (height - 1, 0), which is (3, 0) for luma and (1, 0) for chroma.
    // Counter-clockwise it goes to (0, width - 1), which is (0, 7) and (0, 3). Half a turn sends
    // it to the opposite corner, (7, 3) and (3, 1).
    for (const Case& c : {Case{R::rotateCW90, 4, 8, 3, 0, 1, 0}, Case{R::rotateCCW90, 4, 8, 0, 7, 0, 3},
                          Case{R::rotate180, 8, 4, 7, 3, 3, 1}}) {
        auto source = CVPixelBuffer::create(8, 4, AV_PIX_FMT_NV12, fourCC("420v"));
        // Rows are filled one at a time because bytesPerRow may be larger than the visible 8
        // bytes. The backgrounds 1 and 2 differ from the three marks, so a mark that lands
        // elsewhere is noticed.
        for (int y = 0; y < 4; ++y)
            std::memset(source->baseAddressOfPlane(0) + y * source->bytesPerRowOfPlane(0), 1, 8);
        for (int y = 0; y < 2; ++y)
            std::memset(source->baseAddressOfPlane(1) + y * source->bytesPerRowOfPlane(1), 2, 8);
        source->baseAddressOfPlane(0)[0] = 99;
        source->baseAddressOfPlane(1)[0] = 77; // U
        source->baseAddressOfPlane(1)[1] = 88; // V
        auto destination = CVPixelBuffer::create(c.width, c.height, AV_PIX_FMT_NV12, fourCC("420v"));
        PixelRotationSession session;
        session.setRotation(c.rotation);
        ASSERT_EQ(session.rotateImage(*source, *destination), PixelRotationSession::kStatusOK);
        EXPECT_EQ(destination->baseAddressOfPlane(0)[c.lumaY * destination->bytesPerRowOfPlane(0) + c.lumaX],
                  99);
        // chromaX counts UV pairs while the plane is addressed in bytes, hence the factor of two
        // when reading from this row.
        const uint8_t* uv =
            destination->baseAddressOfPlane(1) + c.chromaY * destination->bytesPerRowOfPlane(1);
        EXPECT_EQ(uv[2 * c.chromaX], 77) << "U and V stay a pair";
        EXPECT_EQ(uv[2 * c.chromaX + 1], 88);
    }
    // Other unequal subsamplings (4:1:1) are not turned a quarter.
    auto wide = CVPixelBuffer::create(8, 4, AV_PIX_FMT_YUV411P, fourCC("y411"));
    // The destination has the correct turned size, so the refusal is about the subsampling and not
    // about mismatched dimensions.
    auto tall = CVPixelBuffer::create(4, 8, AV_PIX_FMT_YUV411P, fourCC("y411"));
    PixelRotationSession session;
    session.setRotation(R::rotateCW90);
    EXPECT_EQ(session.rotateImage(*wide, *tall), PixelRotationSession::kStatusNotSupported);
}

// 4:2:2 chroma (halved across) turned a quarter is halved down instead: each turned chroma
// sample is the mean of the two that the turn puts side by side; the luma turns as it is.
TEST(VideoFrameProcessorTests, QuarterTurnOf422ResamplesItsChroma) {
    using R = PixelRotationSession::Rotation;
    for (auto format : {AV_PIX_FMT_NV16, AV_PIX_FMT_P210LE}) {
        for (R rotation : {R::rotateCW90, R::rotateCCW90}) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " + std::to_string(static_cast<int>(rotation)));
            // The odd height is deliberate. After the turn it becomes the width, so the last of
            // the (21 + 1) / 2 = 11 chroma columns covers only one luma column and has no second
            // sample to average with.
            const int w = 38, h = 21;
            bool wide = format == AV_PIX_FMT_P210LE;  // 16-bit components
            auto source = CVPixelBuffer::create(w, h, format, fourCC("422v"));
            auto destination = CVPixelBuffer::create(h, w, format, fourCC("422v"));
            ASSERT_TRUE(source && destination);
            // Reads one component whatever the sample size. In plane 0, x counts samples and k is
            // 0; in plane 1, x counts UV pairs and k picks U (0) or V (1). The row is found in
            // bytes first and only then read as 8-bit or 16-bit elements.
            auto component = [&](CVPixelBuffer& b, int plane, int x, int y, int k) -> uint32_t {
                const uint8_t* row = b.baseAddressOfPlane(plane) + y * b.bytesPerRowOfPlane(plane);
                int elements = plane == 0 ? 1 : 2;
                return wide ? reinterpret_cast<const uint16_t*>(row)[x * elements + k] : row[x * elements + k];
            };
            auto setComponent = [&](CVPixelBuffer& b, int plane, int x, int y, int k, uint32_t v) {
                uint8_t* row = b.baseAddressOfPlane(plane) + y * b.bytesPerRowOfPlane(plane);
                int elements = plane == 0 ? 1 : 2;
                if (wide) reinterpret_cast<uint16_t*>(row)[x * elements + k] = static_cast<uint16_t>(v);
                else row[x * elements + k] = static_cast<uint8_t>(v);
            };
            // The patterns change along both axes, so a sample from the wrong row or column rarely
            // matches. The remainder by 250 keeps values within 8 bits, and the k * 100 term sets
            // U and V of a pair apart.
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    setComponent(*source, 0, x, y, 0, (x * 7 + y * 3) % 250);
                for (int x = 0; x < w / 2; ++x)
                    for (int k = 0; k < 2; ++k)
                        setComponent(*source, 1, x, y, k, (x * 11 + y * 5 + k * 100) % 250);
            }
            PixelRotationSession session;
            session.setRotation(rotation);
            ASSERT_EQ(session.rotateImage(*source, *destination), PixelRotationSession::kStatusOK);
            // Where a turned position comes from in the source.
            auto from = [&](int X, int Y) {
                return rotation == R::rotateCW90 ? std::pair{Y, h - 1 - X} : std::pair{w - 1 - Y, X};
            };
            int lumaMismatches = 0, chromaMismatches = 0;
            for (int Y = 0; Y < w; ++Y) {
                for (int X = 0; X < h; ++X) {
                    auto [sx, sy] = from(X, Y);
                    lumaMismatches += component(*destination, 0, X, Y, 0) != component(*source, 0, sx, sy, 0);
                }
                // A turned chroma sample covers the luma columns 2 * cx and 2 * cx + 1, which come
                // from two neighbouring source rows. For clockwise and cx = 0 these are rows 20
                // and 19. At cx = 10 the second column would be 21, outside the picture, so the
                // first position is used twice and the mean is the sample itself.
                for (int cx = 0; cx < (h + 1) / 2; ++cx) {
                    auto [ax, ay] = from(2 * cx, Y);
                    auto [bx, by] = 2 * cx + 1 < h ? from(2 * cx + 1, Y) : from(2 * cx, Y);
                    for (int k = 0; k < 2; ++k) {
                        // Positions from the map are in luma units, so x is halved to reach the
                        // 4:2:2 chroma column while y stays as it is. The mean rounds halves up:
                        // 10 and 15 give (10 + 15 + 1) / 2 = 13.
                        uint32_t expected =
                            (component(*source, 1, ax / 2, ay, k) + component(*source, 1, bx / 2, by, k) + 1) / 2;
                        chromaMismatches += component(*destination, 1, cx, Y, k) != expected;
                    }
                }
            }
            // Mismatches are counted and checked once per plane, so a broken turn gives one
            // failure with a number instead of hundreds of separate ones.
            EXPECT_EQ(lumaMismatches, 0);
            EXPECT_EQ(chromaMismatches, 0);
        }
    }
}

TEST(VideoFrameProcessorTests, RotationMovesEveryElementWhereTheTurnPutsIt) {
    using R = PixelRotationSession::Rotation;
    // Sizes that are not multiples of the block, so blocks and edges are both walked; the larger
    // one spans several bands of rows.
    for (auto [w, h] : {std::pair{38, 22}, std::pair{150, 134}})
    for (auto format : {AV_PIX_FMT_NV12, AV_PIX_FMT_P010LE}) {
        for (R rotation : {R::rotateCW90, R::rotateCCW90, R::rotate180}) {
            SCOPED_TRACE(std::string(av_get_pix_fmt_name(format)) + " " +
                         std::to_string(static_cast<int>(rotation)) + " " + std::to_string(w) + "x" +
                         std::to_string(h));
            bool quarter = rotation != R::rotate180;
            auto source = CVPixelBuffer::create(w, h, format, fourCC("420v"));
            auto destination =
                CVPixelBuffer::create(quarter ? h : w, quarter ? w : h, format, fourCC("420v"));
            // The size in bytes of what has to move as one unit: a luma sample, or a whole UV
            // pair. That is 1 and 2 bytes for NV12, and 2 and 4 for P010.
            int element[2] = {format == AV_PIX_FMT_NV12 ? 1 : 2, format == AV_PIX_FMT_NV12 ? 2 : 4};
            for (int p = 0; p < 2; ++p) {
                int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
                // The fill works on bytes, not samples, so both halves of a 16-bit component and
                // both members of a UV pair get values of their own. The result is cut to 8 bits;
                // for example row 1, byte 0 of plane 0 is 131.
                for (int r = 0; r < ph; ++r)
                    for (int b = 0; b < pw * element[p]; ++b)
                        source->baseAddressOfPlane(p)[r * source->bytesPerRowOfPlane(p) + b] =
                            static_cast<uint8_t>((r * 131 + b * 7 + p) ^ (r >> 1));
            }
            PixelRotationSession session;
            session.setRotation(rotation);
            ASSERT_EQ(session.rotateImage(*source, *destination), PixelRotationSession::kStatusOK);
            for (int p = 0; p < 2; ++p) {
                int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
                int mismatches = 0;
                for (int r = 0; r < ph; ++r)
                    for (int c = 0; c < pw; ++c) {
                        // Here the mapping runs forwards, from source column c and row r to the
                        // destination. In the 38x22 luma plane the top-left sample goes to (21, 0)
                        // clockwise, to (0, 37) counter-clockwise and to (37, 21) for half a turn.
                        // The chroma plane uses the same formulas with its own halved size.
                        int x = rotation == R::rotateCW90    ? ph - 1 - r
                                : rotation == R::rotateCCW90 ? r
                                                             : pw - 1 - c;
                        int y = rotation == R::rotateCW90    ? c
                                : rotation == R::rotateCCW90 ? pw - 1 - c
                                                             : ph - 1 - r;
                        // The whole element is compared, so a UV pair that arrives in the right
                        // place but with U and V exchanged still counts as a mismatch.
                        mismatches += std::memcmp(destination->baseAddressOfPlane(p) +
                                                      y * destination->bytesPerRowOfPlane(p) + x * element[p],
                                                  source->baseAddressOfPlane(p) +
                                                      r * source->bytesPerRowOfPlane(p) + c * element[p],
                                                  element[p]) != 0;
                    }
                EXPECT_EQ(mismatches, 0) << "plane " << p;
            }
        }
    }
}

TEST(VideoFrameProcessorTests, PlanarPicturesOfTurnedStreamsMatchTheUprightPictureTurned) {
    // A turned stream's 8-bit 4:2:0 picture goes into its display buffer in one pass; it must
    // equal the upright conversion turned afterwards, byte for byte, tags and ratio included.
    using R = PixelRotationSession::Rotation;
    // The sizes cover a larger even picture, one with both sides odd, where chroma rounds up, and
    // a 2x2 picture that has just one chroma sample per plane.
    for (auto [w, h] : {std::pair{150, 134}, std::pair{37, 21}, std::pair{2, 2}})
        for (auto [orientation, rotation] : {std::pair{6, R::rotateCW90}, std::pair{8, R::rotateCCW90},
                                             std::pair{3, R::rotate180}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " orientation " + std::to_string(orientation));
            // flatPicture serves only to allocate the frame and set its colour fields; the loops
            // below overwrite its samples with a pattern that differs by plane, row and column.
            auto picture = flatPicture(AV_PIX_FMT_YUV420P, w, h, 0, 0, 0);
            for (int p = 0; p < 3; ++p)
                for (int r = 0; r < (p ? (h + 1) / 2 : h); ++r)
                    for (int c = 0; c < (p ? (w + 1) / 2 : w); ++c)
                        picture->data[p][r * picture->linesize[p] + c] = static_cast<uint8_t>((r * 131 + c * 7 + p * 50) ^ (r >> 1));

            // Orientation 1 gives the upright conversion. Turning that with the rotation session,
            // which the tests above check on its own, produces the expected buffer.
            VideoFrameProcessor upright(25, std::nullopt, false, 1, {4, 3});
            auto reference = convert(upright, picture.get());
            ASSERT_TRUE(reference->corePixelBuffer);
            const auto& source = *reference->corePixelBuffer->cvPixelBuffer();
            bool quarter = rotation != R::rotate180;
            auto expected = CVPixelBuffer::create(quarter ? h : w, quarter ? w : h, source.avPixelFormat(),
                                                  source.pixelFormatType());
            PixelRotationSession session;
            session.setRotation(rotation);
            ASSERT_EQ(session.rotateImage(source, *expected), PixelRotationSession::kStatusOK);

            VideoFrameProcessor turnedProcessor(25, std::nullopt, false, orientation, {4, 3});
            auto turned = convert(turnedProcessor, picture.get());
            ASSERT_TRUE(turned->corePixelBuffer);
            const auto& actual = *turned->corePixelBuffer->cvPixelBuffer();
            ASSERT_EQ(actual.width(), expected->width());
            ASSERT_EQ(actual.height(), expected->height());
            EXPECT_EQ(actual.avPixelFormat(), expected->avPixelFormat());
            EXPECT_EQ(actual.pixelFormatType(), expected->pixelFormatType());
            for (size_t p = 0; p < 2; ++p) {
                // For the 37x21 picture after a quarter turn, actual is 21x37, so its chroma plane
                // has (37 + 1) / 2 = 19 rows of (21 + 1) / 2 * 2 = 22 bytes. Only these visible
                // bytes are compared, since the two buffers may pad their rows differently.
                int rows = p == 0 ? actual.height() : (actual.height() + 1) / 2;
                size_t bytes = p == 0 ? size_t(actual.width()) : size_t((actual.width() + 1) / 2) * 2;
                int mismatches = 0;
                for (int r = 0; r < rows; ++r)
                    mismatches += std::memcmp(actual.baseAddressOfPlane(p) + r * actual.bytesPerRowOfPlane(p),
                                              expected->baseAddressOfPlane(p) + r * expected->bytesPerRowOfPlane(p),
                                              bytes) != 0;
                EXPECT_EQ(mismatches, 0) << "rows of plane " << p;
            }
            // The tags are held against the upright buffer because that one came out of a
            // processor, while the expected buffer was created by hand to receive the turned
            // samples.
            EXPECT_EQ(attachment(actual, kCVImageBufferYCbCrMatrixKey), attachment(source, kCVImageBufferYCbCrMatrixKey));
            EXPECT_EQ(attachment(actual, kCVImageBufferTransferFunctionKey),
                      attachment(source, kCVImageBufferTransferFunctionKey));
            EXPECT_EQ(turned->corePixelBuffer->samplingAspectRatio(), quarter ? (CGSize{3, 4}) : (CGSize{4, 3}));
        }
}

TEST(VideoFrameProcessorTests, DolbyVisionAndSideDataFollowTheProfileAndOrientation) {
    DOVIRecord profile5;
    profile5.dv_profile = 5;
    DOVIRecord profile8Level4;
    profile8Level4.dv_profile = 8;
    profile8Level4.dv_level = 4;
    DOVIRecord profile8Level1 = profile8Level4;
    profile8Level1.dv_level = 1;
    struct Case {
        std::optional<DOVIRecord> dovi;
        int orientation;
        bool rpu, ambient;
    };
    std::vector<uint8_t> bytes{1, 2, 3};
    // The RPU data is kept for profile 5 and for profile 8 with dv_level 4, but not for dv_level 1
    // or without a record. The ambient viewing environment depends on the orientation instead: it
    // is attached for 1 and left out for 3. Light level and mastering display data are expected in
    // all five cases.
    for (const Case& c : {Case{profile5, 1, true, true}, Case{profile8Level4, 1, true, true},
                          Case{profile8Level1, 1, false, true}, Case{std::nullopt, 1, false, true},
                          Case{std::nullopt, 3, false, false}}) {
        VideoFrameProcessor processor(24, c.dovi, false, c.orientation, {1, 1});
        auto picture = flatPicture(AV_PIX_FMT_YUV420P, 32, 16, 100, 128, 128);
        std::shared_ptr<DecodedFrame> frame = *processor.change(picture.get());
        // Each call returns the frame to go on with, so the result is assigned back before the
        // next one. The three payload bytes carry no meaning here; the checks below only count
        // whether a key is present.
        frame = processor.applyDoviRPU(bytes, frame);
        frame = processor.applyAmbientViewingEnvironment(bytes, frame);
        frame = processor.applyContentLightLevel(bytes, frame);
        frame = processor.applyMasteringDisplay(bytes, frame);
        auto video = std::dynamic_pointer_cast<VideoFrame>(frame);
        auto& a = video->corePixelBuffer->cvPixelBuffer()->attachments;
        EXPECT_EQ(a.count(std::string(kDolbyVisionRPUDataKey)), c.rpu ? 1u : 0u);
        EXPECT_EQ(a.count(std::string(kCVImageBufferAmbientViewingEnvironmentKey)), c.ambient ? 1u : 0u);
        EXPECT_EQ(a.count(std::string(kCVImageBufferContentLightLevelInfoKey)), 1u);
        EXPECT_EQ(a.count(std::string(kCVImageBufferMasteringDisplayColorVolumeKey)), 1u);
        // The flag follows the presence of a record alone, so profile 8 with dv_level 1 still
        // counts as Dolby Vision although its RPU data is not attached.
        EXPECT_EQ(video->isDovi, c.dovi.has_value());
        if (c.dovi && c.dovi->dv_profile == 5) {
            // The picture said BT.709; profile 5 is PQ over BT.2020 all the same.
            EXPECT_EQ(video->corePixelBuffer->transferFunction(), "SMPTE_ST_2084_PQ");
            EXPECT_EQ(video->corePixelBuffer->colorPrimaries(), "ITU_R_2020");
            EXPECT_EQ(video->corePixelBuffer->yCbCrMatrix(), "ITU_R_2020");
            EXPECT_EQ(video->corePixelBuffer->colorspace()->name(), CGColorSpaceName::ITUR_2100_PQ);
        }
    }
}

TEST(VideoFrameProcessorTests, UnknownSampleAspectRatioCountsAsSquare) {
    // FFmpeg writes an unknown sample aspect ratio as 0/1. Taken literally it would give a picture
    // of no width, so it has to be replaced by 1:1.
    VideoFrameProcessor unknown(25, std::nullopt, false, 1, {0, 1});
    EXPECT_EQ(unknown.samplingAspectRatio(), (CGSize{1, 1}));
    auto picture = flatPicture(AV_PIX_FMT_YUV420P, 32, 16, 100, 128, 128);
    auto frame = convert(unknown, picture.get());
    // For square samples the ratio is left off the buffer altogether, not written as 1:1.
    EXPECT_FALSE(frame->corePixelBuffer->cvPixelBuffer()->attachments.count(
        std::string(kCVImageBufferPixelAspectRatioKey)));

    // The same picture with a real ratio is the counterpart: 4:3 must come through unchanged, so
    // the fallback applies to the unknown value only.
    VideoFrameProcessor anamorphic(25, std::nullopt, false, 1, {4, 3});
    frame = convert(anamorphic, picture.get());
    EXPECT_EQ(frame->corePixelBuffer->samplingAspectRatio(), (CGSize{4, 3}));
}

TEST(VideoFrameProcessorTests, PlaneCopyInterleavesSeparateChroma) {
    auto picture = flatPicture(AV_PIX_FMT_YUV420P, 16, 8, 30, 40, 50);
    auto buffer = CVPixelBuffer::create(16, 8, AV_PIX_FMT_NV12, fourCC("420v"));
    copyPlanes(*picture, *buffer);
    // This reads the last luma sample, row 7 and column 15, and the chroma check below uses the
    // last of the four chroma rows. A copy that stopped early or used the wrong row stride would
    // show there.
    EXPECT_EQ(buffer->baseAddressOfPlane(0)[buffer->bytesPerRowOfPlane(0) * 7 + 15], 30);
    const uint8_t* uv = buffer->baseAddressOfPlane(1) + buffer->bytesPerRowOfPlane(1) * 3;
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(uv[2 * x], 40);
        EXPECT_EQ(uv[2 * x + 1], 50);
    }
}

TEST(VideoFrameProcessorTests, DecodedFixturesGiveCorrectlyTaggedBuffers) {
    auto hdr = firstPicture(MediaFixtures::hevc10HdrMkv());
    // The range is taken from the decoded picture itself: AVCOL_RANGE_JPEG is FFmpeg's name for
    // full range. The "x420" expected below is the video-range code, so the fixture must not be
    // full range.
    VideoFrameProcessor hdrProcessor(25, std::nullopt, hdr->color_range == AVCOL_RANGE_JPEG, 1, {1, 1});
    auto frame = convert(hdrProcessor, hdr.get());
    ASSERT_TRUE(frame->corePixelBuffer);
    EXPECT_EQ(fourCCText(frame->corePixelBuffer->cvPixelBuffer()->pixelFormatType()), "x420");
    EXPECT_EQ(frame->corePixelBuffer->transferFunction(), "SMPTE_ST_2084_PQ");
    EXPECT_EQ(frame->corePixelBuffer->colorspace()->name(), CGColorSpaceName::ITUR_2100_PQ);
    // The description is made from this very buffer, so the buffer has to match it; a mismatch
    // would mean that the two sides disagree about its properties.
    auto description = frame->corePixelBuffer->formatDescription();
    ASSERT_TRUE(description);
    EXPECT_TRUE(frame->corePixelBuffer->match(*description));

    auto rotated = firstPicture(MediaFixtures::rotatedMp4());
    // The orientation is passed by hand, since the processor takes it as an argument and not from
    // the picture. The quarter turn is what makes the result 240 wide and 320 high.
    VideoFrameProcessor rotatedProcessor(25, std::nullopt, false, 6, {1, 1});
    frame = convert(rotatedProcessor, rotated.get());
    ASSERT_TRUE(frame->corePixelBuffer);
    EXPECT_EQ(frame->corePixelBuffer->width(), 240);
    EXPECT_EQ(frame->corePixelBuffer->height(), 320);
    EXPECT_EQ(fourCCText(frame->corePixelBuffer->cvPixelBuffer()->pixelFormatType()), "420v");
}
