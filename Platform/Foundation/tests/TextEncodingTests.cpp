/*
 * Checks conversion between bytes in a given encoding and UTF-8 strings, the detection of an
 * unknown encoding, and the mapping of charset names. decode and encode are strict: they give the
 * whole result or nothing. stringFromUnknownEncoding is the lenient path, which reports the
 * encoding it settled on and returns a string even for bytes that are hard to place. The expected
 * bytes are written as hex, so the cases do not depend on the code under test to produce them.
 */
#include "Platform/Foundation/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

// The result is dereferenced unchecked, so the hex text must be valid.
Data bytes(std::string_view hex) { return *Data::fromHex(hex); }

TEST(TextEncodingTests, DecodesRealBytes) {
    struct Case {
        const char* hex;
        StringEncoding encoding;
        const char* text;
    };
    // The four-byte case traced: 95 32 82 36 counts from 90 30 81 30, which is U+10000. That gives
    // 5 * 12600 + 2 * 1260 + 1 * 10 + 6 = 65536, so the character is U+20000, beyond the 16-bit
    // range. In the UTF-16 cases the byte order mark picks the order, and 2d4e and 4e2d both
    // become U+4E2D with no mark left in the text.
    const Case cases[] = {
        {"d6d0cec4d7d6c4bba8a6a2e3", StringEncoding::gb18030, "中文字幕é€"},
        {"95328236", StringEncoding::gb18030, "𠀀"},          // four-byte sequence
        {"a4a4a4e5a672b9f5", StringEncoding::big5, "中文字幕"},
        {"c163c5e9", StringEncoding::big5, "繁體"},
        {"fffe2d4e8765", StringEncoding::utf16, "中文"},      // BOM little-endian
        {"feff4e2d6587", StringEncoding::utf16, "中文"},      // BOM big-endian
        {"2d4e8765", StringEncoding::utf16LE, "中文"},
        {"4e2d6587", StringEncoding::utf16BE, "中文"},
        {"e9e8", StringEncoding::isoLatin1, "éè"},
        {"80", StringEncoding::windowsCP1252, "€"},
        {"82b182f1", StringEncoding::shiftJIS, "こん"},
        {"e4b8ad", StringEncoding::utf8, "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(decode(bytes(c.hex), c.encoding), std::optional<std::string>(c.text));
    }
}

TEST(TextEncodingTests, InvalidInputGivesNothingNotAPart) {
    struct Case {
        const char* hex;
        StringEncoding encoding;
    };
    // Several inputs begin with a good character, such as d6d0 before the lone ce, and still must
    // give nothing. eda080 would be U+D800 written as UTF-8, and 00d8 is the same half of a pair
    // in little-endian UTF-16.
    const Case cases[] = {
        {"d6d0ce", StringEncoding::gb18030},     // cut in the middle of a character
        {"d6d08120", StringEncoding::gb18030},   // bad trail byte
        {"a4a4a4", StringEncoding::big5},
        {"a4a4ffff", StringEncoding::big5},
        {"e4b8", StringEncoding::utf8},
        {"c0af", StringEncoding::utf8},          // overlong "/"
        {"eda080", StringEncoding::utf8},        // surrogate
        {"2d4e87", StringEncoding::utf16LE},     // odd length
        {"00d8", StringEncoding::utf16LE},       // lone surrogate
        {"41c3", StringEncoding::ascii},
    };
    for (const auto& c : cases) EXPECT_FALSE(decode(bytes(c.hex), c.encoding)) << c.hex;
}

TEST(TextEncodingTests, EncodesAndRefusesUnrepresentable) {
    EXPECT_EQ(encode("中文字幕é€", StringEncoding::gb18030)->hexString(), "d6d0cec4d7d6c4bba8a6a2e3");
    EXPECT_EQ(encode("中文字幕", StringEncoding::big5)->hexString(), "a4a4a4e5a672b9f5");
    // Plain utf16 writes a byte order mark first: fffe, then "A" as 4100, low byte first.
    EXPECT_EQ(encode("A", StringEncoding::utf16)->hexString(), "fffe4100");
    // A character the encoding lacks fails the whole call instead of being replaced by a question
    // mark.
    EXPECT_FALSE(encode("中", StringEncoding::isoLatin1));
    EXPECT_FALSE(encode("\xE4\xB8", StringEncoding::gb18030));  // input is not UTF-8
}

// A few sentences, as uchardet needs some text to tell encodings apart.
const char* kSimplified =
    "这是一个测试字幕文件。我们在这里写了很多中文句子，用来检查编码检测是否正确。"
    "电影开始的时候，主人公走进了一家小小的咖啡馆，点了一杯热咖啡，然后坐在窗户旁边看书。"
    "外面正在下雨，街上的行人都打着伞匆匆忙忙地走过。";
// Big5 lacks many simplified characters, such as 这, and encode refuses what it cannot represent,
// so the Big5 sample needs its own traditional text.
const char* kTraditional =
    "這是一個測試字幕檔案。我們在這裡寫了很多中文句子，用來檢查編碼偵測是否正確。"
    "電影開始的時候，主角走進了一家小小的咖啡館，點了一杯熱咖啡，然後坐在窗戶旁邊看書。"
    "外面正在下雨，街上的行人都撐著傘匆匆忙忙地走過。";

TEST(TextEncodingTests, DetectsChineseEncodings) {
    auto gb = encode(kSimplified, StringEncoding::gb18030);
    auto big5 = encode(kTraditional, StringEncoding::big5);
    ASSERT_TRUE(gb && big5);
    EXPECT_EQ(detectEncoding(*gb), StringEncoding::gb18030);
    EXPECT_EQ(detectEncoding(*big5), StringEncoding::big5);
    EXPECT_EQ(detectEncoding(Data(std::string_view(kSimplified))), StringEncoding::utf8);
    // Detection names the byte order that the mark reveals, not the general utf16.
    EXPECT_EQ(detectEncoding(bytes("fffe4100")), StringEncoding::utf16LE);
    EXPECT_EQ(detectEncoding(bytes("efbbbf41")), StringEncoding::utf8);
    // Empty data has nothing to judge by and gives no encoding.
    EXPECT_FALSE(detectEncoding(Data()));

    StringEncoding used{};
    EXPECT_EQ(stringFromUnknownEncoding(*gb, &used), kSimplified);
    EXPECT_EQ(used, StringEncoding::gb18030);
    EXPECT_EQ(stringFromUnknownEncoding(*big5, &used), kTraditional);
    EXPECT_EQ(used, StringEncoding::big5);
}

TEST(TextEncodingTests, UnknownTextAlwaysGivesAString) {
    StringEncoding used{};
    EXPECT_EQ(stringFromUnknownEncoding(bytes("efbbbfe4b8ad"), &used), "中");  // BOM dropped
    EXPECT_EQ(used, StringEncoding::utf8);
    // Bytes no decoder accepts as text still come back (Latin-1 reads any byte).
    std::string s = stringFromUnknownEncoding(bytes("ff"), &used);
    EXPECT_FALSE(s.empty());
    // ff can never occur in UTF-8, so the result must have been converted, not passed through.
    // Which encoding was chosen is left open.
    EXPECT_TRUE(isValidUTF8(s));
}

TEST(TextEncodingTests, CharsetNamesBothWays) {
    const std::pair<const char*, StringEncoding> cases[] = {
        {"utf-8", StringEncoding::utf8},           {"UTF8", StringEncoding::utf8},
        {"GBK", StringEncoding::gb18030},          {"gb2312", StringEncoding::gb18030},
        {"big5", StringEncoding::big5},            {"windows-1252", StringEncoding::windowsCP1252},
        {"latin1", StringEncoding::isoLatin1},     {"Shift_JIS", StringEncoding::shiftJIS},
        {"UTF-16LE", StringEncoding::utf16LE},
    };
    // Case and a missing hyphen do not matter, and the older names GBK and gb2312 map to gb18030,
    // which covers their characters.
    for (const auto& [name, encoding] : cases) EXPECT_EQ(encodingFromIANACharsetName(name), encoding) << name;
    EXPECT_FALSE(encodingFromIANACharsetName("no-such-charset"));
    // Several names share one encoding, so the round trip starts from the encoding: the name it
    // gives must lead back to it.
    for (auto e : {StringEncoding::utf8, StringEncoding::gb18030, StringEncoding::big5, StringEncoding::windowsCP1251,
                   StringEncoding::eucKR, StringEncoding::utf16BE})
        EXPECT_EQ(encodingFromIANACharsetName(ianaCharsetName(e)), e) << ianaCharsetName(e);
}

} // namespace
