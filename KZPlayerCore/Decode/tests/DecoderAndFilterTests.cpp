/*
 * Runs libav frames and generated media files through KZFilter and FFDecoder and checks what comes
 * out: pictures, times, counters, log lines and codec settings. The KZFilter tests mostly feed
 * hand-made frames to a filter, while the decoder tests read packets from a DemuxFixture, hand
 * them to decodeFrame and end with a drain when they need every frame. A stream has to be enabled
 * before its packets are read, and the options have to be set before the decoder that takes them
 * is built. The seek and threading tests first decode a whole stream as reference, then compare a
 * second decoder's times and luma sums with it.
 */
#include "KZPlayerCore/Core/FFmpegNames.h"
#include "KZPlayerCore/Core/VideoToolboxFormat.h"
#include "KZPlayerCore/Decode/AudioFrame.h"
#include "KZPlayerCore/Decode/FFDecoder.h"
#include "KZPlayerCore/Decode/KZFilter.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/LogLines.h"
#include "KZPlayerCore/Output/VideoFrame.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "tests/support/MediaFixtures.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

// Each luma row holds its own column number, so a mirrored row can be told from column 0 and the
// last column alone. Widths up to 256 keep the values distinct in a byte. The chroma planes are
// left unwritten, so no test may look at them. The caller frees the frame.
AVFrame* videoFrame(int width, int height) {
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->sample_aspect_ratio = {1, 1};
    av_frame_get_buffer(frame, 0);
    // Rows are addressed through linesize, which may be larger than the width because of
    // alignment.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x);
    return frame;
}

// All frames of a stream through one decoder.
std::vector<std::shared_ptr<DecodedFrame>>
decodeAll(DemuxFixture& demux, const std::shared_ptr<KZMediaStream>& stream, FFDecoder& decoder) {
    std::vector<std::shared_ptr<DecodedFrame>> frames;
    // A failed result marks the test as failed but doesn't stop the decoding, so the frames after
    // it are still gathered.
    auto collect = [&](Result<std::shared_ptr<DecodedFrame>> r) {
        EXPECT_TRUE(r.ok());
        if (r.ok()) frames.push_back(*r);
    };
    // Needed before the first read: the fixture starts its streams at AVDISCARD_ALL, and next()
    // skips the packets of streams left that way.
    stream->setIsEnabled(true);
    std::shared_ptr<KZPacket> last;
    while (auto p = demux.next()) {
        decoder.decodeFrame(p, collect);
        last = p;
    }
    // Frames the codec still holds come out only here. Without the drain the list would lack the
    // end of the stream. If the stream gave no packet, last is still null.
    decoder.drain(last, collect);
    return frames;
}

} // namespace

TEST(KZFilter, EmptyFilterTextPassesFramesThrough) {
    auto options = std::make_shared<KZOptions>();
    KZFilter filter({1, 25}, AVMEDIA_TYPE_VIDEO, {25, 1}, options);
    AVFrame* frame = videoFrame(64, 48);
    std::vector<AVFrame*> out;
    filter.filter(frame, [&](AVFrame* f) { out.push_back(f); });
    // Compares pointers: the very frame that went in has to come out, once, with no copy made and
    // no graph built.
    EXPECT_EQ(out, std::vector<AVFrame*>{frame});
    EXPECT_EQ(filter.buildCount(), 0);
    av_frame_free(&frame);
}

