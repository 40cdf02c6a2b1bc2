// Item pages, playback information, reports and intro times against the loopback fake.
#include "ArdoFileProvider/MediaServer/MediaServerFileProvider.h"

#include "tests/support/MediaServerFake.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

using namespace std::chrono_literals;
using nlohmann::json;
using MSP = MediaServerFileProvider;
using Items = std::vector<std::pair<std::string, std::string>>;

namespace {

constexpr auto kWait = 60s;

// Turns a call that takes a completion into a blocking one. The completion's value types are named
// explicitly as T and come back as a tuple; nullopt means only that no answer came within kWait,
// since a failed request still gives a tuple with its error. Promise and counter are shared with
// the callback, so a completion arriving after a timeout still finds them alive.
template <class... T, class Call> std::optional<std::tuple<T...>> await(Call call) {
    auto done = std::make_shared<std::promise<std::tuple<T...>>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    call([done, calls](T... values) {
        // A second completion would throw here and fail the test.
        if (++*calls == 1) done->set_value({std::move(values)...});
        else ADD_FAILURE() << "completion called twice";
    });
    auto future = done->get_future();
    if (future.wait_for(kWait) != std::future_status::ready) return std::nullopt;
    return future.get();
}
using ItemResult = std::tuple<std::optional<MediaServerItem>, std::optional<NSError>>;
using ListResult = std::tuple<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>;

json source(const std::string& id, const std::string& container) {
    return {{"Id", id}, {"Protocol", "File"}, {"Container", container}, {"Path", "/media/" + id + "." + container}};
}

// A small library: a two-version movie, a series whose second season answers no episodes.
void addLibrary(MediaServerFake& fake) {
    fake.addItem({{"Id", "m1"}, {"Name", "Two Versions"}, {"Type", "Movie"},
                  {"MediaSources", {source("v1", "mkv"), source("v2", "mp4")}}, {"PartCount", 2}});
    fake.addItem({{"Id", "s"}, {"Name", "Show"}, {"Type", "Series"}});
    fake.addItem({{"Id", "s1"}, {"Name", "Season 1"}, {"Type", "Season"}, {"SeriesId", "s"}, {"IndexNumber", 1}});
    fake.addItem({{"Id", "s2"}, {"Name", "Season 2"}, {"Type", "Season"}, {"SeriesId", "s"}, {"IndexNumber", 2},
                  {"NoEpisodes", true}});
    auto episode = [](std::string id, std::string season, int index, bool played) {
        return json{{"Id", id}, {"Name", id}, {"Type", "Episode"}, {"SeriesId", "s"}, {"SeasonId", season},
                    {"IndexNumber", index}, {"UserData", {{"Played", played}}},
                    {"MediaSources", {source(id + "-v", "mkv")}}};
    };
    // e11 is the only episode marked as played, and the next-up check expects e12.
    fake.addItem(episode("e11", "s1", 1, true));
    fake.addItem(episode("e12", "s1", 2, false));
    // e21 belongs to s2 although that season is flagged NoEpisodes, so a request for s2 can find
    // it only through the series' whole list.
    fake.addItem(episode("e21", "s2", 1, false));
    // An entry of an unheard type in the same series. The episode lists are compared as exact id
    // lists, so it would show up there if it were let through.
    fake.addItem({{"Id", "weird"}, {"Type", "Unheard"}, {"SeriesId", "s"}});
}

class MediaServerItemPages : public MediaServerFakeTest {
protected:
    MediaServerFake& fake = watch(server);
    std::shared_ptr<MSP> client;
    // A failed ASSERT here keeps the test body from running. The token and user id passed to the
    // client are those of the account registered on the fake, so the tests begin signed in without
    // a login call.
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        server.addUser({"ann", "pw", "u1", "tok-1"});
        addLibrary(server);
        client = MSP::make(*URL::string(server.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3",
                           "tok-1", "u1");
    }
    // Returns ids, not display names. An absent list and an empty one both give an empty result,
    // so a test that has to tell them apart checks the optional itself.
    std::vector<std::string> names(const std::optional<std::vector<MediaServerItem>>& list) {
        std::vector<std::string> out;
        if (list)
            for (const auto& item : *list) out.push_back(item.id);
        return out;
    }

private:
    MediaServerFake server;
};

TEST_F(MediaServerItemPages, ReadsTheItemItsSeasonsEpisodesAndNextUp) {
    auto movie = await<std::optional<MediaServerItem>, std::optional<NSError>>(
        [&](auto done) { client->getItem("m1", done); });
    ASSERT_TRUE(movie && std::get<0>(*movie));
    EXPECT_EQ(std::get<0>(*movie)->mediaSources.size(), 2u);
    // at(0) throws when no such request was recorded, which fails the test as well. The empty
    // query shows that the item is asked for by its path alone.
    EXPECT_EQ(fake.requests("Users/{userId}/Items/{itemId}").at(0).rawQuery, "");

    auto seasons = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getSeasons("s", done); });
    ASSERT_TRUE(seasons);
    EXPECT_EQ(names(std::get<0>(*seasons)), (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(fake.requests("Shows/{seriesId}/Seasons").at(0).queryItems(),
              (Items{{"UserId", "u1"},
                     {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ChildCount,ProductionYear,"
                                "Status,EndDate"},
                     {"EnableTotalRecordCount", "false"}}));

    auto first = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getEpisodes("s", std::string("s1"), done); });
    ASSERT_TRUE(first);
    EXPECT_EQ(names(std::get<0>(*first)), (std::vector<std::string>{"e11", "e12"}));
    EXPECT_TRUE(fake.requests("Users/{userId}/Items").empty()) << "no fallback when the season has episodes";

    // The empty season falls back to the series' whole list, kept to that season.
    auto second = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getEpisodes("s", std::string("s2"), done); });
    ASSERT_TRUE(second);
    EXPECT_EQ(names(std::get<0>(*second)), (std::vector<std::string>{"e21"}));
    auto fallback = fake.requests("Users/{userId}/Items");
    ASSERT_EQ(fallback.size(), 1u);
    // The second request names the series, not the season, as ParentId. The answer can therefore
    // hold e11 and e12 of season s1, and the client has to filter by season to arrive at e21
    // alone.
    EXPECT_EQ(fallback[0].queryItems(),
              (Items{{"ParentId", "s"},
                     {"IncludeItemTypes", "episode"},
                     {"Recursive", "true"},
                     {"IsFolder", "false"},
                     {"Fields", "CanDelete,People,PrimaryImageAspectRatio,DateCreated,Genres,MediaStreams,"
                                "MediaSources,Path,ParentId"},
                     {"ImageTypeLimit", "1"}}));

    auto all = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getEpisodes("s", std::nullopt, done); });
    ASSERT_TRUE(all);
    EXPECT_EQ(names(std::get<0>(*all)), (std::vector<std::string>{"e11", "e12", "e21"}));
    auto episodes = fake.requests("Shows/{seriesId}/Episodes");
    // Without a season the SeasonId parameter is still sent, as a bare name with no equals sign or
    // value. back() picks the latest recorded request, the one made just above.
    EXPECT_NE(episodes.back().rawQuery.find("&SeasonId&"), std::string::npos) << episodes.back().rawQuery;

    auto next = await<std::optional<MediaServerItem>, std::optional<NSError>>(
        [&](auto done) { client->getSeriesNextUp("s", done); });
    ASSERT_TRUE(next && std::get<0>(*next));
    EXPECT_EQ(std::get<0>(*next)->id, "e12") << "only the first of several answers";
    EXPECT_EQ(std::get<0>(*next)->seasonId, "s1");
    EXPECT_EQ(fake.requests("Shows/NextUp").at(0).queryItems(),
              (Items{{"SeriesId", "s"},
                     {"Fields", "BasicSyncInfo,CanDelete,Container,PrimaryImageAspectRatio,ProductionYear,Status,EndDate"},
                     {"UserId", "u1"},
                     {"Limit", "1"}}));
}

