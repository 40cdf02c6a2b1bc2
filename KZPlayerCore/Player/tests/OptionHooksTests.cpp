/*
 * Pins the decisions KZOptions makes for a player: the audio queue size, the scaling of large
 * video and the choice of audio, video and subtitle stream. The sizing hooks are fed plain
 * numbers, the choosing ones lists of demuxed streams. Audio and video choices come back as
 * positions in the list passed in, not as stream indexes of the file, while a subtitle choice is a
 * pointer to one of the entries. Two tests set the shared locale at the start and reset it at the
 * end.
 */
#include "KZPlayerCore/Decode/tests/DemuxFixture.h"
#include "KZPlayerCore/Decode/tests/LogLines.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/Foundation/Locale.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(OptionHooks, AudioFrameRenderQueueSize) {
    KZOptions options;
    struct Case {
        float fps;
        int channels;
        int expected;
    };
    float nan = std::numeric_limits<float>::quiet_NaN();
    float inf = std::numeric_limits<float>::infinity();
    // The finite, positive cases fit rate times channels divided by 4, cut to a whole number and
    // capped at 64: 30 * 6 / 4 = 45, 46.875 * 2 / 4 gives 23, and 60 * 8 / 4 = 120 becomes 64. A
    // small product can reach 0, as 1 * 3 / 4 does. NaN, infinity and negative input give 1, so
    // infinity does not hit the cap as 1e30 does.
    for (Case c : {Case{24, 2, 12}, Case{30, 6, 45}, Case{60, 8, 64}, Case{1, 3, 0}, Case{46.875f, 2, 23},
                   Case{1e30f, 8, 64}, Case{nan, 2, 1}, Case{inf, 2, 1}, Case{-5, 2, 1}, Case{24, -2, 1}}) {
        EXPECT_EQ(options.audioFrameRenderQueueSize(c.fps, c.channels), c.expected)
            << c.fps << " x " << c.channels;
    }
}

TEST(OptionHooks, ScaleOfOversizedVideo) {
    KZOptions options;
    struct Case {
        CGSize in;
        std::optional<CGSize> out;
    };
    // The longer side is brought down to 3840 and the other follows in proportion: 2160x4096 gives
    // a width of 2160 * 3840 / 4096 = 2025. A video already at 3840 gets no value, and a zero
    // height stays zero.
    for (const Case& c : {Case{{3840, 2160}, std::nullopt}, Case{{7680, 4320}, CGSize{3840, 2160}},
                          Case{{2160, 4096}, CGSize{2025, 3840}}, Case{{4096, 0}, CGSize{3840, 0}},
                          Case{{5120, 2160}, CGSize{3840, 1620}}}) {
        auto got = options.vfScaleParamsForHighResVideo(c.in);
        // c.out is read below whenever got has a value, so the two must agree on that first.
        ASSERT_EQ(got.has_value(), c.out.has_value()) << c.in.width << "x" << c.in.height;
        if (got) {
            EXPECT_NEAR(got->width, c.out->width, 1e-9);
            EXPECT_NEAR(got->height, c.out->height, 1e-9);
        }
    }
}

TEST(OptionHooks, PerformanceOverridesNeedAGpuThatIsNotHere) {
    KZOptions options;
    EXPECT_FALSE(options.performanceOverrides(60));
    EXPECT_FALSE(options.performanceOverrides(120)); // no device to judge: no override
    EXPECT_FALSE(options.customizeDar({1, 1}, {1920, 1080}));
}

