// Filters in mpv's syntax (building, parsing, printing, crop geometry, equality) and node values.

#include "ArdoMPV/MPVFilter.h"
#include "ArdoMPV/MPVNode.h"

#include <mpv/client.h>

#include <gtest/gtest.h>

namespace {

// One row of the round-trip table: the text given to fromRawString, then what each field of the
// parsed filter must hold.
struct PrintCase {
    std::string input;
    std::optional<std::string> label;
    std::string name;
    std::optional<std::string> raw;
    // False in every row, even those with parameter text. The text then lives only in
    // rawParamString, so printing a row back depends on that string being kept unchanged.
    bool hasParams;
};

// Parses each row, compares the fields, then prints the filter and expects the input again.
// "@l:lavfi=[eq=gamma=1.5]" gives label "l", name "lavfi" and raw text "[eq=gamma=1.5]": only the
// first "=" ends the name.
TEST(MPVFilter, ParsesAndPrintsBack) {
    for (const auto& c : std::vector<PrintCase>{
             {"vflip", std::nullopt, "vflip", std::nullopt, false},
             {"@pot_hflip:hflip", "pot_hflip", "hflip", std::nullopt, false},
             {"=abc", std::nullopt, "abc", std::nullopt, false},
             {"crop=100:100:0:0", std::nullopt, "crop", "100:100:0:0", false},
             {"scale=w=1280", std::nullopt, "scale", "w=1280", false},
             {"@l:lavfi=[eq=gamma=1.5]", "l", "lavfi", "[eq=gamma=1.5]", false},
         }) {
        auto filter = MPVFilter::fromRawString(c.input);
        // An assertion rather than an expectation, because the lines below dereference the
        // optional.
        ASSERT_TRUE(filter) << c.input;
        EXPECT_EQ(filter->label, c.label) << c.input;
        EXPECT_EQ(filter->name, c.name) << c.input;
        EXPECT_EQ(filter->rawParamString, c.raw) << c.input;
        EXPECT_EQ(filter->params.has_value(), c.hasParams) << c.input;
        // Parsing leaves the type unset; a filter read from text is known by its name and label
        // only.
        EXPECT_FALSE(filter->type) << c.input;
        // A leading "=" is dropped in parsing: "=abc" becomes the name "abc" and prints as "abc",
        // so that row cannot give its input back.
        if (c.input[0] != '=') {
            EXPECT_EQ(filter->stringFormat(), c.input);
        }
    }
}

TEST(MPVFilter, MalformedTextDoesNotParse) {
    // Each of these lacks a label or a name once its separators are taken away. "@:hflip" has a
    // single piece after the "@", which is not enough for both.
    for (auto text : {"", "@lbl", "@lbl:", "@:hflip", "==="}) EXPECT_FALSE(MPVFilter::fromRawString(text)) << text;
    // The empty piece between "@" and the first ":" is passed over, so the next two pieces become
    // label and name.
    auto label = MPVFilter::fromRawString("@:a:b");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->label, "a");
    EXPECT_EQ(label->name, "b");
}

TEST(MPVFilter, NamedParametersAreSplitAndUnquoted) {
    // "%5%" is mpv's length quoting: the next five bytes, "x,y=z", are the value as they stand, so
    // the "=" inside them does not start another pair.
    auto filter = MPVFilter::fromRawString("foo=a=1:b=%5%x,y=z");
    ASSERT_TRUE(filter && filter->params);
    EXPECT_EQ(*filter->params, (MPVFilter::Params{{"a", "1"}, {"b", "x,y=z"}}));

    // The warning goes to standard output, so the capture has to start before the parse.
    // Positional values for "expand" cannot be given names: the filter is still returned, but
    // without params.
    testing::internal::CaptureStdout();
    auto unparsed = MPVFilter::fromRawString("expand=100:200");
    auto console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(unparsed);
    EXPECT_FALSE(unparsed->params);
    EXPECT_NE(console.find("[w] Unable to parse filter expand params: 100:200"), std::string::npos);
}

