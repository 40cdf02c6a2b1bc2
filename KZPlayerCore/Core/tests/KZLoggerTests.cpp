#include "KZPlayerCore/Core/tests/LogCapture.h"

extern "C" {
#include <libavutil/log.h>
}

#include <gtest/gtest.h>

TEST(KZLogger, LevelsPrefixesAndCategories) {
    LogCapture capture;
    KZLogger::info("i");
    KZLogger::debug("d");
    KZLogger::warning("w");
    KZLogger::error("e");
    KZLogger::critical("c");
    KZLogger::fault("f");
    KZLogger::verbose("v");
    KZLogger::trackPreload("p");
    KZLogger::trackBufferingStatus("b");
    KZLogger::info("");

    auto r = capture.records();
    ASSERT_EQ(r.size(), 10u);
    struct Row {
        spdlog::level::level_enum level;
        const char* category;
        const char* text;
    };
    const Row expected[] = {
        {spdlog::level::info, "PlayerCore", "i "},
        {spdlog::level::debug, "PlayerCore", "d "},
        {spdlog::level::warn, "PlayerCore", "WARNING: w "},
        {spdlog::level::err, "PlayerCore", "e "},
        {spdlog::level::critical, "PlayerCore", "CRITICAL: c "},
        {spdlog::level::critical, "PlayerCore", "f "},
        {spdlog::level::debug, "PlayerCore", "v "},
        {spdlog::level::debug, "URL Context", "p "},
        {spdlog::level::debug, "BufferingStatus", "b "},
        {spdlog::level::info, "PlayerCore", " "},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].level, expected[i].level);
        EXPECT_EQ(r[i].category, expected[i].category);
        EXPECT_EQ(r[i].text, expected[i].text);
    }
}

TEST(KZLogger, DebugRecordsAreDroppedWhenDebugIsOff) {
    LogCapture capture(spdlog::level::info);
    KZLogger::debug("d");
    KZLogger::verbose("v");
    KZLogger::trackPreload("p");
    KZLogger::trackBufferingStatus("b");
    KZLogger::info("kept");
    auto r = capture.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].text, "kept ");
}

TEST(KZLogger, CallSiteArgumentsDoNotReachTheRecord) {
    LogCapture capture;
    KZLogger::info("same", "a.cpp", "f()", 1);
    KZLogger::info("same", "b.cpp", "g()", 99, std::any(42));
    auto r = capture.records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].text, r[1].text);
}

TEST(KZLogger, URLsAreLoggedWithoutCredentialsOrQuery) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"open https://user:secret@media.example:8443/a/b.mkv?token=abc#t=3 now",
         "open https://media.example:8443/a/b.mkv now"},
        {"http://host/path", "http://host/path"},
        {"smb://guest@nas/share/x.mkv", "smb://nas/share/x.mkv"},
        {"\"ftp://u:p@h/f?x=1\"", "\"ftp://h/f\""},
        {"two http://a/?k=1 and http://b@c/d?e", "two http://a/ and http://c/d"},
        {"no url here", "no url here"},
        {"odd ://x?y", "odd ://x?y"},
        {"file:///tmp/a%20b.mkv", "file:///tmp/a%20b.mkv"},
    };
    for (const auto& r : rows) EXPECT_EQ(KZLogger::redactURLs(r.in), r.out) << r.in;

    LogCapture capture;
    KZLogger::error("failed https://me:pw@cdn/x.m3u8?sig=1");
    EXPECT_TRUE(capture.contains("failed https://cdn/x.m3u8 "));
}

// FFmpeg's own lines join the core's log, by FFmpeg's level, without what would let a reader
// in: a relay item's prefix, a login, a token.
TEST(KZLogger, FFmpegsLinesComeHereRedacted) {
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_INFO);
    const std::string prefix(64, 'a');
    LogCapture capture;
    av_log(nullptr, AV_LOG_ERROR, "Opening 'http://127.0.0.1:4000/%s/seg0.ts' for reading\n", prefix.c_str());
    av_log(nullptr, AV_LOG_WARNING, "request: GET /%s/a.mkv?api_key=tok HTTP/1.1\r\nAuthorization: Basic YTpi\n",
           prefix.c_str());
    // Written in two calls, as FFmpeg's readers do at times: one record.
    av_log(nullptr, AV_LOG_INFO, "Stream #0:0: ");
    av_log(nullptr, AV_LOG_INFO, "Video: h264\n");
    av_log(nullptr, AV_LOG_DEBUG, "below the level\n");
    av_log_set_level(level);
    auto records = capture.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].level, spdlog::level::err);
    EXPECT_EQ(records[0].text, "[FFmpeg] Opening 'http://127.0.0.1:4000/(hidden)/seg0.ts' for reading ");
    EXPECT_EQ(records[1].level, spdlog::level::warn);
    EXPECT_EQ(records[1].text,
              "WARNING: [FFmpeg] request: GET /(hidden)/a.mkv?api_key=(hidden) HTTP/1.1\r\nAuthorization: (hidden) ");
    EXPECT_EQ(records[2].level, spdlog::level::info);
    EXPECT_EQ(records[2].text, "[FFmpeg] Stream #0:0: Video: h264 ");
}
