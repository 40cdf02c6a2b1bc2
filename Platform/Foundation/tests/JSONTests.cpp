/*
 * Exercises JSON reading and writing through the calls that callers use, on small texts, damaged
 * ones, extremely nested ones and one very long list. The same input goes through several entry
 * points, because each reports failure its own way: a result holding an error, a discarded value,
 * an exception or an absent member. Bounded lists pass a struct that carries the limit in and the
 * count of dropped entries out. One case measures time against nlohmann's own parser, and a last
 * test compares process information with what the system reports.
 */
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/ProcessInfo.h"
#include "tests/support/HostileJSON.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

TEST(JSONTests, ParsesAndReportsCorruptData) {
    auto object = JSONSerialization::jsonObject(Data(R"({"a": [1, "two", null], "b": {"c": true}})"));
    ASSERT_TRUE(object);
    EXPECT_EQ((*object)["a"][1], "two");
    EXPECT_TRUE((*object)["b"]["c"].get<bool>());
    // An empty text is a failure like the others, not a null value. The list also covers an
    // unclosed object, a key with no value, a trailing comma and a cut-off literal.
    for (const char* bad : {"", "{", "{\"a\": }", "[1, 2,]", "nul"}) {
        auto result = JSONSerialization::jsonObject(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().domain, NSCocoaErrorDomain);
        EXPECT_EQ(result.error().code, NSPropertyListReadCorruptError);
    }
    auto data = JSONSerialization::data(*object);
    ASSERT_TRUE(data);
    // The output is compact although the input had spaces. nlohmann::json keeps object keys
    // sorted, so this comparison does not depend on the order in which members were read.
    EXPECT_EQ(data->toString(), R"({"a":[1,"two",null],"b":{"c":true}})");
    // A string that is not UTF-8 cannot become JSON: an error, not an exception.
    EXPECT_FALSE(JSONSerialization::data(nlohmann::json("\xFF")));
}

