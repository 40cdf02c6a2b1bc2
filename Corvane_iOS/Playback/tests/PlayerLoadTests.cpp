// The classic player's load road: request headers as the server receives them, .strm links and
// their safe form, overlapping loads, the stop gate, cache and subtitle-margin options.

#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/GuardedStreams.h"
#include "tests/support/HostilePlaylists.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <filesystem>
#include <fstream>

#include <httplib.h>

namespace {

namespace fs = std::filesystem;

// Checks what a load hands to the engine and what a server then receives, from the header text
// built for an item up to whole streams played behind a login. Two tests call the controller's
// static rules directly; the PlayerLoad fixture adds a local HTTP server that keeps raw header
// lines and a folder for .strm files. A test loads an item, waits until a request or a screen
// event arrives, then compares the server's log, the engine's properties and the controller's
// fields. The log gathers requests until it is cleared, so a test that loads the same path twice
// clears it in between.
const std::string version = SharedUtils::appVersion();

// An address that does not parse marks the test as failed and falls back to a file URL, so the
// test runs on instead of reading an empty optional.
PlayableMediaItem itemAt(const std::string& url) {
    auto parsed = URL::string(url);
    EXPECT_TRUE(parsed) << url;
    return PlayableMediaItem(parsed ? *parsed : URL::fileURLWithPath("/"));
}

// The result is one text in the engine's list syntax: entries are joined by commas, and a comma
// inside a value carries a backslash. The token a,b\c\,d therefore becomes a\,b\c\\,d, where each
// comma gains one backslash and the existing ones stay. A value that could not be written without
// running into its neighbour is dropped.
TEST(PlayerRequestHeaders, FirstRuleThatAppliesWithValuesThatCannotSplit) {
    struct Case {
        const char* what;
        std::function<void(PlayableMediaItem&)> set;
        std::string expected;
    } cases[] = {
        {"nothing", [](PlayableMediaItem&) {}, ""},
        {"basic over bearer",
         [](PlayableMediaItem& i) {
             // Both tokens are set, and a single Authorization entry may come out: the basic one.
             i.basicAccessToken = "dXNlcjpwdw==";
             i.bearerAccessToken = "b";
         },
         "Authorization: Basic dXNlcjpwdw=="},
        {"bearer", [](PlayableMediaItem& i) { i.bearerAccessToken = "t0ken"; }, "Authorization: Bearer t0ken"},
        {"baidu over a token",
         [](PlayableMediaItem& i) {
             // The service's own User-Agent is the whole result here; the bearer token set beside
             // it is not sent.
             i.isBaiduStream = true;
             i.baiduDriveUserAgentHeader = "pan.baidu.com";
             i.bearerAccessToken = "b";
         },
         "User-Agent: pan.baidu.com"},
        {"media server with empty token and header",
         [](PlayableMediaItem& i) {
             // Empty texts count as not set. An entry with a name but no value must not appear, so
             // the User-Agent stands alone.
             i.isFromMediaServer = true;
             i.embyAccessToken = "";
             i.embyAPIHeader = "";
         },
         "User-Agent: Lumora/" + version},
        {"media server with both",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             i.embyAccessToken = "abc";
             // Escaped by its producer for the list syntax: passes as it is.
             i.embyAPIHeader = "MediaBrowser Client=\"Lumora\"\\, Device=\"pc\"";
         },
         "User-Agent: Lumora/" + version +
             ",X-Emby-Token: abc,X-Emby-Authorization: MediaBrowser Client=\"Lumora\"\\, Device=\"pc\""},
        {"115", [](PlayableMediaItem& i) { i.isFrom115 = true; }, "User-Agent: Lumora/" + version},
        {"commas escaped, other backslashes kept",
         [](PlayableMediaItem& i) { i.bearerAccessToken = "a,b\\c\\,d"; },
         "Authorization: Bearer a\\,b\\c\\\\,d"},
        {"a trailing backslash would join the next entry",
         [](PlayableMediaItem& i) {
             i.isFromMediaServer = true;
             i.embyAccessToken = "abc\\";
         },
         "User-Agent: Lumora/" + version},
        {"a line break refuses the value",
         [](PlayableMediaItem& i) { i.bearerAccessToken = "t\r\nX-Forged: 1"; },
         ""},
        {"a line break in one media-server value leaves the others",
         [](PlayableMediaItem& i) {
             // Only the value with the line break goes; the User-Agent built beside it stays.
             i.isFromMediaServer = true;
             i.embyAccessToken = "abc\nX-Forged: 1";
         },
         "User-Agent: Lumora/" + version},
    };
    for (const auto& c : cases) {
        auto item = itemAt("http://127.0.0.1/a.mkv");
        c.set(item);
        EXPECT_EQ(MPVPlayerManager::requestHeaderFields(item), c.expected) << c.what;
    }
    auto item = itemAt("http://127.0.0.1/a.mkv");
    item.basicAccessToken = "x";
    // With false as second argument the login is held back, so an item that has nothing else to
    // send yields an empty text.
    EXPECT_EQ(MPVPlayerManager::requestHeaderFields(item, false), "");
}

