// Where a time seek lands: the window asked of FFmpeg, and the first frame a real file hands out
// afterwards (with and without a container start time, backwards, near and past the end).

#include "KZPlayerCore/Player/Item/tests/ItemHarness.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "tests/support/MediaFixtures.h"

#include <cmath>
#include <limits>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace {

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct WindowCase {
    const char* name;
    double target, startTime, currentTime;
    std::optional<KZPlayerItem::TimeSeekWindow> expected;
};

KZPlayerItem::TimeSeekWindow window(int64_t target, int64_t maximum) { return {kMin, target, maximum}; }

class PlayerItemSeekWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PlayerItemSeekWindow, KeepsWholeSecondsAndBoundsBackwardSeeks) {
    const auto& c = GetParam();
    auto got = KZPlayerItem::timeSeekWindow(c.target, c.startTime, c.currentTime);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) return;
    EXPECT_EQ(got->minimum, c.expected->minimum);
    EXPECT_EQ(got->target, c.expected->target);
    EXPECT_EQ(got->maximum, c.expected->maximum);
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemSeekWindow,
    ::testing::Values(
        WindowCase{"ForwardFromFiveThree", 10.7, 0, 5.3, window(10'000'000, kMax)},
        WindowCase{"FromTheStart", 6.0, 0, 0, window(6'000'000, kMax)},
        // Back by more than a second: must land before the current whole second.
        WindowCase{"BackwardBeforeTheCurrentSecond", 2.5, 0, 5.3, window(3'000'000, 4'999'998)},
        // Back by less than a second: the fraction goes, the seek is not bounded above.
        WindowCase{"BackWithinTheSecond", 5.1, 0, 5.9, window(5'000'000, kMax)},
        // The synchronizer runs on the container's clock, start time included.
        WindowCase{"StartTimeOffset", 4.0, 1.4, 1.4, window(5'000'000, kMax)},
        WindowCase{"StartTimeWithAFreshClock", 4.0, 1.4, 0, window(5'000'000, kMax)},
        // The start is asked for as it is, whatever the clock and a fractional start time.
        WindowCase{"BeforeTheStart", -3.0, 0, 0, window(0, kMax)},
        WindowCase{"BackToAFractionalStart", 0, 1.48, 10.3, window(1'480'000, kMax)},
        WindowCase{"ToTheStartWhileThere", 0, 1.4, 1.9, window(1'400'000, kMax)},
        WindowCase{"PastAnyDuration", 1e9, 0, 0, window(1'000'000'000'000'000, kMax)},
        WindowCase{"InfiniteTarget", inf, 0, 0, std::nullopt},
        WindowCase{"NaNTarget", nan, 0, 0, std::nullopt},
        WindowCase{"InfiniteClock", 1.0, 0, inf, std::nullopt},
        WindowCase{"MicrosecondsOutOfRange", 1e13, 0, 0, std::nullopt},
        WindowCase{"SumOutOfRange", 9.1e12, 9.1e12, -9.1e12 + 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// What the item asks of FFmpeg when a seek fails: FFmpeg's own fallback keeps searching backwards
// in the windows the item builds, so no file in the fixtures reaches this; a recording seek
// function stands in for a demuxer that finds no key frame before the target.
struct SeekCall {
    int64_t minimum, target, maximum;
    int flags;
};
std::vector<SeekCall> seekCalls;
int failBackward(AVFormatContext*, int, int64_t minimum, int64_t target, int64_t maximum, int flags) {
    seekCalls.push_back({minimum, target, maximum, flags});
    return (flags & AVSEEK_FLAG_BACKWARD) ? AVERROR(EPERM) : 0;
}
int failAlways(AVFormatContext*, int, int64_t minimum, int64_t target, int64_t maximum, int flags) {
    seekCalls.push_back({minimum, target, maximum, flags});
    return AVERROR(EPERM);
}

struct RetryCase {
    const char* name;
    KZPlayerItem::SeekFileFunction seek;
    int flags;
    int expectedResult;
    std::vector<int> expectedFlags;  // of each call, in order
};

class PlayerItemSeekRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(PlayerItemSeekRetry, RetriesOnlyABackwardSeekAndWithTheSameWindow) {
    const auto& c = GetParam();
    seekCalls.clear();
    KZPlayerItem::TimeSeekWindow w{kMin, 3'000'000, 4'999'998};
    int flags = c.flags;
    int result = KZPlayerItem::seekFile(nullptr, w, flags, c.seek);
    EXPECT_EQ(result, c.expectedResult);
    ASSERT_EQ(seekCalls.size(), c.expectedFlags.size());
    for (size_t i = 0; i < seekCalls.size(); ++i) {
        EXPECT_EQ(seekCalls[i].flags, c.expectedFlags[i]) << "call " << i;
        EXPECT_EQ(seekCalls[i].minimum, w.minimum);
        EXPECT_EQ(seekCalls[i].target, w.target);
        EXPECT_EQ(seekCalls[i].maximum, w.maximum);
    }
    // The caller learns which flags the answering call had (a landing check needs the backward one).
    EXPECT_EQ(flags, c.expectedFlags.back());
}

constexpr int kBackward = AVSEEK_FLAG_BACKWARD;
constexpr int kAny = AVSEEK_FLAG_ANY;

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemSeekRetry,
    ::testing::Values(
        RetryCase{"BackwardFailsThenForwardLands", failBackward, kBackward, 0, {kBackward, 0}},
        RetryCase{"OtherFlagsSurviveTheRetry", failBackward, kBackward | kAny, 0, {kBackward | kAny, kAny}},
        RetryCase{"BothFailAndTheErrorComesBack", failAlways, kBackward, AVERROR(EPERM), {kBackward, 0}},
        RetryCase{"ForwardFailureIsNotRetried", failAlways, 0, AVERROR(EPERM), {0}},
        RetryCase{"ForwardSuccessIsOneCall", failBackward, kAny, 0, {kAny}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first frame after a seek and what follows it, on real files.
struct LandingCase {
    const char* name;
    std::function<std::string()> clip;
    double duration;           // of the clip, seconds
    double clockFromStart;     // the synchronizer's time before the seek, from the start
    double target;             // from the start
    // The first frame handed out starts within a frame of the target; none past the end.
    bool framesExpected;
};

std::string tenSeconds() {
    FixtureSpec fixture;
    fixture.name = "item-long";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// MPEG-TS starts its clock at 1.4 s, so times from the start differ from the stream's own.
std::string tenSecondsWithStartTime() {
    FixtureSpec fixture;
    fixture.name = "item-long-ts";
    fixture.container = "ts";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

std::string tenSecondsOfLongGops() {
    FixtureSpec fixture;
    fixture.name = "item-long-gop-ts";
    fixture.container = "ts";
    fixture.duration = 10;
    fixture.keyframeInterval = 75;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// B-frames: the first key frame is decoded at 1.40 s, shown at 1.48 s, after the start (the
// audio's 1.457 s). Key frames 2 s apart.
std::string tenSecondsWithBFramesInMpegTs() {
    FixtureSpec fixture;
    fixture.name = "item-bframes-ts";
    fixture.container = "ts";
    fixture.duration = 10;
    fixture.keyframeInterval = 50;
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-bf", "2"};
    return MediaFixtures::path(fixture);
}

// An index with every sample: key frames each second.
std::string tenSecondsMp4() {
    FixtureSpec fixture;
    fixture.name = "item-long-mp4";
    fixture.container = "mp4";
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

struct FormatContextDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextDeleter>;

FormatContext openedInput(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatContext owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0) return nullptr;
    return owned;
}

struct NearerKeyFrameCase {
    const char* name;
    std::function<std::string()> clip;
    double clock, target;     // seconds from the start
    bool exactTargetExpected; // else none
};

class PlayerItemNearerKeyFrame : public ::testing::TestWithParam<NearerKeyFrameCase> {};

TEST_P(PlayerItemNearerKeyFrame, ExactTargetOnlyWhenTheIndexHasALaterKeyFrame) {
    const auto& c = GetParam();
    auto context = openedInput(c.clip());
    ASSERT_TRUE(context);
    const double start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time / 1e6;
    auto window = KZPlayerItem::timeSeekWindow(c.target, start, c.clock + start);
    ASSERT_TRUE(window);
    // Asked after the whole-second seek, as the item asks: Matroska reads its cues at a first seek.
    int flags = AVSEEK_FLAG_BACKWARD;
    ASSERT_GE(KZPlayerItem::seekFile(context.get(), *window, flags, avformat_seek_file), 0);
    auto nearer = KZPlayerItem::nearerKeyFrameTarget(context.get(), c.target + start, *window);
    if (!c.exactTargetExpected) {
        EXPECT_FALSE(nearer) << *nearer;
        return;
    }
    ASSERT_TRUE(nearer);
    EXPECT_EQ(*nearer, static_cast<int64_t>(std::trunc((c.target + start) * 1e6)));
    // Asked for, it lands on that key frame: the first video packet read is the one at 6 s.
    ASSERT_GE(avformat_seek_file(context.get(), -1, window->minimum, *nearer, window->maximum,
                                 AVSEEK_FLAG_BACKWARD),
              0);
    AVPacket* packet = av_packet_alloc();
    double firstVideo = -1;
    while (firstVideo < 0 && av_read_frame(context.get(), packet) == 0) {
        AVStream* stream = context->streams[packet->stream_index];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_TRUE(packet->flags & AV_PKT_FLAG_KEY);
            firstVideo = packet->pts * av_q2d(stream->time_base) - start;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    EXPECT_NEAR(firstVideo, std::floor(c.target), 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemNearerKeyFrame,
    ::testing::Values(
        // 6.3 from 0.8 asks for 5 s: the key frame at 6 s lies between.
        NearerKeyFrameCase{"WholeSecondsFallAGroupShort", tenSecondsMp4, 0.8, 6.3, true},
        NearerKeyFrameCase{"WholeSecondsFallAGroupShortInMatroska", tenSeconds, 0.8, 6.3, true},
        // 6.3 from 0.2 asks for 6 s, the same key frame.
        NearerKeyFrameCase{"WholeSecondsLandOnTheSameKeyFrame", tenSecondsMp4, 0.2, 6.3, false},
        NearerKeyFrameCase{"ExactWholeSecond", tenSecondsMp4, 0, 6.0, false},
        // 3.3 from 8.2 asks for 4 s, past the target; from 8.6 for 3 s.
        NearerKeyFrameCase{"BackwardWholeSecondsPastTheTarget", tenSecondsMp4, 8.2, 3.3, true},
        NearerKeyFrameCase{"BackwardOnTheSameKeyFrame", tenSecondsMp4, 8.6, 3.3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// From 0.8 s to 6.3 s the whole-second target is 5 s: the item seeks on to the key frame at 6 s,
// and the video decoder gets the packets from there to the end and no more.
TEST(PlayerItemSeek, DecodingStartsAtTheKeyFrameNearestTheTarget) {
    OpenedItem opened(URL::fileURLWithPath(tenSecondsMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto& item = *opened.item;
    auto video = item.videoTrack();
    ASSERT_TRUE(video);
    // Nobody takes frames yet: decoding stops once the render queue is full.
    ASSERT_TRUE(MainLoop::runUntil([&] { return video->frameCount() == video->frameMaxCount(); }, 30));
    const int64_t before = video->packetsDecoded();
    item.setCurrentPlaybackTime(0.8);
    std::optional<bool> completed;
    item.seek(6.3, [&](bool finished) { completed = finished; });
    ASSERT_TRUE(MainLoop::runUntil([&] { return completed.has_value(); }, 30));
    EXPECT_TRUE(*completed);
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    puller.stop();
    // 6 s to 10 s at 25 fps; from the key frame at 5 s it would be 125.
    EXPECT_EQ(video->packetsDecoded() - before, 100);
}

class PlayerItemSeekLanding : public ::testing::TestWithParam<LandingCase> {};

TEST_P(PlayerItemSeekLanding, FirstFrameIsAtTheTargetAndTheRestFollows) {
    const auto& c = GetParam();
    constexpr double fps = 25;
    OpenedItem opened(URL::fileURLWithPath(c.clip()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    // Once reading has started (all of a short clip is read before anyone takes frames).
    auto completed = opened.seekWhileReading(c.clockFromStart, c.target);
    ASSERT_TRUE(completed);
    EXPECT_TRUE(*completed);

    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded());
    puller.stop();
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
    if (!c.framesExpected) {
        EXPECT_EQ(puller.videoFrames, 0);
        return;
    }
    // The target counts from the item's start, as every stream's frames do when the tracks drop
    // what lies before it; the clip's own length from the video stream's start (an AAC priming
    // delay starts the video a little after the item).
    const double itemStart = opened.item->startTime().seconds();
    const double start = opened.videoStart();
    double first = puller.firstVideoTime - itemStart;
    // A target before the video's first picture shows that picture.
    EXPECT_LE(first, std::max(c.target, start - itemStart) + 1e-6);
    EXPECT_GT(first, c.target - 1 / fps - 1e-6);
    // Every frame from there to the end comes out.
    int expected = static_cast<int>(std::lround((c.duration - (puller.firstVideoTime - start)) * fps));
    EXPECT_EQ(puller.videoFrames, expected);
    EXPECT_NEAR(puller.lastVideoTime - start, c.duration - 1 / fps, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemSeekLanding,
    ::testing::Values(LandingCase{"Middle", tenSeconds, 10, 0, 6.3, true},
                      LandingCase{"MiddleWithAStartTime", tenSecondsWithStartTime, 10, 0, 6.3, true},
                      LandingCase{"Backward", tenSeconds, 10, 8.6, 2.5, true},
                      // MPEG-TS has no index: FFmpeg's timestamp search lands on any packet
                      // before the target, and decoding would start at the next key frame after it.
                      LandingCase{"BackwardInMpegTs", tenSecondsWithStartTime, 10, 8.6, 2.5, true},
                      LandingCase{"BackwardWithinASecondInMpegTs", tenSecondsWithStartTime, 10, 7.2, 6.95,
                                  true},
                      LandingCase{"BackToTheStartInMpegTs", tenSecondsWithStartTime, 10, 6, 0.3, true},
                      // The whole seconds from 0.6 s back to 0 would ask for 2 s, past the
                      // fractional start time.
                      LandingCase{"ToTheVeryStartInMpegTs", tenSecondsWithStartTime, 10, 0.6, 0, true},
                      // A search for the start time lands past that key frame, on the next one at 2 s.
                      LandingCase{"ToTheStartOfAnMpegTsWithBFrames", tenSecondsWithBFramesInMpegTs, 10, 5.3, 0, true},
                      // Key frames 3 s apart: a second back is not enough, two are.
                      LandingCase{"BackwardInMpegTsWithLongGops", tenSecondsOfLongGops, 10, 9.5, 7.5, true},
                      LandingCase{"NearTheEnd", tenSeconds, 10, 3, 9.85, true},
                      // The whole-second target falls a key frame short of the nearest one.
                      LandingCase{"ForwardPastTheWholeSecondsKeyFrame", tenSecondsMp4, 10, 0.8, 6.3, true},
                      LandingCase{"BackwardWholeSecondsPastTheTarget", tenSecondsMp4, 10, 8.2, 3.3, true},
                      LandingCase{"PastTheDuration", tenSeconds, 10, 3, 15, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
