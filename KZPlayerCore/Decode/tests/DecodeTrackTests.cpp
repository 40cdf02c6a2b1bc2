/*
 * Runs decode tracks on media files and checks the frames they hand out, their states and the
 * races between the threads that use them. Packets go from the demuxer into a track through
 * putPacket, and frames are pulled with getOutputRender; on an asynchronous track a decode thread
 * sits in between, while a synchronized one has decoded the packet when putPacket returns. Tests
 * of a race subclass the track or decoder and hold one thread at a chosen point, so that the other
 * can act there. On tracks with a decode thread, shutdown comes before waitUntilDecodeEnds,
 * because it is what ends a loop still waiting for packets or for room. Video expectations rest on
 * 50 frames of 40 ms, with a key packet at index 25.
 */
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Decode/CMVideoFormatContext.h"
#include "KZPlayerCore/Decode/tests/Eventually.h"
#include "KZPlayerCore/Decode/tests/LogLines.h"
#include "KZPlayerCore/Decode/tests/TrackHarness.h"
#include "KZPlayerCore/Output/VideoFrameProcessor.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "Platform/CoreMedia/CVImageBuffer.h"
#include "Platform/CoreMedia/CVPixelBuffer.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// The render queue holds four frames, far fewer than a file gives, so a test has to pull frames
// while the packets are being decoded.
std::shared_ptr<AsynchronizedPlayerTrack<VideoFrame>>
videoTrack(const std::shared_ptr<KZOptions>& options, const std::shared_ptr<KZMediaStream>& stream) {
    return std::make_shared<AsynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 4, options,
                                                                  stream->nominalFrameRate());
}

// The queue size follows the frame rate and output channel count, so the stream must have a
// channel layout: it is used here without a check.
std::shared_ptr<AsynchronizedPlayerTrack<AudioFrame>>
audioTrack(const std::shared_ptr<KZOptions>& options, const std::shared_ptr<KZMediaStream>& stream) {
    uint8_t capacity = options->audioFrameRenderQueueSize(
        stream->nominalFrameRate(), stream->channelLayout()->dstAVFFormat()->channelCount());
    return std::make_shared<AsynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, capacity, options,
                                                                  stream->nominalFrameRate());
}

// Every packet of `stream`, enabled (the only enabled stream), in file order.
std::vector<std::shared_ptr<KZPacket>> enabledPackets(DemuxFixture& demux, const std::shared_ptr<KZMediaStream>& stream) {
    stream->setIsEnabled(true);
    std::vector<std::shared_ptr<KZPacket>> packets;
    // Runs the demuxer to its end. A test can then hand the packets over by index, from the middle
    // of the file or more than once, which reading them one by one would not allow.
    while (auto p = demux.next())
        packets.push_back(p);
    return packets;
}

// Needs a frame with a picture: neither pointer on the way is checked here, so the caller asserts
// on them first.
std::string pixelFormatOf(const VideoFrame& frame) {
    return fourCCText(frame.corePixelBuffer->cvPixelBuffer()->pixelFormatType());
}

} // namespace

TEST(DecodeTrack, VideoFixturesDecodeToEveryFrameInOrder) {
    struct Case {
        std::string path;
        int bitDepth;
        ColorRange range;
    };
    for (const Case& c : {Case{MediaFixtures::h264AacMp4(), 8, ColorRange::sdr},
                          Case{MediaFixtures::hevcAacMp4(), 8, ColorRange::sdr},
                          Case{MediaFixtures::h264High10Mkv(), 10, ColorRange::sdr},
                          Case{MediaFixtures::hevc10HdrMkv(), 10, ColorRange::hdr10}}) {
        DemuxFixture demux(c.path);
        auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->bitDepth(), c.bitDepth) << c.path;
        EXPECT_EQ(stream->colorRange(), c.range) << c.path;
        auto track = videoTrack(demux.options, stream);
        auto run = runTrack(demux, stream, track);
        EXPECT_TRUE(run.finished) << c.path;
        // 2 s at 25 fps; the last frames come out only when the decoder is drained at the end.
        ASSERT_EQ(run.frames.size(), 50u) << c.path;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const auto& f = *run.frames[i];
            double seconds = static_cast<double>(f.timestamp()) * f.timebase().num / f.timebase().den;
            // Frame i must start at i x 0.04 s from the stream's start, frame 25 at 1.0 s. One
            // check by index thus catches a lost, doubled or misplaced frame, and counting from
            // the start keeps it independent of where the file's clock begins.
            EXPECT_NEAR(seconds - stream->startTime().seconds(), i * 0.04, 0.002) << c.path << " frame " << i;
            EXPECT_NEAR(static_cast<double>(f.duration()) * f.timebase().num / f.timebase().den, 0.04, 0.002);
            ASSERT_TRUE(f.corePixelBuffer && f.corePixelBuffer->cvPixelBuffer());
            // 4:2:0 pictures of the stream's depth: the picture itself, or its bi-planar form.
            std::string format = pixelFormatOf(f);
            if (c.bitDepth == 8)
                EXPECT_TRUE(format == "y420" || format == "420v") << format;
            else
                EXPECT_TRUE(format == "x420" || format == "xf20") << format;
            EXPECT_EQ(f.corePixelBuffer->cvPixelBuffer()->width(), 320);
            EXPECT_EQ(f.fps, 25.0f);
        }
        // The track is already shut down when runTrack returns, so no shutdown follows here.
        EXPECT_EQ(track->state(), DecodingState::closed);
    }
}