TEST(PlayerStrmLinks, OnlyWebAddressesWithAHost) {
    struct Case {
        // No value stands for a link file that could not be read; an empty text is refused in the
        // same way.
        std::optional<std::string> text;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1:8080/a.mkv\n", true},
        {"  https://host.example/a.mkv?t=1 ", true},
        {"file:///etc/passwd", false},
        {"edl://%10%/etc/passwd", false},
        {"av://lavfi:testsrc", false},
        {"/media/movie.mkv", false},
        {"http:///nohost", false},
        {"http://a/1.mkv\nhttp://b/2.mkv", false},
        {"", false},
        {std::nullopt, false},
    };
    // Space and line breaks around the address are allowed, since link files often end in a line
    // break, but two addresses on two lines are refused. So are other schemes, plain paths and an
    // http address without a host.
    for (const auto& c : cases)
        EXPECT_EQ(MPVPlayerManager::strmLinkAddress(c.text).has_value(), c.accepted) << c.text.value_or("none");
}

// The server is a member of the fixture and the players are local to each test body, so a player
// is gone before the server it reads from.
class PlayerLoad : public ::testing::Test {
protected:
    // Keeps each header line as it arrived, so a test can tell one line with a comma in it from
    // two lines.
    HttpFake server{HttpFake::KeepHeaderLines()};
    // Lies in the documents folder under a name of its own for each test, so tests do not see each
    // other's link files.
    fs::path folder = fs::path(FileManager::defaultManager().documentsDirectory()) / ("strm-" + UUID().uuidString());

