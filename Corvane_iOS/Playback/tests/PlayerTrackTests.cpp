// Tracks and chapters read from a real file, subtitle selection and the remembered choices: on
// the item, in the media-server and season lists, and in the library.

#include "Corvane_iOS/App/Foundation/LanguageNames.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>
#include <thread>

namespace {

// Three audio and three subtitle tracks with languages, titles and a default flag; two chapters.
std::string tracksFixture() {
    FixtureSpec fixture;
    fixture.name = "classic-tracks";
    fixture.duration = 4;
    // Each track has less to name it than the one before: language and title, then language only,
    // then neither. This lets one file exercise every fallback of the track names.
    fixture.audio = {AudioTrackSpec("aac", "stereo", "eng", "English"),
                     AudioTrackSpec("aac", "stereo", "jpn", ""), AudioTrackSpec("aac", "mono", "", "")};
    fixture.subtitles = {SubtitleTrackSpec("srt", "eng", "English (SDH)"),
                         SubtitleTrackSpec("srt", "chi", "简体中文"),
                         SubtitleTrackSpec("ass", "", "", false, true)};
    fixture.chapters = {{0, 1.5, "Intro"}, {1.5, 4, ""}};
    return MediaFixtures::path(fixture);
}

// The base class builds the player before the load starts. The wait uses EXPECT because a fatal
// ASSERT cannot return from a constructor, so after a failed load the test body still runs.
struct LoadedPlayer : Player {
    explicit LoadedPlayer(PlayableMediaItem item) {
        manager->load(item);
        // Playing: the file has loaded (the track list can be filled before its chapters are).
        EXPECT_TRUE(waitFor([&] { return manager->isVideoLoaded && mpv().getDouble("time-pos") > 0; }));
        // Pausing holds the position, otherwise the four-second file could reach its end while a
        // test is still checking it.
        mpv().setFlag("pause", true);
        // What the file-loaded sequence told the screen is not what these tests look at.
        screen->clear();
    }
};

// The size and length differ from the file's own on purpose: 1920 against 320 wide, 3725 seconds
// against 4. A check can then tell whether a value came from the item or from the open file.
PlayableMediaItem fixtureItem() {
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(tracksFixture()));
    item.videoWidth = 1920;
    item.videoHeight = 1080;
    item.duration = 3725;
    return item;
}

