// The thumbnail cache: names, grabbing real media, reuse, failures and access headers.

#include "Corvane_iOS/Playback/FFmpegThumbnailManager.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

auto& manager = FFmpegThumbnailManager::shared();

// A key no other test uses, so that no earlier thumbnail answers for it.
std::string freshKey(const std::string& name) {
    return "/Movies/" + name + "-" + UUID().uuidString() + ".mkv";
}

URL fileURL(const std::string& path) {
    return URL::fileURLWithPath(path);
}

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
    ASSERT_TRUE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMkv()), key, std::nullopt, -1,
                                          std::nullopt, std::nullopt));
    auto cached = manager.cachedThumbnailURL(key, std::nullopt);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->path(), manager.thumbnailDirectory().path() + "/" +
                                  FFmpegThumbnailManager::cacheFileName(key, std::nullopt));
    auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(cached->path()));
    ASSERT_EQ(probe["streams"].size(), 1u);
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
    ASSERT_GT(server.requestCount("/v.mkv"), 0u);
    server.clearLog();
    EXPECT_TRUE(
        manager.generateThumbnail(remote, key, std::string("cloud-1"), -1, std::nullopt, std::nullopt));
    EXPECT_EQ(server.requestCount("/v.mkv"), 0u);
}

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

TEST(ThumbnailCache, WidthBeyondThirtyTwoBitsIsRefused) {
    const std::string key = freshKey("wide");
    EXPECT_FALSE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMp4()), key, std::nullopt,
                                           int64_t(1) << 40, std::nullopt, std::nullopt));
    EXPECT_FALSE(manager.cachedThumbnailURL(key, std::nullopt));
}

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

    const CredentialCase basicServer[] = {
        {"basic", basic, std::nullopt, true},
        {"both", basic, std::string("t0ken"), true},
        {"bearer", std::nullopt, std::string("t0ken"), false},
        {"none", std::nullopt, std::nullopt, false},
    };
    for (const auto& c : basicServer) {
        const std::string key = freshKey(std::string("basic-") + c.name);
        EXPECT_EQ(manager.generateThumbnail(*URL::string(server.url("/basic.mp4")), key, std::nullopt, -1,
                                            c.basic, c.bearer),
                  c.granted)
            << c.name;
    }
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
    EXPECT_FALSE(FFmpegThumbnailManager::accessHeader(std::nullopt, std::nullopt));
}

TEST(ThumbnailCache, AFolderDeletedWhileRunningIsMadeAgain) {
    auto& files = FileManager::defaultManager();
    const std::string folder = manager.thumbnailDirectory().path();
    ASSERT_FALSE(files.removeItem(folder));
    const std::string key = freshKey("refolder");
    ASSERT_TRUE(manager.generateThumbnail(fileURL(MediaFixtures::h264AacMp4()), key, std::nullopt, -1,
                                          std::nullopt, std::nullopt));
    bool isDirectory = false;
    EXPECT_TRUE(files.fileExists(folder, &isDirectory) && isDirectory);
    EXPECT_TRUE(manager.cachedThumbnailURL(key, std::nullopt));
}

} // namespace