// Three kinds of failure are told apart by error domain: an answer with an error status uses
// MediaServerHTTPErrorDomain with the status as code, a broken connection keeps its transport
// error, and a request that cannot be formed uses MediaServerNoRequestErrorDomain.
TEST_F(MediaServerItemPages, EveryFailureReachesTheCallerAsItsError) {
    auto unknown = await<std::optional<MediaServerItem>, std::optional<NSError>>(
        [&](auto done) { client->getItem("nope", done); });
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(std::get<0>(*unknown));
    ASSERT_TRUE(std::get<1>(*unknown));
    EXPECT_EQ(std::get<1>(*unknown)->domain, MediaServerHTTPErrorDomain);
    EXPECT_EQ(std::get<1>(*unknown)->code, 404);

    // A refusing server with a JSON body is an error, not an empty season list.
    fake.inject("Shows/{seriesId}/Seasons", MediaServerFake::Answer::json({{"Items", json::array()}}, 500));
    auto refused = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getSeasons("s", done); });
    ASSERT_TRUE(refused && std::get<1>(*refused));
    EXPECT_EQ(std::get<1>(*refused)->code, 500);
    EXPECT_FALSE(std::get<0>(*refused));

    fake.inject("Shows/NextUp", MediaServerFake::Answer::dropped());
    auto dropped = await<std::optional<MediaServerItem>, std::optional<NSError>>(
        [&](auto done) { client->getSeriesNextUp("s", done); });
    ASSERT_TRUE(dropped && std::get<1>(*dropped));
    EXPECT_NE(std::get<1>(*dropped)->domain, MediaServerHTTPErrorDomain) << "the transport error itself";

    // This client has a token but no user id, which is enough to keep the episode request from
    // being formed.
    auto signedOut = MSP::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3",
                               "tok-1", std::nullopt);
    size_t before = fake.requests().size();
    std::optional<NSError> error;
    bool answered = false;
    // The call is made without await(), and the results are read right after it returns. That
    // works because the completion runs before getEpisodes() comes back; answered turns true only
    // if it ran and brought no list.
    signedOut->getEpisodes("s", std::nullopt, [&](auto list, auto e) {
        answered = !list;
        error = e;
    });
    EXPECT_TRUE(answered) << "answered at once on the caller's thread";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, MediaServerNoRequestErrorDomain);
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(MediaServerItemPages, IdsStayInsideTheirPathSegment) {
    auto answer = await<std::optional<MediaServerItem>, std::optional<NSError>>(
        [&](auto done) { client->getItem("../Sessions?x=1", done); });
    ASSERT_TRUE(answer);
    auto sent = fake.requests("Users/{userId}/Items/{itemId}");
    ASSERT_EQ(sent.size(), 1u);
    // The slash, question mark and equals sign of the id are percent-encoded, as %2F, %3F and %3D,
    // while the dots stay. Unencoded, the id would point to another path and x=1 would become a
    // query.
    EXPECT_EQ(sent[0].rawPath, "/emby/Users/u1/Items/..%2FSessions%3Fx%3D1");
    EXPECT_EQ(sent[0].rawQuery, "");
}

