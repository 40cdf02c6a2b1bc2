/*
 * Checks the small value types behind the player interface and the frame rate that
 * MediaPlayerProtocol works out for its implementers. The enum, seek flag and time tests compare
 * plain values and open no media. For the frame rate, StreamOnlyPlayer serves a list of FakeStream
 * objects through stream(), and the inherited norminalFrameRate() picks from that list, so the
 * choice can be tested without a decoder.
 */
#include "KZPlayerCore/Player/ControlEvents.h"
#include "KZPlayerCore/Player/KZPlayerState.h"
#include "KZPlayerCore/Player/KZSeekFlag.h"
#include "KZPlayerCore/Player/MediaLoadState.h"
#include "KZPlayerCore/Player/MediaPlaybackState.h"
#include "KZPlayerCore/Player/MediaPlayerProtocol.h"
#include "KZPlayerCore/Player/StreamType.h"
#include "Platform/CoreMedia/CMTime.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

TEST(KZPlayerState, DescriptionsAndDerivedFlags) {
    struct Row {
        KZPlayerState state;
        const char* text;
        bool playing;
        bool inProgress;
    };
    // The two flags are independent. Buffering sets both, bufferingCompleted is playing without
    // being in progress, and inited and preparing are the reverse. A state added to the enum needs
    // a row here to be covered.
    const Row rows[] = {
        {KZPlayerState::inited, "just inited", false, true},
        {KZPlayerState::preparing, "preparing", false, true},
        {KZPlayerState::readyToPlay, "readyToPlay", false, false},
        {KZPlayerState::buffering, "buffering", true, true},
        {KZPlayerState::bufferingCompleted, "bufferingCompleted", true, false},
        {KZPlayerState::paused, "paused", false, false},
        {KZPlayerState::playFinished, "playFinished", false, false},
        {KZPlayerState::error, "error", false, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(description(r.state), r.text);
        EXPECT_EQ(isPlaying(r.state), r.playing);
        EXPECT_EQ(isInProgress(r.state), r.inProgress);
    }
}

TEST(PlayerStates, RawValuesOutsideTheirRangeGiveNone) {
    // The checks sit on the upper bounds: 5, 2 and 6 are the last raw values that convert, and one
    // more gives an empty optional instead of an invalid enum value. Adding a case to one of these
    // enums moves its bound.
    EXPECT_EQ(makeMediaPlaybackState(5), MediaPlaybackState::stopped);
    EXPECT_FALSE(makeMediaPlaybackState(6));
    EXPECT_FALSE(makeMediaPlaybackState(-1));
    EXPECT_EQ(makeMediaLoadState(2), MediaLoadState::playable);
    EXPECT_FALSE(makeMediaLoadState(3));
    EXPECT_TRUE(makeControlEvents(6));
    EXPECT_FALSE(makeControlEvents(7));
}

TEST(KZSeekFlag, BitsAreFFmpegsAndSetAlgebraHolds) {
    // Equal bits let rawValue go to FFmpeg's seek functions without translation.
    EXPECT_EQ(KZSeekFlag::backward().rawValue, AVSEEK_FLAG_BACKWARD);
    EXPECT_EQ(KZSeekFlag::byte().rawValue, AVSEEK_FLAG_BYTE);
    EXPECT_EQ(KZSeekFlag::any().rawValue, AVSEEK_FLAG_ANY);
    EXPECT_EQ(KZSeekFlag::frame().rawValue, AVSEEK_FLAG_FRAME);

    KZSeekFlag set{KZSeekFlag::backward(), KZSeekFlag::any()};
    // Backward is 1 and any is 4, so the set holds 1 | 4 = 5.
    EXPECT_EQ(set.rawValue, 5);
    EXPECT_TRUE(KZSeekFlag::defaultFlag().isEmpty());
    // The default flag has no bits, so a set contains it whatever it holds, even the empty one on
    // the next line.
    EXPECT_TRUE(set.contains(KZSeekFlag::defaultFlag()));
    EXPECT_TRUE(KZSeekFlag().contains(KZSeekFlag::defaultFlag()));
    EXPECT_TRUE(set.contains(KZSeekFlag::any()));
    EXPECT_FALSE(set.contains(KZSeekFlag::byte()));
    EXPECT_TRUE(KZSeekFlag::any().isSubset(set));
    EXPECT_TRUE(set.isSuperset(KZSeekFlag::backward()));
    // Flags found in both sets cancel out: 5 ^ 4 = 1, which is backward. The intersection after it
    // is 5 & 8 = 0.
    EXPECT_EQ(set.symmetricDifference(KZSeekFlag::any()), KZSeekFlag::backward());
    EXPECT_EQ(set.intersection(KZSeekFlag::frame()), KZSeekFlag::defaultFlag());
    set.remove(KZSeekFlag::backward());
    set.insert(KZSeekFlag::frame());
    // Removing 1 from 5 leaves 4, and adding frame, which is 8, makes 12.
    EXPECT_EQ(set.rawValue, 12);
}

TEST(CMTime, TextFormShowsValueAndTimescale) {
    EXPECT_EQ(CMTime::make(1001, 30000).description(), "1001 / 30000");
    // The two numbers are printed as stored, with no division, so a timescale of 0 still has a
    // text form.
    EXPECT_EQ(CMTime::make(0, 0).description(), "0 / 0");
    EXPECT_EQ(CMTime::make(-5, 1).description(), "-5 / 1");
}

namespace {

// A video stream with a chosen rate and enabled flag, the two things the frame rate test varies;
// the other answers are constants.
class FakeStream : public StreamType {
public:
    FakeStream(float fps, bool enabled) : fps_(fps), enabled_(enabled) {}
    std::string description() const override { return "fake"; }
    int32_t streamIndex() const override { return 0; }
    std::string name() const override { return "fake"; }
    std::optional<std::string> languageCode() const override { return std::nullopt; }
    AVMediaType mediaType() const override { return AVMEDIA_TYPE_VIDEO; }
    float nominalFrameRate() const override { return fps_; }
    int64_t bitRate() const override { return 0; }
    int32_t bitDepth() const override { return 8; }
    bool isEnabled() const override { return enabled_; }
    void setIsEnabled(bool e) override { enabled_ = e; }
    bool isImageSubtitle() const override { return false; }
    bool isHearingImpairedSubtitle() const override { return false; }
    int16_t rotation() const override { return 0; }

private:
    float fps_;
    bool enabled_;
};

// Only the stream list matters for the frame rate; everything else is inert.
class StreamOnlyPlayer : public MediaPlayerProtocol {
public:
    // Filled directly by the test. stream() returns a copy, so a change shows at the next call.
    std::vector<std::shared_ptr<StreamType>> videoStreams;
    std::vector<std::shared_ptr<StreamType>> stream(AVMediaType type) const override {
        // The empty vector is spelled out because a bare {} cannot be an operand of the
        // conditional operator. Kinds other than video get it, so a frame rate lookup that asked
        // for the wrong kind would find no streams.
        return type == AVMEDIA_TYPE_VIDEO ? videoStreams : std::vector<std::shared_ptr<StreamType>>{};
    }
    // The overrides from here on let the class be instantiated: a new pure virtual method in
    // MediaPlayerProtocol needs one here too.
    double duration() const override { return 0; }
    int64_t fileSize() const override { return 0; }
    CGSize naturalSize() const override { return {}; }
    std::vector<Chapter> chapters() const override { return {}; }
    double playheadTime() const override { return 0; }
    void prepareToPlay() override {}
    void shutdown() override {}
    // The completion callback is dropped without being called, so a test that waits for it would
    // never go on.
    void seek(double, std::function<void(bool)>) override {}
    std::weak_ptr<MediaPlayerDelegate> delegate() const override { return {}; }
    void setDelegate(std::weak_ptr<MediaPlayerDelegate>) override {}
    std::shared_ptr<VideoOutput> view() const override { return nullptr; }
    CMTimeRange timeRange() const override { return {}; }
    double playableTime() const override { return 0; }
    bool isReadyToPlay() const override { return false; }
    MediaPlaybackState playbackState() const override { return MediaPlaybackState::idle; }
    MediaLoadState loadState() const override { return MediaLoadState::idle; }
    bool isPlaying() const override { return false; }
    bool seekable() const override { return false; }
    bool isMuted() const override { return false; }
    void setIsMuted(bool) override {}
    bool allowsExternalPlayback() const override { return false; }
    void setAllowsExternalPlayback(bool) override {}
    bool usesExternalPlaybackWhileExternalScreenIsActive() const override { return false; }
    void setUsesExternalPlaybackWhileExternalScreenIsActive(bool) override {}
    std::shared_ptr<EmbedSubtitleDataSource> subtitleDataSource() const override { return nullptr; }
    float playbackRate() const override { return 1; }
    void setPlaybackRate(float) override {}
    float playbackVolume() const override { return 1; }
    void setPlaybackVolume(float) override {}
    int contentMode() const override { return 1; }
    void setContentMode(int) override {}
    std::shared_ptr<DynamicInfo> dynamicInfo() const override { return nullptr; }
    ColorRange colorRange() const override { return ColorRange::sdr; }
    float refreshRate() const override { return 0; }
    void replace(const URL&, std::shared_ptr<KZOptions>) override {}
    void play() override {}
    void pause() override {}
    void playerEntersBackground() override {}
    void playerEntersForeground() override {}
    void thumbnailImageAtCurrentTime(std::function<void(std::shared_ptr<CGImage>)>) override {}
    void select(const std::shared_ptr<StreamType>&) override {}
};

}  // namespace

TEST(MediaPlayerProtocol, NominalFrameRateIsThatOfTheFirstEnabledVideoStream) {
    StreamOnlyPlayer player;
    EXPECT_EQ(player.norminalFrameRate(), 0);
    player.videoStreams = {std::make_shared<FakeStream>(25, false)};
    // A disabled stream does not count, so its 25 is ignored and the result stays 0, as with no
    // streams.
    EXPECT_EQ(player.norminalFrameRate(), 0);
    player.videoStreams.push_back(std::make_shared<FakeStream>(23.976f, true));
    player.videoStreams.push_back(std::make_shared<FakeStream>(60, true));
    // The list is now 25 disabled, 23.976 enabled, 60 enabled. The first enabled one wins, not the
    // fastest.
    EXPECT_FLOAT_EQ(player.norminalFrameRate(), 23.976f);
}
