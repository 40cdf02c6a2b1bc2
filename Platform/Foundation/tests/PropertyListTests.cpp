#include "Platform/Foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace {

using Array = PropertyListValue::Array;
using Dictionary = PropertyListValue::Dictionary;

Result<PropertyListValue> parse(std::string_view text) {
    return PropertyListSerialization::propertyList(Data(text));
}

PropertyListValue roundTrip(const PropertyListValue& value) {
    auto back = PropertyListSerialization::propertyList(PropertyListSerialization::data(value));
    EXPECT_TRUE(back.ok()) << (back.ok() ? "" : back.error().userInfo.at(NSLocalizedFailureReasonErrorKey));
    return back.ok() ? *back : PropertyListValue();
}

TEST(PropertyList, EveryValueTypeSurvivesTheXMLRoundTrip) {
    const uint8_t bytes[] = {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff, '<', '&'};
    struct Case {
        const char* name;
        PropertyListValue value;
    };
    const Case cases[] = {
        {"true", true},
        {"false", false},
        {"zero", 0},
        {"negative", -42},
        {"int64 max", std::numeric_limits<int64_t>::max()},
        {"int64 min", std::numeric_limits<int64_t>::min()},
        {"real", 0.1},
        {"integral real stays real", 3.0},
        {"huge real", -2.5e300},
        {"tiny real", 4.9e-324},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"empty string", ""},
        {"spaces only", "   "},
        {"markup characters", "a & b <c> \"d\" 'e' ]]>"},
        {"line ends", "one\r\ntwo\rthree\n"},
        {"leading and trailing blanks", "\t x \n"},
        {"unicode", "中文 é 🎬"},
        {"control characters", std::string("a\0b\x01\x1f\x7f", 6)},
        {"references as text", "&amp; &#0; &#x4E2D; &bogus; & ;"},
        {"empty data", Data()},
        {"binary data", Data(bytes, sizeof bytes)},
        {"date", Date(1714564800)},
        {"date with fraction", Date(1714564800.123456)},
        {"date before 1970", Date(-86400.5)},
        {"distant past", Date::distantPast()},
        {"empty array", Array{}},
        {"empty dictionary", Dictionary{}},
        {"nested", Dictionary{{"list", Array{1, "two", Array{3.5, Dictionary{{"deep", true}}}}},
                              {"<&> key", Dictionary{}},
                              {"", "empty key"}}},
    };
    for (const auto& c : cases) {
        // Inside a dictionary, as files hold them, and on its own at the top.
        PropertyListValue wrapped(Dictionary{{"value", c.value}});
        EXPECT_EQ(roundTrip(wrapped), wrapped) << c.name;
        auto alone = roundTrip(c.value);
        EXPECT_EQ(alone, c.value) << c.name;
        EXPECT_EQ(alone.type(), c.value.type()) << c.name;
    }
}

TEST(PropertyList, ReadsAHandWrittenDocument) {
    auto value = parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
    <key>CFBundleName</key>
    <string>Lumora</string>
    <key>Count</key>   <integer> 12 </integer>
    <key>Plus</key><integer>+7</integer>
    <key>Ratio</key><real>-0.5</real>
    <key>Exponent</key><real>1E3</real>
    <key>Enabled</key><true/>
    <key>Blob</key>
    <data>
        AAEC
        /w==
    </data>
    <key>When</key><date>2024-05-01T12:00:00Z</date>
    <key>Quoted</key><string>&lt;tag&gt; &amp; &#x4E2D;<![CDATA[<raw>]]></string>
    <key>Empty</key><string/>
    <key>Items</key>
    <array>
        <string>a</string>
        <dict/>
        <array/>
    </array>
    <key>Count</key><integer>13</integer>
</dict>
</plist>
)");
    ASSERT_TRUE(value.ok()) << value.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
    const uint8_t blob[] = {0, 1, 2, 0xff};
    PropertyListValue expected(Dictionary{
        {"CFBundleName", "Lumora"},
        {"Count", 13}, // a repeated key: the later value wins
        {"Plus", 7},
        {"Ratio", -0.5},
        {"Exponent", 1000.0},
        {"Enabled", true},
        {"Blob", Data(blob, sizeof blob)},
        {"When", Date(1714564800)},
        {"Quoted", "<tag> & 中<raw>"},
        {"Empty", ""},
        {"Items", Array{"a", Dictionary{}, Array{}}},
    });
    EXPECT_EQ(*value, expected);
    EXPECT_EQ(*value->find("CFBundleName")->stringValue(), "Lumora");
    EXPECT_EQ(value->find("Missing"), nullptr);
}