TEST_F(MediaServerItemPages, IntroTimestampsAndFurtherParts) {
    // Three shapes of record: a complete one, one marked not valid with only an end, and one
    // without the Valid member. m1 gets none and answers 404.
    fake.setIntroTimestamps("e12", {{"EpisodeId", "e12"}, {"Valid", true}, {"IntroStart", 5}, {"IntroEnd", 95}});
    fake.setIntroTimestamps("e11", {{"EpisodeId", "e11"}, {"Valid", false}, {"IntroEnd", 30.5}});
    fake.setIntroTimestamps("e21", {{"EpisodeId", "e21"}});
    using Stamps = std::tuple<std::optional<JellyfinIntroTimestamps>, std::optional<NSError>>;
    // A timeout is turned into a tuple with neither record nor error, so the error check for m1
    // fails on it instead of passing.
    auto ask = [&](const std::string& id) {
        return await<std::optional<JellyfinIntroTimestamps>, std::optional<NSError>>(
                   [&](auto done) { client->getIntroTimestamps(id, done); })
            .value_or(Stamps{});
    };
    auto valid = ask("e12");
    ASSERT_TRUE(std::get<0>(valid));
    EXPECT_EQ(std::get<0>(valid)->introEnd, 95.0);
    EXPECT_FALSE(std::get<0>(valid)->showSkipPromptAt);
    auto invalid = ask("e11");
    ASSERT_TRUE(std::get<0>(invalid));
    // A false Valid does not suppress the record, so a caller that wants usable times has to look
    // at the flag.
    EXPECT_FALSE(std::get<0>(invalid)->valid);
    EXPECT_FALSE(std::get<0>(ask("e21"))) << "no Valid, no record";
    auto missing = ask("m1");
    EXPECT_FALSE(std::get<0>(missing));
    ASSERT_TRUE(std::get<1>(missing));
    EXPECT_EQ(std::get<1>(missing)->code, 404);

    fake.setAdditionalParts("m1", json::array({{{"Id", "m1-2"}, {"Name", "Part 2"}, {"Type", "Movie"}}}));
    auto parts = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getAdditionalParts("m1", done); });
    ASSERT_TRUE(parts);
    EXPECT_EQ(names(std::get<0>(*parts)), (std::vector<std::string>{"m1-2"}));
    auto none = await<std::optional<std::vector<MediaServerItem>>, std::optional<NSError>>(
        [&](auto done) { client->getAdditionalParts("e11", done); });
    ASSERT_TRUE(none && std::get<0>(*none)) << "an empty list, never absent";
    EXPECT_TRUE(std::get<0>(*none)->empty());
}