TEST(JSONTests, NestingPastTheBoundFailsEveryReadWithoutBuildingTheDeepValue) {
    const std::size_t bound = JSONSerialization::maximumDepth;
    // 100 000 levels: a copy, comparison or dump of such a value overflows a thread's stack.
    const std::string texts[] = {deeplyNestedJSON(bound + 1), deeplyNestedJSON(100'000),
                                 withDeeplyNestedValue(R"({"Items":[{"Id":"1","People":)", 100'000, "}]}"),
                                 withDeeplyNestedValue(R"({"a":)", 100'000, "") + R"(,"b":1})"};
    // In the last two texts the deep value is a member inside an object, and the fourth has a
    // sibling after it. The failure must therefore outlast the nesting that caused it.
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        auto object = JSONSerialization::jsonObject(text);
        ASSERT_FALSE(object);
        EXPECT_EQ(object.error().code, NSPropertyListReadCorruptError);
        // The expected sentence spells out 512, while the texts are built from maximumDepth, so a
        // change to that constant has to be matched here.
        EXPECT_EQ(JSONSerialization::failureReason(object.error()), "JSON nested deeper than 512 levels");
        EXPECT_TRUE(JSONSerialization::parsed(text).is_discarded());
        // The ordered variant is a separate instantiation of the template, so the bound is checked
        // for it as well.
        EXPECT_TRUE(JSONSerialization::parsed<nlohmann::ordered_json>(text).is_discarded());
        EXPECT_THROW(JSONSerialization::parseOrThrow(text), std::runtime_error);
    }
    // At the bound the value is read whole, and an unclosed deep text is bad syntax first.
    auto atBound = JSONSerialization::jsonObject(deeplyNestedJSON(bound));
    ASSERT_TRUE(atBound);
    EXPECT_EQ(atBound->dump(), deeplyNestedJSON(bound));
    // One bracket fewer than the bound keeps depth out of the matter: the only thing wrong is that
    // nothing is closed.
    EXPECT_FALSE(JSONSerialization::jsonObject(std::string(bound - 1, '[')));
    // Bad syntax throws nlohmann's parse_error, which does not derive from std::runtime_error, the
    // type expected above for excess depth. A caller catching only one of them misses the other.
    EXPECT_THROW(JSONSerialization::parseOrThrow("{"), nlohmann::json::parse_error);
}

TEST(JSONTests, AListBoundKeepsTheFirstEntriesAndCountsTheRest) {
    struct Case {
        const char* text;
        const char* key;
        std::size_t maximum;
        const char* kept; // the answer as read
        std::size_t leftOut;
    };
    // In the first case five entries with a maximum of 2 keep two and leave out 3. The bound
    // touches only the root's own member: the "Items" inside "Other" keeps all three entries while
    // the root's is cut to one. An empty key means the root array itself, and an object under the
    // bounded key is not shortened.
    const Case cases[] = {
        {R"({"Items":[{"Id":1},{"Id":2},[3],4,"5"],"Total":5})", "Items", 2,
         R"({"Items":[{"Id":1},{"Id":2}],"Total":5})", 3},
        {R"({"Items":[1,2],"Other":[1,2,3]})", "Items", 2, R"({"Items":[1,2],"Other":[1,2,3]})", 0},
        {R"({"Other":{"Items":[1,2,3]},"Items":[1,2,3]})", "Items", 1,
         R"({"Items":[1],"Other":{"Items":[1,2,3]}})", 2},
        {R"([{"Id":1},{"Id":2},{"Id":3}])", "", 1, R"([{"Id":1}])", 2},
        {R"({"Items":{"a":1,"b":2}})", "Items", 1, R"({"Items":{"a":1,"b":2}})", 0},
        {R"({"Items":[]})", "Items", 0, R"({"Items":[]})", 0},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because the read writes leftOut into it.
        JSONSerialization::ListBound list{c.key, c.maximum};
        auto read = JSONSerialization::jsonObject(Data(std::string_view(c.text)), list);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(read->dump(), c.kept) << c.text;
        EXPECT_EQ(list.leftOut, c.leftOut) << c.text;
    }
    // A list bound does not replace the depth bound; this text still fails.
    JSONSerialization::ListBound list{"Items", 10};
    EXPECT_FALSE(JSONSerialization::jsonObject(Data(deeplyNestedJSON(100'000)), list));
}

// The bounded read of a long list costs about what nlohmann's own parse does: both are timed
// in this run, so a loaded machine slows both alike. A read that rescans its parent at each
// entry's end (quadratic) took 200 times as long for this answer.
TEST(JSONTests, ALongListReadsInLinearTime) {
    std::string text = R"({"Items":[)";
    constexpr int entries = 160'000;
    for (int i = 0; i < entries; ++i)
        text += (i ? ",{\"Id\":\"" : "{\"Id\":\"") + std::to_string(i) + "\",\"Type\":\"Movie\"}";
    text += R"(],"TotalRecordCount":160000})";

    using Clock = std::chrono::steady_clock;
    auto timed = [](auto&& read) {
        auto began = Clock::now();
        read();
        return std::chrono::duration<double>(Clock::now() - began).count();
    };
    // Starts far above any real timing, so the first run replaces it.
    double plain = 1e9;
    for (int run = 0; run < 3; ++run)
        plain =
            std::min(plain, timed([&] { EXPECT_EQ(nlohmann::json::parse(text)["Items"].size(), entries); }));
    // Best of a few runs, each allowed a generous multiple of the plain parse's best.
    const double allowed = 10 * plain;
    // Stops at the first run within the allowance and makes at most four. A single slow run
    // therefore does not fail the test, while a read that is slow every time does.
    auto best = [&](auto&& read) {
        double fastest = 1e9;
        for (int run = 0; run < 4 && fastest > allowed; ++run)
            fastest = std::min(fastest, timed(read));
        return fastest;
    };
    EXPECT_LE(best([&] {
                  auto read = JSONSerialization::jsonObject(text);
                  // Inside a lambda ASSERT_TRUE leaves only the lambda. The failure is recorded
                  // and the timing loop goes on.
                  ASSERT_TRUE(read);
                  EXPECT_EQ((*read)["Items"].size(), entries);
                  // The last entry, with Id "159999", shows that the list was read to its end and
                  // in order.
                  EXPECT_EQ((*read)["Items"][entries - 1]["Id"], std::to_string(entries - 1));
              }),
              allowed)
        << "plain parse " << plain << " s";
    // A bounded list of the same answer reads past the rest as cheaply.
    EXPECT_LE(best([&] {
                  JSONSerialization::ListBound page{"Items", 50};
                  auto read = JSONSerialization::jsonObject(Data(text), page);
                  ASSERT_TRUE(read);
                  EXPECT_EQ((*read)["Items"].size(), 50u);
                  // 160000 entries less the 50 kept gives 159950, so the skipped entries are still
                  // counted one by one.
                  EXPECT_EQ(page.leftOut, entries - 50u);
              }),
              allowed)
        << "plain parse " << plain << " s";
}

TEST(JSONTests, AMemberOfAnotherTypeIsAbsentInsteadOfAnException) {
    const auto object = nlohmann::json::parse(
        R"({"n":7,"big":4294967296,"neg":-1,"f":1.5,"s":"7","b":true,"null":null,"o":{}})");
    EXPECT_EQ(JSONSerialization::member<int>(object, "n"), 7);
    EXPECT_EQ(JSONSerialization::member<uint64_t>(object, "n"), 7u);
    EXPECT_FALSE(JSONSerialization::member<int>(object, "s")) << "a number in a text is no number";
    // 4294967296 is 2 to the power 32, too large for an int but not for the int64_t asked for
    // next.
    EXPECT_FALSE(JSONSerialization::member<int>(object, "big")) << "out of range";
    EXPECT_EQ(JSONSerialization::member<int64_t>(object, "big"), 4294967296);
    // A plain conversion would wrap -1 round to 4294967295; the member is reported absent instead.
    EXPECT_FALSE(JSONSerialization::member<uint32_t>(object, "neg"));
    EXPECT_FALSE(JSONSerialization::member<int>(object, "f")) << "no whole number";
    // Whole numbers may be read as double, but 1.5 is not cut down to 1 for an int.
    EXPECT_EQ(JSONSerialization::member<double>(object, "n"), 7.0);
    EXPECT_EQ(JSONSerialization::member<double>(object, "f"), 1.5);
    EXPECT_EQ(JSONSerialization::member<std::string>(object, "s"), "7");
    EXPECT_FALSE(JSONSerialization::member<std::string>(object, "n"));
    EXPECT_EQ(JSONSerialization::member<bool>(object, "b"), true);
    EXPECT_FALSE(JSONSerialization::member<bool>(object, "n"));
    // A member that is null reads the same as one that is missing.
    EXPECT_FALSE(JSONSerialization::member<int>(object, "null"));
    EXPECT_FALSE(JSONSerialization::member<int>(object, "missing"));
    EXPECT_FALSE(JSONSerialization::member<int>(nlohmann::json::array({1}), "n")) << "no object";
}

TEST(ProcessInfoTests, ReportsThisProcess) {
    ProcessInfo& info = ProcessInfo::processInfo();
    auto args = info.arguments();
    ASSERT_FALSE(args.empty());
    // With no slash in the path rfind gives npos, and adding 1 wraps to 0, so the whole argument
    // is compared.
    EXPECT_EQ(info.processName(), args.front().substr(args.front().rfind('/') + 1));
    // Needs LUMORA_HOME to be set in the environment the tests run in.
    EXPECT_EQ(info.environment().at("LUMORA_HOME"), std::getenv("LUMORA_HOME"));
    EXPECT_EQ(info.processIdentifier(), int(::getpid()));
    EXPECT_GT(info.physicalMemory(), 0u);
    EXPECT_GE(info.activeProcessorCount(), 1);
    EXPECT_GT(info.systemUptime(), 0.0);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(info.operatingSystemVersionString().rfind("Linux", 0), 0u);
    // Two calls in the same process must give different strings.
    EXPECT_NE(info.globallyUniqueString(), info.globallyUniqueString());
}

} // namespace
