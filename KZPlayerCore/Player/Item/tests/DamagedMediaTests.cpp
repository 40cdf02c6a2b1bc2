// Damaged media through the item: a stream no decoder opens, and damaged pictures near the
// end. What can be decoded plays to its end and the end is reported; the item fails only when
// nothing playable is left.

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Player/Item/tests/ItemHarness.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/MediaFixtures.h"

namespace {

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path); }

// Plays the file through the item until its end or a failure.
struct Played {
    int videoFrames = 0, audioFrames = 0, ended = 0;
    size_t failures = 0;
    double lastVideoTime = -1;
    std::string where;
};

Played playToTheEnd(const std::string& path, double seconds = 60) {
    OpenedItem opened(fileURL(path));
    Played result;
    if (!opened.waitOpenedOrFailed()) {
        result.failures = opened.delegate->failureCount();
        return result;
    }
    FramePuller puller(opened.item);
    bool over = MainLoop::runUntil(
        [&] { return opened.delegate->ended > 0 || opened.delegate->failureCount() > 0; }, seconds);
    // Anything reported after the end would show here.
    MainLoop::runFor(0.2);
    puller.stop();
    result.videoFrames = puller.videoFrames;
    result.audioFrames = puller.audioFrames;
    result.lastVideoTime = puller.lastVideoTime;
    result.ended = opened.delegate->ended;
    result.failures = opened.delegate->failureCount();
    if (!over) result.where = opened.describe();
    return result;
}

}  // namespace

// The AAC configuration names a reserved sampling rate: the audio decoder cannot open. The
// audio is dropped and the video plays every picture on its own and reports its end.
TEST(PlayerItemDamagedMedia, UndecodableAudioIsDroppedAndTheVideoPlaysToItsEnd) {
    std::string path = DamagedMedia::undecodableAudioMp4(10);
    OpenedItem opened(fileURL(path));
    // The fixture has its audio track (its builder finds the AAC configuration to damage); the
    // failing decoder may drop it before the open is even seen here, so only the end is checked.
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    MainLoop::runFor(0.2);
    puller.stop();
    EXPECT_EQ(puller.videoFrames, 250);
    EXPECT_EQ(puller.audioFrames, 0);
    EXPECT_EQ(opened.delegate->ended, 1);
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
    EXPECT_FALSE(opened.item->audioTrack());
    ASSERT_TRUE(opened.item->videoTrack());
    for (auto& track : opened.item->selectedStreamTracks())
        EXPECT_NE(track->mediaType(), AVMEDIA_TYPE_AUDIO);
}

// With no video beside it, the undecodable audio leaves nothing to play: the item fails with
// the decoder's error and reports no end.
TEST(PlayerItemDamagedMedia, UndecodableAudioAloneFailsTheItem) {
    OpenedItem opened(fileURL(DamagedMedia::undecodableAudioMp4(3, false)));
    opened.waitOpenedOrFailed();
    ASSERT_TRUE(MainLoop::runUntil([&] { return opened.delegate->failureCount() > 0; }, 30))
        << opened.describe();
    MainLoop::runFor(0.2);
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    EXPECT_EQ(opened.delegate->failures[0].code, static_cast<long>(KZErrorCode::codesContextOpen));
    EXPECT_EQ(opened.item->state(), KZPlayerItemState::failed);
    EXPECT_EQ(opened.delegate->ended, 0);
}

// A video track that fails for good (as its decoder reports through the track) is dropped the
// same way: the audio plays on to the end.
TEST(PlayerItemDamagedMedia, FailedVideoIsDroppedAndTheAudioPlaysToItsEnd) {
    FixtureSpec fixture;
    fixture.name = "item-video-fails";
    fixture.duration = 3;
    fixture.audio = {AudioTrackSpec()};
    OpenedItem opened(fileURL(MediaFixtures::path(fixture)));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto video = opened.item->videoTrack();
    ASSERT_TRUE(video);
    opened.item->trackDidFail(*video, kzError(KZErrorCode::codecVideoReceiveFrame, -1));
    FramePuller puller(opened.item);
    ASSERT_TRUE(opened.waitEnded(60));
    MainLoop::runFor(0.2);
    puller.stop();
    EXPECT_EQ(puller.videoFrames, 0);
    EXPECT_GT(puller.audioFrames, 0);
    EXPECT_FALSE(opened.item->videoTrack());
    // Never started again: it decodes nothing more.
    EXPECT_NE(video->state(), DecodingState::decoding);
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
}

// One picture near the end cannot be decoded (ffmpeg decodes 249 of the 250): the others,
// before and after it, all come out, and the end is reported.
TEST(PlayerItemDamagedMedia, DamagedPictureNearTheEndLosesOnlyItself) {
    auto played = playToTheEnd(DamagedMedia::damagedTailMp4());
    EXPECT_EQ(played.ended, 1) << played.where;
    EXPECT_EQ(played.failures, 0u);
    EXPECT_EQ(played.videoFrames, 249);
    EXPECT_GT(played.audioFrames, 0);
    EXPECT_NEAR(played.lastVideoTime, 9.96, 0.05);
}

// Noise over the last half second of a 30 s clip: whatever decodes comes out, and it ends.
TEST(PlayerItemDamagedMedia, NoisyTailEnds) {
    auto played = playToTheEnd(DamagedMedia::noisyTailMp4());
    EXPECT_EQ(played.ended, 1) << played.where;
    EXPECT_EQ(played.failures, 0u);
    // Everything before the noise, at least.
    EXPECT_GE(played.videoFrames, 737);
    EXPECT_LE(played.videoFrames, 750);
}
