// Which external subtitles the core screen gets, which subtitle it starts with, and how a choice
// in the player is remembered (downloads saved into Online_Subs under a safe, free name).

#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/CXOptions/tests/TrackChoiceSupport.h"
#include "KZPlayerCore/Player/KZMediaStream.h"
#include "KZPlayerCore/Subtitles/SubtitleManager.h"
#include "KZPlayerCore/Subtitles/URLSubtitleInfo.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/support/HttpFake.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// Root of the relative paths in these tests: the subtitle store keeps "/Online_Subs/x.srt", and
// the file itself lies at this directory plus that string.
std::string documents() {
    return FileManager::defaultManager().documentsDirectory();
}

// Each test prepares an item's subtitle sources and settings, then asks CXOptions either for the
// list of external subtitles or for the one to start with. Remembered choices and downloads live
// in shared state and on disk, so both are cleared before and after a test.
class SubtitleChoice : public ::testing::Test {
protected:
    std::vector<std::string> written;

    void SetUp() override {
        clearRememberedChoices();
        // Leftover downloads would occupy names, and the tests of free names rely on the first
        // choice still being free.
        fs::remove_all(documents() + "/Online_Subs");
    }
    void TearDown() override {
        clearRememberedChoices();
        for (auto& path : written)
            fs::remove_all(path);
        fs::remove_all(documents() + "/Online_Subs");
    }
    // A subtitle file under Documents.
    std::string file(const std::string& relative,
                     const std::string& text = "1\n00:00:00,500 --> 00:00:01,500\nHi\n") {
        // The relative path has to begin with a slash, as nothing is put between the two parts.
        // The store takes the same relative form, while the folder list takes the absolute path
        // returned here.
        std::string path = documents() + relative;
        // Opening a file for writing creates no folders, so without this the write would fail
        // silently and the subtitle would be missing.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << text;
        written.push_back(path);
        return path;
    }
    // The item is made from the file's URL, so options built twice for one video can find the same
    // stored downloads through its cache key.
    static std::shared_ptr<CXOptions> optionsFor(const std::string& videoPath) {
        auto options = std::make_shared<CXOptions>();
        options->playableMediaItem = PlayableMediaItem::fromURL(URL::fileURLWithPath(videoPath));
        return options;
    }
    // What the core screen does once the media is open: one entry per external parameter beside
    // the embedded streams, then the hook.
    static std::vector<std::shared_ptr<SubtitleInfo>> screenInfos(CXOptions& options,
                                                                  const ProbedStreams& embedded) {
        // Embedded streams come first and keep their own objects, which is what lets chosen()
        // recognise them by pointer. The external ones follow in the order
        // externalSubtitleParams() gives.
        std::vector<std::shared_ptr<SubtitleInfo>> infos(embedded.list.begin(), embedded.list.end());
        for (auto& param : options.externalSubtitleParams())
            infos.push_back(std::make_shared<URLSubtitleInfo>(
                param.url.absoluteString(), param.name.value_or(param.url.lastPathComponent()), param.url,
                param.headers, "", 0, "", ""));
        return infos;
    }
    // A readable label of the chosen subtitle: an embedded stream's position, or a file's name.
    static std::string chosen(CXOptions& options, const ProbedStreams& embedded) {
        // The hook gets the complete list and answers with one of its entries or with nothing.
        auto answer = options.preferredSubtitleInfo(screenInfos(options, embedded), std::nullopt);
        if (!answer) return "none";
        // Compares pointers, not contents: the entries in the list are the very objects held by
        // the probe, so a match gives the stream's position, counted from 0.
        for (size_t i = 0; i < embedded.list.size(); ++i)
            if (answer == embedded.list[i]) return "embedded " + std::to_string(i);
        auto info = std::dynamic_pointer_cast<URLSubtitleInfo>(answer);
        return info ? info->downloadURL().lastPathComponent() : "?";
    }
    static SubtitleTrackSpec sub(std::string codec, std::string language, std::string title = {}) {
        return SubtitleTrackSpec(std::move(codec), std::move(language), std::move(title));
    }
};