TEST(DecodeTrack, HdrSideDataReachesThePixelBuffer) {
    DemuxFixture demux(MediaFixtures::hevc10HdrMkv());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    auto run = runTrack(demux, stream, videoTrack(demux.options, stream));
    ASSERT_FALSE(run.frames.empty());
    auto buffer = run.frames.front()->corePixelBuffer->cvPixelBuffer();
    // The value checked below reads 0x03E8 = 3 x 256 + 232 = 1000 and 0x0190 = 256 + 144 = 400.
    auto light = buffer->attachments.find(std::string(kCVImageBufferContentLightLevelInfoKey));
    ASSERT_NE(light, buffer->attachments.end());
    // max-cll 1000, max-fall 400 as big-endian pairs.
    EXPECT_EQ(*light->second.data(), (std::vector<uint8_t>{0x03, 0xE8, 0x01, 0x90}));
    EXPECT_NE(buffer->attachments.find(std::string(kCVImageBufferMasteringDisplayColorVolumeKey)),
              buffer->attachments.end());
    EXPECT_EQ(*buffer->attachments.at(std::string(kCVImageBufferTransferFunctionKey)).text(),
              "SMPTE_ST_2084_PQ");
}

TEST(DecodeTrack, AudioFixturesKeepTheirLayoutOrMixDown) {
    struct Case {
        std::string path;
        uint32_t channels;
        AVAudioCommonFormat format;
        const char* description;
    };
    // The first three inputs keep their channels. The last keeps 16 in its description but plays
    // as 2, so the description tells of the input and the channel count of the output.
    for (const Case& c :
         {Case{MediaFixtures::h264AacMp4(), 2, AVAudioCommonFormat::pcmFormatFloat32, "Stereo, 48000Hz"},
          Case{MediaFixtures::ac3_51Mkv(), 6, AVAudioCommonFormat::pcmFormatFloat32, "5.1 (Side), 48000Hz"},
          Case{MediaFixtures::aac71Mkv(), 8, AVAudioCommonFormat::pcmFormatFloat32, "7.1, 48000Hz"},
          // Matroska keeps only the count: an unordered 16-channel layout.
          Case{MediaFixtures::pcm16ChannelMkv(), 2, AVAudioCommonFormat::pcmFormatInt16,
               "16 Channels, 48000Hz"}}) {
        DemuxFixture demux(c.path);
        auto stream = demux.first(AVMEDIA_TYPE_AUDIO);
        // Asserted, not just expected, because audioTrack goes through the channel layout to size
        // its queue.
        ASSERT_TRUE(stream && stream->channelLayout());
        EXPECT_EQ(stream->channelLayout()->description(), c.description);
        auto track = audioTrack(demux.options, stream);
        auto run = runTrack(demux, stream, track);
        EXPECT_TRUE(run.finished) << c.path;
        ASSERT_FALSE(run.frames.empty()) << c.path;
        int64_t samples = 0;
        // Counting starts from the first frame's own time, which need not be zero.
        int64_t expectedTimestamp = run.frames.front()->timestamp();
        for (const auto& frame : run.frames) {
            EXPECT_EQ(frame->audioFormat()->channelCount(), c.channels) << c.path;
            EXPECT_EQ(frame->audioFormat()->commonFormat(), c.format) << c.path;
            EXPECT_TRUE(frame->audioFormat()->isInterleaved());
            // Frames follow one another without gaps (Matroska rounds to whole milliseconds).
            EXPECT_NEAR(frame->timestamp(), expectedTimestamp, 1) << c.path;
            // The next expectation starts from this frame's actual time, not from a running sum,
            // so a rounding of one tick does not add up over the file.
            expectedTimestamp = frame->timestamp() + frame->duration();
            // The total is compared with 2 x 48000 = 96000 and may lie between 94464 and 98048.
            samples += frame->samplePerFrame;
        }
        // 2 s at 48 kHz; AAC and AC-3 may add one frame of priming at most.
        EXPECT_GE(samples, 96000 - 1536) << c.path;
        EXPECT_LE(samples, 96000 + 2048) << c.path;
    }
}