    void SetUp() override {
        // Both paths serve the same file. They differ in name alone, which is enough to tell from
        // the log which item was asked for.
        server.route("/clip.mkv", HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
        server.route("/other.mkv", HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // The header lines of the first request for `path`, once one arrived.
    std::vector<std::string> headerLinesOf(const std::string& path) {
        // Reads the earliest request in the log, so a caller interested in a later load has to
        // clear the log first. Without any request the wait is marked as failed and the result is
        // empty.
        EXPECT_TRUE(Player::waitFor([&] { return server.requestCount(path) > 0; })) << path;
        auto requests = server.requests(path);
        return requests.empty() ? std::vector<std::string>{} : requests.front().headerLines;
    }
    static bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    static bool hasHeader(const std::vector<std::string>& lines, const std::string& name) {
        // The colon belongs to the comparison: without it a name would also match a longer one
        // that begins the same way. Upper and lower case count.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name + ":", 0) == 0; });
    }
    // A .strm item read through a local provider over `folder`; `url` is the item's own address.
    PlayableMediaItem strmItem(const std::string& name, const std::string& text, const std::string& url) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the item can be loaded.
        std::ofstream(folder / name) << text;
        auto item = itemAt(url);
        // Given from the provider's root, which is `folder`, and not as a path on the disk.
        item.path = "/" + name;
        item.fileExtension = "strm";
        return item;
    }
    std::shared_ptr<FileProvider> provider() {
        auto made = LocalFileProvider::make(URL::fileURLWithPath(folder.string(), true));
        EXPECT_TRUE(made.ok());
        return made.ok() ? *made : nullptr;
    }
};

TEST_F(PlayerLoad, TheServerReceivesExactlyTheRuleHeadersAsWholeLines) {
    {
        Player player;
        auto item = itemAt(server.url("/clip.mkv"));
        // The token is t0,ken\x\,y as plain characters. It is escaped for the engine's list and
        // must arrive unchanged, which shows that the escaping and the engine's reading of it
        // cancel out.
        item.bearerAccessToken = "t0,ken\\x\\,y";
        player.manager->load(item);
        auto lines = headerLinesOf("/clip.mkv");
        EXPECT_TRUE(hasLine(lines, "Authorization: Bearer t0,ken\\x\\,y")) << testing::PrintToString(lines);
        EXPECT_FALSE(hasHeader(lines, "ken\\x")) << "the comma split the token into a line of its own";
    }
    // The next block asks for the same path again, and headerLinesOf() would otherwise hand back
    // the request of the block before.
    server.clearLog();
    {
        Player player;
        auto item = itemAt(server.url("/clip.mkv"));
        item.isFromMediaServer = true;
        item.embyAccessToken = "embytoken";
        item.embyAPIHeader = "MediaBrowser Token=\"x\"";
        player.manager->load(item);
        auto lines = headerLinesOf("/clip.mkv");
        EXPECT_TRUE(hasLine(lines, "User-Agent: Lumora/" + version));
        EXPECT_TRUE(hasLine(lines, "X-Emby-Token: embytoken"));
        EXPECT_TRUE(hasLine(lines, "X-Emby-Authorization: MediaBrowser Token=\"x\""));
        // A media server gets its token in a header of its own, so no Authorization line may go
        // with it.
        EXPECT_FALSE(hasHeader(lines, "Authorization"));
    }
    server.clearLog();
    {
        Player player;
        player.manager->load(itemAt(server.url("/clip.mkv")));
        auto lines = headerLinesOf("/clip.mkv");
        EXPECT_FALSE(hasHeader(lines, "Authorization"));
        EXPECT_FALSE(hasHeader(lines, "X-Emby-Token"));
        // The "?" stands for a property that could not be read, which must not pass for an empty
        // one.
        EXPECT_EQ(player.mpv().getString("http-header-fields").value_or("?"), "");
    }
    server.clearLog();
    {
        // The next item, loaded while the first plays, gets its own headers, not the first's.
        Player player;
        auto first = itemAt(server.url("/clip.mkv"));
        first.bearerAccessToken = "first";
        player.manager->load(first);
        // Called for its wait alone: the first item's request has to be out before the second item
        // is loaded over it.
        headerLinesOf("/clip.mkv");
        auto second = itemAt(server.url("/other.mkv"));
        second.bearerAccessToken = "second";
        player.manager->load(second);
        EXPECT_TRUE(hasLine(headerLinesOf("/other.mkv"), "Authorization: Bearer second"));
        auto third = itemAt(server.url("/clip.mkv?third"));
        // Cleared because the third item shares its path with the first, whose request carried a
        // token and would be found first. The query only sets the two addresses apart.
        server.clearLog();
        player.manager->load(third);
        EXPECT_FALSE(hasHeader(headerLinesOf("/clip.mkv"), "Authorization"));
    }
}

TEST_F(PlayerLoad, AStrmLinkPlaysWithTheTokenOnlyOnTheItemsOwnServer) {
    // Declared before the player, so it outlives it. It listens on another port, and that alone
    // makes it a different server as far as the token is concerned.
    HttpFake elsewhere;
    elsewhere.route("/clip.mkv", HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
    Player player;
    player.manager->fileProvider = provider();

    // Same scheme, host and port as the item's own address: the token goes along.
    auto own = strmItem("own.strm", server.url("/clip.mkv") + "\n", server.url("/own.strm"));
    own.basicAccessToken = "dXNlcjpwdw==";
    bool done = false;
    // A .strm item needs its file read before there is an address to play, so load() returns early
    // and the completion tells when the link has been dealt with.
    player.manager->load(own, [&] { done = true; });
    ASSERT_TRUE(Player::waitFor([&] { return done; }));
    // The line break at the end of the file is not part of the address.
    EXPECT_EQ(player.manager->strmPlayUrl, server.url("/clip.mkv"));
    EXPECT_TRUE(hasLine(headerLinesOf("/clip.mkv"), "Authorization: Basic dXNlcjpwdw=="));

    // Another port: played, without the token.
    auto away = strmItem("away.strm", elsewhere.url("/clip.mkv"), server.url("/away.strm"));
    away.basicAccessToken = "dXNlcjpwdw==";
    // The flag is used again, so it has to be lowered first or the next wait would end at once.
    done = false;
    player.manager->load(away, [&] { done = true; });
    ASSERT_TRUE(Player::waitFor([&] { return done; }));
    ASSERT_TRUE(Player::waitFor([&] { return elsewhere.requestCount("/clip.mkv") > 0; }));
    for (const auto& request : elsewhere.requests("/clip.mkv"))
        EXPECT_EQ(request.header("Authorization"), "");
    // The link supplies only the address to play. The current item is still the .strm file, so
    // whatever goes by its path still finds it.
    EXPECT_EQ(player.manager->currentPlayableMediaItem->path, "/away.strm");
}

TEST_F(PlayerLoad, ALinkThatIsNoWebAddressFailsTheLoadAndKeepsThePreviousItem) {
    Player player;
    player.manager->fileProvider = provider();
    auto first = itemAt(server.url("/clip.mkv"));
    player.manager->load(first);
    // The intro time is set from the file once it has loaded: set ours after that.
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 0; }));
    // A mark on the previous item's state: a load that is refused must not have begun to reset
    // anything, so 12 has to be there afterwards.
    player.manager->introTime = 12;
    for (std::string text : {"file:///etc/passwd", "edl://%10%/etc/passwd", "", "not a link"}) {
        player.screen->clear();
        // Lowered again in each round, as the round before has raised it and the check below would
        // pass without a new failure.
        player.manager->isVideoLoadFailed = false;
        // The same file is written anew for each text. A file that holds nothing is refused like
        // one with an address of the wrong kind.
        auto bad = strmItem("bad.strm", text, "file://" + (folder / "bad.strm").string());
        bool done = false;
        player.manager->load(bad, [&] { done = true; });
        ASSERT_TRUE(Player::waitFor([&] { return done; })) << text;
        EXPECT_EQ(player.screen->count("playbackDidFail"), 1u) << text;
        EXPECT_TRUE(player.manager->isVideoLoadFailed) << text;
        // The refusal leaves the first item current and its entry in the engine's playlist, so a
        // bad link does not interrupt what is playing.
        EXPECT_EQ(player.manager->currentPlayableMediaItem, first) << text;
        EXPECT_EQ(player.manager->introTime, 12) << text;
        EXPECT_EQ(player.playlistCount(), 1) << text;
    }
    // A missing file reads as no text.
    player.screen->clear();
    auto missing = itemAt("file:///nowhere.strm");
    missing.fileExtension = "strm";
    missing.path = "/nowhere.strm";
    bool done = false;
    // The completion has to run here as well: a caller waiting for it must not hang because the
    // file was not there.
    player.manager->load(missing, [&] { done = true; });
    ASSERT_TRUE(Player::waitFor([&] { return done; }));
    EXPECT_EQ(player.screen->count("playbackDidFail"), 1u);
}