TEST(KZFilter, GraphIsBuiltOnceAndRebuiltWhenTheFrameChanges) {
    auto options = std::make_shared<KZOptions>();
    options->videoFilters = std::vector<std::string>{"hflip"};
    KZFilter filter({1, 25}, AVMEDIA_TYPE_VIDEO, {25, 1}, options);
    LogCapture log;
    AVFrame* a = videoFrame(64, 48);
    int flipped = 0;
    auto check = [&](AVFrame* f) {
        // hflip: the rightmost column now holds what column 0 held.
        EXPECT_EQ(f->data[0][f->width - 1], 0);
        // The 64 pixel frame has to show 63 in column 0 and the 32 pixel frame 31, so output of
        // the wrong width would fail as well.
        EXPECT_EQ(f->data[0][0], f->width - 1);
        ++flipped;
    };
    filter.filter(a, check);
    // The same size and text a second time: the graph of the first call has to be used again.
    filter.filter(a, check);
    EXPECT_EQ(filter.buildCount(), 1);
    // Counted before the smaller frame comes, because that frame builds a second graph from the
    // same text.
    EXPECT_EQ(countLines(log, "[FI]: A filter graph: [hflip] has been created, filter setup is complete."),
              1);
    AVFrame* b = videoFrame(32, 16);
    filter.filter(b, check);
    EXPECT_EQ(filter.buildCount(), 2);
    EXPECT_EQ(flipped, 3);
    // A changed text builds again too.
    options->videoFilters = std::vector<std::string>{"hflip", "vflip"};
    // The filter is given no new options object. It has to notice by itself that the text in the
    // shared one has changed.
    filter.filter(b, [&](AVFrame*) { ++flipped; });
    EXPECT_EQ(filter.buildCount(), 3);
    // The list entries are joined with a comma, which is how libavfilter chains filters within one
    // graph.
    EXPECT_EQ(filter.filters(), "hflip,vflip");
    av_frame_free(&a);
    av_frame_free(&b);
}

TEST(KZFilter, UnparsableTextIsLoggedOnceAndFramesPlayUnfiltered) {
    auto options = std::make_shared<KZOptions>();
    options->videoFilters = std::vector<std::string>{"no_such_filter=1"};
    KZFilter filter({1, 25}, AVMEDIA_TYPE_VIDEO, {25, 1}, options);
    LogCapture log;
    AVFrame* frame = videoFrame(64, 48);
    // Counts only calls that hand back the input frame itself, so a copy or a dropped frame leaves
    // the sum below 3.
    int passed = 0;
    for (int i = 0; i < 3; ++i)
        filter.filter(frame, [&](AVFrame* f) { passed += f == frame; });
    EXPECT_EQ(passed, 3);
    // One line for three frames: the failure has to be remembered for this text and not reported
    // again with each frame. Only the start of the line is compared, whatever follows the filter
    // text.
    EXPECT_EQ(countLinesStartingWith(log, "[FI]: Failed to parse filters: no_such_filter=1"), 1);
    av_frame_free(&frame);
}

TEST(KZFilter, AudioTempoAndDelayThroughARealDecoder) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    // Set before the decoder is built from the same options, so that the first decoded frame
    // already meets the filter.
    demux.options->audioFilters = std::vector<std::string>{"atempo=1.5"};
    FFDecoder decoder(audio, demux.options);
    auto frames = decodeAll(demux, audio, decoder);
    // Counted over all frames, since the tempo filter is free to cut its output into frames of
    // other lengths. At 48 kHz the ideal sum is 64000 samples, and the tolerance below allows 2400
    // either way.
    int64_t samples = 0;
    for (const auto& f : frames)
        samples += std::dynamic_pointer_cast<AudioFrame>(f)->samplePerFrame;
    // 2 s of sound played 1.5 times as fast: about 1.33 s.
    EXPECT_NEAR(samples / 48000.0, 2.0 / 1.5, 0.05);
    // Frames of unchanged format must not rebuild the graph: a rebuild would lose the sound the
    // tempo filter holds between frames.
    EXPECT_EQ(decoder.filter().buildCount(), 1);
}