TEST(PlayerTracks, ListsAndVideoDescriptionFromTheOpenFile) {
    LoadedPlayer player(fixtureItem());
    auto& m = *player.manager;
    // The file-loaded sequence wrote the file's own size; the description shows the item's.
    EXPECT_EQ(m.currentPlayableMediaItem->videoWidth, 320);
    m.currentPlayableMediaItem->videoWidth = 1920;
    m.currentPlayableMediaItem->videoHeight = 1080;

    // The description mixes its sources: resolution from the item, length and frame rate from the
    // open file. The item's 3725 seconds would have shown as more than an hour.
    auto video = m.videoTrackInfo();
    ASSERT_TRUE(video);
    EXPECT_EQ(video->resolution, "1920 x 1080");
    // The open file's own length replaces the item's stored one, which it contradicts.
    EXPECT_EQ(video->duration, "00:04");
    EXPECT_EQ(video->fps, 25.0f);
    EXPECT_EQ(video->title, fixtureItem().fileName) << "a video track without a title takes the file name";

    auto subtitles = m.subtitleTracks();
    ASSERT_EQ(subtitles.size(), 3u);
    EXPECT_EQ(subtitles[0].rememberedTitle(), "eng - English (SDH)");
    EXPECT_TRUE(subtitles[1].isSimplifiedChinese);
    EXPECT_TRUE(subtitles[2].isDefault);
    EXPECT_FALSE(subtitles[0].isExternal);

    auto audio = m.audioTracks();
    ASSERT_EQ(audio.size(), 3u);
    // Track ids count from 1 within the audio tracks, while the list counts from 0, so the last of
    // three is audio[2] with id 3. Selection calls take the id, not the position.
    EXPECT_EQ(audio[0].id, 1);
    EXPECT_EQ(audio[2].id, 3);
    EXPECT_EQ(audio[0].codec, "aac");
    EXPECT_EQ(audio[0].sampleRate, 48000);
    EXPECT_EQ(audio[0].channelCount, 2);
    EXPECT_EQ(audio[2].channelCount, 1);
    EXPECT_TRUE(audio[0].isDefault);
    EXPECT_FALSE(audio[1].isDefault);
    EXPECT_EQ(audio[0].displayString,
              "English[" + languageDisplayName("eng") + "] AAC, 2ch, 48kHz, " + localized("Track.Title.Default"));
    // An untitled track keeps its language as its title, so it is remembered as "jpn - jpn".
    EXPECT_EQ(audio[0].trackName(), "eng - English");
    EXPECT_EQ(audio[1].trackName(), "jpn - jpn");
    // With neither language nor title, the track's id stands in as its name.
    EXPECT_EQ(audio[2].trackName(), "3");
    EXPECT_EQ(audio[1].bitRate, audio[0].bitRate) << "one bitrate, the playing audio's, for every track";

    auto chapters = m.chapters();
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "Intro");
    EXPECT_EQ(chapters[1].time, MediaTime(1.5));
    // The index counts from 0, and a made-up title uses it as it is, so the second chapter becomes
    // "Chapter 1".
    EXPECT_EQ(chapters[1].index, 1);
    // An untitled chapter: mkv stores none, libmpv may give an empty title or none.
    if (!player.mpv().getString("chapter-list/1/title")) EXPECT_EQ(chapters[1].title, "Chapter 1");

    // The state tells which loop point is set, not how many: neither gives 0, the end point alone
    // gives 2, the start point alone gives 1. The end point is cleared with "no" before the start
    // point is set, so that each is seen by itself.
    EXPECT_EQ(m.abLoopState(), 0);
    player.mpv().setString("ab-loop-b", "1.25");
    EXPECT_EQ(m.abLoopState(), 2);
    player.mpv().setString("ab-loop-b", "no");
    player.mpv().setString("ab-loop-a", "0.5");
    EXPECT_EQ(m.abLoopState(), 1);
}

TEST(PlayerTracks, AFileWithoutVideoHasNoVideoDescriptionAndFrameRatesSnap) {
    FixtureSpec audioOnly;
    audioOnly.name = "classic-audio-only";
    audioOnly.videoCodec = "none";
    audioOnly.audio = {AudioTrackSpec()};
    Player player;
    player.manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::path(audioOnly))));
    ASSERT_TRUE(Player::waitFor([&] { return player.mpv().getInt("track-list/count") >= 1; }));
    EXPECT_FALSE(player.manager->videoTrackInfo());

    for (auto [fps, expected] : {std::pair{24, 24.0f}, std::pair{30, 30.0f}}) {
        FixtureSpec fixture;
        fixture.name = "classic-fps";
        fixture.fps = fps;
        fixture.duration = 1;
        // A new player for each rate starts with an empty track list. With a reused one, the wait
        // below could be met by the tracks of the previous file.
        Player p;
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::path(fixture)));
        // One missing dimension is enough to make the whole resolution unknown, even with a height
        // of 1080.
        item.videoWidth = 0;
        item.videoHeight = 1080;
        p.manager->load(item);
        // This waits for the track list only. Waiting for playback, as LoadedPlayer does, would
        // let the file-loaded sequence write the file's own size over the zero width.
        ASSERT_TRUE(Player::waitFor([&] { return p.mpv().getInt("track-list/count") >= 1; }));
        auto video = p.manager->videoTrackInfo();
        ASSERT_TRUE(video);
        EXPECT_EQ(video->fps, expected);
        EXPECT_EQ(video->resolution, localized("Video.Info.Unknown"));
    }
}