TEST(DecodeTrack, RotatedVideoTellsItsOrientation) {
    DemuxFixture demux(MediaFixtures::rotatedMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(stream->rotation(), 90);
    // The decoder is made without a track, since the processor it builds from the stream is all
    // this test looks at.
    FFDecoder decoder(stream, demux.options);
    // A cast to a reference throws when the type differs, so another kind of frame change fails
    // the test here.
    auto& processor = dynamic_cast<VideoFrameProcessor&>(decoder.frameChange());
    EXPECT_EQ(processor.orientation(), 6);
    EXPECT_EQ(processor.fps(), 25.0f);
}

TEST(DecodeTrack, SeekDropsFramesBeforeTheTargetOnTheStreamsOwnBase) {
    // MPEG-TS starts its clock well after zero; the target counts from the start.
    for (const std::string& path : {MediaFixtures::h264AacMp4(), MediaFixtures::h264AacTs()}) {
        DemuxFixture demux(path);
        auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
        auto track = videoTrack(demux.options, stream);
        stream->setIsEnabled(true);
        track->decode();
        // Seeking before the first packet leaves the track in the flush state with target 1.0, so
        // decoding runs from the start of the file and the early frames have to be dropped by
        // time.
        track->seek(1.0);
        auto delegate = std::make_shared<RecordingDelegate>();
        track->setDelegate(delegate);
        // Reading has a thread of its own because this one must keep pulling: four undelivered
        // frames fill the render queue. End of file is set after the last packet, and it is what
        // lets the track finish.
        std::thread reader([&] {
            while (auto packet = demux.next())
                track->putPacket(packet);
            track->setIsEOF(true);
        });
        std::vector<std::shared_ptr<VideoFrame>> frames;
        // The deadline turns a track that does not report its end into a failed check instead of
        // an endless loop.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (delegate->finished == 0 && std::chrono::steady_clock::now() < deadline) {
            if (auto f = track->getOutputRender())
                frames.push_back(f);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        reader.join();
        ASSERT_FALSE(frames.empty()) << path;
        const auto& first = *frames.front();
        double end = static_cast<double>(first.timestamp() + first.duration()) * first.timebase().num /
                         first.timebase().den -
                     stream->startTime().seconds();
        // The first frame that ends at the target or later: 0.96 to 1.00.
        EXPECT_NEAR(end, 1.0, 1e-9) << path;
        // Frame 23 ends at 0.96 and is dropped; frame 24 ends at exactly 1.00, which is not before
        // the target, and is kept. Frames 24 to 49 make 26. A comparison that lost frame 24 to
        // rounding would give 25.
        EXPECT_EQ(frames.size(), 26u) << path;
        // The first frame kept clears the target; one left in place would go on being compared
        // with later frames.
        EXPECT_EQ(track->seekTime(), 0);
        track->shutdown();
        track->waitUntilDecodeEnds();
    }
}

TEST(DecodeTrack, KeyPacketArrivingRightAfterASeekIsDecoded) {
    // The loop waits on an empty packet ring when the seek comes; the key packet the read
    // loop then hands over must not be lost.
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    auto packets = enabledPackets(demux, stream);
    ASSERT_EQ(packets.size(), 50u);
    // Whether the loop wakes before or after the key packet arrives depends on thread timing, so
    // the case is repeated with a fresh track each time.
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto track = videoTrack(demux.options, stream);
        track->decode();
        // One waiting reader means that the decode thread is blocked on the empty packet ring, the
        // situation in which the seek has to come.
        ASSERT_TRUE(eventually([&] { return track->packetQueue()->waitingReaders() == 1; }));
        track->seek(1.0);
        for (size_t i = 25; i < packets.size(); ++i)
            track->putPacket(packets[i]); // 25 is a key packet
        track->setIsEOF(true);
        std::vector<std::shared_ptr<VideoFrame>> frames;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The state can become finished while frames still lie in the render queue, so a second
        // loop below takes what is left.
        while (std::chrono::steady_clock::now() < deadline && track->state() != DecodingState::finished) {
            if (auto f = track->getOutputRender())
                frames.push_back(f);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        while (auto f = track->getOutputRender())
            frames.push_back(f);
        // Packets 25 to 49 give 25 frames, the first at 1.0 s. Without packet 25 the decoder would
        // have no key picture to start from.
        ASSERT_EQ(frames.size(), 25u) << "attempt " << attempt;
        EXPECT_NEAR(frames.front()->seconds() - stream->startTime().seconds(), 1.0, 0.001);
        track->shutdown();
        track->waitUntilDecodeEnds();
    }
}

namespace {

// Holds the decode thread at the first frame that reaches the seek-target check, until released.
class HeldAtTargetCheckTrack : public AsynchronizedPlayerTrack<VideoFrame> {
public:
    using AsynchronizedPlayerTrack::AsynchronizedPlayerTrack;
    // Runs on the decode thread inside handleDecoded, after the frame has read the seek count, the
    // flush count and the state, and before it looks at the target. Later frames pass straight
    // through.
    void willCheckSeekTarget() override {
        std::unique_lock lock(mutex);
        if (held) return;
        // Set under the mutex before the notification, so waitUntilHeld sees it whether it began
        // waiting earlier or comes later.
        held = true;
        changed.notify_all();
        // The wait has a time limit, so a test that stops before release does not leave the decode
        // thread held for good.
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    }
    // False after 60 seconds without a frame at the check.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return held; });
    }
    // `released` stays set, so a release that comes before the wait is not lost.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool released = false;
};

} // namespace

// A seek that comes while a frame of the old position is between its look at the state and
// its look at the target: that frame must not clear the new target, or the new position's
// frames before the target are shown.
TEST(DecodeTrack, AFrameOfTheOldPositionLeavesTheTargetOfASeekThatOvertookIt) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    auto packets = enabledPackets(demux, stream);
    ASSERT_EQ(packets.size(), 50u);
    auto track = std::make_shared<HeldAtTargetCheckTrack>(AVMEDIA_TYPE_VIDEO, 4, demux.options,
                                                          stream->nominalFrameRate());
    auto delegate = std::make_shared<RecordingDelegate>();
    track->setDelegate(delegate);
    track->decode();
    // Playing from 1 s (a key packet); the first frame decoded is held at the check.
    for (size_t i = 25; i < packets.size(); ++i)
        track->putPacket(packets[i]);
    // From here the held frame has already passed the state check with the old counts in hand.
    ASSERT_TRUE(track->waitUntilHeld());
    // The held frame starts at 1.0 s and so lies past the new target of 0.5. It would clear that
    // target if the seek had not raised the seek count, and it would reach the queue if the flush
    // count were not compared when it is pushed.
    track->seek(0.5);
    track->release();
    for (const auto& packet : packets)
        track->putPacket(packet);
    track->setIsEOF(true);
    std::vector<std::shared_ptr<VideoFrame>> frames;
    // Pulling goes on inside the condition, because the decode thread needs room in the queue to
    // get to the end.
    ASSERT_TRUE(eventually([&] {
        while (auto f = track->getOutputRender())
            frames.push_back(f);
        return delegate->finished > 0;
    }));
    ASSERT_FALSE(frames.empty());
    // The first frame that ends at the target or later: 0.48 to 0.52.
    EXPECT_NEAR(frames.front()->seconds() - stream->startTime().seconds(), 0.48, 0.001);
    // Frame 12 runs from 0.48 to 0.52 and is the first kept; 12 to 49 make 38. Had the target been
    // cleared, frames 0 to 11 would come out as well.
    EXPECT_EQ(frames.size(), 38u);
    track->shutdown();
    track->waitUntilDecodeEnds();
}

