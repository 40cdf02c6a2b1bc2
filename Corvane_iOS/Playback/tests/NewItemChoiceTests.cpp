// What a freshly loaded file starts with on a real engine: the audio track from memory,
// language and season, the kept equaliser and delay, and the subtitles from the request, the
// cache, the folder, memory, the automatic rules and the season.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoSubtitleManager_iOS/ArdoSubtitleCacher.h"
#include "ArdoSubtitleManager_iOS/SubtitleTypes.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Model/CXSettings.h"
#include "Corvane_iOS/Model/SharedSettings.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Track ids follow the order of these lists, counting from 1 for each kind, and the cases below
// check those ids: audio 2 is simplified Chinese, 3 traditional, 4 Japanese, and subtitle 3 is
// traditional. Inserting or reordering a track therefore changes the expected numbers throughout
// the file.
std::string tracksFixture() {
    FixtureSpec fixture;
    fixture.name = "classic-choices";
    fixture.duration = 3;
    fixture.width = 160;
    fixture.height = 120;
    // The two Chinese tracks share the code "chi", so the title alone tells them apart, and the
    // Japanese track has no title, so it can be matched by its code alone. The subtitle list below
    // repeats the Chinese pair for the same reason.
    fixture.audio = {
        AudioTrackSpec("aac", "stereo", "eng", "English"), AudioTrackSpec("aac", "stereo", "chi", "简体中文"),
        AudioTrackSpec("aac", "stereo", "chi", "繁體中文"), AudioTrackSpec("aac", "stereo", "jpn", "")};
    fixture.subtitles = {SubtitleTrackSpec("srt", "eng", "English"),
                         SubtitleTrackSpec("srt", "chi", "简体中文", false, true),
                         SubtitleTrackSpec("srt", "chi", "繁體中文")};
    return MediaFixtures::path(fixture);
}

// The item plays the generated fixture but is called "episode.mkv". Matching a subtitle by name
// goes by this file name: in the cases below "episode.srt" counts as the video's own subtitle and
// "other.srt" does not.
PlayableMediaItem choiceItem() {
    auto path = tracksFixture();
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
    item.path = path;
    item.fileName = "episode.mkv";
    return item;
}

// The settings every case here starts from, so that one case's choices do not leak.
struct ChoiceSettings : SettingsScope {
    // The records of earlier plays go first, then the kept equaliser and delays, then the language
    // choices and the subtitle cache. Loading type 0 and the first-embedded rule switched on are
    // the starting point. A case that needs folder or server subtitles sets type 1 or 2 after this
    // constructor has run.
    ChoiceSettings() {
        remove("PlayedTVItems")
            .remove("PlayedMediaServerItems")
            .remove("lockAudioEQ")
            .remove("audioEQdbListMPV");
        remove("lockAudioDelay").remove("audioDelay").remove("lockSubtitleDelay").remove("subtitleDelay");
        remove("defaultAudioTrackLanguage").remove("autoloadInternalLanguage").remove("ZARSubtitleCache");
        set("subtitleAutoloadTypeMPV", int64_t{0});
        set("enableAutoloadFirstInternalSubtitle", true);
        // The store keeps its list in memory: it reads the emptied setting again.
        ArdoSubtitleCacher::shared().reload();
    }
};

// A player whose item has finished loading by the time the constructor returns. The hook runs when
// the manager exists but before load(), which is the moment to hand over subtitle lists or a media
// server that the loading has to see.
struct Loaded : Player {
    explicit Loaded(const PlayableMediaItem& item, std::function<void(MPVPlayerManager&)> before = {}) {
        if (before) before(*manager);
        manager->load(item);
        // A fatal assertion cannot be used in a constructor, so a load that times out is recorded
        // as a failure and the test carries on with its own checks.
        EXPECT_TRUE(waitFor([&] { return manager->isVideoLoaded.load(); }));
    }
};

