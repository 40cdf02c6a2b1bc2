/*
 * Checks what KZMediaStream reports about FFmpeg streams, from names and rates to selection flags,
 * and how a subtitle stream works with the track given to it. Tests on real media open a fixture
 * through DemuxFixture and read its streams map, with demux.context giving the raw AVStream behind
 * a wrapper. The rate test builds bare AVStreams instead, and the metadata test passes plain maps
 * to free functions. Language names follow the shared current locale, so tests that compare names
 * hold an EnglishLocale.
 */
#include "KZPlayerCore/Decode/SynchronizedPlayerTrack.h"
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Subtitles/SubtitleFrame.h"
#include "Platform/Foundation/Locale.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Scope guard for the current locale. The destructor runs even when an ASSERT leaves the test
// early, so the English setting does not leak into later tests. It resets to nullopt and not to
// the earlier value, so guards do not nest.
struct EnglishLocale {
    EnglishLocale() { Locale::setCurrent(Locale("en_US")); }
    ~EnglishLocale() { Locale::setCurrent(std::nullopt); }
};

std::vector<std::shared_ptr<KZMediaStream>> ofType(const DemuxFixture& demux, AVMediaType type) {
    std::vector<std::shared_ptr<KZMediaStream>> out;
    for (const auto& [i, s] : demux.streams)
        if (s->mediaType() == type) out.push_back(s);
    return out;
}

} // namespace

TEST(KZMediaStream, DescribesEveryStreamOfATaggedMatroskaFile) {
    EnglishLocale english;
    DemuxFixture demux(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->name(), "H264 (Constrained Baseline)");
    EXPECT_GT(video->bitRate(), 0); // from the BPS tag
    EXPECT_EQ(video->nominalFrameRate(), 25.0f);
    EXPECT_EQ(video->bitDepth(), 8);
    EXPECT_EQ(video->naturalSize(), (CGSize{320, 240}));
    EXPECT_EQ(video->formatName(), "yuv420p");
    EXPECT_EQ(video->colorRange(), ColorRange::sdr);

    auto audio = ofType(demux, AVMEDIA_TYPE_AUDIO);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0]->languageCode(), "eng");
    EXPECT_EQ(audio[0]->name(), "[English] English Stereo");
    EXPECT_EQ(audio[0]->description(), "[English] English Stereo: AAC (LC)");
    EXPECT_EQ(audio[1]->name(), "[Japanese] Japanese 5.1");
    EXPECT_EQ(audio[1]->channelLayout()->numberOfChannels(), 6);
    EXPECT_EQ(audio[2]->name(), "French"); // no title: the language alone
    EXPECT_EQ(audio[0]->sampleRate(), 48000);
    EXPECT_NEAR(audio[0]->nominalFrameRate(), 48000.0 / 1024, 1e-3);
    ASSERT_TRUE(audio[0]->cmFormatDesc());
    EXPECT_EQ(fourCCText(audio[0]->cmFormatDesc()->mediaSubType()), "aac ");
    EXPECT_EQ(fourCCText(audio[1]->codecType()), "ac-3");
    EXPECT_EQ(audio[2]->cmFormatDesc()->streamBasicDescription()->mFormatID,
              0x3F3F3F3Fu); // FLAC is not listed

    auto subtitles = ofType(demux, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_EQ(subtitles.size(), 2u);
    EXPECT_EQ(subtitles[0]->name(), "[English] English");
    EXPECT_FALSE(subtitles[0]->isImageSubtitle());
    EXPECT_TRUE(subtitles[1]->isForcedDispositionSubtitle());
    EXPECT_EQ(subtitles[1]->subtitleID(), std::to_string(subtitles[1]->streamIndex()));
    EXPECT_EQ(fourCCText(subtitles[0]->cmFormatDesc()->mediaType()), "sbtl");
    EXPECT_EQ(subtitles[0]->nominalFrameRate(), 0.0f);
}

