// Which headers carry a credential, FFmpeg's header lines, and when two addresses share an
// origin (every digit of a port counts).

#include "Platform/Foundation/CredentialedAddress.h"

#include <gtest/gtest.h>

namespace {

using Headers = CredentialedAddress::Headers;

TEST(CredentialedAddress, HeaderLinesAndCredentialNames) {
    // Lines end in CRLF or a bare LF. The first colon separates name from value, so "C:  three: 3"
    // gives "three: 3" without the leading spaces. A line with no colon or no name is dropped, but
    // an empty value is kept.
    struct Case {
        const char* text;
        Headers expected;
    } cases[] = {
        {"Authorization: Basic abc\r\n", {{"Authorization", "Basic abc"}}},
        {"A: 1\r\nB:2\nC:  three: 3\r\n", {{"A", "1"}, {"B", "2"}, {"C", "three: 3"}}},
        {"no colon\r\n: no name\r\nX: \r\n", {{"X", ""}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CredentialedAddress::parseHeaderLines(c.text), c.expected) << c.text;
    // Writing puts one space after the colon and CRLF after every line, the last one included.
    EXPECT_EQ(CredentialedAddress::headerLines({{"A", "1"}, {"B", "2"}}), "A: 1\r\nB: 2\r\n");

    // Header names match regardless of case, as the two spellings of Authorization show.
    for (const char* name : {"Authorization", "authorization", "Proxy-Authorization", "Cookie",
                             "X-Emby-Token", "X-Emby-Authorization", "X-Plex-Token"})
        EXPECT_TRUE(CredentialedAddress::isCredentialHeader(name)) << name;
    for (const char* name : {"User-Agent", "Referer", "Range", "Accept"})
        EXPECT_FALSE(CredentialedAddress::isCredentialHeader(name)) << name;

    // Dereferenced unchecked, so the addresses below must all parse.
    auto url = [](const char* text) { return *URL::string(text); };
    // Scheme and host ignore case, the path does not count, and a missing port means the scheme's
    // default, 80 or 443.
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("http://Host/a"), url("http://host:80/b")));
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("https://host/a"), url("HTTPS://host:443/")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"), url("https://host/a")));
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host:8080/a"), url("http://host/a")));
    // The whole host is compared, so sharing a beginning is not enough.
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"), url("http://host.evil/a")));
    // Leading zeros read as libcurl and FFmpeg read them: all the digits.
    EXPECT_TRUE(CredentialedAddress::sameOrigin(url("http://host/a"),
                                                url("http://host:000000000000000000000000000000000080/")));
    // The port is 801. Reading that stopped one digit early would see 80 and wrongly match the
    // default port.
    EXPECT_FALSE(CredentialedAddress::sameOrigin(url("http://host/a"),
                                                 url("http://host:000000000000000000000000000000801/")));
}

} // namespace