// The order of precedence, weakest first, is preferred language, then the item's remembered track,
// then the title remembered for the season. In the last case all three disagree: the language asks
// for track 2, the item for 4 and the season for 1, and 1 must play.
TEST(NewItemAudio, RememberedTrackThenPreferredLanguageThenSeason) {
    struct Case {
        const char* what;
        ArdoSubtitleLanguage preferred;
        std::optional<int64_t> remembered;
        bool seasonRemembersTheFirst;
        int64_t expected;
    };
    // The fixture's track is tagged "jpn" and untitled, so the match has to come from the codes:
    // "ja" is a prefix of "jpn".
    const ArdoSubtitleLanguage japanese{"jpn", "Japanese", "ja"};
    const Case cases[] = {
        {"traditional preferred", subtitleLanguageIdZht(), std::nullopt, false, 3},
        {"simplified preferred", subtitleLanguageIdChi(), std::nullopt, false, 2},
        {"a language by its code's prefix", japanese, std::nullopt, false, 4},
        {"a remembered 0 is no choice", subtitleLanguageIdChi(), 0, false, 2},
        {"the remembered track wins over the language", subtitleLanguageIdChi(), 4, false, 4},
        {"the season's title wins over the remembered track", subtitleLanguageIdChi(), 4, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the player in each round, so the player is destroyed first and these
        // settings are still in place while it shuts down.
        ChoiceSettings settings;
        CXSettings::setDefaultAudioTrackLanguage(c.preferred);
        auto item = choiceItem();
        item.lastLoadAudioIndex = c.remembered;
        // Show, season and source are filled in for each case, though a season record is stored in
        // the last one alone. The other cases thus also show that an item of a series without a
        // record falls back to its own memory or the language.
        item.tvInfoId = "show-1";
        item.seasonNumber = 1;
        item.fileSourceId = UUID();
        if (c.seasonRemembersTheFirst) {
            auto season = *CachedPlayedTVItem::fromPlayableMediaItem(item, std::nullopt);
            // The remembered title is the track's language code, " - " and its title, which here
            // names the fixture's first audio track.
            season.lastLoadAudioTitle = "eng - English";
            SharedSettings::setPlayedTVItems({season});
        }
        Loaded player(item);
        EXPECT_EQ(player.mpv().getInt("aid"), c.expected);
    }
}

// The item itself says track 2 and the stored record says 3. The record must win, and its value
// must also be written into the manager's current item, so that both agree from then on.
TEST(NewItemAudio, AServerItemsRememberedTrackComesFromItsRecord) {
    ChoiceSettings settings;
    auto server = std::make_shared<RecordingMediaServer>();
    server->setMediaServerId(UUID());
    auto item = choiceItem();
    item.isFromMediaServer = true;
    item.mediaServerMediaSourceId = "src";
    item.lastLoadAudioIndex = 2;
    // The record is built by the manager itself, so this has to happen inside the hook: after the
    // manager exists and has its server, and before load() looks for the record.
    Loaded player(item, [&](MPVPlayerManager& m) {
        m.mediaServerFileProvider = server;
        auto record = *m.makeCachedPlayedMediaServerItem(item);
        record.lastLoadAudioIndex = 3;
        SharedSettings::setPlayedMediaServerItems({record});
    });
    EXPECT_EQ(player.mpv().getInt("aid"), 3);
    EXPECT_EQ(player.manager->currentPlayableMediaItem->lastLoadAudioIndex, 3);
}

// Two plays with the same ten gains. With both locks on, ten filters and the 0.25 second delay
// come back. With the equaliser's lock off there are no filters, and the stored gains are emptied
// too.
TEST(NewItemAudio, KeptEqualiserAndDelayComeBackAndAnUnkeptEqualiserIsCleared) {
    const std::vector<double> gains{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    {
        ChoiceSettings settings;
        settings.set("lockAudioEQ", true).set("lockAudioDelay", true).set("audioDelay", 0.25);
        ArdoMPVSettings::setAudioEQdbList(gains);
        Loaded player(choiceItem());
        // Filters that are absent count as 0, so a missing equaliser fails the comparison instead
        // of dereferencing an empty value.
        EXPECT_EQ(player.manager->audioEQFilters ? player.manager->audioEQFilters->size() : 0u, 10u);
        EXPECT_EQ(player.mpv().getDouble("audio-delay"), 0.25);
    }
    ChoiceSettings settings;
    settings.set("lockAudioEQ", false);
    // The gains are stored again because the new settings scope starts without them. Otherwise the
    // check for an emptied list at the end would pass without showing anything.
    ArdoMPVSettings::setAudioEQdbList(gains);
    Loaded player(choiceItem());
    EXPECT_FALSE(player.manager->audioEQFilters);
    // A removed list and an empty one both count as cleared.
    auto stored = ArdoMPVSettings::audioEQdbList();
    EXPECT_TRUE(!stored || stored->empty()) << "a new item never starts with the last one's equaliser";
}

// Subtitle files in a folder of Documents, removed also when the test fails.
struct DocumentsFolder {
    // The name starts with its own slash, so root + name is already a full path, and name + "/" +
    // file is the form relative to Documents. The random part keeps parallel or repeated runs
    // apart.
    std::string name = "/classic-subs-" + UUID().uuidString();
    std::string root = FileManager::defaultManager().documentsDirectory();
    DocumentsFolder() { fs::create_directories(root + name); }
    ~DocumentsFolder() {
        // With an error code the removal reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root + name, ignored);
    }
    // The path relative to Documents.
    std::string write(const std::string& file) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned.
        std::ofstream(root + name + "/" + file) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
        return name + "/" + file;
    }
    std::string absolute(const std::string& relative) const { return root + relative; }
};

// Counts the subtitle tracks that come from files or links, leaving out the three embedded in the
// fixture.
size_t externalCount(MPVPlayerManager& m) {
    auto tracks = m.subtitleTracks();
    return static_cast<size_t>(
        std::count_if(tracks.begin(), tracks.end(), [](auto& t) { return t.isExternal; }));
}

// The cache names a.srt and gone.srt, the folder list a.srt and b.srt. Two tracks must result,
// a.srt and b.srt. Afterwards the cache entry has lost gone.srt and gained b.srt once.
TEST(NewItemSubtitles, CachedAndSameFolderFilesAreAddedOnceAndMissingOnesLeaveTheCache) {
    ChoiceSettings settings;
    settings.set("subtitleAutoloadTypeMPV", int64_t{1});
    CXSettings::setAutoloadInternalLanguage(subtitleLanguageIdZht());
    DocumentsFolder folder;
    const auto cached = folder.write("a.srt");
    const auto beside = folder.write("b.srt");
    const auto missing = folder.name + "/gone.srt";
    auto item = choiceItem();
    // The cache holds paths relative to Documents while the folder list below holds absolute ones.
    // The same a.srt therefore arrives in two spellings, and comparing the raw strings would add
    // it twice.
    ArdoSubtitleCacher::shared().addSubtitles({cached, missing}, item.cacheKey());

    Loaded player(item, [&](MPVPlayerManager& m) {
        m.sameFolderSubtitleList = {folder.absolute(cached), folder.absolute(beside)};
    });
    EXPECT_EQ(externalCount(*player.manager), 2u) << "the cached file beside the video is added once";
    auto entry =
        ArdoSubtitleCacher::shared().cachedSubtitles(item.cacheKey()).value_or(std::vector<std::string>{});
    EXPECT_EQ(std::count(entry.begin(), entry.end(), missing), 0);
    EXPECT_EQ(std::count(entry.begin(), entry.end(), beside), 1)
        << "an added file is remembered for the item";

    // Two external files, neither named like the video: none of them, then the preferred
    // embedded track because nothing is selected.
    auto main = player.manager->mainSubtitleId();
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->isExternal);
    EXPECT_TRUE(main->isTraditionalChinese);
}

