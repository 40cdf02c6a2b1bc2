/*
 * Checks the Crypto functions against known answers and edge cases. Digests, MACs, base64url and
 * scrypt are compared with fixed expected text, binary results being turned into hex first so that
 * a failure prints readable bytes. Random output has no fixed answer, so that test looks at range,
 * spread and difference between calls. The tests share no state and may run in any order.
 */
#include "Platform/Security/Crypto.h"

#include "Platform/Foundation/Data.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// The iterators cover the whole string, so zero bytes inside a digest are kept.
std::string hex(const std::string& bytes) {
    return Data(std::vector<uint8_t>(bytes.begin(), bytes.end())).hexString();
}

TEST(Crypto, DigestsMatchPublishedVectors) {
    // FIPS 180-2 and RFC 2202 test vectors.
    EXPECT_EQ(hex(Crypto::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(Crypto::hmacSHA1("Jefe", "what do ya want for nothing?")),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(hex(Crypto::hmacSHA1(std::string(20, '\x0b'), "Hi There")),
              "b617318655057264e28bc0b6fb378c8ef146be00");
    // RFC 4231 test cases 1 and 2; case 6's key is longer than a block and is hashed first.
    EXPECT_EQ(hex(Crypto::hmacSHA256(std::string(20, '\x0b'), "Hi There")),
              "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hex(Crypto::hmacSHA256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // SHA-256 works on 64-byte blocks, so a 131-byte key takes the key-hashing path that the two
    // short keys above never reach.
    EXPECT_EQ(hex(Crypto::hmacSHA256(std::string(131, '\xaa'),
                                     "Test Using Larger Than Block-Size Key - Hash Key First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, Base64URLUsesTheURLSafeAlphabetWithoutPadding) {
    struct Case {
        std::string bytes, text;
    };
    // 0xfb is 11111011: its first six bits give 62, written "-", and the last two, padded with
    // zeros, give 48, written "w". The four-byte row passes its length because a plain literal
    // would end at the zero byte.
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"\xfb", "-w"},
                                           {"\xfb\xff", "-_8"},
                                           {std::string("\xfb\xff\x00\xfe", 4), "-_8A_g"},
                                           {"abc", "YWJj"}}) {
        EXPECT_EQ(Crypto::base64URL(c.bytes), c.text) << c.text;
        EXPECT_EQ(Data::fromBase64URL(c.text)->toString(), c.bytes) << c.text;
    }
    // RFC 7636 appendix B: the challenge of its example verifier.
    EXPECT_EQ(Crypto::base64URL(Crypto::sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Crypto, RandomIntegersStayInRangeAndVary) {
    std::set<uint64_t> seen;
    for (int i = 0; i < 2000; ++i) {
        // Both bounds are inclusive, so 100 to 109 allows ten values, the count the set must
        // reach.
        auto value = Crypto::randomInteger(100, 109);
        ASSERT_TRUE(value);
        ASSERT_GE(*value, 100u);
        ASSERT_LE(*value, 109u);
        seen.insert(*value);
    }
    // 2000 draws over ten values miss one only with a chance far below any test's noise.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(Crypto::randomInteger(7, 7), 7u);
    // Reversed bounds give no value, while the single-value range above is legal.
    EXPECT_FALSE(Crypto::randomInteger(8, 7));
    EXPECT_NE(Crypto::randomBytes(16), Crypto::randomBytes(16));
    EXPECT_EQ(Crypto::randomBytes(0), std::string());
}

// RFC 7914 section 12.
TEST(Crypto, ScryptMatchesTheRfcVectorsAndRefusesBadParameters) {
    // The third argument is the base-two logarithm of the RFC's N: 4 stands for 16 and, below, 10
    // for 1024. value_or turns a refusal into an ordinary mismatch.
    EXPECT_EQ(hex(Crypto::scrypt("", "", 4, 1, 1, 64).value_or("")),
              "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
              "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
    EXPECT_EQ(hex(Crypto::scrypt("password", "NaCl", 10, 8, 16, 64).value_or("")),
              "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
              "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
    // An exponent of 0 would mean N = 1, which scrypt does not allow.
    EXPECT_EQ(Crypto::scrypt("password", "NaCl", 0, 8, 1, 32), std::nullopt);
    EXPECT_EQ(Crypto::scrypt("password", "NaCl", 4, 8, 1, 0), std::nullopt);
}

// The differing byte is tried first, last and behind a zero byte, so looking at one end only, or
// stopping at a terminator, would fail.
TEST(Crypto, ConstantTimeEqualsComparesLengthAndEveryByte) {
    struct Case {
        std::string a, b;
        bool equal;
    } cases[] = {{"", "", true},         {"abcd", "abcd", true}, {"abcd", "abce", false},
                 {"abcd", "abc", false}, {"xbcd", "abcd", false}, {std::string("a\0b", 3), std::string("a\0c", 3), false}};
    for (const auto& c : cases) EXPECT_EQ(Crypto::constantTimeEquals(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

} // namespace