TEST(PlayerTracks, SelectingSubtitlesRemembersOnTheItemAndRebuildsTheMenu) {
    LoadedPlayer player(fixtureItem());
    auto& m = *player.manager;
    auto ids = m.subtitleTracks();
    ASSERT_EQ(ids.size(), 3u);
    // One call changes three things that must stay in step: the engine's selection, the choice
    // remembered on the item and the screen's menu. The count below is exactly 1 because
    // LoadedPlayer cleared the earlier calls.
    m.setMainSubtitleId(ids[1].id);
    EXPECT_EQ(m.mainSubtitleId()->id, ids[1].id);
    ASSERT_TRUE(m.currentPlayableMediaItem->lastLoadMainSubtitle);
    EXPECT_EQ(m.currentPlayableMediaItem->lastLoadMainSubtitle->internalId, ids[1].id);
    EXPECT_FALSE(m.currentPlayableMediaItem->lastLoadMainSubtitle->isExternal);
    EXPECT_EQ(player.screen->count("subtitleTracksDidChange"), 1u);

    // Id 0 means off. The remembered choice is emptied rather than stored as id 0, and the menu is
    // still rebuilt.
    m.setMainSubtitleId(0);
    EXPECT_FALSE(m.mainSubtitleId());
    EXPECT_FALSE(m.currentPlayableMediaItem->lastLoadMainSubtitle);
    EXPECT_EQ(player.screen->count("subtitleTracksDidChange"), 2u);

    // The second subtitle is remembered in a field of its own and does not rebuild the menu, so
    // the count stays at 2.
    m.setSecondSubtitleId(ids[0].id);
    EXPECT_EQ(m.secondSubtitleId()->id, ids[0].id);
    EXPECT_EQ(m.currentPlayableMediaItem->lastLoadSecondSubtitle->internalId, ids[0].id);
    EXPECT_EQ(player.screen->count("subtitleTracksDidChange"), 2u);

    // An external file under Documents is remembered by its path there.
    std::string documents = FileManager::defaultManager().documentsDirectory();
    // The unique name keeps the copy from meeting an existing file, which copy_file would refuse
    // to overwrite.
    std::string srt = documents + "/classic-ext-" + UUID().uuidString() + ".srt";
    std::filesystem::copy_file(MediaFixtures::textFile("1\n00:00:00,000 --> 00:00:03,000\nHello\n", "srt"),
                               srt);
    // With "auto" the engine adds the track without selecting it, so the selection comes from
    // setMainSubtitleId below.
    player.mpv().command("sub-add", {srt, "auto"});
    auto external = MPVPlayerManager::findSubtitleTrack(srt, m.subtitleTracks());
    ASSERT_TRUE(external);
    m.setMainSubtitleId(external->id);
    // Only the documents prefix is cut off, so the stored path keeps its leading slash, as in
    // "/classic-ext-….srt". The path stays usable if the folder itself moves.
    EXPECT_EQ(m.currentPlayableMediaItem->lastLoadMainSubtitle->url, srt.substr(documents.size()));
    EXPECT_TRUE(m.currentPlayableMediaItem->lastLoadMainSubtitle->isExternal);
    std::filesystem::remove(srt);
}

TEST(PlayerTracks, LookupsForRestoringAChoice) {
    // Tracks 1 and 3 share language and title and differ in being external, while track 2 has
    // neither and can be found only through its path.
    std::vector<SubtitleTrack> tracks{
        SubtitleTrack(1, 0, "English", "eng", false, false, false, false, std::nullopt),
        SubtitleTrack(2, std::nullopt, std::nullopt, std::nullopt, false, false, false, true,
                      "/subs/Movie.2019.zh.srt"),
        SubtitleTrack(3, std::nullopt, "English", "eng", false, false, false, true, "/subs/other.srt"),
    };
    EXPECT_EQ(MPVPlayerManager::findSubtitleTrack("/subs/other.srt", tracks)->id, 3);
    EXPECT_FALSE(MPVPlayerManager::findSubtitleTrack("/subs/none.srt", tracks));
    EXPECT_EQ(MPVPlayerManager::findSubtitleTrackByDisplayName("eng - English", tracks)->id, 1)
        << "external tracks are not matched by name";
    // The name must be the full "language - title" form; a title alone finds nothing.
    EXPECT_FALSE(MPVPlayerManager::findSubtitleTrackByDisplayName("English", tracks));
    // The name is given without its extension and has dots of its own, so cutting at the first dot
    // would leave just "Movie".
    EXPECT_EQ(MPVPlayerManager::findSubtitleTrackMatchingFileName("Movie.2019.zh", tracks)->id, 2);
}