TEST(FFDecoder, ContentLightLevelAndDolbyVisionRecords) {
    // Both levels are written as 16-bit big-endian numbers, the first argument first: 1000 is
    // 0x03E8 and 400 is 0x0190.
    EXPECT_EQ(FFDecoder::contentLightLevelBytes(1000, 400), (std::vector<uint8_t>{0x03, 0xE8, 0x01, 0x90}));
    // 70000 doesn't fit in 16 bits and is held at 65535. Plain truncation would give 4464, a much
    // darker value.
    EXPECT_EQ(FFDecoder::contentLightLevelBytes(70000, 0), (std::vector<uint8_t>{0xFF, 0xFF, 0, 0}));
    // One row of header values and the record they have to lead to; nullopt means that no record
    // is made.
    struct Case {
        uint8_t profile;
        bool fullRange, resampling, disableResidual;
        uint8_t depth;
        std::optional<DOVIRecord> expected;
    };
    // Profile 0 needs full range. Profile 1 looks at the residual layer: with resampling on and
    // the residual not disabled, a depth of 12 gives profile7 and 10 gives profile4, while either
    // switch the other way gives profile81. Profile 2 has no record even with full range and
    // resampling on.
    for (const Case& c : {Case{0, true, false, false, 10, FFDecoder::profile5()},
                          Case{0, false, false, false, 10, std::nullopt},
                          Case{1, false, true, false, 12, FFDecoder::profile7()},
                          Case{1, false, true, false, 10, FFDecoder::profile4()},
                          Case{1, false, true, true, 12, FFDecoder::profile81()},
                          Case{1, false, false, false, 12, FFDecoder::profile81()},
                          Case{2, true, true, false, 12, std::nullopt}}) {
        EXPECT_EQ(FFDecoder::doviRecord(c.profile, c.fullRange, c.resampling, c.disableResidual, c.depth),
                  c.expected)
            << int(c.profile) << c.fullRange << c.resampling << c.disableResidual << int(c.depth);
    }
    // Pins the record's values themselves, because the table above only compares the function with
    // the same constants.
    EXPECT_EQ(FFDecoder::profile7(), (DOVIRecord{1, 0, 7, 6, 1, 1, 1, 6}));
}

TEST(FFDecoder, AudioDurationsComeFromTheSampleCount) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    FFDecoder decoder(audio, demux.options);
    auto frames = decodeAll(demux, audio, decoder);
    // Keeps the loop below from passing without having compared anything.
    ASSERT_GT(frames.size(), 10u);
    // The first frame serves only as a predecessor and the last is left out, as an AAC stream's
    // ends can be cut short by encoder padding.
    for (size_t i = 1; i + 1 < frames.size(); ++i) {
        auto tb = frames[i]->timebase();
        EXPECT_EQ(tb, audio->timebase());
        // 1024 samples at 48 kHz in the stream's time base.
        EXPECT_EQ(frames[i]->duration(), 1024 * tb.den / (48000 * tb.num));
        // Frames have to join without gap or overlap: each starts where the one before it ended.
        EXPECT_EQ(frames[i]->timestamp(), frames[i - 1]->timestamp() + frames[i - 1]->duration());
    }
}

TEST(FFDecoder, HardwareDecodingFallsBackToSoftware) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    demux.options->hardwareDecoding = true;
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    FFDecoder decoder(video, demux.options);
    // A fatal check, since the next line goes through the pointer.
    ASSERT_TRUE(decoder.codecContext());
    EXPECT_NE(decoder.codecContext()->get_format, nullptr);
    auto frames = decodeAll(demux, video, decoder);
    // The frame count has to be complete whether or not a hardware decoder could be set up.
    EXPECT_EQ(frames.size(), 50u);

    DemuxFixture plain(MediaFixtures::h264AacMp4());
    plain.options->hardwareDecoding = false;
    FFDecoder software(plain.first(AVMEDIA_TYPE_VIDEO), plain.options);
    // Takes the options with hardware decoding on, unlike the line above it, to show that an audio
    // decoder keeps libavcodec's default callback even then.
    FFDecoder audio(plain.first(AVMEDIA_TYPE_AUDIO), demux.options);
    EXPECT_EQ(software.codecContext()->get_format, avcodec_default_get_format);
    EXPECT_EQ(audio.codecContext()->get_format, avcodec_default_get_format);
}

TEST(FFDecoder, WithoutVideoToolboxTheFirstSoftwareFormatIsChosen) {
    // Linux lists its hardware formats first; none of them can be set up for this decoder.
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    // The list is in order of preference and ends with AV_PIX_FMT_NONE, as libavcodec passes it.
    // Two hardware formats have to be passed over before the software one is reached.
    const AVPixelFormat offered[] = {AV_PIX_FMT_VDPAU, AV_PIX_FMT_CUDA, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE};
    EXPECT_EQ(videoToolboxGetFormat(context, offered), AV_PIX_FMT_YUV420P);
    avcodec_free_context(&context);
}

