/*
 * Checks how FFmpeg stream parameters are turned into CoreMedia-style video descriptions. The
 * first tests cover the building blocks: pixel format and codec lookups, and the byte writer
 * behind the elementary stream descriptor. Later ones build a CMVideoFormatContext, from
 * hand-filled codec parameters or from generated media files opened by DemuxFixture, and read the
 * result back from its vfd. The last two read rotation and the Dolby Vision record from stream
 * side data, which they attach to a bare AVStream where no file supplies it.
 */
#include "KZPlayerCore/Decode/ByteStreamWriter.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Decode/CodecParameters.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/LogLines.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/display.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/pixdesc.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

// The range values are FFmpeg's: 0 unspecified, 1 limited, 2 full. Unspecified does not resolve
// the same way for every format: NV12 with 0 gives the limited-range 420v, while P010LE with 0
// gives xf20, the same code that full-range 10-bit planar 4:2:0 gets.
TEST(VideoFormat, PixelFormatTable) {
    struct Case {
        AVPixelFormat format;
        int range;
        const char* expected;
    };
    for (Case c :
         {Case{AV_PIX_FMT_NV12, 1, "420v"}, Case{AV_PIX_FMT_NV12, 2, "420f"},
          Case{AV_PIX_FMT_NV12, 0, "420v"}, Case{AV_PIX_FMT_P010LE, 0, "xf20"},
          Case{AV_PIX_FMT_P010LE, 1, "x420"}, Case{AV_PIX_FMT_YUV420P, 1, "y420"},
          Case{AV_PIX_FMT_YUV420P10LE, 2, "xf20"},
          Case{AV_PIX_FMT_BGRA, 1, "y420"} /* only a full-range row */, Case{AV_PIX_FMT_BGRA, 2, "BGRA"},
          Case{AV_PIX_FMT_P216LE, 2, "f420"}, Case{AV_PIX_FMT_P416LE, 1, "sv44"}}) {
        EXPECT_EQ(fourCCText(vt_format_from_pixfmt(c.format, c.range)), c.expected)
            << av_get_pix_fmt_name(c.format) << " range " << c.range;
    }
}

// The fallback still follows the range, y420 for limited and f420 for full, and each of the two
// lookups logs its own line.
TEST(VideoFormat, UnmappedFormatLogsAndFallsBackToPlanar420) {
    LogCapture log;
    EXPECT_EQ(fourCCText(vt_format_from_pixfmt(AV_PIX_FMT_GRAY8, 1)), "y420");
    EXPECT_EQ(fourCCText(vt_format_from_pixfmt(AV_PIX_FMT_GRAY8, 2)), "f420");
    EXPECT_EQ(countLines(log, "Can't find a mapping for gray, assuming SDR format."), 2);
}

// Planar formats mostly map to the two-plane format with the same chroma subsampling, such as
// YUV422P to NV16. The exceptions matter: 12-bit 4:2:0 goes to the 4:2:2 format P216LE, the alpha
// format goes to packed AYUV64LE, and an unknown format falls back to NV12.
TEST(VideoFormat, CompatiblePixelFormat) {
    struct Case {
        AVPixelFormat in;
        AVPixelFormat out;
    };
    for (Case c :
         {Case{AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12}, Case{AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_P010LE},
          Case{AV_PIX_FMT_YUV420P12LE, AV_PIX_FMT_P216LE}, Case{AV_PIX_FMT_YUV422P, AV_PIX_FMT_NV16},
          Case{AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_P210LE}, Case{AV_PIX_FMT_YUV444P, AV_PIX_FMT_NV24},
          Case{AV_PIX_FMT_YUV444P10LE, AV_PIX_FMT_P410LE}, Case{AV_PIX_FMT_YUV444P12LE, AV_PIX_FMT_P416LE},
          Case{AV_PIX_FMT_YUVA420P, AV_PIX_FMT_AYUV64LE}, Case{AV_PIX_FMT_NONE, AV_PIX_FMT_NV12}}) {
        EXPECT_EQ(compatiblePixelFormat(c.in), c.out) << av_get_pix_fmt_name(c.in);
    }
}