// The server form has capitalised keys (EpisodeId), the record's own form lower-case initials
// (episodeId). fromServerJSON() does not accept the second form, so what toJSON() wrote has to be
// read with fromJSON().
TEST(JellyfinIntroTimestampsCoding, BothFormsRoundTrip) {
    auto server = JellyfinIntroTimestamps::fromServerJSON(
        json{{"EpisodeId", "e"}, {"Valid", true}, {"IntroEnd", 95}, {"HideSkipPromptAt", "soon"}});
    ASSERT_TRUE(server);
    EXPECT_EQ(server->introEnd, 95.0);
    EXPECT_FALSE(server->hideSkipPromptAt) << "not a number";
    json own = server->toJSON();
    // Members without a value are left out of the output: the unusable text in HideSkipPromptAt
    // was read as absent and so has no key here.
    EXPECT_EQ(own, (json{{"episodeId", "e"}, {"valid", true}, {"introEnd", 95.0}}));
    EXPECT_EQ(JellyfinIntroTimestamps::fromJSON(own), server);
    EXPECT_FALSE(JellyfinIntroTimestamps::fromJSON(json{{"episodeId", "e"}, {"valid", "yes"}}));
    EXPECT_FALSE(JellyfinIntroTimestamps::fromServerJSON(json{{"episodeId", "e"}, {"valid", true}}));
}

// ---- Playback information ----

class MediaServerPlaybackInfo : public MediaServerItemPages {
protected:
    // A timeout gives the same empty pair as a refused request, so tests that expect a link assert
    // it before using it.
    std::pair<std::optional<std::string>, std::optional<URL>> ask(const std::string& item,
                                                                  std::optional<std::string> sourceId,
                                                                  std::optional<std::string> container) {
        auto answer = await<std::optional<std::string>, std::optional<URL>>(
            [&](auto done) { client->getPlaybackInfo(item, sourceId, container, done); });
        if (!answer) return {};
        return {std::get<0>(*answer), std::get<1>(*answer)};
    }
};