TEST_F(PlayerLoad, OnlyTheNewestOfOverlappingLoadsGoesOn) {
    Player player;
    player.manager->fileProvider = provider();
    auto slow = strmItem("slow.strm", server.url("/clip.mkv"), server.url("/slow.strm"));
    // Raised by the completion of the load that is overtaken. Overtaken or not, a load has to
    // report back.
    bool slowDone = false;
    player.manager->load(slow, [&] { slowDone = true; });
    // The link is read while the main queue runs on: this load comes first.
    auto newer = itemAt(server.url("/other.mkv"));
    player.manager->load(newer);
    ASSERT_TRUE(Player::waitFor([&] { return slowDone; }));
    // When the link's text arrives, a newer load has taken over. The older one must then stop
    // without touching the item, the link address or the engine, and without reporting a failure.
    EXPECT_EQ(player.manager->currentPlayableMediaItem, newer);
    EXPECT_FALSE(player.manager->strmPlayUrl);
    EXPECT_EQ(player.playlistCount(), 1);
    ASSERT_TRUE(Player::waitFor([&] { return server.requestCount("/other.mkv") > 0; }));
    // Looked at after the newer item's request has come in, when the linked file would have had
    // its chance to be asked for.
    EXPECT_EQ(server.requestCount("/clip.mkv"), 0u);
    EXPECT_EQ(player.screen->count("playbackDidFail"), 0u);
}

TEST_F(PlayerLoad, StrmRulesFollowTheExactExtensionAndTheSource) {
    Player player;
    player.manager->fileProvider = provider();
    // From a media server the item's own address plays, unread.
    auto fromServer = strmItem("server.strm", server.url("/clip.mkv"), server.url("/other.mkv"));
    // The link inside the file and the item's own address point at different paths, so the log
    // shows which of them was followed.
    fromServer.isFromMediaServer = true;
    player.manager->load(fromServer);
    // Can be read right after load(): without a link to fetch, the load does not wait for
    // anything.
    EXPECT_FALSE(player.manager->strmPlayUrl);
    ASSERT_TRUE(Player::waitFor([&] { return server.requestCount("/other.mkv") > 0; }));

    auto capitals = strmItem("caps.strm", server.url("/clip.mkv"), server.url("/other.mkv"));
    // The extension is compared letter by letter, so in capitals the item is an ordinary file and
    // its own address is loaded.
    capitals.fileExtension = "STRM";
    player.manager->load(capitals);
    EXPECT_FALSE(player.manager->strmPlayUrl);
    EXPECT_EQ(player.manager->currentPlayableMediaItem, capitals);
}

