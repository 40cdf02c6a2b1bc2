// What setupOptions() makes of an item and the settings, and what the player core then really
// sends: the header lines are compared as the loopback server received them from FFmpeg.

#include "ArdoMPV/ArdoDefaults.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "KZPlayerCore/Subtitles/AssrtSubtitleDataSource.h"
#include "KZPlayerCore/Subtitles/OpenSubtitleDataSource.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Carries no login and no server mark, so header lines appear only through what a test adds. The
// file name is set apart from the URL, so a test that changes one has to change the other.
PlayableMediaItem plainItem(const std::string& url = "https://host.invalid/a.mkv") {
    PlayableMediaItem item(*URL::string(url));
    item.fileName = "a.mkv";
    return item;
}

// No entry and an empty entry are kept apart, because a case without lines demands that the entry
// be absent.
std::optional<std::string> headersOf(const CXOptions& options) {
    auto all = options.avFmtCtxOptions.get();
    auto found = all.find("headers");
    if (found == all.end()) return std::nullopt;
    return *found->second.get<std::string>();
}

// An entry that holds no string counts as missing.
std::optional<std::string> fileNameOf(const CXOptions& options) {
    auto all = options.avFmtCtxOptions.get();
    auto found = all.find("fileName");
    if (found == all.end() || !found->second.get<std::string>()) return std::nullopt;
    return *found->second.get<std::string>();
}

class PlaybackOptions : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Storing an empty value removes a key, which brings its default back. A test that writes
    // another key has to add it here, or the value stays for the tests that follow.
    static void clear() {
        for (const char* key : {"DefaultJumpInterval", "DefaultRewindJumpInterval", "defaultAutoHideInterval",
                                "enableResumeLastPlaybackPostion", "subScale2_0", "subPosition2_0",
                                "enableHardwareAccelerationMPV"})
            CXDefaults::set(std::nullopt, key);
    }
};

// One row serves two tests: the one that reads the "headers" option and the one that looks at what
// arrives at the server. The lines stand in sending order and without their line ends.
struct HeaderCase {
    const char* name;
    std::function<void(PlayableMediaItem&)> setUp;
    std::vector<std::string> lines; // empty: no "headers" entry at all
};

// The first rule that fits decides, so a row may set fields that must have no effect. The agent
// line depends on the app's version, so the rows are built when they are asked for.
std::vector<HeaderCase> headerCases() {
    std::string ua = "User-Agent: Lumora/" + SharedUtils::appVersion();
    return {
        {"baidu stream with a bearer token sends only its agent",
         [](PlayableMediaItem& i) {
             i.isBaiduStream = true;
             i.baiduDriveUserAgentHeader = "xpanvideo;lumora";
             // The token would give an Authorization line on its own; here the Baidu rule comes
             // first and it must not be sent.
             i.bearerAccessToken = "b";
         },
         {"User-Agent: xpanvideo;lumora"}},
        {"basic",
         [](PlayableMediaItem& i) { i.basicAccessToken = "dXNlcjpwYXNz"; },
         {"Authorization: Basic dXNlcjpwYXNz"}},
        {"empty basic still sends its line",
         [](PlayableMediaItem& i) { i.basicAccessToken = ""; },
         {"Authorization: Basic "}},
        {"bearer", [](PlayableMediaItem& i) { i.bearerAccessToken = "tok"; }, {"Authorization: Bearer tok"}},
        {"media server",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             i.embyAccessToken = "emby-token";
             // The backslashes before the quotes are part of the value and reach the server
             // unchanged.
             i.embyAPIHeader = "MediaBrowser Client=\\\"Lumora\\\"";
         },
         {ua, "X-Emby-Token: emby-token", "X-Emby-Authorization: MediaBrowser Client=\\\"Lumora\\\""}},
        {"the core engine gets the plain authorization value",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             // A backslash before a comma is removed and one before a quote stays: u\,1 is sent as
             // u,1 while Lu\"mora keeps its backslash.
             i.embyAPIHeader = "Emby UserId=\"u\\,1\"\\, Client=\"Lu\\\"mora\"\\, Version=\"1.0\"";
         },
         {ua, "X-Emby-Authorization: Emby UserId=\"u,1\", Client=\"Lu\\\"mora\", Version=\"1.0\""}},
        {"media server with empty tokens",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             // Empty values are dropped for a media server and the agent line remains. An empty
             // basic token, in contrast, still produces its line.
             i.embyAccessToken = "";
             i.embyAPIHeader = "";
         },
         {ua}},
        {"115", [](PlayableMediaItem& i) { i.isFrom115 = true; }, {ua}},
        {"plain share", [](PlayableMediaItem&) {}, {}},
        // A value with a line break would add header lines of its own.
        {"bearer with a line break is left out",
         [](PlayableMediaItem& i) { i.bearerAccessToken = "t\r\nX-Evil: 1"; },
         {}},
        {"one bad media-server value leaves the others",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             // A lone line feed is enough to reject a value. The whole token is dropped instead of
             // being cut at the break, while the agent and the authorization still go out.
             i.embyAccessToken = "tok\nX-Evil: 1";
             i.embyAPIHeader = "auth";
         },
         {ua, "X-Emby-Authorization: auth"}},
    };
}