TEST_F(MediaServerPlaybackInfo, SendsTheDeviceProfileAndGivesTheStaticLink) {
    auto [session, url] = ask("m1", std::string("v2"), std::string("mp4"));
    EXPECT_EQ(session, "ps-1");
    ASSERT_TRUE(url);
    // The container becomes the extension of the stream path. The chosen version, device and play
    // session come early in the query, followed by the client's identity. The whole string is
    // compared, so the parameter order is pinned.
    EXPECT_EQ(url->absoluteString(),
              fake.baseURL() + "/videos/m1/stream.mp4?Static=true&MediaSourceId=v2&DeviceId=dev-1&PlaySessionId=ps-1"
                               "&X-Emby-Client=Lumora_iOS&X-Emby-Device-Name=iPhone&X-Emby-Device-Id=dev-1"
                               "&X-Emby-Client-Version=2.3&X-Emby-Token=tok-1&api_key=tok-1");
    auto sent = fake.requests("Items/{itemId}/PlaybackInfo").at(0);
    EXPECT_EQ(sent.queryItems(), (Items{{"StartTimeTicks", "0"},
                                        {"AutoOpenLiveStream", "false"},
                                        {"UserId", "u1"},
                                        {"MaxStreamingBitrate", "50000000"},
                                        {"reqformat", "json"},
                                        {"IsPlayback", "true"}}));
    json body = json::parse(sent.body);
    EXPECT_EQ(body.size(), 2u);
    const json& profile = body["DeviceProfile"];
    // Sizes pin the profile without repeating it: an added or removed entry changes a count, and a
    // container added to or taken from the list changes its length of 198 characters.
    EXPECT_EQ(profile.size(), 9u);
    EXPECT_EQ(profile["MaxStaticBitrate"], 500000000);
    EXPECT_EQ(profile["DirectPlayProfiles"][0]["Container"].get<std::string>().size(), 198u);
    EXPECT_EQ(profile["SubtitleProfiles"].size(), 12u);
    EXPECT_EQ(profile["CodecProfiles"][1]["ApplyConditions"][2]["Value"], "175");
    EXPECT_EQ(profile["TranscodingProfiles"][0]["MinSegments"], 2);

    // No container: stream.mp4; no version id: an item without value.
    auto [_, plain] = ask("m1", std::nullopt, std::nullopt);
    ASSERT_TRUE(plain);
    EXPECT_NE(plain->absoluteString().find("/videos/m1/stream.mp4?Static=true&MediaSourceId&DeviceId=dev-1"),
              std::string::npos)
        << plain->absoluteString();
}

TEST_F(MediaServerPlaybackInfo, ChoosesTheLinkOfEveryAnswerForm) {
    // Paths from the server are joined to this base with one slash: both "/two" and "videos/a.mkv"
    // end up directly after it.
    const std::string base = fake.baseURL() + "/";
    struct Case {
        const char* name;
        json answer;
        std::optional<std::string> sourceId;
        std::string expected; // "" for none; "static" for the static link
    };
    const Case cases[] = {
        {"second source by id",
         {{"MediaSources", {{{"Id", "a"}, {"DirectStreamUrl", "/one"}}, {{"Id", "b"}, {"DirectStreamUrl", "/two"}}}}},
         "b", base + "two"},
        {"unknown id takes the first",
         {{"MediaSources", {{{"Id", "a"}, {"DirectStreamUrl", "/one"}}, {{"Id", "b"}, {"DirectStreamUrl", "/two"}}}}},
         "zzz", base + "one"},
        {"server path with its own query",
         {{"MediaSources", {{{"Id", "a"}, {"Protocol", "File"}, {"DirectStreamUrl", "/videos/a/x.mkv?tag=1"}}}}},
         "a", base + "videos/a/x.mkv?tag=1"},
        {"a path without a leading slash keeps its first character",
         {{"MediaSources", {{{"Id", "a"}, {"DirectStreamUrl", "videos/a.mkv"}}}}}, "a", base + "videos/a.mkv"},
        {"cross-origin link wins for http sources",
         {{"MediaSources",
           {{{"Id", "a"}, {"Protocol", "Http"}, {"XOriginDirectStreamUrl", "http://127.0.0.2:9/x"},
             {"DirectStreamUrl", "/d"}}}}},
         "a", "http://127.0.0.2:9/x"},
        {"cross-origin link ignored for files",
         {{"MediaSources", {{{"Id", "a"}, {"Protocol", "File"}, {"XOriginDirectStreamUrl", "http://127.0.0.2:9/x"}}}}},
         "a", "static"},
        {"empty links count as absent",
         {{"MediaSources",
           {{{"Id", "a"}, {"Protocol", "Http"}, {"XOriginDirectStreamUrl", ""}, {"DirectStreamUrl", ""}}}}},
         "a", "static"},
        {"decoded http path",
         {{"MediaSources", {{{"Id", "a"}, {"Protocol", "Http"}, {"Path", "http%3A%2F%2F127.0.0.2%3A9%2Fmovie.mkv"}}}}},
         "a", "http://127.0.0.2:9/movie.mkv"},
        {"other schemes are never a link",
         {{"MediaSources",
           {{{"Id", "a"}, {"Protocol", "Http"}, {"XOriginDirectStreamUrl", "httpx://evil/x"},
             {"Path", "file%3A%2F%2F%2Fetc%2Fpasswd"}}}}},
         "a", "static"},
        {"no sources", json::object(), "a", "static"},
    };
    for (const auto& test : cases) {
        fake.setPlaybackInfo("m1", test.answer);
        auto [session, url] = ask("m1", test.sourceId, std::string("mkv"));
        EXPECT_FALSE(session) << test.name;
        if (test.expected == "static") {
            ASSERT_TRUE(url) << test.name;
            // rfind() with position 0 tests for a prefix. With no session in the answer,
            // PlaySessionId is missing from the link and X-Emby-Client follows DeviceId directly;
            // the container mkv gives stream.mkv.
            EXPECT_EQ(url->absoluteString().rfind(base + "videos/m1/stream.mkv?Static=true&MediaSourceId=" +
                                                      test.sourceId.value_or("") + "&DeviceId=dev-1&X-Emby-Client=",
                                                  0),
                      0u)
                << test.name << ": " << url->absoluteString();
        } else {
            ASSERT_TRUE(url) << test.name;
            EXPECT_EQ(url->absoluteString(), test.expected) << test.name;
        }
    }
}

