// The thumbnail cache: names, grabbing real media, reuse, failures and access headers.

#include "Corvane_iOS/Database/FFmpegThumbnailManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {

// Runs the shared thumbnail manager against generated media, read from disk or from a local HTTP
// fake. A grab answers directly with success or failure and stores a JPEG, which is later found
// through its key and optional cloud file id; a preview hands its picture to a callback and stores
// nothing. The tests share this one manager and its folder on disk, so those that grab take a
// fresh key, and an earlier result cannot answer for them. Access tokens become a single header
// line, or the grab is refused before a request goes out.
auto& manager = FFmpegThumbnailManager::shared();

// A key no other test uses, so that no earlier thumbnail answers for it.
std::string freshKey(const std::string& name) {
    // The key only names the thumbnail; the picture comes from the URL passed beside it, so no
    // file has to exist at this path.
    return "/Movies/" + name + "-" + UUID().uuidString() + ".mkv";
}

URL fileURL(const std::string& path) {
    return URL::fileURLWithPath(path);
}

// Fixed digests pin the names on disk. Joining prefix and key in another way would still agree
// with itself, yet thumbnails stored earlier would no longer be found.
TEST(ThumbnailCacheNames, DigestOfPrefixThenKey) {
    // Digests computed with sha256sum.
    EXPECT_EQ(FFmpegThumbnailManager::cacheFileName("/Movies/x.mkv", std::string("A1")),
              "71873c127cb703893af2f12dc160892ee535b54c7ae60ec501d2c9c9933a5a99.jpg");
    EXPECT_EQ(FFmpegThumbnailManager::cacheFileName("/Movies/x.mkv", std::nullopt),
              "967b6d867131bf62cfa2cafcd2c14bba132dbe25d13d72bad9da0ad336b266b9.jpg");
}

TEST(ThumbnailCache, GrabbedFrameIsAJpegOfTheVideosWidthFoundByItsKey) {
    const std::string key = freshKey("grab");
    EXPECT_FALSE(manager.cachedThumbnailURL(key, std::nullopt));
    // A width of -1 keeps the video's own size, here 320 by 240, as the probe below confirms.
    ASSERT_TRUE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMkv()), key, std::nullopt, -1,
                                          std::nullopt, std::nullopt));
    auto cached = manager.cachedThumbnailURL(key, std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->path(), manager.thumbnailDirectory().path() + "/" +
                                  FFmpegThumbnailManager::cacheFileName(key, std::nullopt));
    auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(cached->path()));
    ASSERT_EQ(probe["streams"].size(), 1u);
    // ffprobe reports a still JPEG as a single video stream with the codec name mjpeg.
    EXPECT_EQ(probe["streams"][0]["codec_name"], "mjpeg");
    EXPECT_EQ(probe["streams"][0]["width"], 320);
    EXPECT_EQ(probe["streams"][0]["height"], 240);
    // The same key under a cloud file id is another thumbnail.
    EXPECT_FALSE(manager.cachedThumbnailURL(key, std::string("A1")));
}

TEST(ThumbnailCache, NoKeyNoAnswerEvenWithAPrefix) {
    EXPECT_FALSE(manager.cachedThumbnailURL(std::nullopt, std::string("A1")));
}

TEST(ThumbnailCache, AnExistingThumbnailIsNeverFetchedAgain) {
    HttpFake server;
    server.route("/v.mkv", HttpFake::Response::file(MediaFixtures::h264AacMkv(), "video/x-matroska"));
    const std::string key = freshKey("reuse");
    auto remote = *URL::string(server.url("/v.mkv"));
    ASSERT_TRUE(
        manager.generateThumbnail(remote, key, std::string("cloud-1"), -1, std::nullopt, std::nullopt));
    // Proves that the first grab really went through the server; without it, the zero count after
    // the second grab would mean nothing.
    ASSERT_GT(server.requestCount("/v.mkv"), 0u);
    server.clearLog();
    EXPECT_TRUE(
        manager.generateThumbnail(remote, key, std::string("cloud-1"), -1, std::nullopt, std::nullopt));
    EXPECT_EQ(server.requestCount("/v.mkv"), 0u);
}

