/*
 * Checks how decoded FFmpeg audio frames become interleaved output frames, and what such a frame
 * offers once it exists. The tests go from the layout description, which picks the output channel
 * count and sample type, to the converter that resamples into it, and end with the frame's own
 * float, merge and buffer conversions. Planar input with a known value in each channel lets a test
 * tell from a few samples whether the channels were interleaved in the right order. Layouts made
 * from text belong to the test that asked for them and are released at its end.
 */
#include "KZPlayerCore/Core/FFmpegNames.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Decode/AudioFrameChange.h"
#include "KZPlayerCore/Decode/tests/LogLines.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Returns the layout by value and hands its ownership over: the caller ends with
// av_channel_layout_uninit, since a layout may hold a channel map on the heap.
AVChannelLayout layoutOf(const char* text) {
    AVChannelLayout layout{};
    EXPECT_EQ(av_channel_layout_from_string(&layout, text), 0) << text;
    return layout;
}

// A decoded frame of `samples` samples whose channel c carries the value (c + 1) / 10.
struct PlanarFrame {
    AVFrame* frame = av_frame_alloc();
    // The format, sample count and layout have to be set before av_frame_get_buffer, which sizes
    // its planes from them.
    PlanarFrame(const char* layout, AVSampleFormat format, int rate, int samples) {
        frame->format = format;
        frame->sample_rate = rate;
        frame->nb_samples = samples;
        AVChannelLayout l = layoutOf(layout);
        // The frame gets a copy of its own, released with it by av_frame_free, so the local layout
        // can be released at once.
        av_channel_layout_copy(&frame->ch_layout, &l);
        av_channel_layout_uninit(&l);
        EXPECT_EQ(av_frame_get_buffer(frame, 0), 0);
        for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
            for (int s = 0; s < samples; ++s) {
                // Channel 0 carries 0.1 and channel 5 carries 0.6; as 16-bit samples 0.1 is stored
                // as 3276, because the cast drops the fraction of 3276.7.
                float v = (c + 1) / 10.0f;
                // Planes are reached through extended_data because AVFrame's data array has room
                // for eight pointers, fewer than the sixteen planes of the hexadecagonal frame. A
                // format other than these three leaves the samples unwritten.
                if (format == AV_SAMPLE_FMT_FLTP)
                    reinterpret_cast<float*>(frame->extended_data[c])[s] = v;
                else if (format == AV_SAMPLE_FMT_S16P)
                    reinterpret_cast<int16_t*>(frame->extended_data[c])[s] = static_cast<int16_t>(v * 32767);
                else if (format == AV_SAMPLE_FMT_DBLP)
                    reinterpret_cast<double*>(frame->extended_data[c])[s] = v;
            }
        }
    }
    ~PlanarFrame() { av_frame_free(&frame); }
};

// Gives nullptr after a refused conversion, with the failure already recorded, so a test that goes
// on to use the frame asserts on it first.
std::shared_ptr<AudioFrame> converted(AudioFrameChange& change, const AVFrame* frame) {
    auto result = change.change(frame);
    EXPECT_TRUE(result.ok());
    return result.ok() ? std::dynamic_pointer_cast<AudioFrame>(*result) : nullptr;
}

} // namespace

TEST(FFChannelLayout, DescriptionAndOutputFormat) {
    struct Case {
        const char* layout;
        AVSampleFormat format;
        int rate;
        const char* description;
        uint32_t outputChannels;
        AVAudioCommonFormat common;
    };
    // Planar and packed inputs of one sample type share an output type: the output is interleaved
    // either way, and the rate is kept. The first four layouts keep their channel count.
    for (const Case& c :
         {Case{"stereo", AV_SAMPLE_FMT_FLTP, 48000, "Stereo, 48000Hz", 2,
               AVAudioCommonFormat::pcmFormatFloat32},
          Case{"5.1(side)", AV_SAMPLE_FMT_S16P, 48000, "5.1 (Side), 48000Hz", 6,
               AVAudioCommonFormat::pcmFormatInt16},
          Case{"7.1", AV_SAMPLE_FMT_S32, 44100, "7.1, 44100Hz", 8, AVAudioCommonFormat::pcmFormatInt32},
          Case{"mono", AV_SAMPLE_FMT_DBL, 22050, "Mono, 22050Hz", 1, AVAudioCommonFormat::pcmFormatFloat64},
          // More channels than the device plays: mixed down to stereo.
          Case{"hexadecagonal", AV_SAMPLE_FMT_S16, 48000, "Hexadecagonal, 48000Hz", 2,
               AVAudioCommonFormat::pcmFormatInt16}}) {
        AVChannelLayout input = layoutOf(c.layout);
        FFChannelLayout layout(c.rate, c.format, input);
        EXPECT_EQ(layout.description(), c.description);
        EXPECT_EQ(layout.dstAVFFormat()->channelCount(), c.outputChannels) << c.layout;
        EXPECT_EQ(layout.dstAVChannelLayout().nb_channels, static_cast<int>(c.outputChannels)) << c.layout;
        EXPECT_EQ(layout.dstAVFFormat()->commonFormat(), c.common) << c.layout;
        EXPECT_TRUE(layout.dstAVFFormat()->isInterleaved());
        EXPECT_EQ(layout.dstAVFFormat()->sampleRate(), c.rate);
        ASSERT_TRUE(layout.dstAVFFormat()->formatDescription());
        av_channel_layout_uninit(&input);
    }
}

