/*
 * Checks the translations from FFmpeg's values to the Apple-style ones used for audio and video
 * output: channel layouts, sample formats, colour tags and chroma locations, along with names,
 * equality operators and the choice of a pixel format. Most tests walk a table of inputs and
 * expected results. Channel tests go in two steps, first from a mask, map or layout to a channel
 * list, then from the list to a labelled speaker layout. Inputs with no counterpart are covered
 * too, since most of them must give a usable fallback rather than an error.
 */
#include "KZPlayerCore/Core/AudioChannelMapping.h"
#include "KZPlayerCore/Core/ColorAttachments.h"
#include "KZPlayerCore/Core/FFmpegNames.h"
#include "KZPlayerCore/Core/VideoToolboxFormat.h"
#include "KZPlayerCore/Core/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavutil/hwcontext.h>
}

namespace {

std::vector<uint32_t> labels(const AVAudioChannelLayout& layout) {
    std::vector<uint32_t> out;
    for (const auto& d : layout.channelDescriptions()) out.push_back(d.label);
    return out;
}

// A layout made from a mask is in native order and owns no heap memory, so callers may copy it and
// drop it without av_channel_layout_uninit.
AVChannelLayout nativeLayout(uint64_t mask) {
    AVChannelLayout layout{};
    av_channel_layout_from_mask(&layout, mask);
    return layout;
}

}  // namespace