// Both bad sources and the good one share a key on purpose. An existing thumbnail makes a grab
// succeed without reading its source, so a file left behind by a failure would block every later
// try. The first source has sound but no picture, the second is 32 KiB that do not decode as
// media.
TEST(ThumbnailCache, AnUndecodableSourceLeavesNoFileAndALaterGrabTriesAgain) {
    const std::string key = freshKey("retry");
    for (const std::string& bad :
         {MediaFixtures::audioOnlyFlacMka(), MediaFixtures::bytesFile(32 * 1024, 3)}) {
        EXPECT_FALSE(
            manager.generateThumbnail(fileURL(bad), key, std::nullopt, -1, std::nullopt, std::nullopt));
        EXPECT_FALSE(manager.cachedThumbnailURL(key, std::nullopt));
    }
    EXPECT_TRUE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMp4()), key, std::nullopt, -1,
                                          std::nullopt, std::nullopt));
    EXPECT_TRUE(manager.cachedThumbnailURL(key, std::nullopt));
}

// The width is passed as 64 bits, but 1 << 40 is far above the 32-bit maximum of 2147483647. Cut
// down to its low 32 bits it would become 0, so it has to be refused rather than narrowed.
TEST(ThumbnailCache, WidthBeyondThirtyTwoBitsIsRefused) {
    const std::string key = freshKey("wide");
    EXPECT_FALSE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMp4()), key, std::nullopt,
                                           int64_t(1) << 40, std::nullopt, std::nullopt));
    EXPECT_FALSE(manager.cachedThumbnailURL(key, std::nullopt));
}

// One grab with the given tokens; granted is the result expected from the server under test. The
// basic value is passed already encoded, without the scheme word.
struct CredentialCase {
    const char* name;
    std::optional<std::string> basic, bearer;
    bool granted;
};