TEST(DecodeTrack, EndOfFileWakesALoopWaitingForPackets) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_AUDIO);
    stream->setIsEnabled(true);
    auto track = audioTrack(demux.options, stream);
    auto delegate = std::make_shared<RecordingDelegate>();
    track->setDelegate(delegate);
    track->decode();
    // Audio is the sole enabled stream, so each of these is an audio packet.
    for (int i = 0; i < 3; ++i)
        track->putPacket(demux.next());
    // All decoded; the loop waits for more.
    ASSERT_TRUE(eventually([&] { return track->packetQueue()->waitingReaders() == 1; }));
    // No further packet will arrive, so the flag itself has to wake the loop; otherwise it would
    // stay blocked on the ring and the end would not be reported.
    track->setIsEOF(true);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int frames = 0;
    while (delegate->finished == 0 && std::chrono::steady_clock::now() < deadline) {
        if (track->getOutputRender())
            ++frames;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One report, although the output polls on: a finish is claimed once by its number.
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_GE(frames, 2);
    track->shutdown();
    track->waitUntilDecodeEnds();
}

TEST(DecodeTrack, DecoderThatCannotBeSetUpFailsItsTrack) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto stream = demux.first(AVMEDIA_TYPE_VIDEO);
    // No decoder for the codec: pretend the stream is one FFmpeg cannot decode.
    const_cast<AVCodecParameters*>(stream->codecpar())->codec_id = AV_CODEC_ID_NONE;
    // Capturing begins before the track exists, so the decoder's set-up is covered.
    LogCapture log;
    auto track = videoTrack(demux.options, stream);
    auto run = runTrack(demux, stream, track, 10);
    EXPECT_TRUE(run.frames.empty());
    // The error outlasts the run: handleDecoded stores it before it sets the failed state, and the
    // owner can still read it afterwards.
    ASSERT_TRUE(track->error());
    EXPECT_EQ(track->error()->code, static_cast<long>(KZErrorCode::codecContextFindDecoder));
    EXPECT_EQ(countLinesStartingWith(log, "failed to create codec context: "), 1);
}

TEST(DecodeTrack, WantsKeyFrameSkipsVideoUntilAKeyPacketButNotAudio) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    video->setIsEnabled(true);
    audio->setIsEnabled(true);
    std::vector<std::shared_ptr<KZPacket>> videoPackets, audioPackets;
    // Both streams are enabled, so their packets come mixed and are told apart by comparing stream
    // pointers.
    while (auto p = demux.next())
        (p->stream() == video ? videoPackets : audioPackets).push_back(p);

    // A synchronized track decodes inside putPacket, so its flag and frame count can be checked
    // right after each call, without waiting.
    auto vtrack =
        std::make_shared<SynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 64, demux.options, 25);
    vtrack->decode();
    // Index 0, the key packet that opens the file, is left out on purpose; 1 to 24 all depend on
    // an earlier picture and must be refused before they reach a decoder.
    for (size_t i = 1; i < 25; ++i)
        vtrack->putPacket(videoPackets[i]); // no key packet among them
    EXPECT_TRUE(vtrack->wantsNewKeyFrame());
    EXPECT_EQ(vtrack->frameCount(), 0);
    // The key packet clears the flag before it is decoded.
    vtrack->putPacket(videoPackets[25]);
    EXPECT_FALSE(vtrack->wantsNewKeyFrame());

    auto atrack =
        std::make_shared<SynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, 64, demux.options, 46);
    atrack->decode();
    // Any audio packet may start decoding, so one from the middle clears the flag at once and
    // gives its frame.
    atrack->putPacket(audioPackets[5]);
    EXPECT_FALSE(atrack->wantsNewKeyFrame());
    EXPECT_EQ(atrack->frameCount(), 1);
}

TEST(DecodeTrack, SynchronousTrackFlushesItsDecodersOnTheNextPacketAfterASeek) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    auto track =
        std::make_shared<SynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, 64, demux.options, 46);
    track->decode();
    track->putPacket(demux.next());
    // The seek empties the render queue and marks the track, but leaves the decoders alone: they
    // belong to the thread that decodes.
    track->seek(0.5);
    EXPECT_EQ(track->state(), DecodingState::flush);
    EXPECT_EQ(track->frameCount(), 0);
    // This call flushes the decoders, returns the state to decoding and then decodes the packet.
    // Its frame may still be dropped for ending before 0.5 s.
    track->putPacket(demux.next());
    EXPECT_EQ(track->state(), DecodingState::decoding);
    track->shutdown();
    EXPECT_EQ(track->state(), DecodingState::closed);
}