TEST(PropertyList, MalformedDocumentsAreErrorsThatSayWhy) {
    const char* header = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    struct Case {
        const char* body;
        const char* reasonContains;
    };
    const Case cases[] = {
        {"<dict><key>a</key><string>x</dict>", "Malformed XML"},
        {"<dict><key>a</key></dict>", "has no value"},
        {"<dict><string>x</string></dict>", "Expected <key>"},
        {"<dict><key>a</key><bogus/></dict>", "Unknown element"},
        {"<integer>12x</integer>", "integer"},
        {"<integer>99999999999999999999</integer>", "integer"},
        {"<integer></integer>", "integer"},
        {"<real>1.5.5</real>", "number"},
        {"<date>2024-13-01T00:00:00Z</date>", "date"},
        {"<date>2024-05-01 12:00:00</date>", "date"},
        {"<data>@@@@</data>", "base64"},
        {"", "Empty <plist>"},
        {"<true/><false/>", "More than one value"},
    };
    for (const auto& c : cases) {
        auto value = parse(std::string(header) + c.body + "</plist>");
        ASSERT_FALSE(value.ok()) << c.body;
        EXPECT_EQ(value.error().domain, NSCocoaErrorDomain);
        EXPECT_EQ(value.error().code, NSPropertyListReadCorruptError);
        EXPECT_NE(value.error().userInfo.at(NSLocalizedFailureReasonErrorKey).find(c.reasonContains),
                  std::string::npos)
            << c.body << " -> " << value.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
    }
    EXPECT_FALSE(PropertyListSerialization::propertyList(Data()).ok());
    EXPECT_FALSE(parse("not xml at all").ok());
}

TEST(PropertyList, DeepNestingIsRefusedNotOverflowed) {
    std::string deep = "<plist>";
    for (int i = 0; i < 100000; ++i)
        deep += "<array>";
    for (int i = 0; i < 100000; ++i)
        deep += "</array>";
    deep += "</plist>";
    EXPECT_FALSE(parse(deep).ok());
}

// Found by fuzzing: a binary list's strings may hold NUL, which XML cannot carry as it is;
// written out, the document must still read back to the same value.
TEST(PropertyList, ABinaryListWithNULInItsStringsWritesReadableXML) {
    auto bytes = Data::fromHex("62706c6973743030d10102526b0064006100004e2d0001080b0e00000000000001010000"
                               "00000000000300000000000000000000000000000017");
    ASSERT_TRUE(bytes);
    auto value = PropertyListSerialization::propertyList(*bytes);
    ASSERT_TRUE(value.ok()) << value.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
    PropertyListValue expected(Dictionary{{std::string("k\0", 2), std::string("a\0中\x01", 6)}});
    EXPECT_EQ(*value, expected);
    EXPECT_EQ(roundTrip(*value), expected);
}