TEST(ThumbnailCache, BasicWinsOverBearerAndEitherReachesTheServer) {
    HttpFake server;
    auto basicOnly = HttpFake::Response::file(MediaFixtures::h264AacMp4(), "video/mp4");
    basicOnly.basicUser = "user";
    basicOnly.basicPassword = "secret";
    server.route("/basic.mp4", basicOnly);
    auto bearerOnly = HttpFake::Response::file(MediaFixtures::h264AacMp4(), "video/mp4");
    bearerOnly.bearerToken = "t0ken";
    server.route("/bearer.mp4", bearerOnly);
    const std::string basic = "dXNlcjpzZWNyZXQ="; // "user:secret"

    // This server accepts Basic only, so "both" passes only if Basic is the one sent, and a lone
    // Bearer token fails although it is well formed.
    const CredentialCase basicServer[] = {
        {"basic", basic, std::nullopt, true},
        {"both", basic, std::string("t0ken"), true},
        {"bearer", std::nullopt, std::string("t0ken"), false},
        {"none", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : basicServer) {
        // Each case needs its own key: once "basic" had stored a thumbnail, "bearer" and "none"
        // would be answered from the cache and wrongly succeed.
        const std::string key = freshKey(std::string("basic-") + c.name);
        EXPECT_EQ(manager.generateThumbnail(*URL::string(server.url("/basic.mp4")), key, std::nullopt, -1,
                                            c.basic, c.bearer),
                  c.granted)
            << c.name;
    }
    // The reverse view of the same rule: with both tokens given, the right Bearer token stays
    // unsent and the grab fails. There is no second try with the other token.
    const CredentialCase bearerServer[] = {
        {"bearer", std::nullopt, std::string("t0ken"), true},
        {"both", basic, std::string("t0ken"), false}, // Basic is sent, Bearer is not
    };
    for (const auto& c : bearerServer) {
        const std::string key = freshKey(std::string("bearer-") + c.name);
        EXPECT_EQ(manager.generateThumbnail(*URL::string(server.url("/bearer.mp4")), key, std::nullopt, -1,
                                            c.basic, c.bearer),
                  c.granted)
            << c.name;
    }
}

TEST(ThumbnailCache, HeaderLinesEndWithCRLF) {
    EXPECT_EQ(FFmpegThumbnailManager::accessHeader(std::string("b"), std::string("t")),
              "Authorization: Basic b\r\n");
    EXPECT_EQ(FFmpegThumbnailManager::accessHeader(std::nullopt, std::string("t")),
              "Authorization: Bearer t\r\n");
    // Without tokens there is no header at all, not an empty one. A refused token gives the same
    // empty result, so a caller has to tell the two apart by looking at the tokens.
    EXPECT_FALSE(FFmpegThumbnailManager::accessHeader(std::nullopt, std::nullopt));
}

TEST(ThumbnailCache, ATokenWithALineBreakIsRefusedWithoutARequest) {
    HttpFake server;
    server.route("/v.mp4", HttpFake::Response::file(MediaFixtures::h264AacMp4(), "video/mp4"));
    // A line break inside a token would end the Authorization line and start a header of its own.
    // The third pair shows that both tokens are checked: Basic alone would be used, yet the break
    // in the Bearer token still refuses the pair.
    const std::optional<std::string> forged[][2] = {
        {std::string("b\r\nX-Injected: 1"), std::nullopt},
        {std::nullopt, std::string("t\nX-Injected: 1")},
        {std::string("fine"), std::string("t\r")},
    };
    for (const auto& tokens : forged) {
        EXPECT_FALSE(FFmpegThumbnailManager::accessHeader(tokens[0], tokens[1]));
        const std::string key = freshKey("forged");
        EXPECT_FALSE(manager.generateThumbnail(*URL::string(server.url("/v.mp4")), key, std::nullopt, -1,
                                               tokens[0], tokens[1]));
        EXPECT_FALSE(manager.cachedThumbnailURL(key, std::nullopt));
    }
    EXPECT_EQ(server.requestCount("/v.mp4"), 0u);
}

// The seek bar's frames: taken where asked, from a file or from the server with its token,
// and never cached.
TEST(ThumbnailPreview, AFrameAtTheAskedPlaceArrivesOffTheMainThreadAndIsNotKept) {
    HttpFake server;
    auto guarded = HttpFake::Response::file(MediaFixtures::h264AacMp4(), "video/mp4");
    guarded.bearerToken = "t0ken";
    server.route("/v.mp4", guarded);
    struct Case {
        const char* what;
        URL url;
        std::optional<std::string> bearer;
        bool expectPicture;
    };
    // The last two cases expect no picture, but the callback must still come: failure arrives as
    // an empty image, not as silence.
    const Case cases[] = {
        {"a local file", fileURL(MediaFixtures::h264AacMp4()), std::nullopt, true},
        {"a server with its token", *URL::string(server.url("/v.mp4")), std::string("t0ken"), true},
        {"a server without it", *URL::string(server.url("/v.mp4")), std::nullopt, false},
        {"a forged token", *URL::string(server.url("/v.mp4")), std::string("t0ken\r\nX: 1"), false},
    };
    // Sorted because a directory iterator gives its entries in no fixed order, and the lists from
    // before and after are compared as a whole.
    auto listing = [] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(manager.thumbnailDirectory().path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::mutex mutex;
        std::condition_variable arrived;
        // Two layers: the outer one says whether the callback has run, the inner one whether it
        // brought a picture. A single optional could not tell "not yet" from "failed".
        std::optional<std::optional<FFmpegThumbnailImage>> answer;
        bool onMain = true;
        manager.previewImage(c.url, 96, std::nullopt, c.bearer, 0.25,
                             [&](std::optional<FFmpegThumbnailImage> image) {
                                 // The callback runs on another thread and writes to locals of
                                 // this loop round. The lock guards them, and the wait below keeps
                                 // them alive until the answer is in.
                                 std::lock_guard lock(mutex);
                                 onMain = DispatchQueue::isMainThread();
                                 answer = std::move(image);
                                 arrived.notify_all();
                             });
        std::unique_lock lock(mutex);
        // The predicate also covers a callback that ran before the wait began, when its
        // notification would have gone unheard.
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(60), [&] { return answer.has_value(); }));
        EXPECT_FALSE(onMain);
        EXPECT_EQ(answer->has_value(), c.expectPicture);
        if (*answer) EXPECT_EQ((*answer)->width, 96);
    }
    EXPECT_EQ(listing(), before) << "preview frames are not cached";
}

TEST(ThumbnailCache, AFolderDeletedWhileRunningIsMadeAgain) {
    auto& files = FileManager::defaultManager();
    const std::string folder = manager.thumbnailDirectory().path();
    ASSERT_FALSE(files.removeItem(folder));
    const std::string key = freshKey("refolder");
    // The folder has to be made at the time of the grab, not just once when the manager starts.
    // Thumbnails of earlier tests are lost here, which does no harm because no test relies on
    // another's key.
    ASSERT_TRUE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMp4()), key, std::nullopt, -1,
                                          std::nullopt, std::nullopt));
    bool isDirectory = false;
    // Checks the kind as well, since a plain file at that path would also count as existing.
    EXPECT_TRUE(files.fileExists(folder, &isDirectory) && isDirectory);
    EXPECT_TRUE(manager.cachedThumbnailURL(key, std::nullopt));
}

} // namespace