// The first-embedded rule stays on from the shared settings, which is why French, which no track
// has, still ends with a subtitle: the first track, English. Both Chinese cases depend on the
// title, since their codes are equal.
TEST(NewItemSubtitles, APreferredChineseOrLanguageChoosesTheEmbeddedTrack) {
    struct Case {
        ArdoSubtitleLanguage preferred;
        const char* expectedTitle;
    };
    const Case cases[] = {
        {subtitleLanguageIdZht(), "繁體中文"},
        {subtitleLanguageIdChi(), "简体中文"},
        {{"eng", "English", "en"}, "English"},
        {{"fre", "French", "fr"}, "English"}, // no match: the first embedded track
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred.id);
        ChoiceSettings settings;
        CXSettings::setAutoloadInternalLanguage(c.preferred);
        Loaded player(choiceItem());
        auto main = player.manager->mainSubtitleId();
        ASSERT_TRUE(main);
        EXPECT_EQ(main->title, c.expectedTitle);
    }
}

TEST(NewItemSubtitles, WithoutTheFirstEmbeddedRuleADefaultTrackIsTurnedOff) {
    ChoiceSettings settings;
    settings.set("enableAutoloadFirstInternalSubtitle", false);
    Loaded player(choiceItem());
    // Track ids start at 1, so 0 here means that no subtitle is selected.
    EXPECT_EQ(player.mpv().getInt("sid"), 0);
}