TEST_F(SubtitleChoice, ExternalSubtitlesInTheirOrderWithDeadDownloadsPruned) {
    auto options = optionsFor(audioFixture({track("eng")}));
    // A reference into the options, so what the test sets on the item below is seen by the next
    // call on the options.
    auto& item = *options->playableMediaItem;
    std::string key = item.cacheKey();
    std::string kept = file("/Online_Subs/kept.srt");
    std::string beside = file("/Movies/beside.srt");
    std::string both = file("/Movies/both.srt");
    // One entry for each outcome: a file that exists, one that does not, one that is also in the
    // folder list, and a web address, which the store does not take.
    ArdoSubtitleCacher::shared().addSubtitles({"/Online_Subs/kept.srt", "/Online_Subs/gone.srt",
                                               "/Movies/both.srt", "https://subs.invalid/never.srt"},
                                              key);
    // The second file is also among the stored downloads. It must appear once, at its place there,
    // so just the first one is left for the folder's part of the list.
    options->sameFolderSubtitleList = {beside, both};
    OpenWithParams request;
    request.urlString = "https://video.invalid/v.mkv";
    // The address is already percent-encoded and must come out the same; encoding it again would
    // turn %20 into %2520.
    request.subtitleString = "https://subs.invalid/open%20with.srt";
    item.openWithInfo = request;
    item.isAliyunStream = true;
    // The second track has no language and is expected under the name "udn", while the first is
    // named by its code. The drive and server flags are both set so that all sources contribute to
    // a single list.
    options->cloudDriveSubtitleList = {
        {*URL::string("https://drive.invalid/zh.vtt"), CloudDriveStatus::finished, "chi"},
        {*URL::string("https://drive.invalid/x.vtt"), CloudDriveStatus::finished, std::nullopt}};
    item.isFromMediaServer = true;
    // An address that cannot be parsed and a missing one are skipped. A missing name is no reason
    // to skip, so the last entry stays and has no name.
    options->mediaServerExternalSubtitleList = {{"English", "https://server.invalid/en.srt"},
                                                {"Broken", "http://[not an address"},
                                                {"No address", std::nullopt},
                                                {std::nullopt, "https://server.invalid/unnamed.srt"}};

    auto params = options->externalSubtitleParams();
    std::vector<std::string> urls, names;
    for (auto& p : params) {
        // Files are compared by path and web addresses by their full text, so one list of strings
        // can check the order across both kinds.
        urls.push_back(p.url.isFileURL() ? p.url.path() : p.url.absoluteString());
        names.push_back(p.name.value_or("-"));
        EXPECT_TRUE(p.headers.empty());
    }
    // The order is the open-with subtitle, stored downloads, the folder's remaining files, the
    // drive's tracks and then the server's subtitles, eight in all.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://subs.invalid/open%20with.srt", kept, both, beside,
                                              "https://drive.invalid/zh.vtt", "https://drive.invalid/x.vtt",
                                              "https://server.invalid/en.srt",
                                              "https://server.invalid/unnamed.srt"}));
    EXPECT_EQ(names, (std::vector<std::string>{"-", "-", "-", "-", "chi", "udn", "English", "-"}));
    EXPECT_EQ(ArdoSubtitleCacher::shared().cachedSubtitles(key),
              (std::vector<std::string>{"/Online_Subs/kept.srt", "/Movies/both.srt"}))
        << "the missing download left the store; web addresses never entered it";

    // Another app may name only a web subtitle.
    for (const char* refused :
         {"file:///etc/passwd", "ftp://subs.invalid/a.srt", "lavfi:sine", "not an address"}) {
        item.openWithInfo->subtitleString = refused;
        auto again = options->externalSubtitleParams();
        EXPECT_TRUE(again.empty() || again.front().url.absoluteString() != refused) << refused;
        // A refused address costs its own entry and nothing else: of the eight entries above,
        // seven are left.
        EXPECT_EQ(again.size(), params.size() - 1) << refused;
    }
    // Options without an item have nothing to look up and give an empty list.
    EXPECT_TRUE(std::make_shared<CXOptions>()->externalSubtitleParams().empty());
}