TEST_F(PlayerLoad, AStoppedPlayerMakesTheItemCurrentButLoadsNothing) {
    Player player;
    player.manager->stopManually = true;
    // Raised so that the stop shows: a load that goes through lowers this flag, as the end of the
    // test checks, and one held at the gate leaves it as it was.
    player.manager->isLoadingNextMediaItem = true;
    auto item = itemAt(server.url("/clip.mkv"));
    item.bearerAccessToken = "t";
    player.manager->load(item);
    EXPECT_EQ(player.manager->currentPlayableMediaItem, item);
    EXPECT_EQ(player.playlistCount(), 0);
    EXPECT_TRUE(player.manager->isLoadingNextMediaItem);
    // The headers are held back too, so a stopped engine is not left with this item's token.
    EXPECT_EQ(player.mpv().getString("http-header-fields"), "");

    // Lifts stopManually, which the load at the end of the test needs in order to go through. The
    // second flag is then raised alone, to show that either one holds a load back.
    player.manager->resetPlaybackState();
    player.manager->isVideoStopped = true;
    player.manager->load(item);
    EXPECT_EQ(player.playlistCount(), 0);

    player.manager->isVideoStopped = false;
    player.manager->load(item);
    ASSERT_TRUE(Player::waitFor([&] { return player.playlistCount() == 1; }));
    EXPECT_FALSE(player.manager->isLoadingNextMediaItem);
}

// nginx, behind its login, redirects the item to a server on another loopback host, and to its
// own authenticated location: both play, and the login reaches only nginx.
TEST_F(PlayerLoad, TheLoginFollowsRedirectsOnItsServerOnly) {
    Peers::requireNginx();
    const std::string media = MediaFixtures::h264AacMkv();
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/media/clip.mkv", HttpFake::Response::file(media, "video/x-matroska"));
    // The form in which Basic authentication carries a login: user and password joined by a colon,
    // in Base64.
    const std::string token = Data(Peers::davUser() + ":" + Peers::davPassword()).base64EncodedString();
    // publish() answers with a full address that begins with the server's; cutting off that many
    // characters leaves the path.
    const std::string tail = Peers::publish(media).substr(Peers::nginxURL().size());
    const int nginxPort = URL::string(Peers::nginxURL())->port().value_or(80);

    Player player;
    auto away = itemAt(Peers::nginxAuthRedirectToURL("127.0.0.2", elsewhere.port()) + "/media/clip.mkv");
    away.basicAccessToken = token;
    player.manager->load(away);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 0; }));
    EXPECT_EQ(player.screen->count("playbackDidFail"), 0u);
    // The engine's own header list stays empty although the item has a login: whatever the engine
    // holds it would send along to the redirect's target.
    EXPECT_EQ(player.mpv().getString("http-header-fields").value_or("?"), "");
    // At least one request has to have arrived, or the loop below would have nothing to check and
    // pass.
    auto arrived = elsewhere.requests("/media/clip.mkv");
    EXPECT_GE(arrived.size(), 1u) << "played from the other host";
    for (const auto& request : arrived)
        EXPECT_EQ(request.header("Authorization"), "") << request.range;

    // Resets the counts, so that the wait below is for the second item's load and not for the
    // first's.
    player.screen->clear();
    // The redirect now leads to a location that asks for the login again, so the file can load
    // only if the login went along.
    auto own = itemAt(Peers::nginxAuthRedirectToURL("127.0.0.1", nginxPort) + "/auth" + tail);
    own.basicAccessToken = token;
    player.manager->load(own);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 0; }));
    EXPECT_EQ(player.screen->count("playbackDidFail"), 0u);
    EXPECT_EQ(player.mpv().getString("http-header-fields").value_or("?"), "");
}

// A playlist behind a login whose segments lie on another loopback host: the engine plays it
// without the login, so the segment host never receives it; segments on the playlist's own
// server keep the login.
TEST_F(PlayerLoad, AnHLSPlaylistsSegmentsOffItsServerNeverReceiveTheLogin) {
    const std::string segment = MediaFixtures::h264AacTs();
    HttpFake elsewhere("127.0.0.2");
    elsewhere.route("/seg0.ts", HttpFake::Response::file(segment, "video/mp2t"));
    HttpFake origin;
    origin.route("/seg0.ts", HttpFake::Response::file(segment, "video/mp2t"));
    // One segment of 10 s in a finished list. An absolute address sends the engine to that host,
    // while a bare name is resolved against the address the playlist came from.
    auto playlist = [](const std::string& uri) {
        return HttpFake::Response::bytes("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + uri +
                                             "\n#EXT-X-ENDLIST\n",
                                         "application/vnd.apple.mpegurl");
    };
    origin.route("/away.m3u8", playlist(elsewhere.url("/seg0.ts")));
    origin.route("/own.m3u8", playlist("seg0.ts"));
    const std::string login = "Basic dXNlcjpwdw==";
    struct Case {
        const char* what;
        std::string path;
        // Points at the server whose log is to be read, which is the other host in one case and
        // the playlist's own in the other.
        HttpFake* segmentHost;
        std::string authorization;  // what each segment request carries
    } cases[] = {
        {"segments on another host", "/away.m3u8", &elsewhere, ""},
        {"segments on the playlist's server", "/own.m3u8", &origin, login},
    };
    for (const auto& c : cases) {
        Player player;
        auto item = itemAt(origin.url(c.path));
        item.basicAccessToken = "dXNlcjpwdw==";
        player.manager->load(item);
        // The address is resolved off the main queue and loaded from it: the main loop runs meanwhile.
        ASSERT_TRUE(Player::waitFor([&] { return c.segmentHost->requestCount("/seg0.ts") > 0; })) << c.what;
        // Waits for the load to settle either way, so the requests made while opening the stream
        // are in the log before their headers are read.
        ASSERT_TRUE(Player::waitFor([&] {
            return player.screen->count("videoDidLoad") > 0 || player.screen->count("playbackDidFail") > 0;
        })) << c.what;
        for (const auto& request : c.segmentHost->requests("/seg0.ts"))
            EXPECT_EQ(request.header("Authorization"), c.authorization) << c.what;
    }
    // Goes through whatever the other host was asked for, over both cases and not just for the
    // segment.
    for (const auto& request : elsewhere.requests())
        EXPECT_EQ(request.header("Authorization"), "") << "the login reached the other host: " << request.path;
}