// The remembered main track is 2 while the automatic rule picks 3 for traditional Chinese, so the
// resulting id tells which of the two decided. The second subtitle, track 1, is restored for the
// stream as well.
TEST(NewItemSubtitles, AStreamsRememberedEmbeddedMainIsNotRestoredButItsSecondIs) {
    ChoiceSettings settings;
    CXSettings::setAutoloadInternalLanguage(subtitleLanguageIdZht());
    auto item = choiceItem();
    item.isAliyunStream = true;
    LastLoadSubtitle main, second;
    main.internalId = 2;
    second.internalId = 1;
    item.lastLoadMainSubtitle = main;
    item.lastLoadSecondSubtitle = second;
    Loaded player(item);
    EXPECT_EQ(player.mpv().getInt("sid"), 3) << "the automatic rule chose";
    EXPECT_EQ(player.mpv().getInt("secondary-sid"), 1);

    // Loading takes the item by const reference, so it still remembers track 2, and the stream
    // flag is the one thing changed for the second play.
    item.isAliyunStream = false;
    Loaded plain(item);
    EXPECT_EQ(plain.mpv().getInt("sid"), 2) << "a plain file restores it";
}

// The item remembers subtitle 1 in both plays, and the season record overrules it both times:
// first with no subtitle, then with track 3.
TEST(NewItemSubtitles, ASeasonWatchedWithoutSubtitlesStartsWithout) {
    ChoiceSettings settings;
    auto item = choiceItem();
    item.tvInfoId = "show-2";
    item.seasonNumber = 3;
    item.fileSourceId = UUID();
    LastLoadSubtitle main;
    main.internalId = 1;
    item.lastLoadMainSubtitle = main;
    auto season = *CachedPlayedTVItem::fromPlayableMediaItem(item, std::nullopt);
    // "0" is how a season records that it was watched without subtitles. It is a choice of its
    // own, unlike an absent title.
    season.lastLoadInternalSubtitleTitle = "0";
    SharedSettings::setPlayedTVItems({season});
    Loaded player(item);
    EXPECT_EQ(player.mpv().getInt("sid"), 0);

    season.lastLoadInternalSubtitleTitle = "chi - 繁體中文";
    SharedSettings::setPlayedTVItems({season});
    Loaded titled(item);
    EXPECT_EQ(titled.mpv().getInt("sid"), 3) << "the season's title wins over the item's memory";
}

// The web link gives one external track and the local path none. In both rounds the file beside
// the video stays out, although the manager was given it in its list.
TEST(NewItemSubtitles, AHandedOverSubtitleIsTheOnlyOneAndMustBeAWebAddress) {
    ChoiceSettings settings;
    // A kept delay of 1.5 seconds is switched on so that the 0.0 expected below shows it was
    // passed over, not that there was none.
    settings.set("lockSubtitleDelay", true).set("subtitleDelay", 1.5);
    HttpFake fake;
    fake.route("/handed.srt", HttpFake::Response::text("1\n00:00:00,000 --> 00:00:01,000\nHi\n"));
    DocumentsFolder folder;
    const auto beside = folder.write("beside.srt");
    for (bool web : {true, false}) {
        SCOPED_TRACE(web ? "web address" : "local path");
        auto item = choiceItem();
        OpenWithParams params;
        params.urlString = "https://example.com/v.mkv";
        // The local path points to a file that exists, so its absence from the tracks comes from
        // the kind of address and not from a failed read.
        params.subtitleString = web ? fake.url("/handed.srt") : folder.absolute(beside);
        item.openWithInfo = params;
        Loaded player(item,
                      [&](MPVPlayerManager& m) { m.sameFolderSubtitleList = {folder.absolute(beside)}; });
        EXPECT_EQ(externalCount(*player.manager), web ? 1u : 0u) << "nothing beside the video is added";
        EXPECT_EQ(player.mpv().getDouble("sub-delay"), 0.0) << "no kept delay for a handed-over item";
    }
    EXPECT_EQ(fake.requestCount("/handed.srt"), 1u) << "only the web address was read";
}