TEST_F(MediaServerPlaybackInfo, ARefusedRequestGivesNothingToPlay) {
    // An error status gives no link at all, not even the static one that an accepted answer
    // without sources leads to. A 200 answer whose body is not JSON gives no link either.
    fake.inject("Items/{itemId}/PlaybackInfo", MediaServerFake::Answer::json({{"Error", "no"}}, 401));
    auto [session, url] = ask("m1", std::string("v1"), std::string("mkv"));
    EXPECT_FALSE(session);
    EXPECT_FALSE(url);
    fake.inject("Items/{itemId}/PlaybackInfo", MediaServerFake::Answer::text("not json", 200));
    auto [session2, url2] = ask("m1", std::string("v1"), std::string("mkv"));
    EXPECT_FALSE(url2);
}

TEST_F(MediaServerPlaybackInfo, OnlyTheServersOwnOriginIsOwn) {
    auto port = std::to_string(fake.port());
    // Scheme, host and port decide, with the scheme compared regardless of case; the path plays no
    // part, so /other is own as well. Changing just one of the three, as in the last three lines,
    // makes the URL foreign.
    EXPECT_TRUE(client->isOwnURL(*URL::string("http://127.0.0.1:" + port + "/emby/videos/x")));
    EXPECT_TRUE(client->isOwnURL(*URL::string("HTTP://127.0.0.1:" + port + "/other")));
    EXPECT_FALSE(client->isOwnURL(*URL::string("http://127.0.0.2:" + port + "/emby/videos/x")));
    EXPECT_FALSE(client->isOwnURL(*URL::string("https://127.0.0.1:" + port + "/emby/videos/x")));
    EXPECT_FALSE(client->isOwnURL(*URL::string("http://127.0.0.1:1/emby/videos/x")));
}

// ---- Reports ----