// Each file that makes the engine open another host, in whichever reader and spelling, and a
// PLS playlist under a video's name (libmpv's own playlist reader): the engine asks that host,
// and never with the login; no option or address it holds carries the login either.
TEST_F(PlayerLoad, NoFileTakesTheLoginToAnotherHost) {
    HostileHosts hosts;
    auto forms = routeHostilePlaylists(hosts, MediaFixtures::h264AacTs());
    hosts.elsewhere.route("/clip.mkv",
                          HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
    hosts.origin->route("/list.mkv",
                        HttpFake::Response::bytes("[playlist]\nFile1=" + hosts.elsewhere.url("/clip.mkv") +
                                                      "\nNumberOfEntries=1\n",
                                                  "video/x-matroska"));
    // Added to the shared forms because it is served under a video's name and type: what it really
    // is shows only in its content.
    forms.push_back({"a PLS playlist under a video's name", "/list.mkv"});
    const std::string token = "dXNlcjpwdw==";
    for (const auto& form : forms) {
        // The same hosts serve all forms, so the logs are emptied for each one; otherwise the wait
        // for a request would be met by the form before.
        hosts.clearLogs();
        {
            Player player;
            auto item = itemAt(hosts.origin->url(form.path));
            item.basicAccessToken = token;
            player.manager->load(item);
            // For these forms no reader may ask the other host, so the load has to fail and the
            // host's log has to stay empty.
            if (form.askedBy == HostilePlaylist::AskedBy::none) {
                EXPECT_TRUE(Player::waitFor([&] { return player.screen->count("playbackDidFail") > 0; }))
                    << form.what;
                EXPECT_TRUE(hosts.away().empty()) << form.what;
            } else {
                // The request itself has to be seen. Without it, the check that the login was not
                // in it would show nothing.
                EXPECT_TRUE(Player::waitFor([&] { return !hosts.away().empty(); }))
                    << form.what << ": the other host was asked";
            }
            EXPECT_EQ(player.mpv().getString("http-header-fields"), "") << form.what;
            // The address the engine opened is searched as well, since a login written into it
            // could be passed on with it.
            EXPECT_EQ(player.mpv().getString("path").value_or("").find(token), std::string::npos)
                << form.what;
        }
        // Read after the inner block has ended and the player with it.
        for (const auto& request : hosts.away())
            EXPECT_EQ(whereSecret(request, token), "") << form.what << ": " << request.path;
    }
}

// Streams whose every file answers only with the login play and seek: the segments, the key
// and the byte ranges of one file that the engine reads relative to the item all reach the
// server with the login, which the engine itself never holds.
TEST_F(PlayerLoad, AStreamBehindTheLoginPlaysAndSeeks) {
    HttpFake origin;
    for (const auto& stream : routeGuardedStreams(origin, "user", "pw")) {
        // One server carries all the streams, and the request counts below are meant for one
        // stream at a time.
        origin.clearLog();
        Player player;
        auto item = itemAt(origin.url(stream.path));
        item.basicAccessToken = "dXNlcjpwdw==";
        player.manager->load(item);
        ASSERT_TRUE(player.waitPlaying()) << stream.what;
        EXPECT_NEAR(player.mpv().getDouble("duration"), stream.duration, 0.5) << stream.what;
        // A jump makes the engine fetch parts it has not read yet, so the login has to be there
        // for later requests too and not just for the opening.
        player.manager->seekTo(4, false);
        EXPECT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") >= 4; })) << stream.what;
        EXPECT_EQ(player.screen->count("playbackDidFail"), 0u) << stream.what;
        EXPECT_EQ(player.mpv().getString("http-header-fields"), "") << stream.what;
        // Empty for a stream that has no key file, and the check is then skipped; the ranged file
        // below works the same way.
        if (!stream.keyFile.empty()) {
            EXPECT_GE(origin.requestCount(stream.keyFile), 1u) << stream.what;
        }
        if (!stream.rangedFile.empty()) {
            // Two or more, as the engine reads such a stream in pieces of one file and a single
            // request would mean that it did not.
            EXPECT_GE(origin.rangeRequestCount(stream.rangedFile), 2u) << stream.what;
        }
        for (const auto& request : origin.requests())
            EXPECT_EQ(request.header("Authorization"), "Basic dXNlcjpwdw==")
                << stream.what << ": " << request.path;
    }
}

// What a HEAD request for `address` answers (0 when nothing does): the relay's own answer.
int statusOf(const std::string& address) {
    // An address without a port gives 0, like a port that does not answer.
    auto url = URL::string(address);
    if (!url || !url->port()) return 0;
    auto at = address.find('/', address.find("//") + 2);
    httplib::Client client("127.0.0.1", *url->port());
    auto result = client.Head(address.substr(at));
    return result ? result->status : 0;
}

// The engine reads a credentialed item through its relay for as long as the item plays: the
// next item's load (with a login or without) and the stop of the play close it, and its
// address reaches the server no more (its port refuses, or answers 404).
TEST_F(PlayerLoad, TheItemsRelayEndsWithItsPlay) {
    Player player;
    auto first = itemAt(server.url("/clip.mkv"));
    first.bearerAccessToken = "first";
    player.manager->load(first);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 0; }));
    // The engine's path property shows the address it really opened, which for an item with a
    // login is the relay's and not the server's.
    const std::string firstRelay = player.mpv().getString("path").value_or("");
    ASSERT_EQ(firstRelay.rfind("http://127.0.0.1:", 0), 0u) << firstRelay;
    // The token is the word "first", so finding it in the address would mean that the relay's
    // address gives the login away.
    EXPECT_EQ(firstRelay.find("first"), std::string::npos);
    EXPECT_EQ(statusOf(firstRelay), 200);

    // The next item, without a login of its own, is read directly.
    player.manager->load(itemAt(server.url("/other.mkv")));
    // Asked straight after load(), without a wait: the old relay has to be closed by the time the
    // call returns. The address was read beforehand because the engine's property moves on to the
    // next item.
    const int afterNext = statusOf(firstRelay);
    EXPECT_TRUE(afterNext == 0 || afterNext == 404) << afterNext;
    // The counts are not cleared in this test, so each load waits for one more than the last.
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 1; }));
    EXPECT_EQ(player.mpv().getString("path"), server.url("/other.mkv"));

    auto third = itemAt(server.url("/other.mkv?third"));
    third.bearerAccessToken = "third";
    player.manager->load(third);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("videoDidLoad") > 2; }));
    const std::string thirdRelay = player.mpv().getString("path").value_or("");
    // With the same address twice, an answer from the new relay could be taken for one from the
    // old.
    ASSERT_NE(thirdRelay, firstRelay);
    EXPECT_EQ(statusOf(thirdRelay), 200);
    player.manager->stop(false);
    const int afterStop = statusOf(thirdRelay);
    EXPECT_TRUE(afterStop == 0 || afterStop == 404) << afterStop;
    // Two items shared this path. The query tells their requests apart: the one marked "third"
    // carries its token, the one before it carries nothing.
    for (const auto& request : server.requests("/other.mkv"))
        EXPECT_EQ(request.header("Authorization"), request.query == "third" ? "Bearer third" : "");
}