TEST(MPVFilter, PrintsPositionalQuotedAndBuiltForms) {
    // vflip() and hflip() carry a "pot_" label, while flip() and mirror() make the same mpv
    // filters without one.
    EXPECT_EQ(MPVFilter::vflip().stringFormat(), "@pot_vflip:vflip");
    EXPECT_EQ(MPVFilter::hflip().stringFormat(), "@pot_hflip:hflip");
    EXPECT_EQ(MPVFilter::flip().stringFormat(), "vflip");
    EXPECT_EQ(MPVFilter::mirror().stringFormat(), "hflip");
    EXPECT_EQ(MPVFilter::mirror().type, MPVFilter::FilterType::mirror);
    EXPECT_FALSE(MPVFilter::flip().type);
    // Crop prints by position as w:h:x:y. A missing value leaves its slot empty but keeps the
    // colons, so w alone gives "10:::".
    EXPECT_EQ(MPVFilter::crop(100, 200, std::nullopt, std::nullopt).stringFormat(), "crop=100:200::");
    EXPECT_EQ(MPVFilter("crop", std::nullopt, MPVFilter::Params{{"w", "10"}}).stringFormat(), "crop=10:::");
    EXPECT_EQ(MPVFilter("scale", std::nullopt, MPVFilter::Params{{"w", "iw/2"}}).stringFormat(), "scale=w=%4%iw/2");
    EXPECT_EQ(MPVFilter("scale", std::nullopt, MPVFilter::Params{{"w", ""}}).stringFormat(), "scale=w=");
    // The quoted length counts bytes, not characters: "é" takes two bytes in UTF-8, hence "%2%".
    EXPECT_EQ(MPVFilter("scale", std::nullopt, MPVFilter::Params{{"t", "é"}}).stringFormat(), "scale=t=%2%é");
    // The size fills both dimensions and the amount follows, once for each of the two halves:
    // 5:5:1.5, twice.
    EXPECT_EQ(MPVFilter::unsharp(1.5f, 5).stringFormat(), "lavfi=[unsharp=5:5:1.5:5:5:1.5]");
    EXPECT_EQ(MPVFilter::unsharp(1.0f, 3).stringFormat(), "lavfi=[unsharp=3:3:1.0:3:3:1.0]");
    // The amount must print in its short form; 0.3f widened to double with full digits would give
    // 0.30000001192....
    EXPECT_EQ(MPVFilter::unsharp(0.3f, 3).stringFormat(), "lavfi=[unsharp=3:3:0.3:3:3:0.3]");
    EXPECT_EQ(MPVFilter::lavfi("eq", "pot_eq", MPVFilter::Params{{"gamma", "1.2"}}).stringFormat(),
              "@pot_eq:lavfi=[eq=gamma=1.2]");
    // The value under the key "graph" is the filter graph itself, so it is printed without its key
    // or quoting.
    EXPECT_EQ(MPVFilter("lavfi", std::nullopt, MPVFilter::Params{{"graph", "hflip"}}).stringFormat(), "lavfi=[hflip]");
}

TEST(MPVFilter, PositionalKeysTakeTheirNames) {
    // "@1" is a zero-based position. In crop's order w, h, x, y it stands for h, and the
    // constructor renames it.
    MPVFilter crop("crop", std::nullopt, MPVFilter::Params{{"@1", "50"}, {"w", "10"}});
    EXPECT_EQ(*crop.params, (MPVFilter::Params{{"h", "50"}, {"w", "10"}}));
    // Other filters keep their keys.
    MPVFilter other("scale", std::nullopt, MPVFilter::Params{{"@1", "50"}});
    EXPECT_EQ(*other.params, (MPVFilter::Params{{"@1", "50"}}));
}

TEST(MPVFilter, CropGeometry) {
    MPVFilter centred("crop", std::nullopt, MPVFilter::Params{{"w", "100"}, {"h", "50"}});
    auto geometry = centred.cropParams(1920, 1080);
    // Without x and y the crop is centred: (1920 - 100) / 2 = 910 and (1080 - 50) / 2 = 515.
    EXPECT_EQ(geometry, (std::map<std::string, double>{{"x", 910}, {"y", 515}, {"w", 100}, {"h", 50}}));
    // One unreadable coordinate centres both.
    auto partly = MPVFilter::crop(100, 50, 3, std::nullopt).cropParams(1920, 1080);
    EXPECT_EQ(partly.at("x"), 910);
    auto placed = MPVFilter::crop(100, 50, 3, 4).cropParams(1920, 1080);
    EXPECT_EQ(placed.at("x"), 3);
    EXPECT_EQ(placed.at("y"), 4);

    // A filter other than crop gives an empty map and an error line on standard output.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(MPVFilter::vflip().cropParams(1920, 1080).empty());
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[e] Trying to get crop params from a non-crop filter!"),
              std::string::npos);
}

TEST(MPVFilter, EqualityIgnoresParameterOrder) {
    MPVFilter::Params first{{"a", "1"}, {"b", "2"}};
    MPVFilter::Params second;
    second["b"] = "2";
    second["a"] = "1";
    EXPECT_TRUE(MPVFilter("x", "l", first) == MPVFilter("x", "l", second));
    // The label takes part in equality: "l" and "m" differ although name and parameters match.
    EXPECT_FALSE(MPVFilter("x", "l", first) == MPVFilter("x", "m", second));
    // A parsed filter equals the built one when name, label and parameters agree.
    EXPECT_TRUE(*MPVFilter::fromRawString("@pot_vflip:vflip") == MPVFilter::vflip());
    EXPECT_FALSE(MPVFilter::flip() == MPVFilter::vflip());
}