TEST(DecodeTrack, BitRateIsSampledAtKeyPacketsMoreThanASecondApart) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    video->setIsEnabled(true);
    auto track =
        std::make_shared<SynchronizedPlayerTrack<VideoFrame>>(AVMEDIA_TYPE_VIDEO, 255, demux.options, 25);
    // Without decode() the track is idle and putPacket drops what it is given, so no figure would
    // change.
    track->decode();
    auto makePacket = [&](int64_t ms, bool key, int size) {
        auto p = std::make_shared<KZPacket>();
        // With a timebase of 1/1000 the timestamps below are milliseconds.
        p->setStream(video, AVRational{1, 1000});
        p->setTimestamp(ms);
        p->setSize(size);
        p->corePacket()->flags = key ? AV_PKT_FLAG_KEY : 0;
        p->corePacket()->stream_index = video->streamIndex();
        return p;
    };
    // The first key packet starts a period at 0 s; its own 300 bytes are added after the reset and
    // so count in that period.
    track->putPacket(makePacket(0, true, 300));
    track->putPacket(makePacket(500, true, 300)); // less than a second: nothing changes
    track->putPacket(makePacket(1000, false, 300));
    track->putPacket(makePacket(1500, true, 100));
    // At 1.5 s the period holds 300 + 300 + 300 = 900 bytes, and 900 / 1.5 = 600, in bytes per
    // second. The packet that closes the period counts in the next one, which leaves 100 here.
    EXPECT_DOUBLE_EQ(track->bitrate(), 600);
    EXPECT_EQ(track->lastPacketBytes(), 100);
    EXPECT_DOUBLE_EQ(track->lastPacketSeconds(), 1.5);
}

TEST(DecodeTrack, AudioRenderQueueBlocksTheDecoderUntilHalfIsTaken) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    auto track =
        std::make_shared<AsynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, 8, demux.options, 46);
    track->decode();
    for (int i = 0; i < 30; ++i)
        track->putPacket(demux.next());
    auto& frames = track->renderQueue();
    // The decode thread is blocked pushing into a full queue of eight, which makes the counts
    // below stable enough to compare.
    ASSERT_TRUE(eventually([&] { return frames.waitingWriters() == 1; }));
    EXPECT_EQ(track->frameCount(), 8);
    int64_t waiting = track->packetCount();
    // Packets must be left over, or the later drop in their number could not show that decoding
    // went on.
    EXPECT_GT(waiting, 0);
    for (int i = 0; i < 3; ++i)
        track->getOutputRender();
    // 5 left: nothing has woken the decoder.
    EXPECT_EQ(frames.waitingWriters(), 1);
    EXPECT_EQ(track->packetCount(), waiting);
    // The fourth frame taken leaves 4 of 8, half the capacity, and this is what wakes the writer.
    // Waking at half lets the decoder work in runs instead of once for each frame taken.
    track->getOutputRender();
    EXPECT_TRUE(eventually([&] { return track->packetCount() < waiting; }));
    // The decoder may be blocked on the full queue again; shutdown releases it, so the wait that
    // follows can end.
    track->shutdown();
    track->waitUntilDecodeEnds();
}

TEST(DecodeTrack, LoopModeQueuesTheNextPassAndResumesAfterIt) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    auto track = audioTrack(demux.options, audio);
    std::vector<std::shared_ptr<KZPacket>> packets;
    while (auto p = demux.next())
        packets.push_back(p);
    track->decode();
    for (size_t i = 0; i < 10; ++i)
        track->putPacket(packets[i]);
    // Loop mode marks the end of the current pass: the track reports end of file, and packets put
    // from here on belong to the next one.
    track->setIsLoopMode(true);
    EXPECT_TRUE(track->isEOF());
    for (size_t i = 0; i < 4; ++i)
        track->putPacket(packets[i]);
    // Four, whatever is left of the first ten: the count is that of the queued pass.
    EXPECT_EQ(track->packetCount(), 4);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (track->state() != DecodingState::finished && std::chrono::steady_clock::now() < deadline)
        if (!track->getOutputRender()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(track->state(), DecodingState::finished);
    // Takes the rest of the first pass, so frames counted later can come only from the second.
    while (track->getOutputRender()) {
    }
    // No shutdown is needed before this wait, since the loop ends by itself when its pass is
    // finished.
    track->waitUntilDecodeEnds();
    // Leaving loop mode starts the queued pass.
    track->setIsLoopMode(false);
    // The four packets may be waiting, decoded or in part both, depending on how far the new loop
    // has come, so the two counts are added.
    EXPECT_EQ(track->packetQueue()->count() + track->frameCount() > 0, true);
    int frames = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames < 3 && std::chrono::steady_clock::now() < deadline) {
        if (track->getOutputRender())
            ++frames;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(frames, 3); // the queued pass decodes after loop mode ends
    track->shutdown();
    track->waitUntilDecodeEnds();
}

namespace {

// An audio track whose output thread, once, is held right after it has counted the render
// queue, as a busy machine may hold it between finding the track done and claiming the report.
class HeldOutputTrack : public AsynchronizedPlayerTrack<AudioFrame> {
public:
    using AsynchronizedPlayerTrack::AsynchronizedPlayerTrack;