// Server subtitle links carry the access token in their query; a failed one is logged without it.
TEST(NewItemSubtitles, AFailedServerSubtitleIsLoggedWithoutItsToken) {
    HttpFake fake;
    fake.route("/Videos/ep/src/Subtitles/2/Stream.srt", HttpFake::Response::withStatus(404));
    auto systemLog = std::make_shared<CapturedSystemLog>();
    CXLogger::configure({systemLog, FileManager::defaultManager().cachesDirectory() + "/Logs"});
    ChoiceSettings settings;
    settings.set("subtitleAutoloadTypeMPV", int64_t{1}).set("enableAutoloadFirstInternalSubtitle", false);
    auto item = choiceItem();
    item.isFromMediaServer = true;
    // The token stands in the query under two names, so removing just one of the parameters would
    // still leave it in the line.
    const std::string link = fake.url("/Videos/ep/src/Subtitles/2/Stream.srt") + "?X-Emby-Token=secret-tok&api_key=secret-tok";
    Loaded player(item, [&](MPVPlayerManager& m) { m.mediaServerExternalSubtitleList = {{std::string("ep.srt"), link}}; });
    // Gives the first matching line as a copy, or nothing while it has not been written yet. The
    // failure can be logged after the video has loaded, hence the polling below.
    auto failedLine = [&]() -> std::optional<std::string> {
        for (const auto& line : systemLog->lines())
            if (line.find("Unsupported sub: ") != std::string::npos) return line;
        return std::nullopt;
    };
    EXPECT_TRUE(Player::waitFor([&] { return failedLine().has_value(); }));
    auto line = failedLine();
    // The logger is put back before the assertions, because ASSERT_TRUE leaves the test when it
    // fails and later tests would then go on writing into this one's log.
    CXLogger::reset();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->find("secret-tok"), std::string::npos) << *line;
    EXPECT_NE(line->find("/Videos/ep/src/Subtitles/2/Stream.srt"), std::string::npos) << "the link is still named";
}

// Three entries are offered, the middle one without an address. With nothing remembered the first
// link is selected and the second merely listed. A remembered link is found by its address, and it
// is the last entry, so it cannot be mistaken for the automatic choice.
TEST(NewItemSubtitles, ServerSubtitlesSelectTheRememberedOneOrOnlyTheFirstAutomatically) {
    HttpFake fake;
    for (const char* name : {"/one.srt", "/two.srt"})
        fake.route(name, HttpFake::Response::text("1\n00:00:00,000 --> 00:00:01,000\nHi\n"));
    struct Case {
        const char* what;
        std::optional<std::string> rememberedOnline;
        const char* expectedSelected;
    };
    const Case cases[] = {
        {"the first one automatically", std::nullopt, "/one.srt"},
        {"the remembered online subtitle", "/two.srt", "/two.srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChoiceSettings settings;
        settings.set("subtitleAutoloadTypeMPV", int64_t{1}).set("enableAutoloadFirstInternalSubtitle", false);
        auto item = choiceItem();
        item.isFromMediaServer = true;
        if (c.rememberedOnline) {
            LastLoadSubtitle remembered;
            // The table keeps just the path, since the full address is known only once the fake
            // server runs.
            remembered.url = fake.url(*c.rememberedOnline);
            remembered.isOnline = true;
            item.lastLoadMainSubtitle = remembered;
        }
        Loaded player(item, [&](MPVPlayerManager& m) {
            m.mediaServerExternalSubtitleList = {{std::string("One"), fake.url("/one.srt")},
                                                 {std::string("None"), std::nullopt},
                                                 {std::string("Two"), fake.url("/two.srt")}};
        });
        // Fetched by the app first: the choice comes when the engine has the copies.
        ASSERT_TRUE(Player::waitFor([&] {
            auto main = player.manager->mainSubtitleId();
            return main && main->isExternal;
        }));
        auto main = player.manager->mainSubtitleId();
        // The track is reported under its server link even though the engine reads the app's copy.
        // Matching a remembered subtitle on a later play depends on that.
        EXPECT_EQ(main->externalFilePath, fake.url(c.expectedSelected));
        EXPECT_EQ(externalCount(*player.manager), 2u) << "both links, the one without an address left out";
        // The selection is also noted on the current item as an online subtitle, in the automatic
        // case too, where nothing was remembered beforehand.
        ASSERT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle);
        EXPECT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle->isOnline);
    }
}

} // namespace