// Labels follow FFmpeg's channel order. In 7.1 the back pair comes before the side pair, so 33, 34
// precede 5, 6. The 5.1 variants differ only in their last two channels: side gives 5, 6 and back
// gives 33, 34. Mono is a front centre channel, hence label 3, the same as the third channel of
// 5.1.
TEST(ChannelLayouts, NativeMasksBecomeLabelledSpeakerLayouts) {
    struct Row {
        const char* name;
        uint64_t mask;
        std::vector<uint32_t> labels;
    };
    const Row rows[] = {
        {"5.1 side", AV_CH_LAYOUT_5POINT1, {1, 2, 3, 4, 5, 6}},
        {"5.1 back", AV_CH_LAYOUT_5POINT1_BACK, {1, 2, 3, 4, 33, 34}},
        {"7.1", AV_CH_LAYOUT_7POINT1, {1, 2, 3, 4, 33, 34, 5, 6}},
        {"stereo downmix", AV_CH_LAYOUT_STEREO_DOWNMIX, {301, 302}},
        {"mono", AV_CH_LAYOUT_MONO, {3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        AVChannelLayout source = nativeLayout(r.mask);
        auto list = channels(source);
        EXPECT_EQ(list.size(), static_cast<size_t>(source.nb_channels));
        auto layout = audioChannelLayout(list);
        EXPECT_EQ(layout->layoutTag(), AVAudioChannelLayout::kUseChannelDescriptions);
        EXPECT_EQ(labels(*layout), r.labels);
        for (const auto& d : layout->channelDescriptions()) EXPECT_EQ(d.flags, 1u);
    }
}

// The place of a side channel depends on the rest of the list. Alone, the side pair sits somewhat
// behind the listener at x = -0.9239 and 0.9239, z = -0.3827. When back channels are present these
// take the rear, at z = -0.7071 for the left one, and the sides move to x = -1 and 1 with z = 0.
TEST(ChannelLayouts, SideChannelsMoveToExactSidesOnlyWithBackChannels) {
    auto sideOnly = audioChannelLayout(channels(AV_CH_LAYOUT_5POINT1));
    // The outer parentheses keep the preprocessor from splitting the braced list into extra macro
    // arguments at its commas.
    EXPECT_EQ(sideOnly->channelDescriptions()[4].coordinates, (std::array<float, 3>{-0.9239f, 0, -0.3827f}));
    EXPECT_EQ(sideOnly->channelDescriptions()[5].coordinates, (std::array<float, 3>{0.9239f, 0, -0.3827f}));

    auto both = audioChannelLayout(channels(AV_CH_LAYOUT_7POINT1));
    EXPECT_EQ(both->channelDescriptions()[4].coordinates, (std::array<float, 3>{-0.7071f, 0, -0.7071f}));
    // Indexes 6 and 7 are the side pair in 7.1; 4 and 5 are the back pair.
    EXPECT_EQ(both->channelDescriptions()[6].coordinates, (std::array<float, 3>{-1, 0, 0}));
    EXPECT_EQ(both->channelDescriptions()[7].coordinates, (std::array<float, 3>{1, 0, 0}));
}

TEST(ChannelLayouts, MasksAndCustomMaps) {
    EXPECT_EQ(channels(uint64_t{0}), std::vector<AVChannel>{});
    // A bit's position in the mask is the channel's number, so bit 29 alone gives
    // AV_CHAN_STEREO_LEFT.
    EXPECT_EQ(channels(uint64_t{1} << 29), std::vector<AVChannel>{AV_CHAN_STEREO_LEFT});
    EXPECT_EQ(coreAudioLabel(AV_CHAN_STEREO_LEFT), 301u);

    auto full = channels(AV_CH_LAYOUT_22POINT2);
    ASSERT_FALSE(full.empty());
    // This channel is bit 40, so the whole 64-bit mask has to be searched; stopping at 32 bits
    // would lose it.
    EXPECT_EQ(full.back(), AV_CHAN_BOTTOM_FRONT_RIGHT);
    EXPECT_EQ(audioChannelLayout(full)->channelDescriptions().back().label, 58u);

    AVChannelCustom map[3] = {};
    map[0].id = AV_CHAN_FRONT_RIGHT;
    map[1].id = AV_CHAN_FRONT_LEFT;
    map[2].id = AV_CHAN_LOW_FREQUENCY;
    // A custom map keeps its own order, right before left here, and the count bounds the read: the
    // third entry is not taken. A null map or a count of zero gives an empty list.
    EXPECT_EQ(channels(map, 2), (std::vector<AVChannel>{AV_CHAN_FRONT_RIGHT, AV_CHAN_FRONT_LEFT}));
    EXPECT_TRUE(channels(nullptr, 3).empty());
    EXPECT_TRUE(channels(map, 0).empty());
    EXPECT_TRUE(audioChannelLayout({})->channelDescriptions().empty());
}

// One channel without a label is enough to give up on labelling the whole list, and the number of
// channels then decides. Front left plus an unused channel is two channels, so the shared stereo
// layout comes back; four ambisonic channels get the same tag as any unspecified four-channel
// layout.
TEST(ChannelLayouts, ChannelsWithoutASpeakerFallBackToTheCountLayout) {
    EXPECT_EQ(coreAudioLabel(static_cast<AVChannel>(20)), AVAudioChannelLayout::kLabelUnknown);
    auto layout = audioChannelLayout({AV_CHAN_FRONT_LEFT, AV_CHAN_UNUSED});
    EXPECT_EQ(layout, sharedStereoChannelLayout());
    auto ambisonic = audioChannelLayout({AV_CHAN_AMBISONIC_BASE, static_cast<AVChannel>(AV_CHAN_AMBISONIC_BASE + 1),
                                         static_cast<AVChannel>(AV_CHAN_AMBISONIC_BASE + 2),
                                         static_cast<AVChannel>(AV_CHAN_AMBISONIC_BASE + 3)});
    EXPECT_EQ(ambisonic->layoutTag(), (108u << 16) | 4);
}

// The low 16 bits of a tag hold its channel count. Counts 1 to 8 have a layout of that size;
// anything else, here 0, 12 and -3, falls back to the two-channel stereo tag.
TEST(ChannelLayouts, UnspecifiedOrderGoesByChannelCountAndIsLogged) {
    struct Row {
        int count;
        uint32_t tag;
    };
    const Row rows[] = {{1, (100u << 16) | 1}, {2, (101u << 16) | 2}, {3, (133u << 16) | 3}, {4, (108u << 16) | 4},
                        {5, (109u << 16) | 5}, {6, (121u << 16) | 6}, {7, (188u << 16) | 7}, {8, (189u << 16) | 8},
                        {0, (101u << 16) | 2}, {12, (101u << 16) | 2}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        LogCapture capture;
        AVChannelLayout layout{};
        av_channel_layout_default(&layout, r.count);
        // av_channel_layout_default picks a native layout for the usual counts, so order and count
        // are overwritten to get a layout that states only how many channels there are.
        layout.order = AV_CHANNEL_ORDER_UNSPEC;
        layout.nb_channels = r.count;
        auto result = defaultLayoutForChannelCount(layout);
        EXPECT_EQ(result->layoutTag(), r.tag);
        EXPECT_TRUE(capture.contains("Default layout for " + std::to_string(r.count) + " channel count: ... "));
    }
    // These compare the shared objects themselves, not just their tags.
    EXPECT_EQ(defaultLayoutForChannelCount(1), sharedMonoChannelLayout());
    EXPECT_EQ(defaultLayoutForChannelCount(2), sharedStereoChannelLayout());
    EXPECT_EQ(defaultLayoutForChannelCount(-3), sharedStereoChannelLayout());
}

// Planar and packed variants map to the same common format, so the planar distinction is not in
// this result. Formats without a match, 8-bit, 64-bit integer and none, become Float32. For
// AV_SAMPLE_FMT_NONE FFmpeg has no name to give, and the description is "none".
TEST(SampleFormats, CommonFormatsAndNames) {
    struct Row {
        AVSampleFormat format;
        AVAudioCommonFormat common;
        const char* name;
    };
    const Row rows[] = {
        {AV_SAMPLE_FMT_U8, AVAudioCommonFormat::pcmFormatFloat32, "u8"},
        {AV_SAMPLE_FMT_S16, AVAudioCommonFormat::pcmFormatInt16, "s16"},
        {AV_SAMPLE_FMT_S16P, AVAudioCommonFormat::pcmFormatInt16, "s16p"},
        {AV_SAMPLE_FMT_S32, AVAudioCommonFormat::pcmFormatInt32, "s32"},
        {AV_SAMPLE_FMT_S32P, AVAudioCommonFormat::pcmFormatInt32, "s32p"},
        {AV_SAMPLE_FMT_FLT, AVAudioCommonFormat::pcmFormatFloat32, "flt"},
        {AV_SAMPLE_FMT_FLTP, AVAudioCommonFormat::pcmFormatFloat32, "fltp"},
        {AV_SAMPLE_FMT_DBL, AVAudioCommonFormat::pcmFormatFloat64, "dbl"},
        {AV_SAMPLE_FMT_DBLP, AVAudioCommonFormat::pcmFormatFloat64, "dblp"},
        {AV_SAMPLE_FMT_U8P, AVAudioCommonFormat::pcmFormatFloat32, "u8p"},
        {AV_SAMPLE_FMT_S64, AVAudioCommonFormat::pcmFormatFloat32, "s64"},
        {AV_SAMPLE_FMT_NONE, AVAudioCommonFormat::pcmFormatFloat32, "none"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(commonFormat(r.format), r.common) << r.name;
        EXPECT_EQ(description(r.format), r.name);
    }
}

TEST(FFmpegNames, CodecNamesAndLayoutDescriptions) {
    EXPECT_EQ(description(AV_CODEC_ID_H264), "h264");
    EXPECT_EQ(description(AV_CODEC_ID_HEVC), "hevc");
    EXPECT_EQ(description(AV_CODEC_ID_AC3), "ac3");
    EXPECT_EQ(description(nativeLayout(AV_CH_LAYOUT_5POINT1)), "5.1(side)");

    // A custom layout long enough to be cut at 119 bytes.
    AVChannelLayout custom{};
    custom.order = AV_CHANNEL_ORDER_CUSTOM;
    custom.nb_channels = 40;
    // Allocated with FFmpeg's allocator because av_channel_layout_uninit frees the map of a custom
    // layout.
    custom.u.map = static_cast<AVChannelCustom*>(av_calloc(40, sizeof(AVChannelCustom)));
    ASSERT_NE(custom.u.map, nullptr);
    for (int i = 0; i < 40; ++i) custom.u.map[i].id = static_cast<AVChannel>(AV_CHAN_AMBISONIC_BASE + 100 + i);
    std::string text = description(custom);
    EXPECT_EQ(text.size(), 119u);
    av_channel_layout_uninit(&custom);
}

// Rationals are equal only when both fields are: 1/2 and 2/4 differ although their value is the
// same.
TEST(FFmpegEquality, RationalsLayoutsAndBufferSourceParameters) {
    EXPECT_TRUE((AVRational{1, 2} == AVRational{1, 2}));
    EXPECT_FALSE((AVRational{1, 2} == AVRational{2, 4}));

    AVChannelLayout a = nativeLayout(AV_CH_LAYOUT_STEREO), b = nativeLayout(AV_CH_LAYOUT_STEREO),
                    c = nativeLayout(AV_CH_LAYOUT_MONO);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);

    // Each call gives a separately allocated but identical set, so a later difference comes only
    // from the field the test changes.
    auto make = [] {
        std::unique_ptr<AVBufferSrcParameters, decltype(&av_free)> p(av_buffersrc_parameters_alloc(), &av_free);
        p->format = AV_PIX_FMT_YUV420P;
        p->width = 1920;
        p->height = 1080;
        p->sample_aspect_ratio = {1, 1};
        p->time_base = {1, 1000};
        p->frame_rate = {24, 1};
        return p;
    };
    auto p1 = make(), p2 = make();
    p2->time_base = {1, 90000};
    p2->frame_rate = {30, 1};
    // Time base and frame rate do not take part in the comparison: 1/1000 against 1/90000 and 24
    // against 30 still count as equal.
    EXPECT_TRUE(*p1 == *p2);
    // 2/2 is the same ratio as 1/1, yet it makes the sets differ, because the fields are compared
    // and not the value.
    p2->sample_aspect_ratio = {2, 2};
    EXPECT_FALSE(*p1 == *p2);
    // Put back first, so that the channel layout is the only compared field that differs below.
    p2->sample_aspect_ratio = {1, 1};
    p2->ch_layout = nativeLayout(AV_CH_LAYOUT_STEREO);
    EXPECT_FALSE(*p1 == *p2);
}

// One number is cast to three separate enums, so a row does not describe one colour standard. Tag
// 5 gives the BT.601 matrix, EBU 3213 primaries and a gamma curve, while 16 means something only
// as a transfer function (PQ) and leaves the other two at BT.709. Unspecified 2 and unknown 99
// give BT.709 in all three columns.
TEST(ColorAttachments, TagsMapToCoreVideoValuesWithBT709Fallback) {
    using namespace CVImageBufferValue;
    struct Row {
        int tag;
        std::string_view matrix, primaries, transfer;
    };
    const Row rows[] = {
        {0, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
        {1, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
        {2, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
        {4, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_UseGamma},
        {5, YCbCrMatrix_ITU_R_601_4, ColorPrimaries_EBU_3213, TransferFunction_UseGamma},
        {6, YCbCrMatrix_ITU_R_601_4, ColorPrimaries_SMPTE_C, TransferFunction_ITU_R_709_2},
        {7, YCbCrMatrix_SMPTE_240M_1995, ColorPrimaries_ITU_R_709_2, TransferFunction_SMPTE_240M_1995},
        {8, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
        {9, YCbCrMatrix_ITU_R_2020, ColorPrimaries_ITU_R_2020, TransferFunction_ITU_R_709_2},
        {10, YCbCrMatrix_ITU_R_2020, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
        {14, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_2020},
        {15, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_2020},
        {16, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_SMPTE_ST_2084_PQ},
        {17, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_SMPTE_ST_428_1},
        {18, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_2100_HLG},
        {99, YCbCrMatrix_ITU_R_709_2, ColorPrimaries_ITU_R_709_2, TransferFunction_ITU_R_709_2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_EQ(ycbcrMatrix(static_cast<AVColorSpace>(r.tag)), r.matrix);
        EXPECT_EQ(colorPrimaries(static_cast<AVColorPrimaries>(r.tag)), r.primaries);
        EXPECT_EQ(transferFunction(static_cast<AVColorTransferCharacteristic>(r.tag)), r.transfer);
    }
    EXPECT_EQ(chromaLocation(AVCHROMA_LOC_LEFT), ChromaLocation_Left);
    EXPECT_EQ(chromaLocation(AVCHROMA_LOC_TOPLEFT), ChromaLocation_TopLeft);
    EXPECT_EQ(chromaLocation(AVCHROMA_LOC_BOTTOM), ChromaLocation_Bottom);
    // Chroma location has no default: unspecified and unknown values give nothing, unlike the
    // colour tags.
    EXPECT_FALSE(chromaLocation(AVCHROMA_LOC_UNSPECIFIED));
    EXPECT_FALSE(chromaLocation(static_cast<AVChromaLocation>(42)));
}

TEST(VideoToolboxFormat, FallsBackToTheFirstOfferedFormatHere) {
    // avcodec_free_context takes the address of the pointer, so the deleter wraps it.
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(nullptr),
                                                                   [](AVCodecContext* c) { avcodec_free_context(&c); });
    const AVPixelFormat software[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NONE};
    EXPECT_EQ(videoToolboxGetFormat(ctx.get(), software), AV_PIX_FMT_YUV420P);
    const AVPixelFormat empty[] = {AV_PIX_FMT_NONE};
    // An empty list, a null context and a null list each give AV_PIX_FMT_NONE before anything is
    // read from the list's entries or the context.
    EXPECT_EQ(videoToolboxGetFormat(ctx.get(), empty), AV_PIX_FMT_NONE);
    EXPECT_EQ(videoToolboxGetFormat(nullptr, software), AV_PIX_FMT_NONE);
    EXPECT_EQ(videoToolboxGetFormat(ctx.get(), nullptr), AV_PIX_FMT_NONE);

    // Offered, but this FFmpeg cannot make a VideoToolbox device: software, no device attached.
    const AVPixelFormat withVT[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_VIDEOTOOLBOX, AV_PIX_FMT_NONE};
    // Asks the same question as the function under test. FFmpeg returns null for a device type it
    // was built without; where it returns a device, the software expectations below do not apply.
    AVBufferRef* probe = av_hwdevice_ctx_alloc(AV_HWDEVICE_TYPE_VIDEOTOOLBOX);
    if (probe) {
        // Released before the skip, because GTEST_SKIP returns from the test at once.
        av_buffer_unref(&probe);
        GTEST_SKIP() << "this FFmpeg has VideoToolbox";
    }
    EXPECT_EQ(videoToolboxGetFormat(ctx.get(), withVT), AV_PIX_FMT_YUV420P);
    // The context is changed only after a device has been allocated, so the failed attempt leaves
    // it without one.
    EXPECT_EQ(ctx->hw_device_ctx, nullptr);
}
