/*
 * Checks the live item information, the conversion between option dictionaries and FFmpeg's
 * AVDictionary, and the playback clock. The first test wires a DynamicInfo to a fake item through
 * closures, changes the item and reads again, then destroys it. The conversion tests write with
 * addToAVDictionary and read back with avDictionaryToDictionary, so an expected text covers both
 * directions. The clock test runs on a manual clock, which must be in place before the KZClock is
 * made because construction takes a time stamp.
 */
#include "KZPlayerCore/Core/AVDictionaryConversion.h"
#include "KZPlayerCore/Core/DynamicInfo.h"
#include "KZPlayerCore/Core/KZClock.h"
#include "KZPlayerCore/Core/tests/LogCapture.h"
#include "Platform/Dispatch/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

extern "C" {
#include <libavutil/dict.h>
}

namespace {

// What the item exposes to its closures: a metadata dictionary and counters that its threads
// change while the app reads.
struct FakeItem {
    AVDictionary* metadata = nullptr;
    std::atomic<int64_t> bytesRead{0};
    std::atomic<double> audioBytesPerSecond{0};
    // av_dict_free accepts a null dictionary, so an item that never got metadata needs no special
    // case.
    ~FakeItem() { av_dict_free(&metadata); }
};

// The closures hold the item weakly. A strong capture would keep it alive after the test's
// reset(), and the reads after that would still see the old values. Each lock() keeps the item
// alive for the length of one read.
std::shared_ptr<DynamicInfo> infoFor(const std::shared_ptr<FakeItem>& item) {
    std::weak_ptr<FakeItem> weak = item;
    return std::make_shared<DynamicInfo>(
        [weak] {
            auto i = weak.lock();
            return i ? avDictionaryToDictionary(i->metadata) : std::map<std::string, std::string>{};
        },
        [weak] {
            auto i = weak.lock();
            return i ? i->bytesRead.load() : int64_t{0};
        },
        [weak] {
            auto i = weak.lock();
            // The product is truncated, not the rate: 16000.9 * 8 = 128007.2 gives 128007, while
            // truncating first would give 128000.
            return i ? static_cast<int>(i->audioBytesPerSecond.load() * 8) : 0;
        },
        [] { return 0; });
}

}  // namespace

TEST(DynamicInfo, EveryReadAsksAgainAndGivesEmptyValuesOnceTheItemIsGone) {
    auto item = std::make_shared<FakeItem>();
    auto info = infoFor(item);
    EXPECT_TRUE(info->metadata().empty());
    EXPECT_EQ(info->bytesRead(), 0);
    EXPECT_EQ(info->audioBitrate(), 0);

    // AV_DICT_MULTIKEY keeps both "title" entries in the FFmpeg dictionary. The map holds one
    // value per key and the later entry wins, so three entries become two.
    av_dict_set(&item->metadata, "title", "first", AV_DICT_MULTIKEY);
    av_dict_set(&item->metadata, "title", "second", AV_DICT_MULTIKEY);
    av_dict_set(&item->metadata, "artist", "someone", 0);
    item->bytesRead = 4096;
    item->audioBytesPerSecond = 16000.9;
    auto md = info->metadata();
    EXPECT_EQ(md.size(), 2u);
    EXPECT_EQ(md["title"], "second");
    EXPECT_EQ(info->bytesRead(), 4096);
    EXPECT_EQ(info->audioBitrate(), 128007);
    EXPECT_EQ(info->videoBitrate(), 0);

    item.reset();
    EXPECT_TRUE(info->metadata().empty());
    EXPECT_EQ(info->bytesRead(), 0);
    EXPECT_EQ(info->audioBitrate(), 0);
}

TEST(AVDictionaryConversion, OptionKindsBecomeFFmpegEntries) {
    OptionDictionary options{
        {"rw_timeout", int64_t{10000000}},
        {"user_agent", "Lumora"},
        {"headers", OptionDictionary{{"Referer", "http://r/"}, {"X-A", 1}}},
        {"protocol_whitelist", std::vector<std::string>{"file", "http", "tcp"}},
        {"ratio", 1.5},
        {"flag", true},
    };
    AVDictionary* dict = nullptr;
    addToAVDictionary(&dict, options);
    auto back = avDictionaryToDictionary(dict);
    av_dict_free(&dict);
    // Six options go in and four come out: the floating-point "ratio" and the boolean "flag" leave
    // no entry. A nested dictionary becomes name=value pairs joined by CR LF, and a string list is
    // joined by "+".
    EXPECT_EQ(back.size(), 4u);
    EXPECT_EQ(back["rw_timeout"], "10000000");
    EXPECT_EQ(back["user_agent"], "Lumora");
    EXPECT_EQ(back["headers"], "Referer=http://r/\r\nX-A=1");
    EXPECT_EQ(back["protocol_whitelist"], "file+http+tcp");
    EXPECT_TRUE(avDictionaryToDictionary(nullptr).empty());
}

TEST(AVDictionaryConversion, EntriesThatWouldAddOrSplitLinesAreDropped) {
    struct Row {
        const char* name;
        std::string key, value;
    };
    const Row rows[] = {
        {"LF in a value", "X-A", "1\nX-Injected: yes"},
        {"CR LF in a value", "X-A", "1\r\nX-Injected: yes"},
        {"lone CR in a value", "X-A", "1\rGET / HTTP/1.1"},
        {"NUL in a value", "X-A", std::string("1\0rest", 6)},
        {"line break in a name", "X-A\r\nX-Injected", "1"},
        {"blank in a name", "X A", "1"},
        {"colon in a name", "X-A:", "1"},
        {"empty name", "", "1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        LogCapture log;
        AVDictionary* dict = nullptr;
        addToAVDictionary(&dict, "headers", OptionDictionary{{"Referer", "http://r/"}, {r.key, r.value}});
        auto back = avDictionaryToDictionary(dict);
        av_dict_free(&dict);
        // Only the offending entry goes; the valid Referer beside it survives, with no line break
        // left behind.
        EXPECT_EQ(back["headers"], "Referer=http://r/");
        EXPECT_TRUE(log.contains("WARNING: Option headers: entry dropped, its name is not a token or it holds a line break or NUL "));
    }
}

TEST(KZClock, StartsUnknownAndStampsEachNewTime) {
    ScopedManualClock clock(100);
    KZClock c;
    EXPECT_EQ(c.lastMediaTime(), 100);
    EXPECT_EQ(c.bytePosition(), -1);
    EXPECT_EQ(c.time(), CMTime::zero());

    clock.advance(2.5);
    c.setTime(CMTime::make(3003, 1000));
    c.setBytePosition(123456);
    // setTime stamps the clock's current reading, 100 + 2.5.
    EXPECT_EQ(c.lastMediaTime(), 102.5);
    EXPECT_EQ(c.time().description(), "3003 / 1000");
    clock.advance(1);
    c.setBytePosition(200000);  // a position alone does not move the stamp
    EXPECT_EQ(c.lastMediaTime(), 102.5);
    KZClock copy = c;
    EXPECT_EQ(copy.bytePosition(), 200000);
}
