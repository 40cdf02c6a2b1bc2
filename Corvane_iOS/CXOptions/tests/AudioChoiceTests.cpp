// Which audio stream the core opens: the remembered index, the season's remembered title, the
// preferred language with the Chinese-variant rules; and where choices are remembered.

#include "Corvane_iOS/CXOptions/tests/TrackChoiceSupport.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/ChineseVariants.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "Platform/Foundation/FileManager.h"

#include <fstream>

namespace {

// Both ids come from literals that must be well-formed: the result of fromString is dereferenced
// unchecked, before any test runs.
const UUID kServer = *UUID::fromString("CCCCCCCC-0000-4000-8000-000000000003");
const UUID kSource = *UUID::fromString("BBBBBBBB-0000-4000-8000-000000000002");

// Remembered choices live in stores shared by the whole process, so they are cleared on both sides
// of a test. A record left behind would outrank the language in the next test. Tests whose answer
// depends on the preferred language set it themselves before asking.
class AudioChoice : public ::testing::Test {
protected:
    void SetUp() override { clearRememberedChoices(); }
    void TearDown() override { clearRememberedChoices(); }

    // Makes a bare item: no server, season or library id is set here, so nothing but its own index
    // or the language can decide. Tests add the field that ties the item to a store. Each call
    // gives new options, so a choice cannot travel from one to the next inside the object.
    static std::shared_ptr<CXOptions> optionsFor(const std::string& path) {
        auto options = std::make_shared<CXOptions>();
        options->playableMediaItem = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
        return options;
    }
    // An item of an Emby-type server, version "v1", with a client that knows its server.
    static std::shared_ptr<CXOptions> serverOptionsFor(const std::string& path) {
        auto options = optionsFor(path);
        // Replaces the file URL. The fixture file still supplies the streams, which tests probe
        // separately, while this address supplies the text of the record's key.
        options->playableMediaItem->url =
            *URL::string("http://media.invalid/Videos/9/stream.mkv?api_key=secret");
        options->playableMediaItem->isFromMediaServer = true;
        // The version is part of the record's key, so two versions under one address are
        // remembered apart. Without it no record can be made.
        options->playableMediaItem->mediaServerMediaSourceId = "v1";
        // No request is sent: a closed loopback port is enough.
        options->mediaServerFileProvider = MediaServerFileProvider::make(
            *URL::string("http://127.0.0.1:9/emby"), std::nullopt, "Lumora_iOS", "iPhone", "device-1", "1.0",
            std::nullopt, std::nullopt);
        // The id is set by hand because no server answers here; it comes back as the mediaServerId
        // of the record.
        options->mediaServerFileProvider->setMediaServerId(kServer);
        return options;
    }
    // Index is the zero-based position in the probed list and must lie inside it, as the access is
    // unchecked. What gets remembered is one higher: position 1 is stored as 2.
    static SelectedAudioTrack chosen(const ProbedStreams& streams, int index) {
        return {index, streams.list[index]};
    }
};

TEST(ChineseVariantWords, LatinWordsCountWholeChineseWordsAnywhere) {
    // A name can count for one variant or for neither. Latin words need a boundary on both sides,
    // and an underscore is one: "zh_tw" counts as Traditional, while the same two letters in
    // "Network" do not. Chinese words are found without boundaries, as in "国语简中字幕".
    struct Case {
        const char* name;
        bool simplified, traditional;
    } cases[] = {
        {"Simplified Chinese", true, false},
        {"[Chinese] 简体中文", true, false},
        {"国语简中字幕", true, false},
        {"Traditional", false, true},
        {"粤语", false, true},
        {"HK Cantonese", false, true},
        {"Chinese (TW)", false, true},
        {"zh_tw", false, true},
        {"[English] Two Channels", false, false}, // "tw" inside a word
        {"Network Stereo", false, false},
        {"Cantonese 粵語", false, true},
        {"English", false, false},
    };
    // Both questions are put to each name, so a word that slips into the wrong list fails here
    // even when the right list still matches.
    for (auto& c : cases) {
        EXPECT_EQ(hasSimplifiedChineseTitleWord(c.name), c.simplified) << c.name;
        EXPECT_EQ(hasTraditionalChineseTitleWord(c.name), c.traditional) << c.name;
    }
    // A bare Chinese code with no variant counts as Simplified, and "ZHO" shows that case does not
    // matter.
    for (const char* code : {"zh-Hans", "zh", "chi", "ZHO", "chs", "zhi"})
        EXPECT_TRUE(isSimplifiedChineseLanguage(code) && !isTraditionalChineseLanguage(code)) << code;
    // A region after the variant, as in "zh-hant-tw", does not hide it.
    for (const char* code : {"zh-Hant", "cht", "zh-hant-tw"})
        EXPECT_TRUE(isTraditionalChineseLanguage(code) && !isSimplifiedChineseLanguage(code)) << code;
    // "und" belongs to neither variant, so a stream tagged that way can be recognised as Chinese
    // through its title alone.
    for (const char* code : {"eng", "jpn", "und", "zht"})
        EXPECT_FALSE(isSimplifiedChineseLanguage(code) || isTraditionalChineseLanguage(code)) << code;
}

// The preferred language decides when nothing is remembered: the streams are those the core
// makes from generated files with these tags.
TEST_F(AudioChoice, PreferredLanguageWithTheChineseVariantRules) {
    // The expected value is the zero-based place of the stream in the order the tracks are listed
    // in audio.
    struct Case {
        const char* name;
        std::vector<AudioTrackSpec> audio;
        ArdoSubtitleLanguage preferred;
        int expected;
    };
    // For Traditional the whole list is searched before Simplified is accepted. With chi at 0 and
    // cht at 1 the answer is 1, although a Chinese stream comes earlier; with jpn and chi no
    // Traditional stream exists, so the Simplified one at 1 is taken. When no language fits, the
    // answer is 0 and the default flag of a later stream has no say.
    const Case cases[] = {
        {"English among eng, jpn", {track("eng"), track("jpn")}, kEnglish, 0},
        {"Japanese among eng, jpn", {track("eng"), track("jpn")}, kJapanese, 1},
        {"no match: the first stream, also when a later one is the default",
         {track("eng"),
          [] {
              auto t = track("jpn");
              t.isDefault = true;
              return t;
          }()},
         kFrench,
         0},
        {"Simplified finds chi", {track("jpn"), track("chi")}, subtitleLanguageIdChi(), 1},
        {"Traditional wins over an earlier Simplified stream",
         {track("chi", "国语"), track("cht", "粤语")},
         subtitleLanguageIdZht(),
         1},
        {"Traditional falls back to Simplified", {track("jpn"), track("chi")}, subtitleLanguageIdZht(), 1},
        {"a Simplified title word with an undefined language",
         {track("eng"), track("und", "简体中文")},
         subtitleLanguageIdChi(),
         1},
        {"zh-Hant is Traditional", {track("eng"), track("zh-Hant")}, subtitleLanguageIdZht(), 1},
        {"an English title holding \"tw\" inside a word is not Traditional",
         {track("eng", "Two Channels"), track("cht")},
         subtitleLanguageIdZht(),
         1},
        {"Chinese preferred, no Chinese stream: the language walk, then the first",
         {track("eng"), track("jpn")},
         subtitleLanguageIdChi(),
         0},
        {"untagged streams", {track(""), track("")}, kEnglish, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXSettings::setDefaultAudioTrackLanguage(c.preferred);
        auto path = audioFixture(c.audio);
        ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
        // The expected positions mean something only if the probe found each generated track, so a
        // differing count ends the test here.
        ASSERT_EQ(streams.list.size(), c.audio.size());
        EXPECT_EQ(optionsFor(path)->preferredAudioStreamId(streams.list, std::nullopt), c.expected);
    }
}

// The tests around this one ask preferredAudioStreamId() directly. This one goes through
// setupOptions() and a real open, so it also fails if the core does not follow the answer.
TEST_F(AudioChoice, TheCoreOpensTheChosenStream) {
    struct Case {
        const char* name;
        std::vector<AudioTrackSpec> audio;
        ArdoSubtitleLanguage preferred;
        std::optional<int64_t> remembered;
        int expected;
    };
    // The remembered index counts from one: 3 means position 2, the chi stream, although the
    // preferred Japanese sits at 1.
    const Case cases[] = {
        {"the preferred language", {track("eng"), track("jpn"), track("chi")}, kJapanese, std::nullopt, 1},
        {"the Traditional variant",
         {track("chi", "国语"), track("eng"), track("cht", "粤语")},
         subtitleLanguageIdZht(),
         std::nullopt,
         2},
        {"the remembered index over the language",
         {track("eng"), track("jpn"), track("chi")},
         kJapanese,
         3,
         2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CXSettings::setDefaultAudioTrackLanguage(c.preferred);
        auto options = optionsFor(audioFixture(c.audio));
        // Has to be in place before setupOptions() and the open, since the stream is chosen while
        // the core opens the file.
        options->playableMediaItem->lastLoadAudioIndex = c.remembered;
        options->setupOptions();
        CoreOpen open(options);
        ASSERT_TRUE(open.ready());
        // Comparing optionals makes "no audio stream enabled" a failure of its own instead of a
        // number that might match.
        EXPECT_EQ(open.enabled(AVMEDIA_TYPE_AUDIO), std::optional<int>(c.expected));
    }
}

// The remembered index counts from one. With eng, fre, jpn and Japanese preferred, 2 gives
// position 1, the French stream. 5 is past the three streams and gives 0, not the language's 2. 0
// and -1 count as nothing remembered, like an empty value, so the language gives 2.
TEST_F(AudioChoice, ARememberedIndexWinsAndOutOfRangeMeansTheFirst) {
    CXSettings::setDefaultAudioTrackLanguage(kJapanese);
    auto path = audioFixture({track("eng"), track("fre"), track("jpn")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    struct Case {
        std::optional<int64_t> remembered;
        int expected;
    } cases[] = {{2, 1}, {5, 0}, {0, 2}, {-1, 2}, {std::nullopt, 2}};
    for (auto& c : cases) {
        auto options = optionsFor(path);
        options->playableMediaItem->lastLoadAudioIndex = c.remembered;
        EXPECT_EQ(options->preferredAudioStreamId(streams.list, std::nullopt), c.expected)
            << "remembered " << c.remembered.value_or(-99);
    }

    // Out of range with only two streams: the first, not the language's.
    ProbedStreams two(audioFixture({track("eng"), track("jpn")}), AVMEDIA_TYPE_AUDIO);
    // The item's file has three streams but the list handed in has two: the range is judged by
    // that list. Japanese would give 1 here, so 0 shows that the language was not asked.
    auto options = optionsFor(path);
    options->playableMediaItem->lastLoadAudioIndex = 5;
    EXPECT_EQ(options->preferredAudioStreamId(two.list, std::nullopt), 0);
}

// The existence of a server record settles where the index is looked up. Once there is one, the
// item's own index no longer counts, even if the record holds none.
TEST_F(AudioChoice, AServersRecordDecidesEvenWhenItRemembersNothing) {
    CXSettings::setDefaultAudioTrackLanguage(kJapanese);
    auto path = audioFixture({track("eng"), track("fre"), track("jpn")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    auto options = serverOptionsFor(path);
    options->playableMediaItem->lastLoadAudioIndex = 2;

    // Making the record does not store it: the first lookup below still finds none and uses the
    // item's index, 2, which is position 1. The same object is saved later as a record without an
    // index.
    auto key = options->makeCachedPlayedMediaServerItem(*options->playableMediaItem);
    ASSERT_TRUE(key);
    // The key is the address without its query, then " - " and the version, so the api_key does
    // not end up in the stored text.
    EXPECT_EQ(key->mediaServerItemKey, "http://media.invalid/Videos/9/stream.mkv - v1");
    EXPECT_EQ(key->mediaServerId, kServer);

    // No record yet: the item's own index.
    EXPECT_EQ(options->preferredAudioStreamId(streams.list, std::nullopt), 1);
    // A record without an index: the item's own is left aside, the language decides.
    SharedSettings::savePlayedMediaServerItem(*key);
    EXPECT_EQ(options->preferredAudioStreamId(streams.list, std::nullopt), 2);

    // Without a source id, or without any client, there is no server record.
    auto noSource = serverOptionsFor(path);
    noSource->playableMediaItem->mediaServerMediaSourceId.reset();
    EXPECT_FALSE(noSource->makeCachedPlayedMediaServerItem(*noSource->playableMediaItem));
    auto noClient = serverOptionsFor(path);
    noClient->mediaServerFileProvider.reset();
    EXPECT_FALSE(noClient->makeCachedPlayedMediaServerItem(*noClient->playableMediaItem));
    // A Plex client without a server id gives none, whatever the other client says.
    auto plex = serverOptionsFor(path);
    plex->plexServerFileProvider = PlexServerFileProvider::make(*URL::string("http://127.0.0.1:1"), {}, {}, {}, {},
                                                                {}, {}, {});
    EXPECT_FALSE(plex->makeCachedPlayedMediaServerItem(*plex->playableMediaItem));
}

// Choices land in the store that fits the item, one record per key, and survive a restart.
TEST_F(AudioChoice, ChoicesAreRememberedPerServerVersionAndSurviveARestart) {
    // Two streams are enough: the choice is position 1, kept as 2, and a preference for English
    // would give 0.
    auto path = audioFixture({track("eng"), track("jpn", "Commentary")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    {
        // These options go away at the end of the block, so what is checked afterwards comes from
        // the store and not from them.
        auto options = serverOptionsFor(path);
        options->rememberAudioTrack(chosen(streams, 1));
        options->rememberAudioTrack(chosen(streams, 1));
        EXPECT_EQ(options->playableMediaItem->lastLoadAudioIndex, 2);
        // Comes after a real choice so that there is something to lose: an empty selection must
        // not erase the remembered 2.
        options->rememberAudioTrack(std::nullopt);
        EXPECT_EQ(options->playableMediaItem->lastLoadAudioIndex, 2) << "no track changes nothing";
    }
    auto stored = SharedSettings::playedMediaServerItems();
    ASSERT_EQ(stored.size(), 1u) << "one record per key, updated in place";
    EXPECT_EQ(stored[0].lastLoadAudioIndex, 2);

    restartRememberedState();
    // English alone would pick position 0. The new item has no index of its own, so the answer 1
    // can come only from the stored record.
    CXSettings::setDefaultAudioTrackLanguage(kEnglish);
    auto fresh = serverOptionsFor(path); // the item itself remembers nothing
    EXPECT_EQ(fresh->preferredAudioStreamId(streams.list, std::nullopt), 1);
}

// A season remembers the name of a stream instead of its index, because episodes may order their
// streams differently. The record belongs to the show, the season and the file source together.
TEST_F(AudioChoice, AnEpisodesChoiceIsUsedByItsSeasonByExactName) {
    CXSettings::setDefaultAudioTrackLanguage(kEnglish);
    // Each call builds separate options, so a choice made for one episode can reach another only
    // through the season's record.
    auto episode = [](const std::string& path) {
        auto options = std::make_shared<CXOptions>();
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
        item.tvInfoId = "show-1";
        item.seasonNumber = 2;
        item.fileSourceId = kSource;
        options->playableMediaItem = item;
        return options;
    };
    // Both streams are English, so the language cannot tell them apart and would take the first;
    // the choice is the second.
    auto first = audioFixture({track("eng", "Main"), track("eng", "Commentary")});
    ProbedStreams firstStreams(first, AVMEDIA_TYPE_AUDIO);
    episode(first)->rememberAudioTrack(chosen(firstStreams, 1));
    auto seasons = SharedSettings::playedTVItems();
    ASSERT_EQ(seasons.size(), 1u);
    // The stored text is what name() gives, the same form that the streams of a later episode are
    // compared in.
    EXPECT_EQ(seasons[0].lastLoadAudioTitle, firstStreams.list[1]->name());
    restartRememberedState();

    // The next episode numbers its streams differently; the name finds the stream.
    auto second =
        audioFixture({track("eng", "Commentary"), track("eng", "Main"), track("eng", "commentary")});
    ProbedStreams secondStreams(second, AVMEDIA_TYPE_AUDIO);
    // The choice was made at position 1, which is "Main" in this file. Looking for the name gives
    // 0 instead.
    EXPECT_EQ(episode(second)->preferredAudioStreamId(secondStreams.list, std::nullopt), 0);

    // Another case of the name does not match: the language decides.
    auto third = audioFixture({track("jpn"), track("eng", "commentary")});
    ProbedStreams thirdStreams(third, AVMEDIA_TYPE_AUDIO);
    // No stream bears the stored name exactly, so English passes over the Japanese stream at 0 and
    // takes 1.
    EXPECT_EQ(episode(third)->preferredAudioStreamId(thirdStreams.list, std::nullopt), 1);

    // Another season keeps its own choice.
    auto other = episode(second);
    // Only the season number differs from the episode above, and no choice was stored for season
    // 3. The language decides for both lists: 0 where the first stream is English, 1 where
    // Japanese comes first.
    other->playableMediaItem->seasonNumber = 3;
    EXPECT_EQ(other->preferredAudioStreamId(secondStreams.list, std::nullopt), 0);
    ProbedStreams jpnFirst(third, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(other->preferredAudioStreamId(jpnFirst.list, std::nullopt), 1);
}

// A library item's choice reaches the real store; an item outside the library keeps it in its
// copy only.
TEST_F(AudioChoice, ALibraryItemsChoicesReachTheLibrary) {
    auto& store = LocalDBManager::shared();
    std::string documents = FileManager::defaultManager().documentsDirectory();
    // The order is fixed by the ids: the account first, then the source that takes it, then the
    // entry that carries the ids of both.
    auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "audio-" + UUID().uuidString(),
                                               documents, std::nullopt);
    ASSERT_TRUE(account.ok());
    auto source = store.addFileSource("Documents", documents, *account, std::nullopt);
    ASSERT_TRUE(source.ok());
    MediaItem entry;
    entry.type = MediaType::Video;
    // A name of its own: the library keeps one entry per path of a source.
    std::string name = UUID().uuidString() + "-audio-choice.mkv";
    entry.fileName = name;
    // No file of this name is created. The streams come from a separate fixture, and its URL is
    // handed in when the entry is turned back into a playable item.
    entry.path = "/" + name;
    entry.realPath = entry.path;
    entry.fileSourceID = source->id;
    entry.fileSourceProviderID = source->providerId;
    entry.fileSourceProviderType = FileSourceProviderType::Local;
    entry.localInfo = MediaItemLocalInfo{};
    auto tile = store.saveNewMediaItem(entry, std::nullopt, std::nullopt, true);
    // Two things are checked: that the save succeeded and that it returned an entry. Either can
    // fail without the other.
    ASSERT_TRUE(tile.ok() && *tile);
    UUID id = (*tile)->mediaItemID;
    // A failed fetch and a missing entry both become an empty value, so the wait below can simply
    // ask again.
    auto stored = [&] {
        auto item = store.fetchMediaItem(id, false);
        return item.ok() && *item ? std::optional<MediaItem>(**item) : std::nullopt;
    };

    auto path = audioFixture({track("eng"), track("jpn")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    auto options = optionsFor(path);
    // This id ties the item to the library entry and must be set before the choices are made.
    options->playableMediaItem->mediaItemId = id;
    // The audio choice and the subtitle choice are made one right after the other, and the second
    // write must leave the first in place.
    options->rememberAudioTrack(chosen(streams, 1));
    LastLoadSubtitle embedded;
    embedded.internalId = 2;
    options->rememberMainSubtitle(embedded);
    // Read back the way the next launch reads it: the playable item made from the entry.
    auto reopened = [&] {
        auto item = stored();
        return item ? std::optional<PlayableMediaItem>(
                          PlayableMediaItem::fromMediaItem(*item, URL::fileURLWithPath(path)))
                    : std::nullopt;
    };
    // The choices may reach the store after the calls return, so the main loop runs until one
    // reading shows both or the time is up. Position 1 has to appear as index 2.
    ASSERT_TRUE(MainLoop::runUntil(
        [&]() -> bool {
            auto item = reopened();
            return item && item->lastLoadAudioIndex == 2 && item->lastLoadMainSubtitle &&
                   item->lastLoadMainSubtitle->internalId == 2;
        },
        kTrackWait));
    EXPECT_TRUE(SharedSettings::playedMediaServerItems().empty()) << "a library item has no server record";

    auto loose = optionsFor(path);
    loose->rememberAudioTrack(chosen(streams, 0));
    // Position 0 is kept as 1, so choosing the first stream differs from 0, which counts as
    // nothing remembered.
    EXPECT_EQ(loose->playableMediaItem->lastLoadAudioIndex, 1);
    EXPECT_TRUE(SharedSettings::playedMediaServerItems().empty());
}

TEST_F(AudioChoice, WithoutAnItemNothingIsRemembered) {
    auto path = audioFixture({track("eng"), track("jpn")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    // The playable item is left unset, so there is no key, season or library id to store a choice
    // under.
    auto options = std::make_shared<CXOptions>();
    options->rememberAudioTrack(chosen(streams, 1));
    options->rememberExternalSubtitle(FileManager::defaultManager().documentsDirectory() +
                                      "/Online_Subs/x.srt");
    EXPECT_FALSE(options->rememberedAudioIndex());
    EXPECT_TRUE(SharedSettings::playedMediaServerItems().empty());
    EXPECT_TRUE(SharedSettings::playedTVItems().empty());
    // Asks for the raw entry under the store's key: it must be absent, which is stricter than a
    // store that is there but empty.
    EXPECT_FALSE(UserDefaults::standard()->object(ArdoSubtitleCacher::storeKey))
        << "not even the subtitle store";
    // The choice of a stream still works without an item: with nothing to look up, the language
    // gives position 1.
    CXSettings::setDefaultAudioTrackLanguage(kJapanese);
    EXPECT_EQ(options->preferredAudioStreamId(streams.list, std::nullopt), 1);
}

// Overlapping choices from several threads each read, change and write the list as one step.
TEST_F(AudioChoice, ChoicesMadeAtOnceLoseNothing) {
    auto path = audioFixture({track("eng"), track("jpn")});
    ProbedStreams streams(path, AVMEDIA_TYPE_AUDIO);
    constexpr int kItems = 12;
    std::vector<std::shared_ptr<CXOptions>> all;
    for (int i = 0; i < kItems; ++i) {
        auto options = serverOptionsFor(path);
        // A version of its own gives each item its own key. With a shared key the calls would
        // update a single record and the count would say nothing.
        options->playableMediaItem->mediaServerMediaSourceId = "v" + std::to_string(i);
        all.push_back(options);
    }
    // Returns after all the blocks have finished, so the list can be read right away without
    // waiting.
    DispatchQueue::concurrentPerform(kItems,
                                     [&](size_t i) { all[i]->rememberAudioTrack(chosen(streams, 1)); });
    auto stored = SharedSettings::playedMediaServerItems();
    EXPECT_EQ(stored.size(), static_cast<size_t>(kItems));
    for (auto& record : stored)
        EXPECT_EQ(record.lastLoadAudioIndex, 2);
}

} // namespace