// A drive file's downloads filed under the key of earlier versions are found once and filed again
// under the current one.
TEST_F(SubtitleChoice, ADriveFilesDownloadsUnderTheEarlierKeyAreFiledAgain) {
    auto options = optionsFor(audioFixture({track("eng")}));
    auto& item = *options->playableMediaItem;
    // Set before the download is filed, since the earlier key is asked from the item as it stands
    // at that moment.
    item.cloudDriveFileID = "F1";
    item.path = "/p/a.mkv";
    const std::string kept = file("/Online_Subs/old.srt");
    ArdoSubtitleCacher::shared().addSubtitles({"/Online_Subs/old.srt"}, *item.legacyCacheKey());

    // Asking for the list is what moves the entry, so the store is checked after this call and not
    // before.
    auto params = options->externalSubtitleParams();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params.front().url.path(), kept);
    EXPECT_EQ(ArdoSubtitleCacher::shared().cachedSubtitles(item.cacheKey()),
              (std::vector<std::string>{"/Online_Subs/old.srt"}));
    // No value at all, not an empty list: the old key is gone from the store.
    EXPECT_FALSE(ArdoSubtitleCacher::shared().cachedSubtitles(*item.legacyCacheKey()));
    ArdoSubtitleCacher::shared().reload();
    EXPECT_TRUE(ArdoSubtitleCacher::shared().cachedSubtitles(item.cacheKey())) << "the move was saved";
}

