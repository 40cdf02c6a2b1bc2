/*
 * Checks byte buffers and UUIDs through their public calls: Base64 and hex in both directions,
 * slicing and searching, and the making and parsing of identifiers. Most cases go round trip, so
 * an encoder and its decoder are held to each other as well as to fixed text. The UUID part then
 * turns to uniqueness, first across threads and last across a fork, where parent and child start
 * from the same copied memory.
 */
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(DataTests, Base64EncodesWithPadding) {
    // The inputs run from zero to six bytes, so both padding lengths and the unpadded case occur.
    // The last pair reaches the two non-alphanumeric symbols: FB FF splits into 111110, 111111 and
    // 1111 plus two zero bits, which are 62 '+', 63 '/' and 60 '8'.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Data(std::string_view(plain)).base64EncodedString(), encoded);
        auto decoded = Data::fromBase64(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(decoded->toString(), plain);
    }
}

TEST(DataTests, Base64StrictRejectsWhatLenientSkips) {
    struct Case {
        const char* text;
        std::optional<std::string> strict;
        std::optional<std::string> lenient;
    };
    // Lenient decoding forgives foreign characters but not bad structure. In "Zh==" the h is 33,
    // binary 100001; its top two bits finish the byte 'f' and the remaining 0001 should have been
    // zero, so both modes refuse it.
    const Case cases[] = {
        {"Zm9v\nYmFy", std::nullopt, "foobar"},
        {" Zm9vYg== ", std::nullopt, "foob"},
        {"Zm9v*Yg==", std::nullopt, "foob"},
        {"Zm9vYg", std::nullopt, std::nullopt},   // padding missing
        {"Zm9vY", std::nullopt, std::nullopt},    // impossible length
        {"Zm=9v", std::nullopt, std::nullopt},    // padding in the middle
        {"Zm9vYg===", std::nullopt, std::nullopt},
        {"Zh==", std::nullopt, std::nullopt},     // non-zero left-over bits
        {"Zm9v", "foo", "foo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto strict = Data::fromBase64(c.text);
        auto lenient = Data::fromBase64(c.text, true);
        // Failure is mapped to nullopt and success to the decoded string, so one comparison covers
        // both outcomes.
        EXPECT_EQ(strict ? std::optional(strict->toString()) : std::nullopt, c.strict);
        EXPECT_EQ(lenient ? std::optional(lenient->toString()) : std::nullopt, c.lenient);
    }
    // The URL-safe alphabet of tokens, padding optional.
    EXPECT_EQ(Data::fromBase64URL("-_8")->hexString(), "fbff");
    EXPECT_FALSE(Data::fromBase64URL("+/8="));
}

TEST(DataTests, HexAndRanges) {
    // The length is passed because the first byte is NUL; a view built from the bare pointer would
    // be empty.
    Data d(std::string_view("\x00\x01\xAB\xFF", 4));
    EXPECT_EQ(d.hexString(), "0001abff");
    EXPECT_EQ(d.hexString(true), "0001ABFF");
    EXPECT_EQ(Data::fromHex("0001AbfF"), d);
    EXPECT_FALSE(Data::fromHex("abc"));
    EXPECT_FALSE(Data::fromHex("zz"));

    Data text("hello world");
    EXPECT_EQ(text.subdata(6, 5).toString(), "world");
    EXPECT_EQ(text.subdata(6, 100).toString(), "world");  // clamped, never read past the end
    EXPECT_TRUE(text.subdata(50, 3).empty());
    EXPECT_EQ(text.suffix(3).toString(), "rld");
    // The search starts at 5, past the 'o' at index 4, and the result still counts from the start
    // of the buffer: 7, not 2.
    EXPECT_EQ(text.find(Data("o"), 5), 7u);
    EXPECT_FALSE(text.find(Data("xyz")));
    EXPECT_TRUE(text.startsWith(Data("hell")));
    Data joined("ab");
    joined.append(Data("cd"));
    joined.append("ef");
    EXPECT_EQ(joined, Data("abcdef"));
    EXPECT_LT(Data("abc"), Data("abd"));
}

TEST(UUIDTests, RandomVersion4InPlatformForm) {
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        UUID u;
        std::string s = u.uuidString();
        ASSERT_EQ(s.size(), 36u);
        // Index 14 opens the third group (8+1+4+1) and holds the version. Index 19 opens the
        // fourth and holds the variant, whose top bits 10 leave only 8, 9, A or B.
        EXPECT_EQ(s[14], '4');
        EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;
        EXPECT_EQ(s.find_first_of("abcdef"), std::string::npos) << s;
        EXPECT_EQ(UUID::fromString(s), u);
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(UUIDTests, DistinctAcrossThreadsAndManyRefills) {
    constexpr int kThreads = 4, kEach = 3000;
    // The outer vector gets its full size before any thread starts, and each thread appends only
    // to its own inner list, so no lock is needed.
    std::vector<std::vector<UUID>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kEach; ++i) made[size_t(t)].emplace_back();
        });
    for (auto& t : threads) t.join();
    std::set<UUID> seen;
    for (const auto& list : made) seen.insert(list.begin(), list.end());
    EXPECT_EQ(seen.size(), size_t(kThreads * kEach));
}

TEST(UUIDTests, AForkedChildMakesOtherIdentifiersThanItsParent) {
    UUID before;  // the calling thread's random bytes are fetched already
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UUID mine;
        ssize_t n = write(fds[1], mine.bytes().data(), mine.bytes().size());
        // _exit ends the child without running exit handlers or flushing stdio buffers copied from
        // the parent, so the test runner's output isn't written twice.
        _exit(n == ssize_t(mine.bytes().size()) ? 0 : 1);
    }
    // The parent must drop its own write end: otherwise read would block forever, rather than
    // return 0, if the child died without writing.
    close(fds[1]);
    UUID parent;
    std::array<uint8_t, 16> theirs{};
    size_t got = 0;
    while (got < theirs.size()) {
        ssize_t n = read(fds[0], theirs.data() + got, theirs.size() - got);
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, theirs.size());
    EXPECT_NE(UUID(theirs), parent);
    EXPECT_NE(UUID(theirs), before);
}

TEST(UUIDTests, ParsesEitherCaseAndRejectsMalformed) {
    auto u = UUID::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // Besides wrong lengths, the list holds 36-byte strings with one wrong byte: G, '+' for a
    // hyphen, a non-ASCII byte, and a hyphen among the digits. The \xE9 literal is split because a
    // hex escape would swallow the digits after it.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5G", "E621E1F8+C36C-495A-93FC-0C247A3E6E5F",
                            "\xE9"
                            "621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E-F"})
        EXPECT_FALSE(UUID::fromString(bad)) << bad;
}

} // namespace
