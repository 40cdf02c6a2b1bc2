// Opening media through the item: what it finds and chooses, and how opening fails.

#include "KZPlayerCore/Core/AVError.h"
#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Player/Item/tests/ItemHarness.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

URL fileURL(const std::string& path) { return URL::fileURLWithPath(path); }

int enabledIndex(KZPlayerItem& item, AVMediaType type) {
    for (auto& s : item.streams())
        if (s->mediaType() == type && s->isEnabled()) return s->streamIndex();
    return -1;
}

}  // namespace

TEST(PlayerItemOpening, AudioAndVideoFileOpensWithItsFigures) {
    OpenedItem opened(fileURL(MediaFixtures::h264AacMp4()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto& item = *opened.item;
    EXPECT_NEAR(item.duration(), 2.0, 0.1);
    EXPECT_EQ(item.naturalSize().width, 320);
    EXPECT_EQ(item.naturalSize().height, 240);
    EXPECT_FLOAT_EQ(item.refreshRate(), 25);
    EXPECT_EQ(item.colorRange(), ColorRange::sdr);
    EXPECT_GT(item.fileSize(), 0);
    EXPECT_GT(item.estimatedFileSize(), 0);
    ASSERT_TRUE(item.videoTrack());
    ASSERT_TRUE(item.audioTrack());
    // Subtitles first, then video, then audio.
    auto tracks = item.selectedStreamTracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]->mediaType(), AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(tracks[1]->mediaType(), AVMEDIA_TYPE_AUDIO);
    auto metrics = item.options()->timeMetrics.get();
    EXPECT_GT(metrics.openningInputTime, 0);
    EXPECT_GE(metrics.openedInputTime, metrics.openningInputTime);
    EXPECT_GE(metrics.foundStreamInfoTime, metrics.openedInputTime);
    EXPECT_EQ(opened.delegate->failureCount(), 0u);
}

TEST(PlayerItemOpening, AudioOnlyFileHasNoVideoFigures) {
    OpenedItem opened(fileURL(MediaFixtures::audioOnlyFlacMka()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto& item = *opened.item;
    EXPECT_FALSE(item.videoTrack());
    EXPECT_TRUE(item.audioTrack());
    EXPECT_EQ(item.refreshRate(), 0);
    EXPECT_EQ(item.naturalSize().width, 0);
    EXPECT_EQ(item.naturalSize().height, 0);
    EXPECT_EQ(item.colorRange(), ColorRange::sdr);
}

TEST(PlayerItemOpening, StreamsChaptersAndChoiceOfAMultiTrackFile) {
    OpenedItem opened(fileURL(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto& item = *opened.item;
    // video, three audio, two subtitles
    EXPECT_EQ(item.streams().size(), 6u);
    auto chapters = item.chapters();
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[1], (Chapter{1, 2, "Middle"}));
    // The options prefer the audio with the most channels: the 5.1 one.
    int audio = enabledIndex(item, AVMEDIA_TYPE_AUDIO);
    ASSERT_GE(audio, 0);
    for (auto& s : item.streams()) {
        if (s->streamIndex() == audio) {
            EXPECT_EQ(s->languageCode(), "jpn");
        }
    }
    // Subtitle tracks exist for both subtitle streams and come first.
    auto tracks = item.selectedStreamTracks();
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0]->mediaType(), AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(tracks[1]->mediaType(), AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(tracks[2]->mediaType(), AVMEDIA_TYPE_VIDEO);
}

TEST(PlayerItemOpening, ChapterWithoutTitleGetsAnEmptyOne) {
    FixtureSpec fixture;
    fixture.name = "untitled-chapter";
    fixture.audio = {AudioTrackSpec()};
    fixture.chapters = {{0, 1, "First"}, {1, 2, ""}};
    OpenedItem opened(fileURL(MediaFixtures::path(fixture)));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto chapters = opened.item->chapters();
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1].title, "");
    EXPECT_NEAR(chapters[1].start, 1.0, 1e-6);
}

struct OpenFailureCase {
    const char* name;
    std::function<std::string()> path;
    KZErrorCode code;
    bool carriesAVError;
};

class PlayerItemOpenFailure : public ::testing::TestWithParam<OpenFailureCase> {};

// Every failure is reported once, as a failure, and never as an end of the media.
TEST_P(PlayerItemOpenFailure, IsReportedOnceAndNeverAsAnEnd) {
    const auto& c = GetParam();
    OpenedItem opened(fileURL(c.path()));
    EXPECT_FALSE(opened.waitOpenedOrFailed());
    MainLoop::runFor(0.2);  // a second report would arrive by now
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    const NSError& error = opened.delegate->failures[0];
    EXPECT_EQ(error.domain, KZErrorErrorDomain);
    EXPECT_EQ(error.code, static_cast<long>(c.code));
    EXPECT_EQ(error.underlyingError != nullptr, c.carriesAVError);
    EXPECT_EQ(opened.delegate->ended, 0);
    EXPECT_EQ(opened.item->state(), KZPlayerItemState::failed);
    ASSERT_TRUE(opened.item->error());
    EXPECT_EQ(opened.item->error()->code, static_cast<long>(c.code));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerItemOpenFailure,
    ::testing::Values(
        OpenFailureCase{"EmptyFile", [] { return MediaFixtures::textFile("", "mkv", "empty"); },
                        KZErrorCode::formatCreationFailed, true},
        OpenFailureCase{"MissingFile", [] { return std::string("/nonexistent/lumora/none.mkv"); },
                        KZErrorCode::formatCreationFailed, true},
        OpenFailureCase{"SubtitlesOnly",
                        [] {
                            FixtureSpec fixture;
                            fixture.name = "subtitles-only";
                            fixture.videoCodec = "none";
                            fixture.subtitles = {SubtitleTrackSpec("srt", "eng")};
                            return MediaFixtures::path(fixture);
                        },
                        KZErrorCode::noStream, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayerItemOpening, SubtitleOnlyMediaStillGotItsSubtitleTrack) {
    FixtureSpec fixture;
    fixture.name = "subtitles-only";
    fixture.videoCodec = "none";
    fixture.subtitles = {SubtitleTrackSpec("srt", "eng")};
    OpenedItem opened(fileURL(MediaFixtures::path(fixture)));
    EXPECT_FALSE(opened.waitOpenedOrFailed());
    auto tracks = opened.item->selectedStreamTracks();
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->mediaType(), AVMEDIA_TYPE_SUBTITLE);
}

TEST(PlayerItemOpening, RemoteFileOpensThroughTheReadAheadContext) {
    Peers::requireNginx();
    auto url = URL::string(Peers::publish(MediaFixtures::h264AacMkv(), "item-remote.mkv"));
    ASSERT_TRUE(url);
    OpenedItem opened(*url);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_NEAR(opened.item->duration(), 2.0, 0.1);
    EXPECT_TRUE(opened.item->videoTrack());
    // Bytes came through the IO object the options chose.
    EXPECT_GT(opened.item->dynamicInfo()->bytesRead(), 0);
    EXPECT_GT(opened.item->fileSize(), 0);
}

// A 30 s clip cut from a longer recording, its first frame at 3 s: its time bar ends at 0:30,
// from a file and from the server, whatever the container says of its timeline.
TEST(PlayerItemOpening, AClipThatStartsLateIsAsLongAsItPlays) {
    Peers::requireNginx();
    struct Case {
        std::string container;
        bool sound;
    };
    for (const Case& c : {Case{"mkv", true}, Case{"mkv", false}, Case{"webm", true}, Case{"mp4", true},
                          Case{"mov", false}, Case{"ts", true}}) {
        FixtureSpec fixture;
        fixture.name = "item-late-start";
        fixture.container = c.container;
        fixture.width = 160;
        fixture.height = 90;
        fixture.duration = 30;
        const bool webm = c.container == "webm";
        if (webm) fixture.videoCodec = "libvpx";
        if (c.sound) fixture.audio = {AudioTrackSpec(webm ? "opus" : "aac")};
        fixture.extraOutputArgs = {"-output_ts_offset", "3"};
        const std::string path = MediaFixtures::path(fixture);
        auto remote = URL::string(Peers::publish(path));
        ASSERT_TRUE(remote);
        for (const URL& url : {fileURL(path), *remote}) {
            const std::string what =
                c.container + (c.sound ? " with sound from " : " from ") + url.absoluteString();
            OpenedItem opened(url);
            ASSERT_TRUE(opened.waitOpenedOrFailed()) << what;
            EXPECT_GT(opened.item->startTime().seconds(), 2.9) << what;
            // The time bar shows this length rounded up: 0:33 when the timeline's 3 s were counted.
            EXPECT_NEAR(opened.item->duration(), 30, 0.1) << what;
        }
    }
}

TEST(PlayerItemOpening, RemoteNotFoundFailsToOpen) {
    HttpFake fake;
    fake.route("/missing.mkv", HttpFake::Response::withStatus(404));
    auto url = URL::string(fake.url("/missing.mkv"));
    OpenedItem opened(*url);
    EXPECT_FALSE(opened.waitOpenedOrFailed());
    MainLoop::runFor(0.1);
    ASSERT_EQ(opened.delegate->failureCount(), 1u);
    EXPECT_EQ(opened.delegate->failures[0].code, static_cast<long>(KZErrorCode::formatCreationFailed));
    EXPECT_EQ(opened.delegate->ended, 0);
}

TEST(PlayerItemOpening, DynamicInfoOfAClosedItemIsEmpty) {
    OpenedItem opened(fileURL(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto info = opened.item->dynamicInfo();
    EXPECT_EQ(info->metadata().at("title"), "Lumora Test");
    opened.item->shutdown();
    opened.item->waitUntilIdle();
    EXPECT_TRUE(info->metadata().empty());
    EXPECT_EQ(info->bytesRead(), 0);
}

// The engine and the app keep the streams after the item closed the media: they keep the
// choice made while it was open and no longer reach into the freed FFmpeg streams.
TEST(PlayerItemOpening, StreamsOfAClosedItemKeepTheirChoice) {
    OpenedItem opened(fileURL(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    auto streams = opened.item->streams();
    std::vector<bool> before;
    for (auto& s : streams)
        before.push_back(s->isEnabled());
    ASSERT_EQ(std::count(before.begin(), before.end(), true), 3);  // video, audio, a subtitle
    opened.item->shutdown();
    opened.item->waitUntilIdle();
    for (size_t i = 0; i < streams.size(); ++i) {
        EXPECT_EQ(streams[i]->isEnabled(), before[i]) << i;
        EXPECT_EQ(streams[i]->coreStream(), nullptr);
    }
    // A choice made now is kept too, with nothing to pass on to.
    streams[0]->setIsEnabled(!before[0]);
    EXPECT_EQ(streams[0]->isEnabled(), !before[0]);
}

// Nothing of a played and closed item stays behind: its streams, tracks and options go with it
// (a subtitle track's last packet once held its stream, which holds the track).
TEST(PlayerItemOpening, ClosedItemLeavesNoStreamsOrTracksBehind) {
    std::vector<std::weak_ptr<void>> parts;
    {
        OpenedItem opened(fileURL(MediaFixtures::multiAudioMkvWithSubsAndChapters()));
        ASSERT_TRUE(opened.waitOpenedOrFailed());
        // Read to the end: every subtitle packet went through its track.
        ASSERT_TRUE(opened.waitState(KZPlayerItemState::finished));
        for (auto& s : opened.item->streams())
            parts.push_back(s);
        for (auto& t : opened.item->selectedStreamTracks())
            parts.push_back(t);
        parts.push_back(opened.item->options());
        parts.push_back(opened.item);
    }
    ASSERT_GE(parts.size(), 10u);
    EXPECT_TRUE(MainLoop::runUntil([&] {
        return std::all_of(parts.begin(), parts.end(), [](auto& p) { return p.expired(); });
    }, 10));
    for (size_t i = 0; i < parts.size(); ++i)
        EXPECT_TRUE(parts[i].expired()) << i;
}

// High-resolution scaling adds one filter per open: opening again does not append another,
// and the filters the user set stay.
TEST(PlayerItemOpening, ScaleFilterIsBuiltPerOpen) {
    FixtureSpec fixture;
    fixture.name = "wide";
    fixture.width = 5120;
    fixture.height = 2160;
    fixture.duration = 1;
    fixture.fps = 5;
    auto options = std::make_shared<KZOptions>();
    options->scaleHighResVideo.set(true);
    options->videoFilters.set({"hflip"});
    OpenedItem opened(fileURL(MediaFixtures::path(fixture)), options);
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_EQ(options->videoFilters.get(), (std::vector<std::string>{"hflip", "scale=w=3840:h=1620"}));
    opened.item->shutdown();
    opened.item->waitUntilIdle();
    opened.delegate->opened = 0;
    opened.item->prepareToPlay();
    ASSERT_TRUE(opened.waitOpenedOrFailed());
    EXPECT_EQ(options->videoFilters.get(), (std::vector<std::string>{"hflip", "scale=w=3840:h=1620"}));
}

// The environment is set once while the library loads: an item made while decoding and
// network threads run (they read the environment) must not write it.
TEST(PlayerItemOpening, ItemsLeaveTheEnvironmentAlone) {
    const char* atLoad = std::getenv("AV_LOG_FORCE_NOCOLOR");
    ASSERT_NE(atLoad, nullptr);
    EXPECT_STREQ(atLoad, "1");
    unsetenv("AV_LOG_FORCE_NOCOLOR");
    auto item = KZPlayerItem::make(fileURL(MediaFixtures::h264AacMp4()), std::make_shared<KZOptions>());
    EXPECT_EQ(std::getenv("AV_LOG_FORCE_NOCOLOR"), nullptr);
    setenv("AV_LOG_FORCE_NOCOLOR", "1", 1);
}