TEST_F(PlaybackOptions, HeaderLinesFollowTheFirstRuleThatApplies) {
    for (auto& c : headerCases()) {
        auto options = std::make_shared<CXOptions>();
        auto item = plainItem();
        c.setUp(item);
        options->playableMediaItem = item;
        options->setupOptions();
        auto headers = headersOf(*options);
        if (c.lines.empty()) {
            // The entry has to be missing altogether; an empty string would fail here.
            EXPECT_FALSE(headers) << c.name;
        } else {
            // Each line ends with a carriage return and a line feed, the last one too, so the
            // basic case becomes "Authorization: Basic dXNlcjpwYXNz\r\n".
            std::string expected;
            for (auto& line : c.lines)
                expected += line + "\r\n";
            EXPECT_EQ(headers, expected) << c.name;
        }
        // The file name is handed over in each case, whether or not there are headers.
        EXPECT_EQ(fileNameOf(*options), std::optional<std::string>("a.mkv")) << c.name;
    }
}

// The start is progress times duration: 0.5 of 3600 seconds is 1800, and 0.25 of 100 is 25. A
// finished item, with progress 1, starts over at 0. A missing or zero duration also gives 0, as
// does switching resuming off. An unset setting counts as on.
TEST_F(PlaybackOptions, StartPositionFromProgress) {
    struct Case {
        double progress;
        std::optional<double> duration;
        std::optional<bool> resumeSetting;
        double start;
    };
    const Case cases[] = {
        {0.5, 3600, std::nullopt, 1800}, {0, 3600, std::nullopt, 0},
        {1, 3600, std::nullopt, 0},      {0.5, std::nullopt, std::nullopt, 0},
        {0.5, 0, std::nullopt, 0},       {0.5, 3600, false, 0},
        {0.25, 100, true, 25},
    };
    for (auto& c : cases) {
        // Both branches write the key, so the value of one row cannot carry over into the next.
        if (c.resumeSetting)
            CXDefaults::set(*c.resumeSetting, "enableResumeLastPlaybackPostion");
        else
            CXDefaults::set(std::nullopt, "enableResumeLastPlaybackPostion");
        CXOptions options;
        auto item = plainItem();
        item.progress = c.progress;
        item.duration = c.duration;
        options.playableMediaItem = item;
        options.startAtTime = 99.0; // an earlier item's start never survives
        options.setupOptions();
        EXPECT_DOUBLE_EQ(options.startAtTime.get(), c.start) << c.progress;
    }
}