TEST(OptionHooks, StreamChoice) {
    Locale::setCurrent(Locale("en_US"));
    DemuxFixture multi(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    DemuxFixture surround(MediaFixtures::ac3_51Mkv());
    DemuxFixture small(MediaFixtures::h264AacMp4());
    KZOptions options;

    std::vector<std::shared_ptr<KZMediaStream>> audio;
    for (const auto& [i, s] : multi.streams)
        if (s->mediaType() == AVMEDIA_TYPE_AUDIO) audio.push_back(s);
    ASSERT_EQ(audio.size(), 3u); // 2, 6, 2 channels
    EXPECT_EQ(options.preferredAudioStreamId(audio, std::nullopt), 1);
    // The list mixes streams of three files, so the result has to be a list position. Asking for
    // English does not move the choice away from the six-channel Japanese stream.
    std::vector<std::shared_ptr<KZMediaStream>> twoSix = {small.first(AVMEDIA_TYPE_AUDIO), audio[1],
                                                          surround.first(AVMEDIA_TYPE_AUDIO)};
    EXPECT_EQ(options.preferredAudioStreamId(twoSix, "English"), 1); // the first of equals wins
    // Having no audio stream to choose is reported as -1, while the video hook below returns an
    // empty optional.
    EXPECT_EQ(options.preferredAudioStreamId({}, std::nullopt), -1);
    EXPECT_EQ(options.preferredAudioStreamId({small.first(AVMEDIA_TYPE_VIDEO)}, std::nullopt), -1);

    EXPECT_FALSE(options.preferredVideoStreamId({}, std::nullopt));
    Locale::setCurrent(std::nullopt);
}

namespace {

// One file with a video stream per width, in that order.
std::string videosOfWidths(const std::vector<int>& widths) {
    std::vector<std::string> args;
    for (int w : widths)
        args.insert(args.end(),
                    {"-f", "lavfi", "-i", "testsrc2=size=" + std::to_string(w) + "x64:rate=25:duration=0.2"});
    // Without explicit maps ffmpeg would keep one video stream in total. Mapping each input in
    // turn puts the streams in the order of widths.
    for (size_t i = 0; i < widths.size(); ++i)
        args.insert(args.end(), {"-map", std::to_string(i)});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast"});
    std::string name = "widths";
    for (int w : widths)
        name += "-" + std::to_string(w);
    return MediaFixtures::fromArguments(args, "mkv", name);
}

std::vector<std::shared_ptr<KZMediaStream>> videoStreams(const DemuxFixture& demux) {
    std::vector<std::shared_ptr<KZMediaStream>> out;
    for (const auto& [i, s] : demux.streams)
        if (s->mediaType() == AVMEDIA_TYPE_VIDEO) out.push_back(s);
    return out;
}

} // namespace

TEST(OptionHooks, WidestVideoWins) {
    KZOptions options;
    struct Case {
        std::vector<int> widths;
        int expected;
    };
    // Equal widths go to the last stream, so two of 192 give position 1; the audio choice above
    // takes the first of equals.
    for (const Case& c : {Case{{192, 384, 128}, 1}, Case{{192, 192}, 1}, Case{{384, 192}, 0}}) {
        DemuxFixture demux(videosOfWidths(c.widths));
        auto streams = videoStreams(demux);
        ASSERT_EQ(streams.size(), c.widths.size());
        EXPECT_EQ(options.preferredVideoStreamId(streams, std::nullopt), c.expected);
    }
    // Streams without a format description count as width 0: the last of them wins.
    DemuxFixture subtitles(MediaFixtures::multiAudioMkvWithSubsAndChapters());
    std::vector<std::shared_ptr<KZMediaStream>> undescribed;
    for (const auto& [i, s] : subtitles.streams)
        if (s->mediaType() == AVMEDIA_TYPE_AUDIO) undescribed.push_back(s);
    // Audio descriptions carry no video size either.
    EXPECT_EQ(options.preferredVideoStreamId(undescribed, std::nullopt),
              static_cast<int>(undescribed.size()) - 1);
}

TEST(OptionHooks, SubtitleChoice) {
    Locale::setCurrent(Locale("en_US"));
    DemuxFixture multi(MediaFixtures::multiAudioMkvWithSubsAndChapters()); // srt "eng", ass "chi" forced
    DemuxFixture vobsub(MediaFixtures::mkvWithVobSub());
    std::vector<std::shared_ptr<SubtitleInfo>> infos;
    for (const auto& [i, s] : multi.streams)
        if (s->mediaType() == AVMEDIA_TYPE_SUBTITLE) infos.push_back(s);
    ASSERT_EQ(infos.size(), 2u);
    auto image = vobsub.first(AVMEDIA_TYPE_SUBTITLE);

    KZOptions options;
    options.autoSelectEmbededSubtitle = true;
    // Capturing starts before the first choice so that its log line can be counted.
    LogCapture log;
    auto chosen = options.preferredSubtitleInfo(infos, "English");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->subtitleID(), infos[0]->subtitleID());
    EXPECT_EQ(countLines(log, "Auto-selected embedded subtitle stream id: " + infos[0]->subtitleID()), 1);

    // Chinese is forced: skipped; no other match, so the image subtitle is next.
    std::vector<std::shared_ptr<SubtitleInfo>> withImage = {infos[1], image};
    chosen = options.preferredSubtitleInfo(withImage, "Chinese");
    ASSERT_TRUE(chosen);
    // chosen holds a SubtitleInfo pointer, so the stream is cast to that base to compare like with
    // like.
    EXPECT_EQ(chosen.get(), static_cast<SubtitleInfo*>(image.get()));
    EXPECT_EQ(countLines(log, "Auto-selected PGS subtitle stream id: " + image->subtitleID()), 1);

    // No language: streams that have none match; here none do, so the first entry.
    chosen = options.preferredSubtitleInfo(infos, std::nullopt);
    EXPECT_EQ(chosen, infos[0]);

    options.autoSelectEmbededSubtitle = false;
    // With automatic selection off, the first entry is returned as it is, here the forced Chinese
    // one although English was asked for.
    EXPECT_EQ(options.preferredSubtitleInfo({infos[1], infos[0]}, "English"), infos[1]);
    EXPECT_EQ(options.preferredSubtitleInfo({}, "English"), nullptr);
    Locale::setCurrent(std::nullopt);
}