TEST(FFDecoder, DrainingHandsOutTheFramesTheCodecHolds) {
    DemuxFixture demux(MediaFixtures::hevcAacMp4());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    video->setIsEnabled(true);
    FFDecoder decoder(video, demux.options);
    int decoded = 0;
    std::shared_ptr<KZPacket> last;
    while (auto p = demux.next()) {
        decoder.decodeFrame(p, [&](auto r) { decoded += r.ok(); });
        last = p;
    }
    // Taken between the last packet and the drain, since both callbacks add to the same counter.
    int beforeDrain = decoded;
    // The last packet goes along with the drain, so it has to be kept past the end of the read
    // loop.
    decoder.drain(last, [&](auto r) { decoded += r.ok(); });
    EXPECT_LT(beforeDrain, 50); // frame threading keeps some back
    EXPECT_EQ(decoded, 50);
}

TEST(FFDecoder, MissingTimestampsArePredictedFromThePreviousFrame) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    FFDecoder decoder(audio, demux.options);
    std::vector<std::shared_ptr<DecodedFrame>> frames;
    int n = 0;
    while (auto p = demux.next()) {
        // Packets 0 to 3 keep their times, and packets 4 to 8 lose them before the loop stops
        // after nine reads.
        if (n++ >= 4) {
            // Strip every time from the later packets.
            p->corePacket()->pts = AV_NOPTS_VALUE;
            p->corePacket()->dts = AV_NOPTS_VALUE;
        }
        decoder.decodeFrame(p, [&](auto r) {
            if (r.ok()) frames.push_back(*r);
        });
        if (n > 8) break;
    }
    // An AAC packet gives one frame at most, so the four timed packets account for no more than
    // four. With six or more, at least two had to have their times predicted.
    ASSERT_GE(frames.size(), 6u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_EQ(frames[i]->timestamp(), frames[i - 1]->timestamp() + frames[i - 1]->duration()) << i;
}

TEST(FFDecoder, FrameAndSliceThreadsBothOn) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    FFDecoder decoder(demux.first(AVMEDIA_TYPE_VIDEO), demux.options);
    // Fatal, because each check below reads through the context.
    ASSERT_TRUE(decoder.codecContext());
    // thread_type is a set of bits, so each is masked out and checked by itself.
    EXPECT_EQ(decoder.codecContext()->thread_type & FF_THREAD_FRAME, FF_THREAD_FRAME);
    EXPECT_EQ(decoder.codecContext()->thread_type & FF_THREAD_SLICE, FF_THREAD_SLICE);
    EXPECT_TRUE(decoder.codecContext()->flags2 & AV_CODEC_FLAG2_FAST);
}

namespace {

// H.264 with B-frames no picture refers to (b-pyramid off), two 2 s GOPs at 25 fps.
std::string unreferencedBFramesMp4() {
    // The fixed settings make the picture pattern predictable: 4 s at 25 fps are 100 frames, with
    // key frames at 0 and 50 only. Turning off scene cuts and adaptive B-frames keeps the encoder
    // from moving them. Tests rely on both the count and the GOP borders.
    return MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "4", "-c:v", "libx264", "-preset",
         "fast", "-x264-params", "bframes=3:b-pyramid=none:b-adapt=0:keyint=50:min-keyint=50:scenecut=0",
         "-pix_fmt", "yuv420p"},
        "mp4", "h264-unreferenced-b");
}

// A frame's time and a sum of its luma, so that a picture decoded from a wrong reference shows.
std::vector<std::pair<int64_t, uint64_t>>
timesAndLuma(const std::vector<std::shared_ptr<DecodedFrame>>& frames) {
    std::vector<std::pair<int64_t, uint64_t>> out;
    for (const auto& f : frames) {
        auto video = std::dynamic_pointer_cast<VideoFrame>(f);
        // Each byte is mixed in as sum * 31 + byte, so swapped pixels change the result too,
        // unlike with a plain sum. Overflow wraps, which is well defined for unsigned numbers. The
        // sum stays 0 if the frame has no pixel buffer.
        uint64_t sum = 0;
        if (video && video->corePixelBuffer)
            if (auto buffer = video->corePixelBuffer->cvPixelBuffer()) {
                const uint8_t* row = buffer->baseAddressOfPlane(0);
                // Steps by the stride but reads only width bytes, so padding at the row ends,
                // which may differ between decoders, stays out of the sum.
                for (int y = 0; y < buffer->height(); ++y, row += buffer->bytesPerRowOfPlane(0))
                    for (int x = 0; x < buffer->width(); ++x)
                        sum = sum * 31 + row[x];
            }
        // Kept in the order the frames came out, so comparing two such lists checks the output
        // order as well.
        out.emplace_back(f->timestamp(), sum);
    }
    return out;
}

} // namespace