// The same options are set up twice, first with nothing stored and then with stored values, so the
// second pass also shows that earlier results are replaced.
TEST_F(PlaybackOptions, SettingsAndTheirDefaults) {
    CXOptions options;
    options.playableMediaItem = plainItem();
    options.setupOptions();
    EXPECT_EQ(options.customSkipForwardInterval.get(), 10.0);
    EXPECT_EQ(options.customSkipBackwardInterval.get(), 10.0);
    // This value belongs to the class settings shared by all options, unlike the others, which are
    // read from this object.
    EXPECT_EQ(KZOptions::classSettings().autoHidePlaybackControlSeconds.get(), 5.0);
    EXPECT_FALSE(options.autoRotate.get());
    EXPECT_TRUE(options.hardwareDecoding.get());
    EXPECT_EQ(options.subtitleScale.get(), 1.0);
    EXPECT_EQ(options.subtitleVerticalOffset.get(), 0.0);

    // The stored type matters: the integer 30 is taken, while the text "15" is ignored and the
    // backward interval stays at 10.
    CXDefaults::set(int64_t(30), "DefaultJumpInterval");
    CXDefaults::set("15", "DefaultRewindJumpInterval"); // a text is no integer: the default
    CXDefaults::set(int64_t(8), "defaultAutoHideInterval");
    CXDefaults::set(1.5, "subScale2_0");
    CXDefaults::set(-20.0, "subPosition2_0");
    ArdoDefaults::setDefaultsBool(false, "enableHardwareAccelerationMPV");
    // Settings reach the options through this call, so it has to run again after they change.
    options.setupOptions();
    EXPECT_EQ(options.customSkipForwardInterval.get(), 30.0);
    EXPECT_EQ(options.customSkipBackwardInterval.get(), 10.0);
    EXPECT_EQ(KZOptions::classSettings().autoHidePlaybackControlSeconds.get(), 8.0);
    EXPECT_EQ(options.subtitleScale.get(), 1.5);
    EXPECT_EQ(options.subtitleVerticalOffset.get(), -20.0);
    EXPECT_FALSE(options.hardwareDecoding.get());
}

// No credentials are stored here, so each service falls back to its built-in key and there is no
// user name.
TEST_F(PlaybackOptions, SubtitleServicesTakeTheirCredentialsFromTheSettings) {
    CXOptions options;
    options.playableMediaItem = plainItem();
    options.setupOptions();
    auto sources = options.externalSubtitleDataSource.get();
    // The count is checked before indexing, and the casts below fix the order: Assrt first,
    // OpenSubtitles second.
    ASSERT_EQ(sources.size(), 2u);
    auto assrt = std::dynamic_pointer_cast<AssrtSubtitleDataSource>(sources[0]);
    auto openSubtitles = std::dynamic_pointer_cast<OpenSubtitleDataSource>(sources[1]);
    ASSERT_TRUE(assrt && openSubtitles);
    EXPECT_EQ(assrt->apiToken(), AssrtSubtitleDataSource::defaultAPIToken());
    EXPECT_EQ(openSubtitles->apiKey(), OpenSubtitleDataSource::defaultAPIKey());
    EXPECT_FALSE(openSubtitles->username());
}

TEST_F(PlaybackOptions, ANextItemWithoutCredentialsDropsThePreviousHeaders) {
    CXOptions options;
    // Put in before the first setup to show that setupOptions() edits its own entries and does not
    // replace the whole dictionary.
    options.avFmtCtxOptions.modify([](OptionDictionary& d) { d["probesize"] = int64_t(5000000); });
    auto first = plainItem();
    first.basicAccessToken = "abc";
    options.playableMediaItem = first;
    options.setupOptions();
    ASSERT_TRUE(headersOf(options));
    // The options are reused for an item without a login. If the old entry stayed, the first
    // item's credentials would be sent along with the second item's requests.
    auto second = plainItem("https://host.invalid/b.mkv");
    second.fileName = "b.mkv";
    options.playableMediaItem = second;
    options.setupOptions();
    EXPECT_FALSE(headersOf(options));
    EXPECT_EQ(fileNameOf(options), std::optional<std::string>("b.mkv"));
    EXPECT_TRUE(options.avFmtCtxOptions.get().count("probesize")) << "other entries stay";
}