TEST(KZMediaStream, UntitledStreamWithoutLanguageIsNamedByItsCodec) {
    EnglishLocale english;
    DemuxFixture demux(MediaFixtures::hevc10HdrMkv());
    auto video = demux.first(AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(video->name(), "HEVC (Main 10)");
    // With neither title nor language the name falls back to the codec text, which the description
    // then repeats after the colon.
    EXPECT_EQ(video->description(), "HEVC (Main 10): HEVC (Main 10)");
    EXPECT_EQ(video->colorRange(), ColorRange::hdr10);
    EXPECT_EQ(video->transferFunction(), "SMPTE_ST_2084_PQ");
    EXPECT_EQ(video->colorPrimaries(), "ITU_R_2020");
    EXPECT_EQ(video->bitDepth(), 10);
}

TEST(KZMediaStream, MetadataRules) {
    struct BitRateCase {
        std::map<std::string, std::string> metadata;
        int64_t expected;
    };
    // variant_bitrate takes priority over BPS and is final: with the value "x" the result is -1,
    // although BPS holds a valid 5. The whole value has to be a number, sign allowed, so "6M" and
    // an empty string give -1, as does a missing tag. "-7" is passed on unchanged.
    for (const auto& c :
         {BitRateCase{{{"BPS", "6000000"}}, 6000000}, BitRateCase{{{"BPS", "+42"}}, 42},
          BitRateCase{{{"BPS", "-7"}}, -7}, BitRateCase{{{"BPS", "6M"}}, -1}, BitRateCase{{{"BPS", ""}}, -1},
          BitRateCase{{}, -1}, BitRateCase{{{"variant_bitrate", "900"}, {"BPS", "5"}}, 900},
          BitRateCase{{{"variant_bitrate", "x"}, {"BPS", "5"}}, -1}}) {
        EXPECT_EQ(bitRateFromMetadata(c.metadata), c.expected);
    }
    struct SourceCase {
        std::map<std::string, std::string> metadata;
        std::optional<std::string> expected;
    };
    // Of the six-digit values, the one starting 00 gives Blu-ray, the one starting 01 DVD-Video
    // and the one starting 02 nothing; four digits are too few. The key with a language suffix
    // gives Blu-ray even with the value "x".
    for (const auto& c : {SourceCase{{{"SOURCE_ID", "001011"}}, "Blu-ray"},
                          SourceCase{{{"SOURCE_ID", "010203"}}, "DVD-Video"},
                          SourceCase{{{"SOURCE_ID", "0010"}}, std::nullopt},
                          SourceCase{{{"SOURCE_ID", "021011"}}, std::nullopt},
                          SourceCase{{{"SOURCE_ID-eng", "x"}}, "Blu-ray"}, SourceCase{{}, std::nullopt}}) {
        EXPECT_EQ(originalSourceMediumFromMetadata(c.metadata), c.expected);
    }
}

TEST(KZMediaStream, NominalFrameRates) {
    // The context owns the streams that avformat_new_stream adds, so the single free at the end
    // releases them all. The checks in between use EXPECT, because a failing ASSERT would return
    // before that call.
    AVFormatContext* context = avformat_alloc_context();
    auto options = std::make_shared<KZOptions>();
    auto videoStream = [&](AVRational timebase, int64_t duration, int64_t frames, AVRational average) {
        AVStream* s = avformat_new_stream(context, nullptr);
        s->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        s->codecpar->codec_id = AV_CODEC_ID_H264;
        s->codecpar->format = AV_PIX_FMT_YUV420P;
        s->codecpar->width = 64;
        s->codecpar->height = 48;
        s->time_base = timebase;
        s->duration = duration;
        s->nb_frames = frames;
        s->avg_frame_rate = average;
        return KZMediaStream::make(s, options);
    };
    // Both streams hold 2400 frames in 100.1 seconds: 2400 * 1001 / 24000, then 2402400 / 24000.
    // That makes 23.976 a second. The second case shows that the time base is not simply inverted,
    // which would give 24000.
    EXPECT_NEAR(videoStream({1001, 24000}, 2400, 2400, {0, 0})->nominalFrameRate(), 23.976, 1e-3);
    EXPECT_NEAR(videoStream({1, 24000}, 2402400, 2400, {0, 0})->nominalFrameRate(), 23.976, 1e-3);
    EXPECT_EQ(videoStream({1, 1000}, 0, 0, {30, 1})->nominalFrameRate(), 30.0f);
    // Nothing tells the rate: a sane one, never 0 or NaN (buffered time divides by it).
    EXPECT_EQ(videoStream({1, 1000}, 0, 0, {0, 0})->nominalFrameRate(), 24.0f);

    auto audioStream = [&](int rate, int frameSize) {
        AVStream* s = avformat_new_stream(context, nullptr);
        s->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        s->codecpar->codec_id = AV_CODEC_ID_AAC;
        s->codecpar->format = AV_SAMPLE_FMT_FLTP;
        s->codecpar->sample_rate = rate;
        s->codecpar->frame_size = frameSize;
        av_channel_layout_default(&s->codecpar->ch_layout, 2);
        s->time_base = {1, 48000};
        return KZMediaStream::make(s, options);
    };
    // An unknown frame size or sample rate, given as 0, still yields 48 instead of a zero or
    // infinite rate. With both known it is 48000 / 1024 = 46.875, which a float holds exactly, so
    // EXPECT_EQ is enough.
    EXPECT_EQ(audioStream(48000, 0)->nominalFrameRate(), 48.0f);
    EXPECT_EQ(audioStream(48000, 1024)->nominalFrameRate(), 46.875f);
    EXPECT_EQ(audioStream(0, 1024)->nominalFrameRate(), 48.0f);
    avformat_free_context(context);
}

TEST(KZMediaStream, StreamsOfOtherKindsGetNone) {
    AVFormatContext* context = avformat_alloc_context();
    AVStream* s = avformat_new_stream(context, nullptr);
    s->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
    // make returns null for an attachment, so code that wraps all streams of a file has to check
    // the result.
    EXPECT_EQ(KZMediaStream::make(s, std::make_shared<KZOptions>()), nullptr);
    avformat_free_context(context);
}

TEST(KZMediaStream, TextSubtitleSelectionIsKeptApartFromItsDemuxing) {
    DemuxFixture demux(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    auto subtitle = ofType(demux, AVMEDIA_TYPE_SUBTITLE)[0];
    AVStream* core = demux.context->streams[subtitle->streamIndex()];
    EXPECT_FALSE(subtitle->isEnabled());
    subtitle->setIsEnabled(true);
    EXPECT_TRUE(subtitle->isEnabled());
    subtitle->setIsEnabled(false);
    EXPECT_FALSE(subtitle->isEnabled());
    // Read after switching off, this shows that deselecting a text subtitle clears its enabled
    // flag without making the demuxer drop its packets.
    EXPECT_EQ(core->discard, AVDISCARD_DEFAULT); // still demuxed

    auto audio = demux.first(AVMEDIA_TYPE_AUDIO);
    audio->setIsEnabled(true);
    EXPECT_EQ(demux.context->streams[audio->streamIndex()]->discard, AVDISCARD_DEFAULT);
    audio->setIsEnabled(false);
    EXPECT_FALSE(audio->isEnabled());
}

TEST(KZMediaStream, EnablingADisabledImageSubtitleEmptiesItsTrack) {
    DemuxFixture demux(MediaFixtures::mkvWithVobSub());
    auto subtitle = demux.first(AVMEDIA_TYPE_SUBTITLE);
    ASSERT_TRUE(subtitle && subtitle->isImageSubtitle());
    auto track = std::make_shared<SynchronizedPlayerTrack<SubtitleFrame>>(AVMEDIA_TYPE_SUBTITLE, 255,
                                                                          demux.options, 24);
    // The track has to be attached before enabling, or the stream would have no queue to empty.
    subtitle->setSubtitle(track);
    auto stale = std::make_shared<SubtitleFrame>();
    stale->entry = SubtitleEntry::text(0, 1, "old");
    track->renderQueue().push(stale);
    subtitle->setIsEnabled(true);
    EXPECT_EQ(track->frameCount(), 0);
    // The same frame goes in again, so a count of 1 afterwards proves that a repeated enable
    // leaves the queue alone.
    track->renderQueue().push(stale);
    subtitle->setIsEnabled(true); // enabled already: nothing is dropped
    EXPECT_EQ(track->frameCount(), 1);
}

TEST(KZMediaStream, SearchTakesTheCuesShowingNow) {
    DemuxFixture demux(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    auto subtitle = ofType(demux, AVMEDIA_TYPE_SUBTITLE)[0];
    auto track = std::make_shared<SynchronizedPlayerTrack<SubtitleFrame>>(AVMEDIA_TYPE_SUBTITLE, 255,
                                                                          demux.options, 24);
    subtitle->setSubtitle(track);
    auto push = [&](double from, double to, const char* text) {
        auto f = std::make_shared<SubtitleFrame>();
        f->entry = SubtitleEntry::text(from, to, text);
        track->renderQueue().push(f);
    };
    push(1, 2, "one");
    push(3, 4, "two");
    SubtitleEntries got;
    // 2.5 falls between the cues 1-2 and 3-4. Nothing is showing, so nothing is taken and both
    // frames stay queued, even the one that has already ended. Results are read right after each
    // call, so search has to run its callback before returning.
    subtitle->search(2.5, CGSize{}, [&](SubtitleEntries e) { got = std::move(e); });
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(track->frameCount(), 2);
    // The start time itself counts as showing. Taking "one" removes it from the queue, which
    // leaves "two" alone.
    subtitle->search(1.0, CGSize{}, [&](SubtitleEntries e) { got = std::move(e); });
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->plainText(), "one");
    EXPECT_EQ(track->frameCount(), 1);

    // An open end is closed by the next cue.
    track->renderQueue().flush();
    double inf = std::numeric_limits<double>::infinity();
    push(5, inf, "open");
    push(5.5, inf, "next");
    // Both cues come back at 6, although the first is cut to end at 5.5, where the next one
    // starts. The last has no successor, so its end stays infinite.
    subtitle->search(6, CGSize{}, [&](SubtitleEntries e) { got = std::move(e); });
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->toTime, 5.5);
    EXPECT_TRUE(std::isinf(got[1]->toTime));
}