TEST(FFDecoder, UnreferencedPicturesBeforeTheTargetAreNotDecodedAndTheRestMatchAFullDecode) {
    const std::string path = unreferencedBFramesMp4();
    DemuxFixture all(path);
    auto video = all.first(AVMEDIA_TYPE_VIDEO);
    FFDecoder plain(video, all.options);
    // The full decode, with no frame refused, is the reference for every target below.
    const auto every = timesAndLuma(decodeAll(all, video, plain));
    ASSERT_EQ(every.size(), 100u);

    // Targets within a GOP, at its first frame and before any frame.
    for (size_t cutAt : {size_t{70}, size_t{50}, size_t{10}, size_t{0}}) {
        SCOPED_TRACE(cutAt);
        std::vector<int64_t> times;
        for (const auto& [t, sum] : every)
            times.push_back(t);
        // Sorting makes cutAt an index in display order, whatever order the frames were handed out
        // in.
        std::sort(times.begin(), times.end());
        const int64_t cut = times[cutAt];
        DemuxFixture some(path);
        auto stream = some.first(AVMEDIA_TYPE_VIDEO);
        FFDecoder decoder(stream, some.options);
        // The callback gets the time a frame ends, not its start. A frame ending exactly at cut is
        // refused, and the one starting at cut ends later and is kept, which matches the
        // frame.first >= cut filter below.
        decoder.setFrameWanted([&](int64_t end, AVRational) { return end > cut; });
        const auto kept = timesAndLuma(decodeAll(some, stream, decoder));
        std::vector<std::pair<int64_t, uint64_t>> expected;
        for (const auto& frame : every)
            if (frame.first >= cut) expected.push_back(frame);
        EXPECT_EQ(kept, expected);
        // Of the pictures before the target, the B-frames (over half) are never decoded.
        const int64_t before = static_cast<int64_t>(every.size() - expected.size());
        const int64_t all = static_cast<int64_t>(every.size());
        // With cutAt 70 there are 70 pictures before the target, so fewer than 100 - 35 = 65 may
        // be decoded. With cutAt 0 nothing can be skipped, and the strict bound would fail.
        if (before >= 10) {
            EXPECT_LT(decoder.framesDecoded(), all - before / 2);
        } else {
            EXPECT_LE(decoder.framesDecoded(), all);
        }
        // The lower bound: each picture that was handed out must also have been decoded.
        EXPECT_GE(decoder.framesDecoded(), static_cast<int64_t>(expected.size()));
        // Past the target the codec decodes every picture again.
        EXPECT_EQ(decoder.codecContext()->skip_frame, AVDISCARD_DEFAULT);
    }
}

TEST(FFDecoder, FramesNotWantedAreDroppedBeforeConversionAndTheRestKeepTheirTimes) {
    // Times are enough here, as this test is about which frames are dropped and not about their
    // pictures.
    auto timesOf = [](const std::vector<std::shared_ptr<DecodedFrame>>& frames) {
        std::vector<int64_t> times;
        for (const auto& f : frames)
            times.push_back(f->timestamp());
        return times;
    };
    DemuxFixture all(MediaFixtures::h264AacMp4());
    auto video = all.first(AVMEDIA_TYPE_VIDEO);
    FFDecoder plain(video, all.options);
    auto every = timesOf(decodeAll(all, video, plain));
    ASSERT_GE(every.size(), 20u);

    DemuxFixture some(MediaFixtures::h264AacMp4());
    auto stream = some.first(AVMEDIA_TYPE_VIDEO);
    FFDecoder decoder(stream, some.options);
    // Half-way through, as a seek's target would be.
    const int64_t cut = every[every.size() / 2];
    std::vector<int64_t> asked;
    decoder.setFrameWanted([&](int64_t end, AVRational tb) {
        // av_cmp_q compares values, so an unreduced time base that means the same passes too.
        EXPECT_EQ(av_cmp_q(tb, stream->timebase()), 0);
        asked.push_back(end);
        return end > cut;
    });
    auto kept = timesOf(decodeAll(some, stream, decoder));
    // Every picture of this stream is a reference: all are decoded, each asked about.
    EXPECT_EQ(decoder.framesDecoded(), static_cast<int64_t>(every.size()));
    // Not an exact count: the decoder may ask about the same picture more than once.
    EXPECT_GE(asked.size(), every.size());
    // The second half by position, which equals the frames from cut on because the list is in
    // rising order. For 50 frames cut is the time of frame 25, and frames 25 to 49 remain.
    std::vector<int64_t> expected(every.begin() + static_cast<long>(every.size() / 2), every.end());
    EXPECT_EQ(kept, expected);
}

