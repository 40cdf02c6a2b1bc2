/*
 * Checks the two locked containers under parallel writers, and the XML parser that flattens an
 * answer into a map from element name to text. The container tests queue their work on a global
 * queue through a dispatch group and wait for the group before they read. The parser tests cover
 * both ways in: the static collect(), which returns the map or an error, and a parser object,
 * which returns an error and hands the map to a completion.
 */
#include "ArdoFileProvider/Core/SyncXMLParser.h"
#include "ArdoFileProvider/Core/ThreadsSafeArray.h"
#include "ArdoFileProvider/Core/ThreadsSafeDict.h"
#include "Platform/Dispatch/DispatchGroup.h"

#include <gtest/gtest.h>

TEST(ThreadsSafeDict, WriteThenReadSeesValue) {
    ThreadsSafeDict<std::string, int> dict;
    dict.set("a", 1);
    EXPECT_EQ(dict["a"], 1);
    dict.set("b", 2);
    EXPECT_EQ(dict.count(), 2u);
    // Setting an empty optional removes the key instead of storing an empty value, so the count
    // falls from 2 to 1.
    dict.set("a", std::nullopt);
    EXPECT_EQ(dict.count(), 1u);
    EXPECT_FALSE(dict.value("a"));
}

// modify() has to hold the lock across the read and the write. Were they two steps, two tasks
// could both read 41 and both write 42, and the total would end below 500.
TEST(ThreadsSafeDict, ConcurrentModifiesAreNotLost) {
    ThreadsSafeDict<int, int> dict;
    auto group = DispatchGroup::make();
    auto queue = DispatchQueue::global();
    for (int i = 0; i < 500; ++i)
        queue->async(group,
                     [&dict] { dict.modify(7, [](std::optional<int>& v) { v = v.value_or(0) + 1; }); });
    // The tasks hold the dictionary by reference, so the wait also keeps it alive until the last
    // one is done.
    group->wait();
    EXPECT_EQ(dict.value(7), 500);
}

TEST(ThreadsSafeArray, ParallelAppendsAllLand) {
    ThreadsSafeArray<int> array;
    auto group = DispatchGroup::make();
    auto queue = DispatchQueue::global();
    for (int i = 0; i < 1000; ++i)
        queue->async(group, [&array, i] { array.append(i); });
    group->wait();
    auto copy = array.array();
    EXPECT_EQ(copy.size(), 1000u);
    // The tasks may land in any order; sorted, the copy must be exactly 0 to 999, which shows a
    // lost or doubled element.
    std::sort(copy.begin(), copy.end());
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(copy[i], i);
}

TEST(SyncXMLParser, CollectsTextPerElement) {
    struct Case {
        const char* xml;
        std::map<std::string, std::string> expected;
    } cases[] = {
        {"<root><code>0</code><message>ok</message></root>", {{"code", "0"}, {"message", "ok"}}},
        // Pretty-printed: the layout between tags is not the elements' text.
        {"<root>\n  <code>0</code>\n  <message>ok</message>\n</root>\n", {{"code", "0"}, {"message", "ok"}}},
        // Entities and CDATA are joined into one text.
        {"<r><message>a &amp; b &lt;c&gt;</message><n><![CDATA[x]]>y</n></r>",
         {{"message", "a & b <c>"}, {"n", "xy"}}},
        // Text after a nested element stays with its own element.
        {"<r><a>x<b>y</b>z</a></r>", {{"a", "xz"}, {"b", "y"}}},
        // The last occurrence wins; nesting is flattened.
        {"<r><item><id>1</id></item><item><id>2</id></item></r>", {{"id", "2"}}},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><msisdn>138</msisdn><empty/></r>",
         {{"msisdn", "138"}}},
    };
    for (const auto& c : cases) {
        auto result = SyncXMLParser::collect(Data(std::string_view(c.xml)));
        ASSERT_TRUE(result.ok()) << c.xml;
        EXPECT_EQ(*result, c.expected) << c.xml;
    }
}

TEST(SyncXMLParser, MalformedIsAnErrorAndCompletionNotCalled) {
    bool called = false;
    // </r> arrives while <code> is still open. Although "0" has been read by then, no partial
    // result may reach the completion.
    SyncXMLParser parser(Data(std::string_view("<r><code>0</r>")), [&](const auto&) { called = true; });
    auto error = parser.parse();
    ASSERT_TRUE(error);
    EXPECT_FALSE(called);
    EXPECT_FALSE(SyncXMLParser::collect(Data()).ok());
}

// A hostile answer nested far deeper than any stack: refused with a reason, never walked by
// one call per level.
TEST(SyncXMLParser, NestingPastTheBoundIsAnError) {
    // Wraps the inner text in the given number of <a> levels inside <r>, so an inner element sits
    // at depth levels + 2.
    auto nested = [](std::size_t levels, std::string_view inner) {
        std::string xml;
        for (std::size_t i = 0; i < levels; ++i)
            xml += "<a>";
        xml += inner;
        for (std::size_t i = 0; i < levels; ++i)
            xml += "</a>";
        return "<r><code>0</code>" + xml + "</r>";
    };
    const std::size_t bound = SyncXMLParser::maximumDepth;
    // The first count is just past the bound: with 512 levels <msg> would be at depth 514. The
    // second is far past it.
    for (std::size_t levels : {bound, std::size_t(200'000)}) {
        SCOPED_TRACE(levels);
        bool called = false;
        SyncXMLParser parser(Data(nested(levels, "<msg>deep</msg>")), [&](const auto&) { called = true; });
        auto error = parser.parse();
        ASSERT_TRUE(error);
        EXPECT_FALSE(called);
        EXPECT_EQ(error->code, 4864);
        EXPECT_NE(error->localizedDescription().find("nested deeper than 512 levels"), std::string::npos)
            << error->localizedDescription();
    }
    // <r> and bound - 2 <a> levels: <msg> is the bound's last level and is read.
    auto atBound = SyncXMLParser::collect(Data(nested(bound - 2, "<msg>deep</msg>")));
    ASSERT_TRUE(atBound.ok());
    EXPECT_EQ(*atBound, (std::map<std::string, std::string>{{"code", "0"}, {"msg", "deep"}}));
}

TEST(SyncXMLParser, CompletionRunsOnceWithResult) {
    int calls = 0;
    std::map<std::string, std::string> seen;
    SyncXMLParser parser(Data(std::string_view("<r><code>5</code></r>")), [&](const auto& result) {
        ++calls;
        seen = result;
    });
    // parse() returns the error, so false means success. The second call must fail and must not
    // run the completion again.
    EXPECT_FALSE(parser.parse());
    EXPECT_TRUE(parser.parse()); // one parser serves one parse
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.at("code"), "5");
}