TEST(FFChannelLayout, WrittenDescriptionReplacesTheComputedOne) {
    AVChannelLayout stereo = layoutOf("stereo");
    FFChannelLayout layout(48000, AV_SAMPLE_FMT_FLTP, stereo);
    layout.setDescription("Mine");
    EXPECT_EQ(layout.description(), "Mine");
    av_channel_layout_uninit(&stereo);
}

// Layouts a and b differ in rate alone and compare equal, so a rate change cannot be noticed
// through this comparison; the resampler test below expects a new context for 44100 Hz all the
// same.
TEST(FFChannelLayout, EqualityIgnoresTheRate) {
    AVChannelLayout stereo = layoutOf("stereo");
    AVChannelLayout surround = layoutOf("5.1");
    FFChannelLayout a(48000, AV_SAMPLE_FMT_FLTP, stereo);
    FFChannelLayout b(44100, AV_SAMPLE_FMT_FLTP, stereo);
    FFChannelLayout c(48000, AV_SAMPLE_FMT_S16P, stereo);
    FFChannelLayout d(48000, AV_SAMPLE_FMT_FLTP, surround);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    av_channel_layout_uninit(&stereo);
    av_channel_layout_uninit(&surround);
}

// First-order ambisonics has (1 + 1) squared = 4 channels, so two output channels mean a real mix
// and not a relabelled layout.
TEST(FFChannelLayout, AmbisonicOrderIsDescribedAsStereoAndMixedToIt) {
    AVChannelLayout ambisonic = layoutOf("ambisonic 1");
    ASSERT_EQ(ambisonic.order, AV_CHANNEL_ORDER_AMBISONIC);
    FFChannelLayout layout(48000, AV_SAMPLE_FMT_FLTP, ambisonic);
    EXPECT_EQ(layout.avfLayout()->layoutTag(), AVAudioChannelLayout::kTagStereo);
    EXPECT_EQ(layout.dstAVChannelLayout().nb_channels, 2);
    av_channel_layout_uninit(&ambisonic);
}

TEST(AudioFrameChange, ConvertsToInterleavedOutput) {
    struct Case {
        const char* layout;
        AVSampleFormat format;
        uint32_t bytesPerFrame;
    };
    // The size of an output frame is channels times sample size: 2 x 4 = 8, 6 x 2 = 12 and 2 x 8 =
    // 16 bytes. For 5.1 the whole buffer is 1024 x 12 = 12288 bytes.
    for (const Case& c : {Case{"stereo", AV_SAMPLE_FMT_FLTP, 8}, Case{"5.1", AV_SAMPLE_FMT_S16P, 12},
                          Case{"stereo", AV_SAMPLE_FMT_DBLP, 16}}) {
        PlanarFrame input(c.layout, c.format, 48000, 1024);
        AudioFrameChange change(nullptr, nullptr, true);
        auto frame = converted(change, input.frame);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->planesData().size(), 1u);
        EXPECT_EQ(bytesPerFrame(*frame->audioFormat()), c.bytesPerFrame);
        EXPECT_EQ(frame->samplePerFrame, 1024u);
        EXPECT_EQ(frame->dataSize(), 1024 * static_cast<int64_t>(c.bytesPerFrame));
        // An interleaved frame gives a single float vector that holds all channels, 6144 values
        // for 5.1. The tolerance below covers the 16-bit case, where 3276 / 32767 is slightly
        // under 0.1.
        auto floats = frame->toFloat();
        ASSERT_EQ(floats.size(), 1u);
        int channels = input.frame->ch_layout.nb_channels;
        ASSERT_EQ(floats[0].size(), static_cast<size_t>(1024 * channels));
        // Interleaved: sample 0 of channel 0, of channel 1, ...
        EXPECT_NEAR(floats[0][0], 0.1f, 1e-3);
        EXPECT_NEAR(floats[0][1], 0.2f, 1e-3);
        // Index `channels` is channel 0 of the second sample: 2 for stereo, 6 for 5.1.
        EXPECT_NEAR(floats[0][static_cast<size_t>(channels)], 0.1f, 1e-3);
    }
}