    // getOutputRender calls this after it has read the number of the finish and found the track
    // finished, and before it claims the report; that makes it the place to hold the output.
    int64_t frameCount() const override {
        // Taken before the hold, so the output goes on with a count of 0 even if the next pass has
        // filled the queue in the meantime.
        int64_t count = AsynchronizedPlayerTrack::frameCount();
        std::unique_lock lock(mutex_);
        // The test thread and the delegate ask for the count as well, so the hold is tied to one
        // thread, and clearing the flag makes it happen once.
        if (holding_ && count == 0 && std::this_thread::get_id() == heldThread_) {
            holding_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        return count;
    }
    // Takes the output thread's own id, so it is called from that thread before its first pull.
    void holdOnce(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        heldThread_ = thread;
        holding_ = true;
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::thread::id heldThread_;
    mutable bool holding_ = false, held_ = false, released_ = false;
};

// Counts the end reports that find the track done, as the item's report does.
class DoneReportDelegate : public PlayerTrackDelegate {
public:
    void trackDidFinish(PlayerItemTrackProtocol& track) override {
        auto& self = dynamic_cast<AsynchronizedPlayerTrack<AudioFrame>&>(track);
        // A report that comes after the restart finds the track decoding or with frames in its
        // queue, and does not count.
        if (self.state() == DecodingState::finished && self.frameCount() == 0) ++done;
    }
    std::atomic<int> done{0};
};

} // namespace

// Looping, the report of the track that ends a pass last restarts both tracks. If this track's
// output found the pass done just before that restart and claims the report just after it, the
// end of the next pass must still be reported, or looping stops there for good.
TEST(DecodeTrack, EndOfTheNextPassIsReportedAfterALateClaim) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    uint8_t capacity = demux.options->audioFrameRenderQueueSize(
        audio->nominalFrameRate(), audio->channelLayout()->dstAVFFormat()->channelCount());
    auto track = std::make_shared<HeldOutputTrack>(AVMEDIA_TYPE_AUDIO, capacity, demux.options,
                                                   audio->nominalFrameRate());
    auto delegate = std::make_shared<DoneReportDelegate>();
    track->setDelegate(delegate);
    std::vector<std::shared_ptr<KZPacket>> packets;
    while (auto p = demux.next())
        packets.push_back(p);
    ASSERT_GE(packets.size(), 10u);
    track->decode();
    for (size_t i = 0; i < 10; ++i)
        track->putPacket(packets[i]);
    // The ten packets after this line wait for the second pass, the ten before it are the first.
    track->setIsLoopMode(true);
    for (size_t i = 0; i < 10; ++i)
        track->putPacket(packets[i]);

    std::atomic<bool> stop{false};
    std::atomic<int> pulls{0}, frames{0};
    std::thread output([&] {
        track->holdOnce(std::this_thread::get_id());
        while (!stop) {
            if (track->getOutputRender())
                ++frames;
            else
                std::this_thread::yield();
            ++pulls;
        }
    });
    // The first pass is out and the output is held before its claim; the next pass starts.
    track->waitUntilHeld();
    // Stable while it is read: the output is the one thread that raises the count, and it is being
    // held.
    int firstPass = frames.load();
    // The order matters: the restart and the new end of file come while the output still has the
    // number of the first finish, and it is released after them.
    track->setIsLoopMode(false);
    track->setIsEOF(true);
    track->release();
    // Once the next pass is out too, a pull or two later its end has been reported.
    EXPECT_TRUE(eventually([&] {
        return frames > firstPass && track->state() == DecodingState::finished && track->frameCount() == 0;
    }));
    // The pull under way when this is read may have looked before the second finish. The one after
    // it starts later, so two more completed pulls are enough for the report.
    int seen = pulls.load();
    EXPECT_TRUE(eventually([&] { return pulls >= seen + 2; }));
    stop = true;
    output.join();
    // The late claim takes finish 1 and finds the track restarted, with the new frames not yet
    // pulled, so it is not counted. The second finish has number 2, is claimed separately and
    // gives the one counted report.
    EXPECT_EQ(delegate->done, 1);
    // Both passes were fed the same ten packets, so they must give equally many frames.
    EXPECT_EQ(frames, 2 * firstPass);
    track->shutdown();
    track->waitUntilDecodeEnds();
}

namespace {

// An audio track whose reader, once, is held right after it has looked at the loop mode, as a
// busy machine may hold it between that look and handing its packet over.
class HeldReaderTrack : public AsynchronizedPlayerTrack<AudioFrame> {
public:
    using AsynchronizedPlayerTrack::AsynchronizedPlayerTrack;

    // The mode is read before the hold and returned after it, so the caller goes on with a value
    // that may be out of date by then.
    bool isLoopMode() const override {
        bool mode = AsynchronizedPlayerTrack::isLoopMode();
        std::unique_lock lock(mutex_);
        // Other threads that ask for the mode pass through; the reader is held at its first look
        // and not again.
        if (holding_ && std::this_thread::get_id() == heldThread_) {
            holding_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        }
        return mode;
    }
    void holdOnce(std::thread::id thread) {
        std::lock_guard lock(mutex_);
        heldThread_ = thread;
        holding_ = true;
    }
    // Does not block, unlike the wait of the output track above, so it can be polled together with
    // another condition.
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::thread::id heldThread_;
    mutable bool holding_ = false, held_ = false, released_ = false;
};

// The times of the frames the track hands out until it has finished and is empty.
std::vector<double> framesUntilFinished(AsynchronizedPlayerTrack<AudioFrame>& track) {
    std::vector<double> times;
    // A timeout is not reported here; the times gathered so far are returned and the caller's
    // comparison fails. The queue is emptied before each look at the state, since a finished track
    // may still hold frames.
    eventually([&] {
        while (auto frame = track.getOutputRender())
            times.push_back(frame->seconds());
        return track.state() == DecodingState::finished && track.frameCount() == 0;
    });
    return times;
}

} // namespace

// The report that ends a pass may leave loop mode while the reader still reads the next pass
// (a long video, or a slow source): a packet handed over at that moment belongs to that pass.
TEST(DecodeTrack, PacketHandedOverAsLoopModeEndsJoinsTheNextPass) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    uint8_t capacity = demux.options->audioFrameRenderQueueSize(
        audio->nominalFrameRate(), audio->channelLayout()->dstAVFFormat()->channelCount());
    auto track = std::make_shared<HeldReaderTrack>(AVMEDIA_TYPE_AUDIO, capacity, demux.options,
                                                   audio->nominalFrameRate());
    std::vector<std::shared_ptr<KZPacket>> packets;
    while (auto p = demux.next())
        packets.push_back(p);
    ASSERT_GE(packets.size(), 10u);
    track->decode();
    for (size_t i = 0; i < 10; ++i)
        track->putPacket(packets[i]);
    track->setIsLoopMode(true);
    // Packets 0 to 4 are queued for the next pass, and packet 5 is the one handed over during the
    // change.
    for (size_t i = 0; i < 5; ++i)
        track->putPacket(packets[i]);
    auto first = framesUntilFinished(*track);