TEST(PlayerTracks, SubtitleDelayIsKeptOnlyWhenLocked) {
    Player player;
    auto defaults = UserDefaults::standard();
    // Standard defaults outlive a test, and a delay left from before would defeat the check that
    // nothing was stored.
    defaults->removeObject("subtitleDelay");
    defaults->set(false, "lockSubtitleDelay");
    player.manager->setSubtitleDelay(1.5);
    // The engine takes the delay whether or not it is locked; the lock decides only whether it is
    // also stored. Both delays are exact in binary, so comparing for equality holds.
    EXPECT_EQ(player.mpv().getDouble("sub-delay"), 1.5);
    EXPECT_FALSE(defaults->object("subtitleDelay"));
    defaults->set(true, "lockSubtitleDelay");
    player.manager->setSubtitleDelay(-0.25);
    EXPECT_EQ(defaults->doubleForKey("subtitleDelay"), -0.25);
    defaults->removeObject("lockSubtitleDelay");
    defaults->removeObject("subtitleDelay");
}

// The played lists live in shared settings, so they are emptied before each test and again after
// it. The record counts and positions checked below rely on that empty start.
class PlayerChoices : public ::testing::Test {
protected:
    void SetUp() override {
        SharedSettings::setPlayedMediaServerItems({});
        SharedSettings::setPlayedTVItems({});
    }
    void TearDown() override { SetUp(); }
    // Fills in what the two kinds of record are built from: the server flag and source id for the
    // media-server list, the show id and season for the season list.
    static PlayableMediaItem episode(const std::string& url, int64_t season) {
        auto item = PlayableMediaItem::fromURL(*URL::string(url));
        item.isFromMediaServer = true;
        item.mediaServerMediaSourceId = "src1";
        item.tvInfoId = "show-7";
        item.seasonNumber = season;
        return item;
    }
};

TEST_F(PlayerChoices, MediaServerRecordsAreKeyedByAddressWithoutQueryAndSource) {
    Player player;
    auto& m = *player.manager;
    auto server = std::make_shared<RecordingMediaServer>();
    server->setMediaServerId(UUID());
    auto item = episode("http://127.0.0.1:8096/Videos/1/stream?api_key=secret", 1);
    EXPECT_FALSE(m.makeCachedPlayedMediaServerItem(item)) << "no provider, no server id";
    m.mediaServerFileProvider = server;
    auto record = m.makeCachedPlayedMediaServerItem(item);
    ASSERT_TRUE(record);
    // Without the query, the key stays the same when the access token in the address changes, and
    // the token is not stored with it.
    EXPECT_EQ(record->mediaServerItemKey, "http://127.0.0.1:8096/Videos/1/stream - src1");
    EXPECT_EQ(record->mediaServerId, *server->mediaServerId());
    auto plex = std::make_shared<RecordingPlexServer>();
    plex->client->mediaServerId = UUID();
    m.plexServerFileProvider = plex->client;
    // With both providers set, the Plex one supplies the server id.
    EXPECT_EQ(m.makeCachedPlayedMediaServerItem(item)->mediaServerId, *plex->client->mediaServerId);
    // The item's own flag decides first: no record is made although both providers are present.
    item.isFromMediaServer = false;
    EXPECT_FALSE(m.makeCachedPlayedMediaServerItem(item));
}

