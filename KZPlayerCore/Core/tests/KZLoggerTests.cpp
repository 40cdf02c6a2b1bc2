#include "KZPlayerCore/Core/tests/LogCapture.h"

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