namespace {

// x264's B-pyramid (pictures out of decode order by two), 3 s at 25 fps in 1 s GOPs.
std::string pyramidH264Mp4() {
    // Gives 75 frames with key frames at 0, 25 and 50, the fewest frames a full decode in the test
    // below may return.
    return MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "3", "-c:v", "libx264", "-preset", "fast",
         "-x264-params", "bframes=3:b-pyramid=normal:keyint=25:min-keyint=25:scenecut=0", "-pix_fmt", "yuv420p"},
        "mp4", "h264-pyramid-b");
}

// x265's 10-bit with open GOPs (pictures after a key frame that show before it), 3 s at 25 fps.
std::string openGopHevc10Mkv() {
    return MediaFixtures::fromArguments(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "3", "-c:v", "libx265", "-preset", "fast",
         "-x265-params", "keyint=25:min-keyint=25:scenecut=0:open-gop=1:bframes=4:log-level=error", "-pix_fmt",
         "yuv420p10le"},
        "mkv", "hevc10-open-gop");
}

void rewind(DemuxFixture& demux) {
    // Stream -1 means that the time is in AV_TIME_BASE units. A failed ASSERT leaves only this
    // helper, not the test that called it, and it requires the helper to return void.
    ASSERT_GE(av_seek_frame(demux.context, -1, 0, AVSEEK_FLAG_BACKWARD), 0);
}

} // namespace