// Found by fuzzing: a binary date may lie beyond any year the XML form can write (and once
// overflowed the conversion to whole seconds); it is written as the nearest one it holds.
TEST(PropertyList, DatesBeyondTheXMLYearsAreWrittenAsTheNearestOne) {
    auto bytes = Data::fromHex("62706c69737430303361c5f1330dcf822808000000000000010100000000000000010000"
                               "0000000000000000000000000011");
    ASSERT_TRUE(bytes);
    auto value = PropertyListSerialization::propertyList(*bytes);
    ASSERT_TRUE(value.ok()) << value.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
    ASSERT_TRUE(value->dateValue());
    const Date lastSecond(253402300799.0), first(-62167219200.0);
    EXPECT_EQ(roundTrip(*value), PropertyListValue(lastSecond));
    struct Case {
        Date date;
        Date written;
    };
    for (const Case& c : {Case{Date(1e300), lastSecond}, Case{Date(253402300799.5), Date(253402300799.5)},
                          Case{Date(-1e300), first}, Case{Date(std::nan("")), first}, Case{first, first}})
        EXPECT_EQ(roundTrip(c.date), PropertyListValue(c.written)) << c.date.timeIntervalSince1970();
}

// Written by an independent implementation (Python's plistlib, binary format).
TEST(PropertyList, ReadsABinaryPropertyList) {
    auto bytes = Data::fromHex("62706c6973743030dc0102030405060708090a0b0c0d0e0f10111617181b1c1d1e53626967546"
                               "26c6f6255656d70747954666c61"
                               "6754"
                               "6c697374516e546e616d65566e6573746564536f6666527069547768656e54776964651300000"
                               "10000000000440001feffd009a3"
                               "1213"
                               "1410015374776fa11523400c00000000000013ffffffffffffffd6564c756d6f7261d1191a516"
                               "b51760823400a00000000000033"
                               "41c5"
                               "f13320000000654e2d65870020d83cdfac0821252a30353a3c41484c4f5459626768696d6f737"
                               "57e878e919395969fa800000000"
                               "0000"
                               "0101000000000000001f000000000000000000000000000000b3");
    ASSERT_TRUE(bytes);
    auto value = PropertyListSerialization::propertyList(*bytes);
    ASSERT_TRUE(value.ok()) << value.error().userInfo.at(NSLocalizedFailureReasonErrorKey);
    const uint8_t blob[] = {0x00, 0x01, 0xfe, 0xff};
    PropertyListValue expected(Dictionary{
        {"flag", true},
        {"off", false},
        {"n", -42},
        {"big", int64_t(1) << 40},
        {"pi", 3.25},
        {"name", "Lumora"},
        {"wide", "中文 🎬"},
        {"blob", Data(blob, sizeof blob)},
        {"when", Date(1714564800)},
        {"list", Array{1, "two", Array{3.5}}},
        {"empty", Dictionary{}},
        {"nested", Dictionary{{"k", "v"}}},
    });
    EXPECT_EQ(*value, expected);

    // Truncated or with a reference pointing past the end: an error, never a read out of bounds.
    for (size_t cut : {size_t(8), size_t(40), bytes->size() - 1})
        EXPECT_FALSE(PropertyListSerialization::propertyList(bytes->prefix(cut)).ok()) << cut;
    Data badTop = *bytes;
    badTop.mutableBytes()[badTop.size() - 9] = 0x7f; // top object index beyond the object count
    EXPECT_FALSE(PropertyListSerialization::propertyList(badTop).ok());
}

TEST(PropertyList, JSONConversionIsLosslessOrRefused) {
    auto json =
        nlohmann::json::parse(R"({"a": [1, -2, 2.5, "x", true, {"b": {}}], "c": 9223372036854775807})");
    auto value = PropertyListValue::fromJSON(json);
    ASSERT_TRUE(value);
    EXPECT_TRUE(value->find("a")->arrayValue()->at(0).isInteger());
    EXPECT_TRUE(value->find("a")->arrayValue()->at(2).isReal());
    auto back = value->toJSON();
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, json);

    EXPECT_FALSE(PropertyListValue::fromJSON(nlohmann::json::parse(R"({"a": null})")));
    EXPECT_FALSE(PropertyListValue::fromJSON(nlohmann::json(uint64_t(1) << 63)));
    EXPECT_FALSE(PropertyListValue(Dictionary{{"d", Data("x")}}).toJSON());
    EXPECT_FALSE(PropertyListValue(Array{Date(0)}).toJSON());
    EXPECT_FALSE(PropertyListValue(std::nan("")).toJSON());
}

} // namespace
