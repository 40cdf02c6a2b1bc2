// Emby-type and Plex items play on the core engine from loopback fakes: the episode's full
// record, the chosen version, the stream, the versions and external subtitles published, and
// the start reported once the real core opened the stream.

#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaServerFake.h"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The 4 s length is what the numbers elsewhere rest on: 40,000,000 run-time ticks in the Emby
// record, a start position of 16,000,000 ticks for a progress of 0.4, and a Plex duration near
// 4000 ms. Change it and those expectations have to change too.
std::string streamFixture() {
    FixtureSpec fixture;
    fixture.name = "media-server-stream";
    fixture.duration = 4;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Builds one version of an Emby item. The optional external subtitle has stream index 3, which
// comes back in its address: version s3 of ep1 is expected at
// /Videos/ep1/s3/Subtitles/3/Stream.srt.
json embySource(const std::string& id, bool withSubtitle = false) {
    json source{{"Id", id}, {"Protocol", "File"}, {"Container", "mkv"}, {"Path", "/media/" + id + ".mkv"}, {"MediaStreams", json::array()}};
    source["MediaStreams"].push_back({{"Type", "Video"}, {"Index", 0}});
    if (withSubtitle)
        source["MediaStreams"].push_back({{"Type", "Subtitle"},
                                          {"IsExternal", true},
                                          {"DisplayTitle", "English"},
                                          {"Index", 3},
                                          {"Codec", "srt"},
                                          {"Path", "/media/" + id + ".en.srt"}});
    return source;
}

// Runs the launcher against two loopback servers, one for each kind of client. A test passes
// either embyClient or plexClient to the launch, then checks both what the options publish and
// what the fake server was asked.
class MediaServerLaunch : public LauncherTest {
protected:
    MediaServerFake emby;
    HttpFake plex;
    std::shared_ptr<MediaServerFileProvider> embyClient;
    // Members are initialised in the order they are declared, so plex has to stand above this one:
    // its base URL is read here, before SetUp runs.
    std::shared_ptr<PlexServerFileProvider> plexClient =
        PlexServerFileProvider::make(*URL::string(plex.baseURL()), "server-1", "account-token", "plex-token",
                                     "Lumora_iOS", "iPad", "client-uuid", "1.0");

    void SetUp() override {
        LauncherTest::SetUp();
        emby.addUser({"ann", "pw", "u1", "emby-token"});
        // The whole file is read into memory once, and the same bytes then serve as the stream of
        // all three items.
        std::ifstream file(streamFixture(), std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(file), {});
        // Only s3 of the three versions has an external subtitle, so the published subtitle list
        // also tells which version was chosen. The record's 10 percent played differs on purpose
        // from the 0.4 a test gives its list entry, which shows whose progress wins. Run time is
        // in ticks of 100 ns, so 40,000,000 is 4 s.
        emby.addItem({{"Id", "ep1"},
                      {"Name", "The Second"},
                      {"Type", "Episode"},
                      {"MediaType", "Video"},
                      {"SeriesName", "Show"},
                      {"ParentIndexNumber", 1},
                      {"IndexNumber", 2},
                      {"RunTimeTicks", 40'000'000},
                      {"UserData", {{"PlayedPercentage", 10.0}}},
                      {"MediaSources", {embySource("s1"), embySource("s2"), embySource("s3", true)}}});
        emby.addItem({{"Id", "ep-silent"}, {"Type", "Episode"}, {"MediaSources", {embySource("q1")}}});
        emby.addItem({{"Id", "mv1"}, {"Type", "Movie"}, {"MediaSources", {embySource("m1")}}});
        for (const char* id : {"ep1", "ep-silent", "mv1"}) emby.setStream(id, bytes);
        // The token and user id are those registered with addUser above and have to stay the same
        // in both places.
        embyClient = MediaServerFileProvider::make(*URL::string(emby.baseURL()), std::nullopt, "Lumora_iOS", "iPhone",
                                                   "device-1", "1.0", "emby-token", "u1");
    }
    // The version and session the played link names.
    static std::string linkValue(const URL& url, const std::string& name) {
        URLComponents components(url);
        for (const auto& item : components.queryItems().value_or(std::vector<URLQueryItem>{}))
            if (item.name == name) return item.value.value_or("");
        return "<none>";
    }
    void TearDown() override {
        emby.reportProtocolFailures();
        // The episode test sets this to 2 and then 5; it goes back to 0 so that no remembered
        // version position is left for a later launch.
        launcher().lastMediaServerMediaSourceIndex = 0;
        LauncherTest::TearDown();
    }
    // The name here differs from every name in the servers' records, so a title check shows
    // whether the list or the record supplied it.
    static MediaServerItem listEntry(const std::string& id, std::optional<MediaServerItemType> type) {
        MediaServerItem item;
        item.id = id;
        item.name = "From the list";
        item.type = type;
        item.originalTitle = "List title";
        return item;
    }
    // The options can exist before their item does, so both are awaited. The launcher's own
    // reference is weak; the pointer returned here keeps the options alive for the caller's
    // checks. On a timeout the result is null, which is why callers assert it before going on.
    std::shared_ptr<CXOptions> waitForItem() {
        std::shared_ptr<CXOptions> options;
        waitFor([&] {
            options = launcher().currentCXOptions.lock();
            return options && options->playableMediaItem;
        });
        return options && options->playableMediaItem ? options : nullptr;
    }
    // Closes the screen and waits until it is gone, then lets the main loop run a little for work
    // still queued. Without this, a second launch in the same test could find the first launch's
    // options and take their item for the new one.
    void closePlayer() {
        if (auto model = launcher().playViewModel.lock()) model->dismissPlayer();
        waitFor([&] { return !rootNav->presentedViewController(); });
        MainLoop::runFor(0.3);
    }
};

// The list entry and the server's record disagree on title and progress, so each check names the
// side that wins: the title comes from the record, the progress from the list.
TEST_F(MediaServerLaunch, AnEmbyEpisodeTakesItsRecordKeepsItsProgressAndReportsItsStart) {
    auto entry = listEntry("ep1", MediaServerItemType::Episode);
    entry.progress = 0.4;
    auto other = listEntry("ep0", MediaServerItemType::Episode);
    // The position counts from zero, so 2 picks s3 out of s1, s2 and s3.
    launcher().lastMediaServerMediaSourceIndex = 2;
    launcher().startPlayMediaServerItem(from, false, entry, std::nullopt, embyClient, nullptr, {other, entry});
    auto options = waitForItem();
    ASSERT_TRUE(options);
    auto& item = *options->playableMediaItem;
    EXPECT_NE(item.title.find("The Second"), std::string::npos) << "the server's record replaced the list entry";
    EXPECT_DOUBLE_EQ(item.progress, 0.4) << "but the list's progress stays";
    EXPECT_EQ(item.url.path(), "/emby/videos/ep1/stream.mkv") << "the container names the file";
    ASSERT_TRUE(item.mediaServerPlaySessionId);
    EXPECT_EQ(linkValue(item.url, "PlaySessionId"), *item.mediaServerPlaySessionId);
    EXPECT_EQ(item.mediaServerMediaSourceId, std::optional<std::string>("s3"));
    EXPECT_EQ(linkValue(item.url, "MediaSourceId"), "s3") << "the remembered version position";
    EXPECT_EQ(item.embyAccessToken, "emby-token") << "the server's own link gets the token";
    ASSERT_EQ(options->mediaServerMediaSourceList.size(), 3u);
    ASSERT_TRUE(options->selectedMediaServerMediaSource);
    EXPECT_EQ(options->selectedMediaServerMediaSource->id, std::optional<std::string>("s3"));
    ASSERT_EQ(options->mediaServerExternalSubtitleList.size(), 1u);
    EXPECT_EQ(options->mediaServerExternalSubtitleList[0].url,
              std::optional<std::string>(emby.baseURL() + "/Videos/ep1/s3/Subtitles/3/Stream.srt" +
                                         "?X-Emby-Client=Lumora_iOS&X-Emby-Device-Name=iPhone&X-Emby-Device-Id=device-1"
                                         "&X-Emby-Client-Version=1.0&X-Emby-Token=emby-token&api_key=emby-token"))
        << "a link opened without headers carries the client's whole identity";
    EXPECT_EQ(options->mediaServerFileProvider, embyClient);
    auto model = launcher().playViewModel.lock();
    ASSERT_TRUE(model);
    // The playlist was given as ep0 and then ep1, so the entry being played is at index 1.
    EXPECT_EQ(model->playlistItems.get().size(), 2u);
    EXPECT_EQ(model->currentPlayListItemIndex.get(), 1);

    // The real core opens the stream; the start goes to the server with the resume position.
    ASSERT_TRUE(waitFor([&] { return emby.requests("Sessions/Playing").size() >= 1; }));
    // Ticks are 100 ns each, 10,000,000 to the second: 0.4 of 4 s is 1.6 s, or 16,000,000 ticks.
    // The session id must equal the one in the played link, so that the server can tie the report
    // to the stream.
    json start = json::parse(emby.requests("Sessions/Playing")[0].body);
    EXPECT_EQ(start["ItemId"], "ep1");
    EXPECT_EQ(start["MediaSourceId"], "s3");
    EXPECT_EQ(start["PlaySessionId"], *item.mediaServerPlaySessionId);
    EXPECT_EQ(start["PositionTicks"], 16'000'000) << "0.4 of 4 s";
    // Calling rfind with position 0 matches only at the start of the route, so it skips the whole
    // family of subtitle addresses. The remaining requests must carry both the token and the
    // client's authorization header.
    for (auto& request : emby.requests()) {
        // The stream carries its own header; the server's subtitle is fetched at the address the
        // server gave, with no headers of ours.
        if (request.route == "videos/{itemId}/{file}" || request.route.rfind("Videos/{itemId}/{sourceId}", 0) == 0)
            continue;
        EXPECT_EQ(request.header("X-Emby-Token"), "emby-token") << request.rawPath;
        EXPECT_EQ(request.header("X-Emby-Authorization"), embyClient->authorizationHeader()) << request.rawPath;
    }
    auto streamed = emby.requests("videos/{itemId}/{file}");
    ASSERT_GE(streamed.size(), 1u);
    EXPECT_EQ(streamed[0].header("X-Emby-Token"), "emby-token");
    closePlayer();

    // A remembered position beyond the record's versions takes the first.
    launcher().lastMediaServerMediaSourceIndex = 5;
    launcher().startPlayMediaServerItem(from, false, entry, std::nullopt, embyClient, nullptr, {entry});
    ASSERT_TRUE(waitForItem());
    // Index 5 is past the three versions, so s1 is taken. It was built without a subtitle, and the
    // empty list below therefore also shows that the subtitle of s3 did not carry over from the
    // first launch.
    EXPECT_EQ(linkValue(launcher().currentCXOptions.lock()->playableMediaItem->url, "MediaSourceId"), "s1");
    EXPECT_TRUE(launcher().currentCXOptions.lock()->mediaServerExternalSubtitleList.empty());
}

TEST_F(MediaServerLaunch, AMovieAsksWithoutAVersionAndASingleVersionIsNoChoice) {
    MediaServerItem movie = listEntry("mv1", MediaServerItemType::Movie);
    MediaServerMediaSource only;
    // Only the id is filled in. The entry names no container, which is why the link ends in
    // stream.mp4 although the server's own record for mv1 says mkv.
    only.id = "m1";
    movie.mediaSources = {only};
    launcher().startPlayMediaServerItem(from, false, movie, std::nullopt, embyClient, nullptr, {});
    auto options = waitForItem();
    ASSERT_TRUE(options);
    EXPECT_EQ(linkValue(options->playableMediaItem->url, "MediaSourceId"), "") << "asked without a version";
    EXPECT_EQ(options->playableMediaItem->url.lastPathComponent(), "stream.mp4") << "and without a container";
    EXPECT_TRUE(emby.requests("Users/{userId}/Items/{itemId}").empty()) << "only episodes are completed";
    EXPECT_TRUE(options->mediaServerMediaSourceList.empty());
    EXPECT_FALSE(options->selectedMediaServerMediaSource);
    // The launch was given an empty playlist, so there is no current entry and the index is -1.
    EXPECT_EQ(launcher().playViewModel.lock()->currentPlayListItemIndex.get(), -1);
}

TEST_F(MediaServerLaunch, AServerThatNeverAnswersTheEpisodeDoesNotHoldTheLaunch) {
    // The record request is held open without an answer. The limit of 1 s on the next line makes
    // the client give up soon enough for waitForItem to see the launch go on.
    emby.inject("Users/{userId}/Items/{itemId}", MediaServerFake::Answer::stalled());
    embyClient->setRequestTimeoutLimitForTesting(1);
    launcher().startPlayMediaServerItem(from, false, listEntry("ep-silent", MediaServerItemType::Episode),
                                        std::nullopt, embyClient, nullptr, {});
    auto options = waitForItem();
    ASSERT_TRUE(options);
    // No record arrived, so the list's own name stands. The playback request is still made, and
    // just once.
    EXPECT_EQ(options->playableMediaItem->title, "From the list");
    EXPECT_EQ(emby.requests("Items/{itemId}/PlaybackInfo").size(), 1u);
    // Lets the held request go before the fixture is torn down.
    emby.releaseStalled();
}

TEST_F(MediaServerLaunch, NoPlayableAddressShowsNotFoundAndLeavesThePlayerOpen) {
    // Only the playback request fails; the episode's record is still answered as usual. The launch
    // therefore gets as far as asking for an address and ends without one.
    emby.inject("Items/{itemId}/PlaybackInfo", MediaServerFake::Answer::json({{"Error", "refused"}}, 500));
    auto entry = listEntry("ep1", MediaServerItemType::Episode);
    launcher().startPlayMediaServerItem(from, false, entry, std::nullopt, embyClient, nullptr, {});
    ASSERT_TRUE(waitFor([&] { return alertShowing(localized("Player.Playback.Failed.NotExist")); }));
    EXPECT_EQ(CXAlert::shared()->titleLabel->text(), localized("Alert.Title.Error"));
    tap(*CXAlert::shared()->confirmBtn);
    // Gives a wrongly triggered dismissal time to happen before the screen is checked.
    MainLoop::runFor(0.3);
    EXPECT_TRUE(coreScreenUp()) << "OK only closes the alert";
    EXPECT_FALSE(launcher().currentCXOptions.lock()->playableMediaItem);
}

TEST_F(MediaServerLaunch, APlexEpisodeKeepsItsListFieldsAndGainsTheRecordsTimesAndVersions) {
    plex.route("/library/parts/11/file.mkv", HttpFake::Response::file(streamFixture(), "video/x-matroska"));
    plex.route("/:/timeline", HttpFake::Response::text("", "application/json"));
    // Marker offsets are in milliseconds: the intro's end at 61000 becomes 61.0 s and the credits'
    // start at 1500000 becomes 1500.0 s. Of the two subtitle streams only the first has a key, an
    // address to fetch it from, so only that one is expected in the external list.
    json meta{{"ratingKey", "101"},
              {"title", "Record title"},
              {"type", "episode"},
              {"parentIndex", 1},
              {"index", 2},
              {"Marker",
               {{{"type", "intro"}, {"startTimeOffset", 1000}, {"endTimeOffset", 61000}},
                {{"type", "credits"}, {"startTimeOffset", 1500000}, {"endTimeOffset", 1560000}}}},
              {"Media",
               {{{"id", 11},
                 {"container", "mkv"},
                 {"Part",
                  {{{"key", "/library/parts/11/file.mkv"},
                    {"file", "/data/Show.S01E02.mkv"},
                    {"Stream", {{{"streamType", 3}, {"codec", "srt"}, {"key", "/library/streams/5"}, {"displayTitle", "English"}},
                                {{"streamType", 3}, {"displayTitle", "Embedded"}}}}}}}},
                {{"id", 12}, {"container", "mp4"}, {"Part", {{{"key", "/library/parts/12/file.mp4"}}}}}}}};
    plex.route("/library/metadata/101",
               HttpFake::Response::text(json{{"MediaContainer", {{"Metadata", {meta}}}}}.dump(), "application/json"));
    auto entry = listEntry("101", MediaServerItemType::Episode);
    entry.duration = 4;
    entry.primaryImage = plex.url("/photo/101.jpg");
    launcher().startPlayMediaServerItem(from, false, entry, std::nullopt, nullptr, plexClient, {entry});
    auto options = waitForItem();
    ASSERT_TRUE(options);
    auto& item = *options->playableMediaItem;
    EXPECT_EQ(item.title, "From the list") << "the list's fields stay";
    EXPECT_EQ(item.introTime, std::optional<double>(61.0));
    EXPECT_EQ(item.endCreditTime, std::optional<double>(1500.0));
    // The first version is played, with the token added to its part address as a query parameter.
    // The numeric id 11 of the record is published as the string "11".
    EXPECT_EQ(item.url.absoluteString(), plex.url("/library/parts/11/file.mkv") + "?X-Plex-Token=plex-token");
    EXPECT_FALSE(item.embyAccessToken);
    ASSERT_EQ(options->mediaServerMediaSourceList.size(), 2u);
    EXPECT_EQ(options->selectedMediaServerMediaSource->id, std::optional<std::string>("11"));
    ASSERT_EQ(options->mediaServerExternalSubtitleList.size(), 1u) << "only the external subtitle";
    EXPECT_EQ(options->mediaServerExternalSubtitleList[0].url,
              std::optional<std::string>(plex.url("/library/streams/5") + "?X-Plex-Token=plex-token"));
    EXPECT_FALSE(options->mediaServerFileProvider);
    // Opened by the real core: a "playing" timeline with times in milliseconds.
    ASSERT_TRUE(waitFor([&] { return plex.requestCount("/:/timeline") >= 1; }));
    auto query = plex.requests("/:/timeline")[0].query;
    EXPECT_NE(query.find("ratingKey=101"), std::string::npos) << query;
    EXPECT_NE(query.find("state=playing"), std::string::npos) << query;
    // The trailing ampersand makes sure the value is exactly 0 and not merely a number that starts
    // with 0.
    EXPECT_NE(query.find("time=0&"), std::string::npos) << query;
    auto at = query.find("duration=");
    ASSERT_NE(at, std::string::npos) << query;
    // The offset 9 is the length of "duration=", and stol stops at the first character that is not
    // a digit, so whatever follows the number does no harm. The margin of 150 ms allows for a
    // stream that is not exactly 4 s long.
    EXPECT_NEAR(std::stol(query.substr(at + 9)), 4000, 150) << query;
}

TEST_F(MediaServerLaunch, WithoutAnyClientNothingHappens) {
    launcher().startPlayMediaServerItem(from, false, listEntry("ep1", MediaServerItemType::Episode), std::nullopt,
                                        nullptr, nullptr, {});
    ASSERT_TRUE(waitFor([&] { return coreScreenUp(); }));
    // That nothing happens can only be shown by giving it time: after a second there is still no
    // item, no alert and no request to the server.
    MainLoop::runFor(1);
    EXPECT_FALSE(launcher().currentCXOptions.lock()->playableMediaItem);
    EXPECT_FALSE(CXAlert::shared()->superview());
    EXPECT_TRUE(emby.requests().empty());
}

} // namespace