// The start subtitle, case by case, over the streams the core makes and the entries the screen
// adds.
TEST_F(SubtitleChoice, TheStartSubtitleFollowsTheRulesInOrder) {
    // By position the streams are English 0, Chinese with a Simplified title 1, Traditional
    // Chinese 2 and Japanese 3. The expected labels use these numbers.
    auto video = audioFixture(
        {track("eng")}, {sub("srt", "eng"), sub("ass", "chi", "简体"), sub("srt", "cht"), sub("srt", "jpn")});
    ProbedStreams embedded(video, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_EQ(embedded.list.size(), 4u);
    // Written once for all cases, since the reset between cases clears choices and not this file.
    // The "gone" file that one case remembers is never created.
    file("/Online_Subs/x.srt");

    struct Case {
        const char* name;
        // Runs after the reset and the default language, so a case can override either, and it
        // writes the files it needs at that moment.
        std::function<void(CXOptions&)> setUp;
        std::string expected;
    };
    // Builds a remembered choice: a file or address by url, or an embedded stream by its id, with
    // the other left empty.
    auto remembered = [](std::optional<std::string> url, std::optional<int64_t> id, bool external) {
        LastLoadSubtitle s;
        s.url = std::move(url);
        s.internalId = id;
        s.isExternal = external;
        return s;
    };
    // Remembered embedded ids count from 1 and the labels from 0, so id 3 is expected as "embedded
    // 2". Where a remembered or external choice should win, the expected label differs from what
    // the automatic rules would give.
    const Case cases[] = {
        {"the autoload language (English) picks the English stream", [](CXOptions&) {}, "embedded 0"},
        {"an open-with subtitle wins over a remembered one",
         [&](CXOptions& o) {
             OpenWithParams request;
             request.urlString = "https://video.invalid/v.mkv";
             request.subtitleString = "https://subs.invalid/wanted.srt";
             o.playableMediaItem->openWithInfo = request;
             // Id 2 would be "embedded 1", so the expected file shows that the open-with subtitle
             // is considered first.
             o.playableMediaItem->lastLoadMainSubtitle = remembered(std::nullopt, 2, false);
         },
         "wanted.srt"},
        {"a remembered download, stored relative to Documents",
         [&](CXOptions& o) {
             // The choice must be both remembered and offered: the store entry below puts the file
             // on the screen's list, and the remembered path then points it out there.
             o.playableMediaItem->lastLoadMainSubtitle = remembered("/Online_Subs/x.srt", std::nullopt, true);
             ArdoSubtitleCacher::shared().addSubtitles({"/Online_Subs/x.srt"},
                                                       o.playableMediaItem->cacheKey());
         },
         "x.srt"},
        {"remembered embedded 3 is the third stream",
         [&](CXOptions& o) {
             o.playableMediaItem->lastLoadMainSubtitle = remembered(std::nullopt, 3, false);
         },
         "embedded 2"},
        {"remembered embedded 1 is the first stream",
         [&](CXOptions& o) {
             // The language rule alone would pick the Japanese stream at position 3. The first
             // stream can therefore only come from the memory, which also shows that id 1 is not
             // taken as position 1.
             CXSettings::setAutoloadInternalLanguage(kJapanese);
             o.playableMediaItem->lastLoadMainSubtitle = remembered(std::nullopt, 1, false);
         },
         "embedded 0"},
        {"a remembered file that is gone falls to the automatic rules",
         [&](CXOptions& o) {
             // The remembered file is neither on disk nor in the store, so no entry matches it and
             // the language decides.
             CXSettings::setAutoloadInternalLanguage(kJapanese);
             o.playableMediaItem->lastLoadMainSubtitle =
                 remembered("/Online_Subs/gone.srt", std::nullopt, true);
         },
         "embedded 3"},
        {"Traditional Chinese picks cht",
         [](CXOptions&) { CXSettings::setAutoloadInternalLanguage(subtitleLanguageIdZht()); }, "embedded 2"},
        {"Simplified Chinese picks the titled chi stream",
         [](CXOptions&) { CXSettings::setAutoloadInternalLanguage(subtitleLanguageIdChi()); }, "embedded 1"},
        {"no language match: the first stream",
         [](CXOptions&) { CXSettings::setAutoloadInternalLanguage(kFrench); }, "embedded 0"},
        {"embedded autoload off: nothing",
         [](CXOptions&) { CXDefaults::set(false, "enableAutoloadFirstInternalSubtitle"); }, "none"},
        {"loading same-name subtitles only, another video's lone file beside it is only listed",
         [&](CXOptions& o) {
             // Here 1 stands for same-name files only and, in a later case, 0 for no external
             // autoload; cases that set nothing run with the whole folder.
             ArdoDefaults::setDefaultsInt(1, "subtitleAutoloadTypeMPV");
             o.sameFolderSubtitleList = {file("/Movies/Other.srt")};
         },
         "embedded 0"},
        {"loading same-name subtitles only, a lone file named like the video is taken",
         [&](CXOptions& o) {
             ArdoDefaults::setDefaultsInt(1, "subtitleAutoloadTypeMPV");
             // The played file is a generated fixture, so the item is given a name that the
             // subtitle can be compared with.
             o.playableMediaItem->fileName = "Movie.2020.mkv";
             o.sameFolderSubtitleList = {file("/Movies/Movie.2020.srt")};
         },
         "Movie.2020.srt"},
        {"loading every subtitle of the folder, another video's lone file is only listed",
         [&](CXOptions& o) { o.sameFolderSubtitleList = {file("/Movies/Other.srt")}; }, "embedded 0"},
        {"loading every subtitle of the folder, a lone file named like the video is taken",
         [&](CXOptions& o) {
             o.playableMediaItem->fileName = "Movie.2020.mkv";
             o.sameFolderSubtitleList = {file("/Movies/Movie.2020.srt")};
         },
         "Movie.2020.srt"},
        {"loading every subtitle of the folder, a lone downloaded file is still taken",
         [&](CXOptions& o) {
             // The name does not match the video, and a lone folder file like that would merely be
             // listed; being a stored download makes the difference.
             ArdoSubtitleCacher::shared().addSubtitles({"/Online_Subs/x.srt"}, o.playableMediaItem->cacheKey());
         },
         "x.srt"},
        {"of two files the one named like the video",
         [&](CXOptions& o) {
             o.playableMediaItem->fileName = "Movie.2020.mkv";
             // The match allows for more text after the video's name: "Movie.2020.en" still
             // belongs to "Movie.2020". The other file comes first in the list, so order does not
             // explain the result.
             o.sameFolderSubtitleList = {file("/Movies/Other.srt"), file("/Movies/Movie.2020.en.srt")};
         },
         "Movie.2020.en.srt"},
        {"two files without a matching name: none of them",
         [&](CXOptions& o) {
             o.playableMediaItem->fileName = "Movie.2020.mkv";
             o.sameFolderSubtitleList = {file("/Movies/Other.srt"), file("/Movies/Another.srt")};
         },
         "embedded 0"},
        {"external autoload off: no file, an embedded one still",
         [&](CXOptions& o) {
             ArdoDefaults::setDefaultsInt(0, "subtitleAutoloadTypeMPV");
             o.sameFolderSubtitleList = {file("/Movies/Other.srt")};
         },
         "embedded 0"},
        {"a drive's transcoded tracks: the chi one",
         [&](CXOptions& o) {
             // The list of tracks counts only with this flag set, as the server list does with
             // isFromMediaServer.
             o.playableMediaItem->isAliyunStream = true;
             o.cloudDriveSubtitleList = {
                 {*URL::string("https://drive.invalid/en.vtt"), CloudDriveStatus::finished, "eng"},
                 {*URL::string("https://drive.invalid/zh.vtt"), CloudDriveStatus::finished, "chi"}};
         },
         "zh.vtt"},
        {"a drive's single track whatever its language",
         [&](CXOptions& o) {
             o.playableMediaItem->isAliyunStream = true;
             o.cloudDriveSubtitleList = {
                 {*URL::string("https://drive.invalid/en.vtt"), CloudDriveStatus::finished, "eng"}};
         },
         "en.vtt"},
        {"a server's first subtitle",
         [&](CXOptions& o) {
             o.playableMediaItem->isFromMediaServer = true;
             o.mediaServerExternalSubtitleList = {{"A", "https://server.invalid/a.srt"},
                                                  {"B", "https://server.invalid/b.srt"}};
         },
         "a.srt"},
        {"a server's subtitle chosen online last time",
         [&](CXOptions& o) {
             o.playableMediaItem->isFromMediaServer = true;
             o.mediaServerExternalSubtitleList = {{"A", "https://server.invalid/a.srt"},
                                                  {"B", "https://server.invalid/b.srt"}};
             // The address is the key to the server's second subtitle, which would lose to the
             // first one without the memory.
             auto last = remembered("https://server.invalid/b.srt", std::nullopt, false);
             last.isOnline = true;
             o.playableMediaItem->lastLoadMainSubtitle = last;
         },
         "b.srt"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset first, then English as the common starting point, then
        // fresh options, and last the case's own changes. Otherwise a setting from one case would
        // decide the next.
        clearRememberedChoices();
        CXSettings::setAutoloadInternalLanguage(kEnglish);
        auto options = optionsFor(video);
        c.setUp(*options);
        EXPECT_EQ(chosen(*options, embedded), c.expected);
    }
}

// The core itself asks the hook with the embedded streams when it opens the media.
TEST_F(SubtitleChoice, TheCoreOpensWithTheRememberedFirstEmbeddedSubtitle) {
    auto video = audioFixture({track("eng")}, {sub("srt", "eng"), sub("srt", "jpn")});
    CXSettings::setAutoloadInternalLanguage(kJapanese);
    struct Case {
        std::optional<int64_t> remembered;
        // Japanese is the second stream, so with nothing remembered position 1 is expected. Id 1
        // must override the language and give position 0; id 2 leads to the same stream as the
        // language.
        int expected;
    } cases[] = {{std::nullopt, 1}, {1, 0}, {2, 1}};
    for (auto& c : cases) {
        auto options = optionsFor(video);
        if (c.remembered) {
            LastLoadSubtitle s;
            s.internalId = c.remembered;
            options->playableMediaItem->lastLoadMainSubtitle = s;
        }
        // The remembered choice has to be on the item before this and before the core opens,
        // because the core asks for the subtitle while opening.
        options->setupOptions();
        CoreOpen open(options);
        ASSERT_TRUE(open.ready());
        // The layer takes the item's choice over on the main queue once the media is ready.
        ASSERT_TRUE(MainLoop::runUntil([&] { return open.layer->subManager()->selectedSubInfo() != nullptr; },
                                       kTrackWait))
            << "remembered " << c.remembered.value_or(0);
        auto selected = open.layer->subManager()->selectedSubInfo();
        // Two sides are checked: the stream the core enabled, and the entry the layer's subtitle
        // manager shows as selected.
        EXPECT_EQ(open.enabled(AVMEDIA_TYPE_SUBTITLE), std::optional<int>(c.expected));
        ProbedStreams probe(video, AVMEDIA_TYPE_SUBTITLE);
        // This probe made its own stream objects from the same file, so they are compared by
        // subtitle id and not by pointer.
        EXPECT_EQ(selected->subtitleID(), probe.list[c.expected]->subtitleID())
            << "remembered " << c.remembered.value_or(0);
    }
}

// Adds a web server with downloadable subtitles and one set of options that lives for the whole
// test, so each selection builds on what the earlier ones left remembered and stored.
class SubtitleDownloads : public SubtitleChoice {
protected:
    HttpFake fake;
    std::shared_ptr<CXOptions> options;
    std::string video;

    void SetUp() override {
        // GoogleTest calls the overriding SetUp alone, so the base one has to be called here, and
        // first, to clear old choices and downloads. TearDown is inherited unchanged.
        SubtitleChoice::SetUp();
        const std::string body = "1\n00:00:00,500 --> 00:00:01,500\nDownloaded\n";
        auto suggested = HttpFake::Response::text(body);
        // The other routes suggest no file name, so a file saved under this one shows that the
        // name came from the response header.
        suggested.headers = {{"Content-Disposition", "attachment; filename=\"Suggested.en.srt\""}};
        fake.route("/suggested", suggested);
        fake.route("/plain.srt", HttpFake::Response::text(body));
        fake.route("/escape", HttpFake::Response::text(body));
        video = audioFixture({track("eng")});
        options = optionsFor(video);
    }
    // Selecting an online result marked for download, then waiting until it is remembered.
    bool select(const std::string& path, const std::string& name) {
        // The download ends later, so success is seen by the remembered url differing from this
        // earlier one. A selection that ended with the same url would run into the time limit.
        auto before = options->playableMediaItem->lastLoadMainSubtitle;
        SelectedSubtitleTrack track;
        track.isDownloadSubtitle = true;
        track.subtitleInfo = std::make_shared<URLSubtitleInfo>(path, name, *URL::string(fake.url(path)),
                                                               HTTPHeaders{}, "", 0, "", "");
        options->rememberSubtitleSelection(track);
        return MainLoop::runUntil(
            [&] {
                auto now = options->playableMediaItem->lastLoadMainSubtitle;
                return now && (!before || now->url != before->url);
            },
            kTrackWait);
    }
    std::string rememberedURL() const {
        // Call this after select() has succeeded: it reads the remembered choice without checking
        // that there is one.
        return options->playableMediaItem->lastLoadMainSubtitle->url.value_or("");
    }
};

TEST_F(SubtitleDownloads, SavedUnderASafeFreeNameAndOfferedAfterARestart) {
    ASSERT_TRUE(select("/plain.srt", "Movie.en.srt"));
    EXPECT_EQ(rememberedURL(), "/Online_Subs/Movie.en.srt");
    EXPECT_TRUE(options->playableMediaItem->lastLoadMainSubtitle->isExternal);
    EXPECT_TRUE(fs::exists(documents() + "/Online_Subs/Movie.en.srt"));

    // The same name again: the first file stays, the second is kept beside it and remembered.
    ASSERT_TRUE(select("/plain.srt", "Movie.en.srt"));
    // The number goes before the extension, so the file is still recognised as an .srt.
    EXPECT_EQ(rememberedURL(), "/Online_Subs/Movie.en 2.srt");

    // A name that tries to leave the folder keeps only its last component.
    ASSERT_TRUE(select("/escape", "../../escaped.srt"));
    EXPECT_EQ(rememberedURL(), "/Online_Subs/escaped.srt");
    // From the downloads folder, one step up is Documents and two steps up is its parent. Both are
    // checked, so neither a partly nor a fully followed path goes unnoticed.
    EXPECT_FALSE(fs::exists(documents() + "/escaped.srt"));
    EXPECT_FALSE(fs::exists(fs::path(documents()).parent_path() / "escaped.srt"));

    // No usable name at all: the server's suggested one.
    ASSERT_TRUE(select("/suggested", ".."));
    EXPECT_EQ(rememberedURL(), "/Online_Subs/Suggested.en.srt");

    auto key = options->playableMediaItem->cacheKey();
    // The store keeps the order of the downloads, and they are offered in that order later.
    EXPECT_EQ(ArdoSubtitleCacher::shared().cachedSubtitles(key),
              (std::vector<std::string>{"/Online_Subs/Movie.en.srt", "/Online_Subs/Movie.en 2.srt",
                                        "/Online_Subs/escaped.srt", "/Online_Subs/Suggested.en.srt"}));

    // After a restart the downloads are offered again, and a deleted one is dropped.
    fs::remove(documents() + "/Online_Subs/escaped.srt");
    restartRememberedState();
    // New options for the same video share nothing with the old ones but the cache key, through
    // which they find the stored list.
    auto fresh = optionsFor(video);
    std::vector<std::string> offered;
    for (auto& p : fresh->externalSubtitleParams())
        offered.push_back(p.url.lastPathComponent());
    EXPECT_EQ(offered, (std::vector<std::string>{"Movie.en.srt", "Movie.en 2.srt", "Suggested.en.srt"}));
}

TEST_F(SubtitleDownloads, AFailedDownloadRemembersNothing) {
    SelectedSubtitleTrack track;
    track.isDownloadSubtitle = true;
    track.subtitleInfo = std::make_shared<URLSubtitleInfo>(
        "404", "Missing.srt", *URL::string(fake.url("/missing.srt")), HTTPHeaders{}, "", 0, "", "");
    options->rememberSubtitleSelection(track);
    // The request is answered (404) before anything could be remembered.
    ASSERT_TRUE(MainLoop::runUntil([&] { return fake.requestCount("/missing.srt") == 1; }, kTrackWait));
    // The fake counts the request before the client has dealt with the answer, so the loop runs on
    // a little to let a wrong save or store entry show itself.
    MainLoop::runFor(0.5);
    EXPECT_FALSE(options->playableMediaItem->lastLoadMainSubtitle);
    EXPECT_FALSE(fs::exists(documents() + "/Online_Subs/Missing.srt"));
    EXPECT_FALSE(ArdoSubtitleCacher::shared().cachedSubtitles(options->playableMediaItem->cacheKey()));

    // An online result not marked for download is not remembered either.
    track.isDownloadSubtitle = false;
    track.subtitleInfo = std::make_shared<URLSubtitleInfo>(*URL::string(fake.url("/plain.srt")));
    options->rememberSubtitleSelection(track);
    MainLoop::runFor(0.3);
    // The file exists on the fake, so a count of 0 shows that it was not even asked for, not that
    // a download failed.
    EXPECT_EQ(fake.requestCount("/plain.srt"), 0u);
    EXPECT_FALSE(options->playableMediaItem->lastLoadMainSubtitle);
}

TEST_F(SubtitleDownloads, EmbeddedAndLocalChoicesAreRemembered) {
    SelectedSubtitleTrack embedded;
    embedded.internalSubIndex = 0;
    options->rememberSubtitleSelection(embedded);
    auto last = options->playableMediaItem->lastLoadMainSubtitle;
    ASSERT_TRUE(last);
    // The player counts embedded subtitles from 0 and the memory from 1: index 0 is remembered as
    // 1. The start rule turns it back into the first stream.
    EXPECT_EQ(last->internalId, 1);
    EXPECT_FALSE(last->isExternal || last->isOnline || last->url);

    std::string local = file("/Movies/local.srt");
    // From here on this variable hides the fixture's file() helper, which is why the subtitle is
    // written in the line before.
    SelectedSubtitleTrack file;
    file.subtitleInfo = std::make_shared<URLSubtitleInfo>(URL::fileURLWithPath(local));
    options->rememberSubtitleSelection(file);
    last = options->playableMediaItem->lastLoadMainSubtitle;
    ASSERT_TRUE(last);
    // The absolute path is remembered relative to Documents, the form in which the start rules
    // look it up again.
    EXPECT_EQ(last->url, std::optional<std::string>("/Movies/local.srt"));
    EXPECT_TRUE(last->isExternal);
    EXPECT_FALSE(last->isOnline);
    // A local choice also goes into the item's store, so it is offered the next time even if the
    // folder list does not name it.
    EXPECT_EQ(ArdoSubtitleCacher::shared().cachedSubtitles(options->playableMediaItem->cacheKey()),
              std::vector<std::string>{"/Movies/local.srt"});

    // Being told of no selection leaves the memory alone, so the earlier file stays the remembered
    // one.
    options->rememberSubtitleSelection(std::nullopt);
    EXPECT_EQ(options->playableMediaItem->lastLoadMainSubtitle->url,
              std::optional<std::string>("/Movies/local.srt"));
}

} // namespace
