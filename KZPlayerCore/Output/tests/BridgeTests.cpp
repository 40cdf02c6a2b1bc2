// The bridges between the player core's pipeline and FFmpeg or the platform: option and
// metadata dictionaries, shared channel layouts, the decode track's frame queue and end
// report, and the per-track buffer figures.

#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Decode/SynchronizedPlayerTrack.h"
#include "KZPlayerCore/Output/AVAudioChannelLayout.h"
#include "KZPlayerCore/Output/TrackFigures.h"
#include "KZPlayerCore/Output/VideoFrame.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// av_dict_free takes the address of the pointer and nulls it; the by-value parameter gives it a
// copy to clear.
struct DictionaryDeleter {
    void operator()(AVDictionary* d) const { av_dict_free(&d); }
};

std::string stored(const OptionValue& value) {
    AVDictionary* dictionary = nullptr;
    addToAVDictionary(&dictionary, "key", value);
    // Ownership is taken only after the call, since adding the first entry allocates the
    // dictionary and changes the pointer. The returned string is a copy, made before the owner
    // frees the entry.
    std::unique_ptr<AVDictionary, DictionaryDeleter> owner(dictionary);
    const AVDictionaryEntry* entry = av_dict_get(dictionary, "key", nullptr, 0);
    return entry ? entry->value : "<none>";
}

// Only the timestamp is set: the queue tests need nothing but an order and a way to recognise a
// frame.
std::shared_ptr<VideoFrame> frameAt(int64_t timestamp) {
    auto frame = std::make_shared<VideoFrame>();
    frame->setTimestamp(timestamp);
    return frame;
}

// Counts end reports. A track refers to its delegate weakly, so the test must keep the counter
// alive itself.
struct FinishCounter : PlayerTrackDelegate {
    int finished = 0;
    void trackDidFinish(PlayerItemTrackProtocol&) override { ++finished; }
};

using Track = SynchronizedPlayerTrack<VideoFrame>;

std::shared_ptr<Track> track(AVMediaType type, uint8_t capacity = 16) {
    return std::make_shared<Track>(type, capacity, std::make_shared<KZOptions>(), 24);
}

// Fixed figures in place of a real track, so the sums in trackFigures can be checked by hand.
struct Figures : CapacityProtocol {
    float rate;
    int64_t packets, frames;
    Figures(float r, int64_t p, int64_t f) : rate(r), packets(p), frames(f) {}
    float fps() const override { return rate; }
    int64_t packetCount() const override { return packets; }
    int64_t frameCount() const override { return frames; }
    int64_t frameMaxCount() const override { return 16; }
    bool isEOF() const override { return false; }
    AVMediaType mediaType() const override { return AVMEDIA_TYPE_VIDEO; }
};

} // namespace

TEST(BridgeTests, OptionValuesReachFFmpegByTheirKind) {
    EXPECT_EQ(stored(5), "5");
    // 2^40 does not fit in 32 bits, so this fails if the value is narrowed to an int on the way.
    EXPECT_EQ(stored(int64_t{1} << 40), "1099511627776");
    EXPECT_EQ(stored("text"), "text");
    EXPECT_EQ(stored(OptionDictionary{{"User-Agent", "Agent/1"}}), "User-Agent=Agent/1");
    // Pairs are joined by CR LF, as HTTP header lines are, with none after the last; the number 2
    // is written as text.
    EXPECT_EQ(stored(OptionDictionary{{"A", "1"}, {"B", 2}}), "A=1\r\nB=2");
    EXPECT_EQ(stored(OptionDictionary{}), "");
    // A list is joined with plus signs, the way FFmpeg writes a set of flags.
    EXPECT_EQ(stored(std::vector<std::string>{"a", "b", "c"}), "a+b+c");
    // A bool or a double leaves the key out altogether; in particular true must not slip through
    // as the integer 1.
    EXPECT_EQ(stored(true), "<none>");
    EXPECT_EQ(stored(1.5), "<none>");
}

TEST(BridgeTests, DictionariesComeBackWithTheLaterOfTwoEqualKeys) {
    EXPECT_TRUE(avDictionaryToDictionary(nullptr).empty());
    AVDictionary* dictionary = nullptr;
    av_dict_set(&dictionary, "title", "first", 0);
    // AV_DICT_MULTIKEY keeps both titles in the dictionary. Without it the second would replace
    // the first there, and the conversion would never meet a repeated key.
    av_dict_set(&dictionary, "title", "second", AV_DICT_MULTIKEY);
    av_dict_set(&dictionary, "artist", "名前", 0);
    std::unique_ptr<AVDictionary, DictionaryDeleter> owner(dictionary);
    auto converted = avDictionaryToDictionary(dictionary);
    EXPECT_EQ(converted, (std::map<std::string, std::string>{{"title", "second"}, {"artist", "名前"}}));
}

// Comparing the raw pointers shows that two calls give the same object, not merely equal layouts.
TEST(BridgeTests, SharedLayoutsAreMadeOnce) {
    EXPECT_EQ(sharedStereoChannelLayout().get(), sharedStereoChannelLayout().get());
    EXPECT_EQ(sharedMonoChannelLayout().get(), sharedMonoChannelLayout().get());
    EXPECT_EQ(sharedStereoChannelLayout()->layoutTag(), (101u << 16) | 2);
    EXPECT_EQ(sharedMonoChannelLayout()->channelCount(), 1u);
}