// Node trees as libmpv builds them.
mpv_node text(char* s) {
    mpv_node n{};
    n.format = MPV_FORMAT_STRING;
    // The node only points at the caller's characters, so the buffer must outlive every use of the
    // node.
    n.u.string = s;
    return n;
}

TEST(MPVNode, DecodesEveryFormat) {
    mpv_node flag{};
    flag.format = MPV_FORMAT_FLAG;
    // A flag other than 0 or 1 still has to decode as true.
    flag.u.flag = 2;
    EXPECT_EQ(*MPVNode::parse(flag)->get<bool>(), true);
    mpv_node integer{};
    integer.format = MPV_FORMAT_INT64;
    integer.u.int64 = -7;
    EXPECT_EQ(*MPVNode::parse(integer)->get<int64_t>(), -7);
    mpv_node real{};
    real.format = MPV_FORMAT_DOUBLE;
    real.u.double_ = 2.5;
    EXPECT_EQ(*MPVNode::parse(real)->get<double>(), 2.5);
    uint8_t raw[] = {1, 2, 3};
    mpv_byte_array array{raw, 3};
    mpv_node bytes{};
    bytes.format = MPV_FORMAT_BYTE_ARRAY;
    bytes.u.ba = &array;
    EXPECT_EQ(*MPVNode::parse(bytes)->get<MPVNodeValue::Bytes>(), (MPVNodeValue::Bytes{1, 2, 3}));
    // As the outermost node, these formats give no value at all, unlike an empty node inside a
    // list, which keeps its place.
    for (auto format : {MPV_FORMAT_NONE, MPV_FORMAT_OSD_STRING, MPV_FORMAT_NODE}) {
        mpv_node other{};
        other.format = format;
        EXPECT_FALSE(MPVNode::parse(other)) << format;
    }
}

TEST(MPVNode, ListsAndMapsKeepNestingOrderAndEmptySlots) {
    char a[] = "a", b[] = "b", key[] = "inner", dup[] = "inner";
    // [ {"inner": ["a", <none>, "b"], "inner": later}, <empty map>, [] ]
    mpv_node innerValues[] = {text(a), mpv_node{}, text(b)};
    mpv_node_list innerList{3, innerValues, nullptr};
    mpv_node inner{};
    inner.format = MPV_FORMAT_NODE_ARRAY;
    inner.u.list = &innerList;
    mpv_node later = text(b);
    mpv_node mapValues[] = {inner, later};
    char* mapKeys[] = {key, dup};
    // The count is 1 although two entries are laid out, so the first parse does not see the second
    // "inner".
    mpv_node_list mapList{1, mapValues, mapKeys};
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &mapList;
    // Shared by the empty map and the empty array: only the node's format tells them apart. Both
    // pointers are null, so the parser must go by the count.
    mpv_node_list emptyList{0, nullptr, nullptr};
    mpv_node emptyMap{};
    emptyMap.format = MPV_FORMAT_NODE_MAP;
    emptyMap.u.list = &emptyList;
    mpv_node emptyArray{};
    emptyArray.format = MPV_FORMAT_NODE_ARRAY;
    emptyArray.u.list = &emptyList;
    mpv_node outerValues[] = {map, emptyMap, emptyArray};
    mpv_node_list outerList{3, outerValues, nullptr};
    mpv_node outer{};
    outer.format = MPV_FORMAT_NODE_ARRAY;
    outer.u.list = &outerList;

    auto value = MPVNode::parse(outer);
    ASSERT_TRUE(value);
    const auto& list = *value->get<MPVNodeValue::List>();
    ASSERT_EQ(list.size(), 3u);
    const auto& decodedMap = *list[0].get<MPVNodeValue::Map>();
    const auto& nested = *decodedMap.at("inner").get<MPVNodeValue::List>();
    // Three, not two: the node without a format still takes up its slot, so later elements keep
    // their index.
    ASSERT_EQ(nested.size(), 3u);
    EXPECT_EQ(*nested[0].get<std::string>(), "a");
    EXPECT_TRUE(nested[1].isEmptySlot());
    EXPECT_EQ(*nested[2].get<std::string>(), "b");
    EXPECT_TRUE(list[1].isEmptySlot()); // a map with no entries is nothing
    EXPECT_TRUE(list[2].get<MPVNodeValue::List>()->empty());

    // A later duplicate key replaces the earlier one.
    mapList.num = 2;
    // The map node points at mapList, so the raised count is seen without building the node again.
    // "inner" now occurs twice, first as a list and then as the text "b".
    auto replaced = MPVNode::parse(map);
    EXPECT_EQ(*replaced->get<MPVNodeValue::Map>()->at("inner").get<std::string>(), "b");
}

} // namespace
