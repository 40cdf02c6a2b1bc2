#include "KZPlayerCore/Core/FrameworkSetup.h"
#include "KZPlayerCore/Core/NumberFormatting.h"
#include "KZPlayerCore/Core/RunOnMainThread.h"
#include "KZPlayerCore/Core/SubRipTimeCode.h"
#include "KZPlayerCore/Core/SystemProxy.h"
#include "KZPlayerCore/Core/tests/LogCapture.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

TEST(FrameworkSetup, VersionCheckPassesForTheFFmpegWeBuiltWith) {
    LogCapture capture;
    EXPECT_EQ(ffmpegBuiltWith(), ffmpegRunningWith());
    EXPECT_TRUE(checkVersions());
    EXPECT_TRUE(capture.contains("Verified ffmpeg version: " + ffmpegRunningWith().versionText + " "));
    EXPECT_FALSE(ffmpegRunningWith().versionText.empty());
}

TEST(FrameworkSetup, CreditsAreThreePaddedInfoLines) {
    LogCapture capture;
    logCredits();
    auto r = capture.records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, "KZPlayer - Version 0.1         ");
    for (const auto& rec : r) {
        EXPECT_EQ(rec.level, spdlog::level::info);
        EXPECT_EQ(rec.text.size(), 31u);  // 30 characters and the record's blank
    }
}

namespace {

struct ProxyScope {
    ~ProxyScope() {
        SystemProxy::setSource(nullptr);
        KZOptions::classSettings().demuxerUsesSystemProxy.set(true);
    }
};

}  // namespace

TEST(SystemProxy, HandedOverPerOpenOnlyWhenEnabledAndNeverThroughTheEnvironment) {
    ProxyScope scope;
    ::unsetenv("http_proxy");
    SystemProxy::setSource([] { return SystemProxySettings{"proxy.lan", 8080}; });

    OptionDictionary options;
    SystemProxy::apply(options);
    EXPECT_EQ(options.at("http_proxy"), OptionValue("http://proxy.lan:8080"));
    EXPECT_EQ(std::getenv("http_proxy"), nullptr);

    KZOptions::classSettings().demuxerUsesSystemProxy.set(false);
    OptionDictionary disabled;
    SystemProxy::apply(disabled);
    EXPECT_TRUE(disabled.empty());
    KZOptions::classSettings().demuxerUsesSystemProxy.set(true);

    for (auto settings : {std::optional<SystemProxySettings>(), std::optional<SystemProxySettings>(SystemProxySettings{}),
                          std::optional<SystemProxySettings>(SystemProxySettings{"host", std::nullopt})}) {
        SystemProxy::setSource([settings] { return settings; });
        OptionDictionary none;
        SystemProxy::apply(none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(SystemProxy, DefaultSourceIsTheEnvironment) {
    ProxyScope scope;
    ::setenv("http_proxy", "http://cache.example:3128/", 1);
    auto s = SystemProxy::current();
    ::unsetenv("http_proxy");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->httpProxyHost, "cache.example");
    EXPECT_EQ(s->httpProxyPort, 3128);
    EXPECT_FALSE(SystemProxy::current());
}

TEST(NumberFormatting, ReadableFileSizes) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {6'000'000, "6M"},        {1'536'000, "1.5M"},  {10'000, "10K"},    {9'999, "9999"},
        {999'999.5, "1000000"},   {2'500'000'000, "2.5G"}, {1e9, "1G"},     {-5, "-5"},
        {999'999, "1000K"},       {12'345, "12.3K"},
    };
    for (const auto& r : rows) EXPECT_EQ(readableFileSize(r.value), r.text) << r.value;
    EXPECT_EQ(kmFormatted(1'536'000), "1.5M");
    EXPECT_EQ(kmFormatted(uint64_t{5000}), "5000");
    EXPECT_EQ(sixthPlacesOfDecimal(1.5), "1.500000");
    EXPECT_EQ(onePlacesOfDecimal(2.25), "2.2");
}

TEST(SubRipTimeCode, ReadsTheFieldsItCan) {
    struct Row {
        const char* text;
        double seconds;
    };
    const Row rows[] = {
        {"00:01:02,500", 62.5}, {"01:02,500", 62.5}, {" 00:01:02.500", 62.5}, {"00:01:02.5", 62.5},
        {"1:2:3,4", 3723.004},  {"", 0},             {"abc", 0},              {"10:00:00,000", 36000},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(parseSubRipTimeCode(r.text), r.seconds) << r.text;
}

TEST(TextFromBytes, EachByteIsOneLatin1Character) {
    EXPECT_EQ(textFromBytes({0x41, 0xE9}), "A\xC3\xA9");
    EXPECT_EQ(textFromBytes({}), "");
}

TEST(RunOnMainThread, RunsInlineOnMainAndLaterFromElsewhere) {
    bool ran = false;
    runOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);

    std::atomic<bool> fromWorker{false};
    std::atomic<bool> queued{false};
    std::thread worker([&] {
        runOnMainThread([&] { fromWorker = DispatchQueue::isMainThread(); });
        queued = true;
    });
    worker.join();
    EXPECT_TRUE(queued);
    EXPECT_FALSE(fromWorker);  // not yet: it waits for the main loop
    EXPECT_TRUE(MainLoop::runUntil([&] { return fromWorker.load(); }, 5));
}