TEST_F(PlayerLoad, ALoadMovesThePerFileState) {
    Player player;
    auto first = itemAt(server.url("/clip.mkv"));
    player.manager->load(first);
    // Set by hand right after the load, and nothing here waits, so no event of the first file
    // comes between these values and the second load.
    player.manager->introTime = 5;
    player.manager->endCreditTime = 50;
    player.manager->currentDisplayWidth = 1920;
    player.manager->isVideoLoaded = true;
    player.manager->isSkipToEnd = true;
    auto second = itemAt(server.url("/other.mkv"));
    player.manager->load(second);
    // The item that was current becomes the last one, and what was known about its file is
    // emptied, so the second file cannot take over an intro time or a size that is not its own.
    EXPECT_EQ(player.manager->lastPlayableMediaItem, first);
    EXPECT_EQ(player.manager->currentPlayableMediaItem, second);
    EXPECT_FALSE(player.manager->introTime);
    EXPECT_FALSE(player.manager->endCreditTime);
    EXPECT_FALSE(player.manager->currentDisplayWidth);
    EXPECT_FALSE(player.manager->isVideoLoaded);
    EXPECT_FALSE(player.manager->isSkipToEnd);
}

TEST(PlayerOptions, CacheSettingsAreReadAtConstruction) {
    auto defaults = UserDefaults::standard();
    struct Case {
        // No value removes the key. A stored 0 is tried as well and has to give the same defaults
        // as a key that is not there.
        std::optional<int64_t> seconds, mebibytes;
        bool onDisk;
        int64_t cacheSecs;
        std::string maxBytes;
    } cases[] = {
        {5000, 300, true, 5, "300MiB"},
        {std::nullopt, std::nullopt, false, 3600, "150MiB"},
        {0, 0, false, 3600, "150MiB"},
    };
    for (const auto& c : cases) {
        // Walks over the two number settings, so that a key left by the case before is either
        // overwritten or removed.
        for (auto [key, value] : {std::pair{"MpvCacheSeconds", c.seconds}, std::pair{"MpvCacheMiB", c.mebibytes}}) {
            if (value) defaults->set(*value, key);
            else defaults->removeObject(key);
        }
        defaults->set(c.onDisk, "MpvCacheInDir");
        // Built after the settings are in place, as the options are taken over while the player is
        // made.
        Player player;
        // A stored 5000 becomes 5, so the stored number is a thousand times what the engine is
        // given.
        EXPECT_EQ(player.mpv().getInt("cache-secs"), c.cacheSecs);
        EXPECT_EQ(player.mpv().getString("cache-on-disk"), c.onDisk ? "yes" : "no");
        // stoll reads the digits and stops at the unit: "300MiB" gives 300, times 1024 * 1024 is
        // 314572800 bytes, the form in which the engine reports the option.
        EXPECT_EQ(player.mpv().getInt("demuxer-max-bytes"),
                  std::stoll(c.maxBytes) * 1024 * 1024);
        EXPECT_EQ(player.mpv().getString("cache-dir"), FileManager::defaultManager().cachesDirectory() + "/mpv");
        EXPECT_TRUE(fs::is_directory(FileManager::defaultManager().cachesDirectory() + "/mpv"));
    }
    // Removed at the end, so that players built by later tests start from the defaults.
    for (auto key : {"MpvCacheSeconds", "MpvCacheMiB", "MpvCacheInDir"})
        defaults->removeObject(key);
}