TEST_F(PlaybackOptions, RemoteTrackCommandsReachOnlyALivePlayerScreen) {
    CXOptions options;
    options.playableMediaItem = plainItem();
    options.setupOptions();
    // The actions are taken before any player screen exists, so they have to look for the screen
    // when they are called, not when they are set up.
    auto next = options.overrideRemoteCommandNextTrackAction.get();
    auto previous = options.overrideRemoteCommandPreviousTrackAction.get();
    ASSERT_TRUE(next && previous);
    auto model = std::make_shared<KZPlayerViewModel>();
    model->playlistItems.set(KZPlayerViewModel::ListItems(3));
    model->currentPlayListItemIndex.set(0);
    // The launcher holds the model weakly, so the local pointer is what keeps it alive.
    PlayLauncher::shared().playViewModel = model;
    next();
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1);
    previous();
    // With three entries the index goes from 1 to 0, and then back past the start to 2.
    previous();
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 2) << "wraps";
    // Drops the last strong reference. Had an action kept the model, the check at the end would
    // still find it.
    model.reset();
    next(); // the screen is gone: nothing happens, nothing is kept alive
    EXPECT_FALSE(PlayLauncher::shared().playViewModel.lock());
}

// The lines FFmpeg really sends for each rule, as the loopback server received them.
TEST_F(PlaybackOptions, FFmpegSendsExactlyTheseLines) {
    FixtureSpec fixture;
    fixture.name = "options-headers";
    fixture.duration = 2;
    // The server is asked to keep the header lines as received, so their order and exact text can
    // be compared.
    HttpFake fake(HttpFake::KeepHeaderLines{});
    fake.route("/v.mkv", HttpFake::Response::file(MediaFixtures::path(fixture)));
    for (auto& c : headerCases()) {
        // The log is searched for the first matching request, so one left from the previous case
        // would be taken for this one's.
        fake.clearLog();
        auto options = std::make_shared<CXOptions>();
        auto item = plainItem(fake.url("/v.mkv"));
        c.setUp(item);
        options->playableMediaItem = item;
        options->setupOptions();
        auto layer = KZPlayerLayer::make(item.url, options);
        // An item with a login first has its redirects checked by the app's own one-byte request;
        // FFmpeg's first request asks from the start on.
        auto ffmpegsFirst = [&]() -> std::optional<HttpFake::Request> {
            for (auto& request : fake.requests("/v.mkv"))
                if (request.range != "bytes=0-0") return request;
            return std::nullopt;
        };
        ASSERT_TRUE(MainLoop::runUntil([&] { return ffmpegsFirst().has_value(); }, 60)) << c.name;
        // Copied before playback stops, so the comparisons below work on a fixed set of lines.
        auto lines = ffmpegsFirst()->headerLines;
        layer->stop();
        // The item's open thread winds down before the next one (and before the process ends).
        if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player())) engine->item()->waitUntilIdle();
        // Collects the expected lines in the order they arrived. A line that is missing, sent
        // twice or out of order makes this list differ from the case's own.
        std::vector<std::string> userAgents, ours;
        for (auto& line : lines) {
            if (line.rfind("User-Agent:", 0) == 0) userAgents.push_back(line);
            for (auto& expected : c.lines)
                if (line == expected) ours.push_back(line);
            EXPECT_EQ(line.find("X-Evil"), std::string::npos) << c.name << ": " << line;
        }
        EXPECT_EQ(ours, c.lines) << c.name;
        // FFmpeg adds an agent of its own when none is given. Two lines would mean that ours was
        // sent beside it instead of in its place.
        ASSERT_EQ(userAgents.size(), 1u) << c.name << ": one agent line";
        bool ownAgent = false;
        for (auto& expected : c.lines)
            ownAgent |= expected.rfind("User-Agent:", 0) == 0;
        // A case with an agent line must show that very line; otherwise the one line there is has
        // to be FFmpeg's own, which begins with "Lavf/".
        if (ownAgent) {
            EXPECT_TRUE(std::find(c.lines.begin(), c.lines.end(), userAgents[0]) != c.lines.end()) << c.name;
        } else {
            EXPECT_EQ(userAgents[0].rfind("User-Agent: Lavf/", 0), 0u) << c.name << ": " << userAgents[0];
        }
        // The list above gathers just the lines that were expected, so it cannot reveal an extra
        // login. This pass does: in the Baidu case an Authorization line with the bearer token
        // would fail here.
        for (auto& line : lines) {
            if (line.rfind("Authorization", 0) == 0) {
                EXPECT_TRUE(std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end())
                    << c.name << ": " << line;
            }
        }
    }
}

} // namespace