    std::atomic<bool> handedOver{false};
    std::thread reader([&] {
        track->holdOnce(std::this_thread::get_id());
        track->putPacket(packets[5]);
        handedOver = true;
    });
    // The second condition lets the test go on when putPacket gets through without being held at
    // the mode.
    ASSERT_TRUE(eventually([&] { return track->held() || handedOver; }));
    // The pass with packets 0 to 4 starts now, while the reader still believes that the track is
    // in loop mode.
    track->setIsLoopMode(false);
    track->release();
    // End of file may be set only after the last packet is in, hence the join first.
    reader.join();
    track->setIsEOF(true);
    auto second = framesUntilFinished(*track);
    // The next pass runs up to the packet handed over last, as the first pass did.
    std::vector<double> expected;
    // The first pass decoded ten packets, so its frames are cut at the time of packet 5; the small
    // margin absorbs rounding.
    for (double t : first)
        if (t <= packets[5]->seconds() + 1e-6) expected.push_back(t);
    // Exact equality is meant: the same packets give the same times. A lost packet 5 shows as a
    // missing last entry.
    EXPECT_EQ(second, expected);
    track->shutdown();
    track->waitUntilDecodeEnds();
}

TEST(DecodeTrack, PacketCacheSearch) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    video->setIsEnabled(true);
    auto track = videoTrack(demux.options, video);
    // Not decoding: the packets stay in the cache.
    while (auto p = demux.next())
        track->putPacket(p);
    // Cache times are absolute, so the stream's start is added to each time searched for.
    double start = video->startTime().seconds();
    auto exact = track->packetCacheIndex(start + 1.2, false);
    ASSERT_TRUE(exact);
    // 1.2 / 0.04 = 30, and the search for a key packet goes back from there to 25.
    EXPECT_EQ(exact->first, 30u);
    EXPECT_NEAR(exact->second - start, 1.2, 0.001);
    auto key = track->packetCacheIndex(start + 1.2, true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->first, 25u); // the key packet before it
    // A time beyond the cached packets gives no index.
    EXPECT_FALSE(track->packetCacheIndex(start + 10, false));
    // The type is written out because a plain 25 converts equally well to double and to uint64_t,
    // which makes the call ambiguous. This overload seeks by cache index, not by time: the 25
    // packets before it are dropped and 25 of 50 remain.
    track->seek(uint64_t{25});
    EXPECT_EQ(track->packetCount(), 25);
    EXPECT_EQ(track->state(), DecodingState::flush);
}

TEST(DecodeTrack, ShutdownBeforeTheLoopStartsEndsIt) {
    auto options = std::make_shared<KZOptions>();
    // The shutdown may come before or after the new thread enters its loop, so many rounds are run
    // to meet both orders.
    for (int i = 0; i < 50; ++i) {
        auto track =
            std::make_shared<AsynchronizedPlayerTrack<AudioFrame>>(AVMEDIA_TYPE_AUDIO, 8, options, 46);
        track->decode();
        track->shutdown();
        track->waitUntilDecodeEnds(); // a loop that missed the shutdown would never end
        EXPECT_EQ(track->state(), DecodingState::closed);
    }
}