TEST_F(MediaServerItemPages, ReportsCarryTheirBodiesTicksAndSession) {
    // A timeout is replaced by a made-up error. Without it, a report that does not complete would
    // look like one that succeeded, because success is an empty error.
    auto wait = [&](auto call) {
        return await<std::optional<NSError>>(call).value_or(std::tuple{std::optional<NSError>(NSError("wait", 1))});
    };
    EXPECT_FALSE(std::get<0>(wait([&](auto done) { client->reportPlaybackStart("e12", "v", "ps-9", 83.25, done); })));
    EXPECT_FALSE(std::get<0>(
        wait([&](auto done) { client->reportPlaybackProgress("e12", "v", "ps-9", true, 0.00000005, 1200, done); })));
    EXPECT_FALSE(std::get<0>(wait([&](auto done) { client->reportPlaybackStopped("e12", "v", "ps-9", 90, done); })));

    // Each name has to match the whole path: all three paths begin with Sessions/Playing, yet the
    // first lookup must find one request only.
    auto start = fake.requests("Sessions/Playing");
    auto progress = fake.requests("Sessions/Playing/Progress");
    auto stop = fake.requests("Sessions/Playing/Stopped");
    ASSERT_EQ(start.size(), 1u);
    ASSERT_EQ(progress.size(), 1u);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(start[0].queryItems(), (Items{{"reqformat", "json"}}));
    json begun = json::parse(start[0].body);
    // Comparing the whole object catches added members too. Positions are sent in ticks of 100 ns,
    // ten million a second, so 83.25 s becomes 832500000.
    EXPECT_EQ(begun, (json{{"CanSeek", true}, {"ItemId", "e12"}, {"PlaySessionId", "ps-9"}, {"MediaSourceId", "v"},
                           {"PlayMethod", "DirectStream"}, {"PlaybackRate", 1}, {"IsPaused", false},
                           {"IsMuted", false}, {"PositionTicks", 832500000},
                           {"NowPlayingQueue", {{{"Id", "e12"}, {"PlaylistItemId", "PlaylistItem0"}}}},
                           {"PlaylistIndex", 0}, {"PlaylistLength", 1}}));
    json going = json::parse(progress[0].body);
    EXPECT_EQ(going.size(), 14u);
    // 0.00000005 s is half a tick, which is cut to 0 and not rounded up to 1.
    EXPECT_EQ(going["PositionTicks"], 0) << "truncated";
    EXPECT_EQ(going["RunTimeTicks"], 12000000000LL);
    EXPECT_EQ(going["IsPaused"], true);
    EXPECT_EQ(going["EventName"], "TimeUpdate");
    json ended = json::parse(stop[0].body);
    EXPECT_EQ(ended.size(), 12u);
    EXPECT_EQ(ended["PlaySessionId"], begun["PlaySessionId"]);
    EXPECT_EQ(ended["RepeatMode"], "RepeatNone");
    EXPECT_FALSE(ended.contains("NowPlayingQueue"));
}

TEST_F(MediaServerItemPages, AReportOutlivesTheLastHolderOfItsClient) {
    // The players drop their client once the stop is sent; the report still ends, once.
    std::promise<std::optional<NSError>> done;
    auto owner = MSP::make(*URL::string(fake.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "dev-1", "2.3",
                           "tok-1", "u1");
    // The callback refers to the local promise, which stays in scope while the test waits. A
    // second completion would throw in set_value().
    owner->reportPlaybackStopped("e12", "v", "ps", 5, [&](auto error) { done.set_value(error); });
    // Drops the test's only reference right after the call, so the pending report has to keep what
    // it needs alive by itself.
    owner.reset();
    auto answer = done.get_future();
    ASSERT_EQ(answer.wait_for(kWait), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    EXPECT_EQ(fake.requests("Sessions/Playing/Stopped").size(), 1u);
}

TEST_F(MediaServerItemPages, ARefusedOrUnformableReportIsAnError) {
    fake.inject("Sessions/Playing/Progress", MediaServerFake::Answer::text("", 500));
    auto refused = await<std::optional<NSError>>(
        [&](auto done) { client->reportPlaybackProgress("e12", "v", "ps", false, 1, 2, done); });
    ASSERT_TRUE(refused && std::get<0>(*refused));
    EXPECT_EQ(std::get<0>(*refused)->domain, MediaServerHTTPErrorDomain);
    EXPECT_EQ(std::get<0>(*refused)->code, 500);

    size_t before = fake.requests().size();
    // None of these can be written as a tick count: NaN and infinity have no integer value, and
    // 1e12 s would be 1e19 ticks, above the signed 64-bit limit of about 9.22e18.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e12}) {
        std::optional<NSError> error;
        int calls = 0;
        client->reportPlaybackStopped("e12", "v", "ps", bad, [&](auto e) {
            ++calls;
            error = e;
        });
        // Read without waiting: the refusal is reported before the call returns, and exactly once.
        EXPECT_EQ(calls, 1) << bad;
        ASSERT_TRUE(error) << bad;
        EXPECT_EQ(error->domain, MediaServerNoRequestErrorDomain);
    }
    EXPECT_EQ(fake.requests().size(), before) << "nothing sent";
}

} // namespace