TEST(VideoFormat, DescriptorLengthAndElementaryStreamDescriptor) {
    ByteStreamWriter writer(4);
    writer.writeDescriptorLength(300);
    // Lengths are written as four bytes of 7 bits each, with the high bit set on all but the last.
    // 300 is 2 * 128 + 44, so the last two bytes are 0x82 and 0x2C, and the leading zeros become
    // 0x80.
    EXPECT_EQ(writer.data, (std::vector<uint8_t>{0x80, 0x80, 0x82, 0x2C}));

    std::vector<uint8_t> extradata(10, 0xAB);
    auto esds = elementaryStreamDescriptor(extradata.data(), extradata.size());
    // The total is 41 bytes of framing plus the 10 of extradata.
    ASSERT_EQ(esds.size(), 51u);
    EXPECT_EQ(std::vector<uint8_t>(esds.end() - 6, esds.end()),
              (std::vector<uint8_t>{0x06, 0x01, 0x02, 0, 0, 0}));
    EXPECT_EQ(esds[4], 3);       // ES descriptor
    // Counted from byte 9: 3 bytes of ID and flags, 5 + 13 for the decoder configuration, 5 + 10
    // for the specific information and 3 for the closing descriptor, 39 in all. That ends at byte
    // 47, so the three trailing zeros lie outside the counted length.
    EXPECT_EQ(esds[8], 10 + 29); // its length, last byte of 4
    EXPECT_EQ(esds[12], 4);      // decoder configuration
    EXPECT_EQ(esds[17], 0x20);   // MPEG-4 visual
    EXPECT_EQ(esds[30], 5);      // decoder specific information
    EXPECT_EQ(std::vector<uint8_t>(esds.begin() + 35, esds.begin() + 45), extradata);
}

// The position still advances by the full 4 bytes when only 2 fit, so it tells how much was asked
// for, not how much was stored. The kept bytes are the first ones in big-endian order.
TEST(VideoFormat, WriterDropsBytesPastItsEnd) {
    ByteStreamWriter writer(2);
    writer.writeUInt32(0x01020304);
    EXPECT_EQ(writer.data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(writer.position, 4);
}

TEST(VideoFormat, CodecTypes) {
    AVCodecParameters* p = avcodec_parameters_alloc();
    struct Case {
        AVCodecID id;
        uint32_t tag;
        const char* expected;
    };
    // For ProRes the codec ID is not enough: the stream's tag selects the variant, and an
    // unrecognised tag gives the same result as an unsupported codec. The other codecs are named
    // from their ID, even with a tag of 0.
    for (Case c :
         {Case{AV_CODEC_ID_H264, 0, "avc1"}, Case{AV_CODEC_ID_HEVC, 0, "hvc1"},
          Case{AV_CODEC_ID_AV1, 0, "av01"}, Case{AV_CODEC_ID_VP9, 0, "vp09"},
          Case{AV_CODEC_ID_MPEG4, 0, "mp4v"}, Case{AV_CODEC_ID_PRORES, MKTAG('a', 'p', 'c', 'n'), "apcn"},
          Case{AV_CODEC_ID_PRORES, MKTAG('x', 'x', 'x', 'x'), "????"}, Case{AV_CODEC_ID_THEORA, 0, "????"}}) {
        p->codec_id = c.id;
        p->codec_tag = c.tag;
        EXPECT_EQ(fourCCText(codecType(p)), c.expected) << avcodec_get_name(c.id);
    }
    avcodec_parameters_free(&p);
}

// The width is kept and the height is divided by the aspect ratio: 4/3 turns 480 into 360, and 8/9
// turns it into 540. Ratios with a zero numerator, 0/0 included, must leave 480 unchanged instead
// of scaling by zero or dividing by it.
TEST(VideoFormat, UnknownSampleAspectRatioCountsAsSquare) {
    AVCodecParameters* p = avcodec_parameters_alloc();
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_H264;
    p->width = 720;
    p->height = 480;
    p->format = AV_PIX_FMT_YUV420P;
    struct Case {
        AVRational sar;
        double height;
    };
    for (Case c :
         {Case{{0, 1}, 480}, Case{{0, 0}, 480}, Case{{1, 1}, 480}, Case{{4, 3}, 360}, Case{{8, 9}, 540}}) {
        p->sample_aspect_ratio = c.sar;
        CMVideoFormatContext context(p);
        ASSERT_TRUE(context.vfd);
        CGSize size = naturalSize(*context.vfd);
        EXPECT_EQ(size.width, 720);
        EXPECT_EQ(size.height, c.height) << c.sar.num << "/" << c.sar.den;
    }
    avcodec_parameters_free(&p);
}

TEST(VideoFormat, FormatDescriptionOfGeneratedStreams) {
    struct Case {
        std::string path;
        const char* codecType;
        const char* pixelFormat;
        const char* atom;
        const char* transfer;
        const char* description;
    };
    // The files differ in codec, bit depth and transfer function, so each expected column changes
    // at least once: 8-bit gives y420 and 10-bit x420, H.264 carries an avcC atom and HEVC an hvcC
    // one, and only the HDR file reports PQ.
    for (const Case& c :
         {Case{MediaFixtures::h264AacMp4(), "avc1", "y420", "avcC", "ITU_R_709_2",
               "H264 (Constrained Baseline)"},
          Case{MediaFixtures::h264High10Mkv(), "avc1", "x420", "avcC", "ITU_R_709_2", "H264 (High 10)"},
          Case{MediaFixtures::hevcAacMp4(), "hvc1", "y420", "hvcC", "ITU_R_709_2", "HEVC (Main)"},
          Case{MediaFixtures::hevc10HdrMkv(), "hvc1", "x420", "hvcC", "SMPTE_ST_2084_PQ",
               "HEVC (Main 10)"}}) {
        DemuxFixture demux(c.path);
        auto video = demux.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(video) << c.path;
        CMVideoFormatContext context(video->codecpar());
        EXPECT_EQ(fourCCText(context.cvtype), c.codecType) << c.path;
        EXPECT_EQ(fourCCText(context.pfmt), c.pixelFormat) << c.path;
        ASSERT_TRUE(context.vfd);
        EXPECT_EQ(context.vfd->dimensions(), (CMVideoDimensions{320, 240}));
        const CFValue* atoms =
            context.vfd->extension(kCMFormatDescriptionExtension_SampleDescriptionExtensionAtoms);
        ASSERT_TRUE(atoms && atoms->dictionary());
        auto atom = atoms->dictionary()->find(c.atom);
        ASSERT_NE(atom, atoms->dictionary()->end()) << c.path;
        EXPECT_GT(atom->second.data()->size(), 0u);
        const CFValue* transfer = context.vfd->extension(kCVImageBufferTransferFunctionKey);
        ASSERT_TRUE(transfer && transfer->text());
        EXPECT_EQ(*transfer->text(), c.transfer) << c.path;
        // The stream's own profile names it, not the first profile the codec lists.
        EXPECT_EQ(codecDescription(video->codecpar()), c.description) << c.path;
    }
}

TEST(VideoFormat, RotationFromTheDisplayMatrix) {
    DemuxFixture rotated(MediaFixtures::rotatedMp4());
    EXPECT_EQ(rotation(rotated.context->streams[rotated.first(AVMEDIA_TYPE_VIDEO)->streamIndex()]), 90);
    DemuxFixture upright(MediaFixtures::h264AacMp4());
    EXPECT_EQ(rotation(upright.context->streams[upright.first(AVMEDIA_TYPE_VIDEO)->streamIndex()]), 0);

    // Matrices for the other angles, attached to a stream of our own.
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    struct Case {
        double set;
        // FFmpeg sets the angle clockwise but reads it back counterclockwise, hence the opposite
        // sign. The expected rotation is clockwise again and in 0..359, so setting -90 reads back
        // as 90 and must give 270.
        double get; // what av_display_rotation_get reads back
        int expected;
    };
    for (Case c : {Case{90, -90, 90}, Case{-90, 90, 270}, Case{180, 180, 180}, Case{0, 0, 0}}) {
        // Removes the previous case's matrix. The buffers go before the array that points to them,
        // and the count is reset along with it, since FFmpeg walks the array by that count when
        // side data is added.
        for (int i = 0; i < stream->nb_side_data; ++i)
            av_freep(&stream->side_data[i].data);
        av_freep(&stream->side_data);
        stream->nb_side_data = 0;
        // 36 bytes are the nine 32-bit entries of the 3x3 display matrix. The stream owns the
        // buffer.
        auto* matrix =
            reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 36));
        av_display_rotation_set(matrix, c.set);
        // Only magnitudes are compared, because a half turn may be read back as either 180 or
        // -180.
        EXPECT_NEAR(std::fabs(av_display_rotation_get(matrix)), std::fabs(c.get), 1e-9);
        EXPECT_EQ(rotation(stream), c.expected) << c.set;
    }
    avformat_free_context(context);
}