TEST(AudioFrameChange, NewResamplerOnlyWhenFormatLayoutOrRateChange) {
    LogCapture log;
    AudioFrameChange change(nullptr, nullptr, true);
    // The count runs over the whole log, so each change of input below must raise it by exactly
    // one.
    auto rebuilds = [&] {
        return countLines(
            log, "[AF]: swr context is nil or input sample format is different, creating new context...");
    };
    PlanarFrame a("stereo", AV_SAMPLE_FMT_FLTP, 48000, 256);
    converted(change, a.frame);
    // The same input again must reuse the context; the count is still 1 after two conversions.
    converted(change, a.frame);
    EXPECT_EQ(rebuilds(), 1);
    PlanarFrame b("stereo", AV_SAMPLE_FMT_S16P, 48000, 256);
    converted(change, b.frame);
    EXPECT_EQ(rebuilds(), 2);
    EXPECT_EQ(change.ffLayout()->sampleFormat(), AV_SAMPLE_FMT_S16P);
    // Same sample format, other layout: the old resampler would read the wrong planes.
    PlanarFrame c("5.1", AV_SAMPLE_FMT_S16P, 48000, 256);
    auto frame = converted(change, c.frame);
    EXPECT_EQ(rebuilds(), 3);
    EXPECT_EQ(frame->audioFormat()->channelCount(), 6u);
    // Same format and layout, other rate.
    PlanarFrame d("5.1", AV_SAMPLE_FMT_S16P, 44100, 256);
    frame = converted(change, d.frame);
    EXPECT_EQ(rebuilds(), 4);
    EXPECT_EQ(frame->audioFormat()->sampleRate(), 44100);
    EXPECT_EQ(countLines(log, "[AF]: 5.1, 44100Hz"), 1);
}

TEST(AudioFrameChange, SixteenChannelsAreMixedDownToStereo) {
    PlanarFrame input("hexadecagonal", AV_SAMPLE_FMT_FLTP, 48000, 512);
    AudioFrameChange change(nullptr, nullptr, true);
    auto frame = converted(change, input.frame);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->audioFormat()->channelCount(), 2u);
    EXPECT_EQ(frame->audioFormat()->channelLayout()->layoutTag(), AVAudioChannelLayout::kTagStereo);
    // 512 samples of two 4-byte floats.
    EXPECT_EQ(frame->dataSize(), 512 * 8);
    auto floats = frame->toFloat();
    // Every input channel carries sound, so the mix is not silent.
    EXPECT_GT(std::fabs(floats[0][0]), 0.01f);
}

TEST(AudioFrameChange, RefusedResamplerFailsWithThePreviousLayout) {
    PlanarFrame good("stereo", AV_SAMPLE_FMT_FLTP, 48000, 64);
    AudioFrameChange change(nullptr, nullptr, true);
    // A successful conversion comes first, to give the converter the layout that the later error
    // has to name.
    converted(change, good.frame);
    PlanarFrame bad("stereo", AV_SAMPLE_FMT_FLTP, 0, 64); // no rate: libswresample refuses
    // Capturing starts after the good frame, so the lines counted below come from the refused one.
    LogCapture log;
    auto result = change.change(bad.frame);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().domain, KZErrorErrorDomain);
    EXPECT_EQ(result.error().code, static_cast<long>(KZErrorCode::auidoSwrInit));
    // The text still says 48000Hz although the refused frame had rate 0: the error describes the
    // layout in use before it.
    EXPECT_EQ(result.error().userInfo.at("layoutDescription"), "Stereo, 48000Hz");
    EXPECT_EQ(countLinesStartingWith(log, "[AF]: Failed to initialize audio resampling context: "), 1);
}

TEST(AudioFrame, ToFloatScalesIntegersAndReadsDoubles) {
    AVChannelLayout mono = layoutOf("mono");
    FFChannelLayout s16(48000, AV_SAMPLE_FMT_S16, mono);
    // The first argument is a size in bytes: 6 for three 16-bit samples, 8 and 16 for the two
    // 32-bit and two 64-bit samples further down.
    AudioFrame frame(6, s16.dstAVFFormat());
    int16_t values[3] = {32767, -32768, 0};
    std::memcpy(frame.planesData()[0].get(), values, 6);
    // Both ends must land exactly on full scale, which no single divisor gives: -32768 / 32767 is
    // about -1.00003.
    EXPECT_EQ(frame.toFloat(), (std::vector<std::vector<float>>{{1.0f, -1.0f, 0.0f}}));

    FFChannelLayout s32(48000, AV_SAMPLE_FMT_S32, mono);
    AudioFrame frame32(8, s32.dstAVFFormat());
    int32_t v32[2] = {INT32_MIN, 1 << 30};
    std::memcpy(frame32.planesData()[0].get(), v32, 8);
    // INT32_MIN is -2^31 and 1 << 30 is 2^30, hence -1.0 and 0.5.
    EXPECT_EQ(frame32.toFloat(), (std::vector<std::vector<float>>{{-1.0f, 0.5f}}));

    FFChannelLayout dbl(48000, AV_SAMPLE_FMT_DBL, mono);
    AudioFrame frameD(16, dbl.dstAVFFormat());
    double vd[2] = {0.25, -0.5};
    std::memcpy(frameD.planesData()[0].get(), vd, 16);
    EXPECT_EQ(frameD.toFloat(), (std::vector<std::vector<float>>{{0.25f, -0.5f}}));
    av_channel_layout_uninit(&mono);
}

