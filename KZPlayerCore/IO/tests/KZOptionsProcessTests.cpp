/*
 * Checks which I/O context KZOptions::process builds for a URL. Each case names a path, an
 * optional change to the options and the expected outcome: no context, a LimitPreLoadIOContext or
 * an AutoPreLoadIOContext. The fake server serves the path and counts requests, which shows
 * whether process opened anything. A last test checks that format options travel with the request
 * of both context kinds.
 */
#include "KZPlayerCore/IO/AutoPreLoadIOContext.h"
#include "KZPlayerCore/IO/LimitPreLoadIOContext.h"
#include "KZPlayerCore/IO/tests/PreloadTestSupport.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace preloadtest;

namespace {

enum class Expect { none, bounded, unbounded };

// The path is both the route on the fake server and the key for its request count. A null
// configure leaves the options at their defaults.
struct ProcessCase {
    const char* name;
    std::string path;  // on the fake; a "file:" path when it starts with "file:"
    std::function<void(KZOptions&)> configure;
    Expect expect;
    int64_t maxSize = 0;  // MiB, bounded only
};

class KZOptionsProcess : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(KZOptionsProcess, ChoosesTheIOContextForAURL) {
    const ProcessCase& c = GetParam();
    HttpFake fake;
    std::string media = MediaFixtures::bytesFile(4096, 31);
    fake.route(c.path, HttpFake::Response::file(media));
    KZOptions options;
    // An empty std::function throws when called, and several cases pass nullptr.
    if (c.configure) c.configure(options);
    std::string text = c.path.rfind("file:", 0) == 0 ? c.path : fake.url(c.path);
    Deadline deadline;
    std::shared_ptr<AbstractAVIO> io = options.process(*URL::string(text), deadline.callback());

    switch (c.expect) {
    case Expect::none:
        EXPECT_FALSE(io);
        EXPECT_EQ(fake.requestCount(c.path), 0u) << "nothing is opened for a URL left to FFmpeg";
        break;
    case Expect::bounded: {
        // The cast gives null for the other context type, and the assertion then ends the test
        // before the pointer is used.
        auto bounded = std::dynamic_pointer_cast<LimitPreLoadIOContext>(io);
        ASSERT_TRUE(bounded);
        EXPECT_EQ(bounded->maxFileSize(), c.maxSize * 1024 * 1024);
        EXPECT_EQ(bounded->cacheSizeMB(), 192);
        EXPECT_EQ(bounded->clusterSizeKB(), 8192);
        EXPECT_FALSE(bounded->enableDiskCache());
        EXPECT_EQ(bounded->bufferSize(), 32768);
        EXPECT_TRUE(bounded->hasNetworkSource()) << errorText(bounded->openError());
        break;
    }
    case Expect::unbounded: {
        auto unbounded = std::dynamic_pointer_cast<AutoPreLoadIOContext>(io);
        ASSERT_TRUE(unbounded);
        // The option is in MiB and the context's limit in bytes: the case with a cap of 300
        // expects 314572800.
        EXPECT_EQ(unbounded->cacheFileLimit(), options.cacheFileLimitMegaBytes.get() * 1024 * 1024);
        EXPECT_TRUE(unbounded->hasNetworkSource()) << errorText(unbounded->openError());
        EXPECT_TRUE(unbounded->hasCacheFile());
        break;
    }
    }
}

// The sign of the cache limit picks the type: -1 gives the unbounded context, while 0 is still a
// bounded one with a maximum of 0. Playlists are recognised whatever the case of their extension.
INSTANTIATE_TEST_SUITE_P(
    Cases, KZOptionsProcess,
    ::testing::Values(
        ProcessCase{"remoteMatroskaWithDefaults", "/movie.mkv", nullptr, Expect::bounded, 2048},
        ProcessCase{"fileURL", "file:///tmp/movie.mkv", nullptr, Expect::none},
        ProcessCase{"playlistInCapitals", "/live/index.M3U8", nullptr, Expect::none},
        ProcessCase{"m3uPlaylist", "/list.m3u", nullptr, Expect::none},
        ProcessCase{"diskCacheOff", "/movie.mkv", [](KZOptions& o) { o.enableDiskCache = false; }, Expect::none},
        ProcessCase{"negativeLimit", "/movie.mkv", [](KZOptions& o) { o.cacheLimitMegaBytes = -1; },
                    Expect::unbounded},
        ProcessCase{"negativeLimitWithCap", "/movie.mkv",
                    [](KZOptions& o) {
                        o.cacheLimitMegaBytes = -1;
                        o.cacheFileLimitMegaBytes = 300;
                    },
                    Expect::unbounded},
        ProcessCase{"zeroLimit", "/movie.mkv", [](KZOptions& o) { o.cacheLimitMegaBytes = 0; }, Expect::bounded, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KZOptionsProcess, FormatOptionsReachTheNetworkSource) {
    HttpFake fake;
    fake.route("/a.mkv", HttpFake::Response::file(MediaFixtures::bytesFile(4096, 32)));
    // 2048 leads to the bounded context and -1 to the unbounded one, so both ways of passing the
    // options on are covered.
    for (int64_t limit : {int64_t{2048}, int64_t{-1}}) {
        // Without this the second round would count the first one's request and inspect its
        // header.
        fake.clearLog();
        KZOptions options;
        options.cacheLimitMegaBytes = limit;
        options.avFmtCtxOptions.modify([](OptionDictionary& d) { d["user_agent"] = "LumoraTest/1"; });
        Deadline deadline;
        auto io = options.process(*URL::string(fake.url("/a.mkv")), deadline.callback());
        ASSERT_TRUE(io);
        // No read has been made yet: the request comes from process itself, so the options must be
        // set before it is called.
        ASSERT_EQ(fake.requestCount("/a.mkv"), 1u);
        EXPECT_EQ(fake.requests("/a.mkv").at(0).header("User-Agent"), "LumoraTest/1") << limit;
    }
}

}  // namespace