TEST_F(PlayerChoices, AudioAndSubtitleChoicesUpdateTheirRecordsInPlace) {
    auto item = episode("file://" + tracksFixture(), 2);
    // The item must open the local fixture, so its address is replaced by a proper file URL while
    // the server and season fields stay.
    item.url = URL::fileURLWithPath(tracksFixture());
    LoadedPlayer player(item);
    auto& m = *player.manager;
    auto server = std::make_shared<RecordingMediaServer>();
    server->setMediaServerId(UUID());
    m.mediaServerFileProvider = server;
    // Another record first, so that in-place updates can be told from appends.
    CachedPlayedMediaServerItem other;
    other.mediaServerItemKey = "http://x/other - s";
    other.mediaServerId = UUID();
    SharedSettings::savePlayedMediaServerItem(other);

    m.selectAudioTrack(1);
    EXPECT_EQ(player.mpv().getInt("aid"), 1);
    EXPECT_EQ(m.currentPlayableMediaItem->lastLoadAudioIndex, 1);
    auto subtitles = m.subtitleTracks();
    m.selectMainSubtitle(subtitles[1].id);
    // Audio is chosen again after the subtitle to show that an update changes its own field only.
    // Writing a fresh record here would lose the subtitle choice.
    m.selectAudioTrack(2);

    auto records = SharedSettings::playedMediaServerItems();
    // Three selections add one record behind the one saved first, and later choices find it again
    // by key and server.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].mediaServerItemKey, other.mediaServerItemKey);
    EXPECT_EQ(records[1].lastLoadAudioIndex, 2);
    ASSERT_TRUE(records[1].lastLoadMainSubtitle);
    EXPECT_EQ(records[1].lastLoadMainSubtitle->internalId, subtitles[1].id);

    auto seasons = SharedSettings::playedTVItems();
    ASSERT_EQ(seasons.size(), 1u);
    // The season list remembers names where the item's record holds track numbers, as numbers can
    // differ from one episode to the next.
    EXPECT_EQ(seasons[0].lastLoadAudioTitle, "jpn - jpn");
    EXPECT_EQ(seasons[0].lastLoadInternalSubtitleTitle, "chi - 简体中文");
    EXPECT_EQ(seasons[0].mediaServerId, server->mediaServerId());

    // Off is remembered as "0"; audio 0 leaves the season alone.
    m.selectMainSubtitle(0);
    m.selectAudioTrack(0);
    seasons = SharedSettings::playedTVItems();
    EXPECT_EQ(seasons[0].lastLoadInternalSubtitleTitle, "0");
    EXPECT_EQ(seasons[0].lastLoadAudioTitle, "jpn - jpn");
    // The item's record does take audio 0, as a stored value rather than an empty one.
    EXPECT_EQ(SharedSettings::playedMediaServerItems()[1].lastLoadAudioIndex, 0);
}

TEST_F(PlayerChoices, ChoicesMadeAtOnceFromSeveralThreadsAreAllKept) {
    // Each thread updates its own field of the same record; none may undo another's.
    CachedPlayedMediaServerItem fresh;
    fresh.mediaServerItemKey = "http://x/a - s";
    fresh.mediaServerId = UUID();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Eight threads with 20 updates each must end at 160. Reading, changing and writing
            // back have to be one step: if two threads both read 5, both would write 6 and one
            // update would be lost.
            for (int i = 0; i < 20; ++i)
                SharedSettings::updatePlayedMediaServerItem(fresh, [&](CachedPlayedMediaServerItem& stored) {
                    // The change starts from the stored record, not from the captured one, which
                    // has no audio index. The first update therefore counts from 0 to 1.
                    stored.lastLoadAudioIndex = stored.lastLoadAudioIndex.value_or(0) + 1;
                });
        });
    for (auto& thread : threads)
        thread.join();
    auto records = SharedSettings::playedMediaServerItems();
    // Adding the record must be part of the same step, or two threads that both find none would
    // each append one.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].lastLoadAudioIndex, 160);
}

} // namespace