TEST(VideoFormat, DolbyVisionRecordFromSideData) {
    AVFormatContext* context = avformat_alloc_context();
    AVStream* stream = avformat_new_stream(context, nullptr);
    // A stream without the side data yields no record at all, not one filled with zeros.
    EXPECT_FALSE(doviRecord(stream));
    uint8_t* data =
        av_stream_new_side_data(stream, AV_PKT_DATA_DOVI_CONF, sizeof(AVDOVIDecoderConfigurationRecord));
    // FFmpeg does not clear the new buffer. The minor version and the enhancement layer flag are
    // never set below, yet the comparison expects them to be 0.
    std::memset(data, 0, sizeof(AVDOVIDecoderConfigurationRecord));
    auto* record = reinterpret_cast<AVDOVIDecoderConfigurationRecord*>(data);
    record->dv_version_major = 1;
    record->dv_profile = 8;
    record->dv_level = 6;
    record->rpu_present_flag = 1;
    record->bl_present_flag = 1;
    record->dv_bl_signal_compatibility_id = 1;
    auto dovi = doviRecord(stream);
    ASSERT_TRUE(dovi);
    // In order: major and minor version, profile, level, the RPU, enhancement layer and base layer
    // flags, and the compatibility ID.
    EXPECT_EQ(*dovi, (DOVIRecord{1, 0, 8, 6, 1, 0, 1, 1}));
    EXPECT_EQ(dovi->description(), "");
    // Frees the stream too, along with the side data that record points into.
    avformat_free_context(context);
}