TEST(PlayerOptions, SubtitleMarginsFollowTheViewShapeAndTheSetting) {
    struct Case {
        CGRect frame;
        bool styledPosition;
        // The first follows the shape of the view: no for 390 by 844, yes for 844 by 390, and yes
        // for a square, so equal sides count as wide. The second follows the setting alone.
        std::string useMargins, forceMargins;
    } cases[] = {
        {{{0, 0}, {390, 844}}, false, "no", "no"},
        {{{0, 0}, {844, 390}}, true, "yes", "yes"},
        {{{0, 0}, {500, 500}}, false, "yes", "no"},
    };
    for (const auto& c : cases) {
        UserDefaults::standard()->set(c.styledPosition, "enablePositionForStyledSubtitle");
        Player player(c.frame);
        player.manager->updateSubtitleMargins();
        EXPECT_EQ(player.mpv().getString("sub-use-margins"), c.useMargins);
        EXPECT_EQ(player.mpv().getString("sub-ass-force-margins"), c.forceMargins);
        EXPECT_EQ(player.mpv().getString("sub-scale-with-window"), "no");
        EXPECT_EQ(player.mpv().getString("sub-ass-scale-with-window"), "no");
    }
    UserDefaults::standard()->removeObject("enablePositionForStyledSubtitle");
    // A view that is gone counts as 0 by 0.
    Player player({{0, 0}, {390, 844}});
    // The frame given above is a tall one and would answer "no". The "yes" below shows that the
    // size is taken as 0 by 0, which counts as wide like the square.
    player.manager->videoRenderView.reset();
    player.manager->updateSubtitleMargins();
    EXPECT_EQ(player.mpv().getString("sub-use-margins"), "yes");
}

TEST(PlayerLifeCycle, TheAppReachesThePlayingControllerAndLayoutRequestsReachTheScreen) {
    auto app = std::make_shared<AppDelegate>();
    // Kept and put back at the end, as the application object is shared with the other tests.
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;
    {
        Player player;
        EXPECT_EQ(app->associatedPlayerManager.lock(), player.manager);
        // The request comes from another thread, and the screen is told later through the main
        // queue. The thread holds its own pointer to the controller; the join lets go of it before
        // the block ends, or the controller would outlive its player.
        std::thread([manager = player.manager] { manager->requestVideoLayoutUpdate(); }).join();
        ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("updateVideoLayout") == 1; }));
    }
    // The app's pointer is a weak one, so it runs out with the player and does not hold a finished
    // controller.
    EXPECT_TRUE(app->associatedPlayerManager.expired());
    UIApplication::shared().delegate = previous;
}

} // namespace