TEST(AudioFrame, MergeConcatenatesInOrder) {
    AVChannelLayout stereo = layoutOf("stereo");
    FFChannelLayout layout(48000, AV_SAMPLE_FMT_S16, stereo);
    auto first = std::make_shared<AudioFrame>(1024 * 4, layout.dstAVFFormat());
    auto second = std::make_shared<AudioFrame>(512 * 4, layout.dstAVFFormat());
    first->samplePerFrame = 1024;
    second->samplePerFrame = 512;
    first->setTimestamp(1000);
    // 1000 + 1024 = 2024: the second frame starts where the first ends, and the merged one runs
    // 1536 ticks from 1000.
    second->setTimestamp(2024);
    first->setDuration(1024);
    second->setDuration(512);
    // The second frame gets no timebase here; the merged frame is expected to carry the first
    // one's.
    first->setTimebase({1, 48000});
    std::memset(first->planesData()[0].get(), 1, 1024 * 4);
    std::memset(second->planesData()[0].get(), 2, 512 * 4);
    AudioFrame merged({first, second});
    EXPECT_EQ(merged.samplePerFrame, 1536u);
    EXPECT_EQ(merged.timestamp(), 1000);
    EXPECT_EQ(merged.duration(), 1536);
    EXPECT_EQ(merged.dataSize(), 1536 * 4);
    EXPECT_EQ(merged.timebase(), (AVRational{1, 48000}));
    EXPECT_EQ(merged.planesData()[0][0], 1);
    // Bytes 4095 and 4096 lie on the two sides of the seam, so a gap, an overlap or a swapped
    // order shows here.
    EXPECT_EQ(merged.planesData()[0][1024 * 4 - 1], 1);
    EXPECT_EQ(merged.planesData()[0][1024 * 4], 2);
    av_channel_layout_uninit(&stereo);
}

TEST(AudioFrame, SampleAndPCMBuffers) {
    AVChannelLayout stereo = layoutOf("stereo");
    FFChannelLayout layout(48000, AV_SAMPLE_FMT_FLTP, stereo);
    AudioFrame frame(100 * 8, layout.dstAVFFormat());
    frame.samplePerFrame = 100;
    frame.setTimebase({1, 48000});
    // 96000 ticks of 1/48000 s are the 2.0 s expected as the presentation time.
    frame.setTimestamp(96000);
    for (int i = 0; i < 200; ++i)
        reinterpret_cast<float*>(frame.planesData()[0].get())[i] = static_cast<float>(i);

    auto sample = frame.toSampleBuffer();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->numSamples(), 100);
    EXPECT_EQ(sample->dataBuffer()->dataLength(), 800u);
    // One entry stands for all 100 samples, since they are equally large.
    EXPECT_EQ(sample->sampleSizes(), (std::vector<size_t>{8}));
    EXPECT_DOUBLE_EQ(sample->presentationTimeStamp().seconds(), 2.0);
    EXPECT_FALSE(sample->timing()[0].duration.isValid());
    ASSERT_TRUE(sample->formatDescription());
    EXPECT_EQ(sample->formatDescription()->streamBasicDescription()->mChannelsPerFrame, 2u);
    auto bytes = sample->dataBuffer()->bytes();
    // Float 199 is the right channel of sample 99, the last one, so the copy reached the end of
    // the 800 bytes.
    EXPECT_EQ(reinterpret_cast<const float*>(bytes.data())[199], 199.0f);

    auto pcm = frame.toPCMBuffer();
    ASSERT_TRUE(pcm);
    EXPECT_EQ(pcm->frameLength(), 100u);
    // The buffer is interleaved: pointer 0 runs over both channels, up to index 199.
    EXPECT_EQ(pcm->floatChannelData(0)[199], 199.0f);

    AudioFrame empty(0, layout.dstAVFFormat());
    EXPECT_EQ(empty.toPCMBuffer(), nullptr); // no frames: the platform refuses it
    av_channel_layout_uninit(&stereo);
}