TEST(DecodeTrack, ImageSubtitlesDecodeOnTheReadThreadAndAreFoundByTime) {
    DemuxFixture demux(MediaFixtures::mkvWithVobSub());
    auto subtitle = demux.first(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_TRUE(subtitle && subtitle->isImageSubtitle());
    auto track = std::make_shared<SynchronizedPlayerTrack<SubtitleFrame>>(AVMEDIA_TYPE_SUBTITLE, 255,
                                                                          demux.options, 24);
    // Search goes through the stream, which needs the track to find the frames in.
    subtitle->setSubtitle(track);
    subtitle->setIsEnabled(true);
    track->decode();
    // Decoding happens on this thread inside putPacket, so all cues are in the queue when the loop
    // ends.
    while (auto packet = demux.next())
        track->putPacket(packet);
    ASSERT_GE(track->frameCount(), 1); // the 0.5-1.5 s cue (the file ends at 2 s)
    SubtitleEntries now;
    subtitle->search(1.0, CGSize{}, [&](SubtitleEntries e) { now = std::move(e); });
    ASSERT_EQ(now.size(), 1u);
    EXPECT_TRUE(now[0]->render.isLeft());
    EXPECT_NEAR(now[0]->fromTime, 0.5, 0.05);
    // At 1.8 s the cue is over. `now` still holds the earlier entry, so this also checks that the
    // callback is called with an empty result.
    subtitle->search(1.8, CGSize{}, [&](SubtitleEntries e) { now = std::move(e); });
    EXPECT_TRUE(now.empty());
    // The stream holds the track and the track's decoder holds the stream until shutdown.
    track->shutdown();
}

namespace {

// Records where it is asked to decode.
class WhereDecoder : public DecodeProtocol {
public:
    void restart() override {}
    // Notes the thread and does not call the completion handler, so no frame reaches the render
    // queue. The mutex is needed because the test reads these fields from another thread.
    void decodeFrame(const std::shared_ptr<KZPacket>&, const CompletionHandler&) override {
        std::lock_guard lock(mutex);
        threadName = Thread::currentName();
        stackSize = Thread::currentStackSize();
        ++calls;
    }
    void flushCodec() override {}
    void shutdown() override {}
    std::mutex mutex;
    std::string threadName;
    size_t stackSize = 0;
    int calls = 0;
};

class WhereTrack : public AsynchronizedPlayerTrack<AudioFrame> {
public:
    using AsynchronizedPlayerTrack::AsynchronizedPlayerTrack;
    // Returns the same decoder whatever the stream, so the test can look into it while the track
    // uses it.
    std::shared_ptr<DecodeProtocol> makeDecoder(const std::shared_ptr<KZMediaStream>&) override {
        return decoder;
    }
    std::shared_ptr<WhereDecoder> decoder = std::make_shared<WhereDecoder>();
};

} // namespace

TEST(DecodeTrack, DecodesOnItsOwnNamedThreadWithALargeStack) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    auto track = std::make_shared<WhereTrack>(AVMEDIA_TYPE_AUDIO, 8, demux.options, 46);
    // The name has 17 characters; the thread is expected to show the first 15, "com.kzplayer.so".
    EXPECT_EQ(track->operationQueue()->name(), "com.kzplayer.soun");
    track->decode();
    track->putPacket(demux.next());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Locked anew on each pass, so the decode thread gets its turn to record the call.
        std::lock_guard lock(track->decoder->mutex);
        if (track->decoder->calls > 0) break;
    }
    track->shutdown();
    track->waitUntilDecodeEnds();
    std::lock_guard lock(track->decoder->mutex);
    ASSERT_EQ(track->decoder->calls, 1);
    // Linux keeps 15 characters of a thread name.
    EXPECT_EQ(track->decoder->threadName, std::string("com.kzplayer.soun").substr(0, 15));
    // 0x200000 bytes are 2 MiB.
    EXPECT_GE(track->decoder->stackSize, size_t{0x200000});
}

namespace {

// Holds the end-of-stream drain until opened, and counts the packets it is given.
class GatedDrainDecoder : public DecodeProtocol {
public:
    void restart() override {}
    void decodeFrame(const std::shared_ptr<KZPacket>&, const CompletionHandler&) override {
        std::lock_guard lock(mutex);
        ++decoded;
        changed.notify_all();
    }
    void flushCodec() override {}
    // Opens the gate too, so that a drain still waiting when the decoder is shut down can return.
    void shutdown() override { open(); }
    void drain(const std::shared_ptr<KZPacket>&, const CompletionHandler&) override {
        std::unique_lock lock(mutex);
        // Counted and announced before the wait, so the test learns that the drain has begun while
        // it is still being held.
        ++drains;
        changed.notify_all();
        changed.wait(lock, [&] { return opened; });
    }
    void open() {
        std::lock_guard lock(mutex);
        opened = true;
        changed.notify_all();
    }
    // The condition runs with the mutex held: it may read the counters directly, but must not lock
    // the mutex again.
    bool waitFor(const std::function<bool()>& condition, double seconds = 10) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(seconds), condition);
    }
    std::mutex mutex;
    std::condition_variable changed;
    int decoded = 0;
    int drains = 0;
    bool opened = false;
};

// Puts the gated decoder in the place of the real one.
class GatedDrainTrack : public AsynchronizedPlayerTrack<AudioFrame> {
public:
    using AsynchronizedPlayerTrack::AsynchronizedPlayerTrack;
    std::shared_ptr<DecodeProtocol> makeDecoder(const std::shared_ptr<KZMediaStream>&) override {
        return decoder;
    }
    std::shared_ptr<GatedDrainDecoder> decoder = std::make_shared<GatedDrainDecoder>();
};

} // namespace

// The read thread restarts decoding (a seek after reading had ended reads again) while the
// loop is still draining the old end: the restart wins, and what is read next is decoded.
TEST(DecodeTrack, ARestartWhileTheEndDrainsKeepsDecoding) {
    DemuxFixture demux(MediaFixtures::h264AacMp4());
    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    auto track = std::make_shared<GatedDrainTrack>(AVMEDIA_TYPE_AUDIO, 8, demux.options, 46);
    track->decode();
    track->putPacket(demux.next());
    track->setIsEOF(true);
    auto& decoder = *track->decoder;
    // The loop is now inside the drain and cannot get past it until the gate opens.
    ASSERT_TRUE(decoder.waitFor([&] { return decoder.drains == 1; }));

    // Clears end of file and sets the state to decoding while the loop is still busy with the old
    // end.
    track->decode();
    decoder.open();
    track->putPacket(demux.next());
    // The first packet and this one make two. If the loop set the finished state after the drain
    // without looking at the state again, the restart would be lost and the count would stay at 1.
    EXPECT_TRUE(decoder.waitFor([&] { return decoder.decoded == 2; }))
        << "decoding state " << static_cast<int>(track->state());
    EXPECT_NE(track->state(), DecodingState::finished);
    track->shutdown();
    track->waitUntilDecodeEnds();
}