TEST(BridgeTests, ANewTrackStartsIdleWithItsQueueKind) {
    auto video = track(AVMEDIA_TYPE_VIDEO);
    EXPECT_FALSE(video->isEOF());
    EXPECT_EQ(video->state(), DecodingState::idle);
    EXPECT_EQ(video->lastPacketSeconds(), -1);
    EXPECT_EQ(video->colorRange(), ColorRange::sdr);
    EXPECT_FALSE(video->delegate().lock());
    EXPECT_EQ(video->fps(), 24);

    // Video keeps frames in time order; audio and subtitles in arrival order.
    for (auto type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
        auto t = track(type);
        // Three frames stay below the capacity of 16, so no push has to wait. The order 30, 10, 20
        // differs from the sorted one, which tells the two kinds of queue apart.
        for (int64_t ts : {30, 10, 20})
            t->renderQueue().push(frameAt(ts));
        std::vector<int64_t> order;
        while (auto f = t->getOutputRender())
            order.push_back(f->timestamp());
        std::vector<int64_t> expected =
            type == AVMEDIA_TYPE_VIDEO ? std::vector<int64_t>{10, 20, 30} : std::vector<int64_t>{30, 10, 20};
        EXPECT_EQ(order, expected) << av_get_media_type_string(type);
    }
    // Only the subtitle queue grows instead of making its producer wait.
    auto subtitles = track(AVMEDIA_TYPE_SUBTITLE, 4);
    // Ten times the capacity is pushed with nobody taking frames out; a queue that made its
    // producer wait would hang the test here.
    for (int i = 0; i < 40; ++i)
        subtitles->renderQueue().push(frameAt(i));
    EXPECT_EQ(subtitles->frameCount(), 40);
    EXPECT_GE(subtitles->frameMaxCount(), 40);
}

TEST(BridgeTests, AFinishedTrackReportsItsEndOncePerFinish) {
    auto counter = std::make_shared<FinishCounter>();
    auto t = track(AVMEDIA_TYPE_AUDIO);
    t->setDelegate(counter);
    t->renderQueue().push(frameAt(1));
    // The track finishes while a frame is still queued: the end may be reported only once that
    // frame has been taken and a further take finds nothing.
    t->setState(DecodingState::finished);
    EXPECT_TRUE(t->getOutputRender()) << "a held frame comes out whatever the state";
    EXPECT_EQ(counter->finished, 0);
    EXPECT_FALSE(t->getOutputRender());
    EXPECT_FALSE(t->getOutputRender());
    EXPECT_EQ(counter->finished, 1) << "the end is reported once, not on every empty take";

    // A frame the predicate refuses stays, and the track is not at its end.
    t->renderQueue().push(frameAt(2));
    // Null has two meanings here: the queue is empty, or the predicate refused the frame at its
    // head. Only the first counts as the end, even though the state is finished.
    EXPECT_FALSE(t->getOutputRender(false, [](const VideoFrame&, int64_t) { return false; }));
    EXPECT_EQ(counter->finished, 1);

    // Finishing again (after a seek or a loop) is a new end.
    t->renderQueue().flush();
    // The refused frame was flushed above, or the next take would return it. Going through
    // decoding and back to finished makes the end due once more, and again two empty takes report
    // it once.
    t->setState(DecodingState::decoding);
    t->setState(DecodingState::finished);
    EXPECT_FALSE(t->getOutputRender());
    EXPECT_FALSE(t->getOutputRender());
    EXPECT_EQ(counter->finished, 2);

    auto decoding = track(AVMEDIA_TYPE_VIDEO);
    decoding->setDelegate(counter);
    decoding->decode();
    EXPECT_FALSE(decoding->getOutputRender());
    EXPECT_EQ(counter->finished, 2) << "a decoding track with an empty queue reports nothing";

    // The delegate dies with the inner block while the track still refers to it. Reaching the end
    // must then pass quietly, with nobody to tell.
    auto orphan = track(AVMEDIA_TYPE_VIDEO);
    {
        auto gone = std::make_shared<FinishCounter>();
        orphan->setDelegate(gone);
    }
    orphan->setState(DecodingState::finished);
    EXPECT_FALSE(orphan->getOutputRender());
}

// Loaded time is packets plus frames over the frame rate: (10 + 15) / 25 = 1.0 s and (0 + 25) / 50
// = 0.5 s. The two tracks differ in every figure, so a swapped order would show.
TEST(BridgeTests, TrackFiguresFollowTheTrackOrder) {
    auto none = trackFigures({});
    EXPECT_TRUE(none.loadedTimes.empty() && none.packetCounts.empty() && none.frameCounts.empty());
    auto figures =
        trackFigures({std::make_shared<Figures>(25, 10, 15), std::make_shared<Figures>(50, 0, 25)});
    EXPECT_EQ(figures.loadedTimes, (std::vector<double>{1.0, 0.5}));
    EXPECT_EQ(figures.packetCounts, (std::vector<int64_t>{10, 0}));
    EXPECT_EQ(figures.frameCounts, (std::vector<int64_t>{15, 25}));
}