// The start's context with few frame threads hands out the first pictures, then the one with a
// thread per core takes over: every picture, before the move, while both decode and after it, is
// the one a decode on a single thread gives, also when the decoder restarts (a seek) or the
// stream ends before or after the move, and when pictures before a seek's target are left
// undecoded.
TEST(FFDecoder, TheMoveToAThreadPerCoreKeepsEveryPictureOfAOneThreadDecode) {
    // One stream and the points at which its decoding is disturbed. The counts are chosen to fall
    // before, during or after the move between the two contexts.
    struct Case {
        const char* name;
        std::string path;
        size_t cutAt;     // frames before a seek's target, 0 for none
        int restartAfter; // packets decoded before a restart from the start, -1 for none
        int endAfter;     // packets in all, -1 for the whole stream
    };
    const Case cases[] = {
        {"h264 pyramid", pyramidH264Mp4(), 0, -1, -1},
        {"hevc 10-bit open GOP", openGopHevc10Mkv(), 0, -1, -1},
        {"h264 pyramid, restart before the move", pyramidH264Mp4(), 0, 2, -1},
        {"h264 pyramid, restart while both decode", pyramidH264Mp4(), 0, 9, -1},
        {"hevc 10-bit, restart after the move", openGopHevc10Mkv(), 0, 40, -1},
        {"h264 pyramid, the end before the move", pyramidH264Mp4(), 0, -1, 3},
        {"hevc 10-bit, the end while both decode", openGopHevc10Mkv(), 0, -1, 12},
        {"unreferenced B, target in the second GOP", unreferencedBFramesMp4(), 70, -1, -1},
        {"unreferenced B, target at the third picture", unreferencedBFramesMp4(), 3, -1, -1},
    };
    // Has to match the decoder's own rule, as its thread count is compared with this one below: 8
    // cores give 9, and 32 cores are held at 16.
    const int threadPerCore = std::min(av_cpu_count() + 1, 16);
    // Every picture of the first `endAfter` packets (restarting from the start once after
    // `restartAfter`), and after how many packets the first came.
    auto decode = [](DemuxFixture& demux, FFDecoder& decoder, int restartAfter, int endAfter, int* packetsAtFirst) {
        std::vector<std::shared_ptr<DecodedFrame>> frames;
        int packets = 0;
        auto collect = [&](Result<std::shared_ptr<DecodedFrame>> r) {
            EXPECT_TRUE(r.ok());
            if (!r.ok()) return;
            // The list is empty again after a restart, so the number is then overwritten with a
            // total over both passes. It is read only for cases without a restart.
            if (frames.empty() && packetsAtFirst) *packetsAtFirst = packets;
            frames.push_back(*r);
        };
        std::shared_ptr<KZPacket> last;
        int sinceRestart = 0;
        while (auto p = demux.next()) {
            ++packets;
            decoder.decodeFrame(p, collect);
            last = p;
            // packets is never reset, so this matches once and the second pass runs through. With
            // -1 it never matches.
            if (packets == restartAfter) {
                // The decoder, the gathered frames and the file all go back together. Leaving out
                // one would mix pictures of the first pass into the second.
                decoder.restart();
                frames.clear();
                rewind(demux);
                sinceRestart = 0;
                continue;
            }
            // Counts from the restart on, so endAfter limits the last pass. With -1 the loop runs
            // to the end of the stream.
            if (++sinceRestart == endAfter) break;
        }
        // Also runs after an early stop, so the pictures of the packets already sent still come
        // out.
        decoder.drain(last, collect);
        return timesAndLuma(frames);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto single = std::make_shared<KZOptions>();
        // A thread count given by the user, which the decoder has to keep. That makes this the
        // plain decode the other is measured against.
        single->decoderOptions = OptionDictionary{{"threads", 1}};
        DemuxFixture all(c.path, single);
        auto reference = all.first(AVMEDIA_TYPE_VIDEO);
        // The local decode doesn't enable the stream as decodeAll does, so it's done here and
        // again for the second fixture.
        reference->setIsEnabled(true);
        FFDecoder plain(reference, all.options);
        ASSERT_TRUE(plain.codecContext());
        EXPECT_FALSE(plain.starting()); // the user's count is kept
        const auto every = decode(all, plain, -1, c.endAfter, nullptr);
        // A whole stream has at least 75 pictures. One cut off after a few packets only has to
        // give something to compare.
        ASSERT_GE(every.size(), c.endAfter > 0 ? size_t(1) : size_t(75));
        std::vector<int64_t> times;
        for (const auto& frame : every)
            times.push_back(frame.first);
        std::sort(times.begin(), times.end());
        // Without a target every time is at or above the smallest value, so all pictures are
        // expected.
        const int64_t cut = c.cutAt ? times[c.cutAt] : INT64_MIN;
        std::vector<std::pair<int64_t, uint64_t>> expected;
        for (const auto& frame : every)
            if (frame.first >= cut) expected.push_back(frame);

        DemuxFixture some(c.path);
        auto stream = some.first(AVMEDIA_TYPE_VIDEO);
        stream->setIsEnabled(true);
        FFDecoder decoder(stream, some.options);
        ASSERT_TRUE(decoder.codecContext());
        if (c.cutAt) decoder.setFrameWanted([&](int64_t end, AVRational) { return end > cut; });
        // With three cores or fewer the full count is 4 or less, and a separate start with few
        // threads isn't expected.
        if (threadPerCore > 4) {
            EXPECT_TRUE(decoder.starting());
            EXPECT_LE(decoder.codecContext()->thread_count, 4);
        }
        int packetsAtFirst = 0;
        EXPECT_EQ(decode(some, decoder, c.restartAfter, c.endAfter, &packetsAtFirst), expected);
        // Only a decode of the whole stream has to have finished the move; a shortened one may end
        // before it or midway.
        if (c.endAfter < 0) {
            EXPECT_FALSE(decoder.starting());
            EXPECT_EQ(decoder.codecContext()->thread_count, threadPerCore);
        }
        // A first picture without a packet per thread of a thread per core.
        if (threadPerCore > 10 && c.restartAfter < 0 && !c.cutAt && c.endAfter < 0) {
            // Frame threading holds back about one packet per extra thread. With 11 threads the
            // first picture would need more than 8 packets, so the bound shows that the small
            // start context delivered it.
            EXPECT_LE(packetsAtFirst, 8);
        }
    }
}