namespace {

// Both loading types list the lone file, but the name decides whether it is switched on:
// "episode.srt" fits "episode.mkv" and "other.srt" does not. Being the only candidate is not
// enough.
TEST(NewItemSubtitles, ALoneFolderSubtitleOfAnotherVideoIsOnlyListed) {
    struct Case {
        const char* what;
        int64_t autoloadType;
        const char* file;
        bool switchedOn;
    };
    const Case cases[] = {
        {"same-name loading: another video's lone file is listed only", 1, "other.srt", false},
        {"same-name loading: a lone file named like the video is switched on", 1, "episode.srt", true},
        {"whole folder: another video's lone file is listed only", 2, "other.srt", false},
        {"whole folder: a lone file named like the video is switched on", 2, "episode.srt", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChoiceSettings settings;
        // With the first-embedded rule off, no embedded track steps in when the file is passed
        // over, so the id checked below must be 0.
        settings.set("subtitleAutoloadTypeMPV", c.autoloadType).set("enableAutoloadFirstInternalSubtitle", false);
        DocumentsFolder folder;
        const auto beside = folder.write(c.file);
        Loaded player(choiceItem(), [&](MPVPlayerManager& m) { m.sameFolderSubtitleList = {folder.absolute(beside)}; });
        EXPECT_EQ(externalCount(*player.manager), 1u) << "listed in every case";
        auto main = player.manager->mainSubtitleId();
        const bool on = main && main->isExternal;
        EXPECT_EQ(on, c.switchedOn);
        if (!c.switchedOn) {
            EXPECT_EQ(player.mpv().getInt("sid"), 0);
        }
    }
}

} // namespace

namespace {

// A file handed to the app comes with no folder listing: the engine loads the subtitles beside
// it itself, and only one named like the video may be switched on, as for a file of the list.
TEST(NewItemSubtitles, AHandedOverFileGetsOnlyASubtitleNamedLikeIt) {
    for (bool ownSubtitle : {false, true}) {
        SCOPED_TRACE(ownSubtitle ? "with its own subtitle" : "only another film's subtitle");
        ChoiceSettings settings;
        settings.set("subtitleAutoloadTypeMPV", int64_t{2}).set("enableAutoloadFirstInternalSubtitle", false);
        const fs::path folder = fs::temp_directory_path() / ("lumora-handed-" + UUID().uuidString());
        fs::create_directories(folder);
        // Declared before the player, so the folder is removed after the player has gone, and also
        // when an assertion leaves the round early.
        struct Remove {
            fs::path folder;
            ~Remove() {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
            }
        } remove{folder};
        // The video's name has a dot inside its stem, "Small.540x960", so the comparison must drop
        // just the last extension. The other film's subtitle is there in both rounds, and the
        // video's own one in the second.
        fs::copy_file(MediaFixtures::h264AacMp4(), folder / "Small.540x960.mp4");
        fs::copy_file(MediaFixtures::h264AacMkv(), folder / "The.Matrix.1999.1080p.mkv");
        fs::copy_file(MediaFixtures::srtFile(), folder / "The.Matrix.1999.1080p.srt");
        if (ownSubtitle) fs::copy_file(MediaFixtures::srtFile(), folder / "Small.540x960.srt");

        const std::string video = (folder / "Small.540x960.mp4").string();
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(video));
        item.path = video;
        item.fileName = "Small.540x960.mp4";
        // A plain player is used because the engine option has to be set before load(), when the
        // engine has not yet looked through the folder.
        Player player;
        // The engine's own loading of the folder's subtitles, as the app sets it.
        player.mpv().setString("sub-auto", "all");
        player.manager->load(item);
        ASSERT_TRUE(Player::waitFor([&] { return player.manager->isVideoLoaded.load(); }));
        // One external track, the other film's, in the first round and two in the second. This
        // rules out passing the checks below merely because the engine found nothing.
        ASSERT_EQ(externalCount(*player.manager), ownSubtitle ? 2u : 1u)
            << "the folder's subtitles are listed";
        auto main = player.manager->mainSubtitleId();
        if (ownSubtitle) {
            ASSERT_TRUE(main);
            EXPECT_EQ(main->externalFilePath, (folder / "Small.540x960.srt").string());
        } else {
            EXPECT_FALSE(main && main->isExternal) << "another film's subtitle was switched on";
            EXPECT_EQ(player.mpv().getInt("sid"), 0);
        }
    }
}

} // namespace
