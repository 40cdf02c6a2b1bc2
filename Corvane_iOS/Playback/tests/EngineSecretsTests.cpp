// What the classic engine is handed for an item of each kind of source that needs a login or a
// token (its address, request headers and options, the files of its subtitle tracks), and what
// the process writes to its standard output and error and to the engine module's log while the
// item plays: no password, no token and no relay prefix anywhere.

#include "ArdoFileProvider/MediaServer/MediaServerExternalUrl.h"
#include "ArdoMPV/Logger.h"
#include "Corvane_iOS/Playback/SubtitleCopies.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Foundation/Data.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Everything written to standard output and error (file descriptors 1 and 2) while this lives.
class CapturedOutput {
public:
    CapturedOutput() {
        std::fflush(stdout);
        std::fflush(stderr);
        file_ = std::tmpfile();
        savedOut_ = dup(STDOUT_FILENO);
        savedErr_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedOutput() { stop(); }
    std::string stop() {
        if (!file_) return text_;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, STDOUT_FILENO);
        dup2(savedErr_, STDERR_FILENO);
        close(savedOut_);
        close(savedErr_);
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int savedOut_ = -1, savedErr_ = -1;
    std::string text_;
};

struct Source {
    std::string what;
    PlayableMediaItem item;
    std::vector<MediaServerExternalUrl> subtitles;
    std::vector<std::string> secrets;
    bool relayed = true; // read through the app's relay (every http source with a login)
};

// What one play handed the engine, read while it played.
struct Handed {
    bool played = false;
    size_t subtitleCopies = 0;
    std::string text;        // addresses, headers, options and subtitle files, one a line
    std::string relayPrefix; // the first path segment of a relay address, empty for none
};

Handed play(const Source& source) {
    Handed handed;
    Player player;
    player.manager->mediaServerExternalSubtitleList = source.subtitles;
    player.manager->load(source.item);
    handed.played = player.waitPlaying();
    auto& mpv = player.mpv();
    auto engineFiles = [&] {
        std::vector<std::string> files;
        for (int64_t i = 0, count = mpv.getInt("track-list/count"); i < count; ++i)
            if (auto file = mpv.getString("track-list/" + std::to_string(i) + "/external-filename"))
                files.push_back(*file);
        return files;
    };
    if (!source.subtitles.empty())
        Player::waitFor([&] { return engineFiles().size() >= source.subtitles.size(); }, 30);
    for (const char* name : {"path", "stream-open-filename", "playlist/0/filename", "http-header-fields",
                             "stream-lavf-o", "demuxer-lavf-o", "user-agent", "referrer"})
        handed.text += std::string(name) + "=" + mpv.getString(name).value_or("") + "\n";
    for (const auto& file : engineFiles()) {
        handed.text += "sub=" + file + "\n";
        // A subtitle comes from the app's copy, with the server's text in it.
        if (file.rfind(SubtitleCopies::rootFolder() + "/", 0) == 0 &&
            fileText(file).find("Hello") != std::string::npos)
            ++handed.subtitleCopies;
    }
    auto path = URL::string(mpv.getString("path").value_or(""));
    if (path && path->scheme() == "http" && path->host() == "127.0.0.1") {
        std::string segments = path->path();
        auto second = segments.find('/', 1);
        handed.relayPrefix = segments.substr(1, second == std::string::npos ? std::string::npos : second - 1);
    }
    player.manager->stop(false);
    return handed;
}

std::string srt() {
    return "1\n00:00:00,000 --> 00:00:30,000\nHello\n";
}

TEST(EngineSecrets, NoLoginTokenOrRelayPrefixReachesTheEngineOrALog) {
    Peers::requireNginx();
    SmbPeer::require();
    SmbPeer::isolateHome();
    const std::string clip = MediaFixtures::h264AacMkv();
    const std::string clipBytes = fileText(clip);
    std::vector<Source> sources;

    // WebDAV behind nginx's login.
    {
        const std::string published = Peers::publish(clip, "secrets-webdav.mkv");
        auto item = PlayableMediaItem::fromURL(
            *URL::string(Peers::nginxAuthURL() + published.substr(Peers::nginxURL().size())));
        const std::string token = Data(Peers::davUser() + ":" + Peers::davPassword()).base64EncodedString();
        item.basicAccessToken = token;
        sources.push_back({"WebDAV with a login", item, {}, {Peers::davPassword(), token}});
    }

    // Emby, and Jellyfin at the server's root: the token in the links' query and in the headers.
    MediaServerFake emby;
    MediaServerFake jellyfin(MediaServerFake::Options{""});
    for (auto* server : {&emby, &jellyfin}) {
        const std::string token = server == &emby ? "emby-secret-token" : "jellyfin-secret-token";
        server->addUser({"ann", "pw", "u1", token});
        server->setStream("ep1", clipBytes);
        auto item = PlayableMediaItem::fromURL(
            *URL::string(server->baseURL() + "/videos/ep1/stream.mkv?Static=true&api_key=" + token));
        item.isFromMediaServer = true;
        item.embyAccessToken = token;
        item.embyAPIHeader = "MediaBrowser Client=\"Lumora\"\\, Device=\"d\"\\, DeviceId=\"d1\"\\, Version=\"1\"\\, "
                             "Token=\"" + token + "\"";
        sources.push_back({server == &emby ? "Emby" : "Jellyfin", item,
                           {{std::string("English"),
                             server->baseURL() + "/Videos/ep1/src1/Subtitles/2/Stream.srt?api_key=" + token}},
                           {token}});
    }

    // Plex's links carry the token in their query (its shape on a plain fake: the Plex fake
    // serves no media).
    HttpFake plex;
    const std::string plexToken = "plex-secret-token";
    auto withPlexToken = [plexToken](HttpFake::Response answer) {
        return [plexToken, answer](const HttpFake::Request& request) {
            if (request.query.find("X-Plex-Token=" + plexToken) == std::string::npos)
                return HttpFake::Response::withStatus(401);
            return answer;
        };
    };
    plex.route("/library/parts/7/file.mkv", withPlexToken(HttpFake::Response::bytes(clipBytes, "video/x-matroska")));
    plex.route("/library/streams/24", withPlexToken(HttpFake::Response::text(srt())));
    {
        auto item = PlayableMediaItem::fromURL(*URL::string(plex.url("/library/parts/7/file.mkv") + "?X-Plex-Token=" + plexToken));
        item.isFromMediaServer = true;
        sources.push_back({"Plex", item,
                           {{std::string("English"), plex.url("/library/streams/24") + "?X-Plex-Token=" + plexToken}},
                           {plexToken}});
    }

    // A drive's link, read with the account's bearer token.
    HttpFake drive;
    const std::string bearer = "drive-secret-token";
    drive.route("/download/file.mkv", [&](const HttpFake::Request& request) {
        if (request.header("Authorization") != "Bearer " + bearer) return HttpFake::Response::withStatus(401);
        return HttpFake::Response::bytes(clipBytes, "video/x-matroska");
    });
    {
        auto item = PlayableMediaItem::fromURL(*URL::string(drive.url("/download/file.mkv")));
        item.bearerAccessToken = bearer;
        sources.push_back({"a drive's link", item, {}, {bearer}});
    }

    // An SMB share with the test account.
    {
        auto folder = SmbPeer::makeFolder();
        auto item = PlayableMediaItem::fromURL(*URL::string(SmbPeer::copyIn(folder, clip, "secrets.mkv")));
        sources.push_back({"SMB", item, {}, {SmbPeer::password()}, false});
    }

    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        const std::string logBefore = fileText(Logger::logFilePath());
        CapturedOutput output;
        Handed handed = play(source);
        const std::string written = output.stop();
        std::string log = fileText(Logger::logFilePath());
        log = log.substr(std::min(log.size(), logBefore.size()));
        ASSERT_TRUE(handed.played) << handed.text;
        EXPECT_EQ(handed.subtitleCopies, source.subtitles.size()) << handed.text;
        EXPECT_EQ(!handed.relayPrefix.empty(), source.relayed) << handed.text;
        for (const auto& secret : source.secrets) {
            EXPECT_EQ(handed.text.find(secret), std::string::npos) << "handed to the engine:\n" << handed.text;
            EXPECT_EQ(written.find(secret), std::string::npos) << "written out";
            EXPECT_EQ(log.find(secret), std::string::npos) << "in the engine's log";
        }
        if (!handed.relayPrefix.empty()) {
            EXPECT_EQ(written.find(handed.relayPrefix), std::string::npos) << "the relay prefix was written out";
            EXPECT_EQ(log.find(handed.relayPrefix), std::string::npos) << "the relay prefix is in the engine's log";
        }
    }
    emby.reportProtocolFailures();
    jellyfin.reportProtocolFailures();
}

} // namespace
