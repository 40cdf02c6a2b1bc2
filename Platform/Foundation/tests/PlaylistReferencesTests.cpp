// A playlist read the way FFmpeg's HLS reader reads it: which addresses it names, and where a
// request for each goes by FFmpeg's rules rather than by our URL parser's.

#include "Platform/Foundation/PlaylistReferences.h"

#include <gtest/gtest.h>

namespace {

using Reference = PlaylistReferences::Reference;
using Target = PlaylistReferences::Target;

bool operator==(const Reference& a, const Reference& b) {
    return a.text == b.text && a.playlist == b.playlist;
}

TEST(PlaylistReferences, LinesAndAttributesAsFFmpegSplitsThem) {
    const std::string nul(1, '\0');
    struct Case {
        const char* what;
        std::string text;
        std::vector<Reference> expected;
    } cases[] = {
        {"LF", "#EXTM3U\n#EXTINF:1,\na.ts\n", {{"a.ts", false}}},
        {"CR LF and trailing white space", "#EXTM3U\r\n#EXTINF:1,\r\na.ts \t\r\n", {{"a.ts", false}}},
        {"bare CR", "#EXTM3U\r#EXTINF:1,\ra.ts\rb.ts", {{"a.ts", false}, {"b.ts", false}}},
        {"NUL ends a line", "#EXTINF:1," + nul + "http://h/a.ts\n", {{"http://h/a.ts", false}}},
        // Leading white space is kept: FFmpeg opens " a.ts" relative to the playlist.
        {"leading white space", " a.ts\n", {{" a.ts", false}}},
        {"quoted key", "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1\n", {{"k.bin", false}}},
        {"unquoted key", "#EXT-X-KEY:METHOD=AES-128,URI=http://h/k,IV=0x1\n", {{"http://h/k", false}}},
        {"escapes in a quoted value", "#EXT-X-KEY:URI=\"http:\\/\\/h/k\"\n", {{"http://h/k", false}}},
        {"a quoted value holding another key",
         "#EXT-X-MAP:X=\"URI=no\",URI=\"init.mp4\"\n",
         {{"init.mp4", false}}},
        {"variant and rendition playlists",
         "#EXT-X-MEDIA:TYPE=AUDIO,URI=\"audio.m3u8\"\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.mkv\nseg.ts\n",
         {{"audio.m3u8", true}, {"v.mkv", true}, {"seg.ts", false}}},
        {"an unknown tag's URI still counts", "#EXT-X-SESSION-KEY:URI=s\n", {{"s", false}}},
        {"comments and blank lines", "#EXTM3U\n\n# a comment: x=1\n   \n", {}},
    };
    for (const auto& c : cases) {
        auto found = PlaylistReferences::read(c.text);
        ASSERT_EQ(found.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_TRUE(found[i] == c.expected[i]) << c.what << ": " << found[i].text;
    }
    // A line longer than FFmpeg's buffer is cut where FFmpeg cuts it, the rest of it dropped.
    auto cut = PlaylistReferences::read(std::string(5000, 'a') + "\nb\n");
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text.size(), 4095u);
    EXPECT_EQ(cut[1].text, "b");
}

TEST(PlaylistReferences, WhereARequestGoes) {
    const std::string base = "http://Origin:8080/dir/play.m3u8";
    const Target origin{Target::Kind::web, "http", "origin", 8080};
    auto web = [](std::string scheme, std::string host, int port) {
        return Target{Target::Kind::web, std::move(scheme), std::move(host), port};
    };
    const Target none{Target::Kind::none, "", "", 0}, other{Target::Kind::other, "", "", 0};
    const std::string zeros(30, '0');
    struct Case {
        std::string reference;
        Target expected;
    } cases[] = {
        {"seg.ts", origin},
        // Every digit of a port counts, however many zeros lead it.
        {"http://origin:" + zeros + zeros + "8080/x", origin},
        {"http://origin:" + zeros + "80801/x", web("http", "origin", 80801)},
        {"/abs/seg.ts", origin},
        {"?x=http://other/", origin},
        {"http://origin:8080/x", origin},
        {"//other/x", web("http", "other", 80)},
        {"https://other/x", web("https", "other", 443)},
        {"HTTP://other:81/x", web("http", "other", 81)},
        // FFmpeg takes these as absolute addresses on the named host; a URL parser may not.
        {"http:other/x", web("http", "other", 80)},
        {"http:/other:82/x", web("http", "other", 82)},
        {"http://origin:8080@other/x", web("http", "other", 80)},
        {"http://a@b@other:83/x", web("http", "other", 83)},
        {"http://[::1]:84/x", web("http", "::1", 84)},
        {"crypto+http://other/x", web("http", "other", 80)},
        {"crypto:http://origin:8080/x", origin},
        {"file:///etc/hosts", none},
        {"data:text/plain,x", none},
        {"rtmp://other/x", other},
        {"http+x://other/x", other},
    };
    for (const auto& c : cases) {
        auto found = PlaylistReferences::target(base, c.reference);
        EXPECT_TRUE(found == c.expected)
            << c.reference << " went to " << found.scheme << "://" << found.host << ":" << found.port;
    }
    EXPECT_TRUE(PlaylistReferences::target(base, base) == origin);
}

TEST(PlaylistReferences, APlaylistIsKnownByItsFirstBytes) {
    EXPECT_TRUE(PlaylistReferences::beginsPlaylist("#EXTM3U\n"));
    EXPECT_TRUE(PlaylistReferences::beginsPlaylist("\xEF\xBB\xBF#EXTM3U"));
    EXPECT_FALSE(PlaylistReferences::beginsPlaylist(" #EXTM3U"));
    EXPECT_FALSE(PlaylistReferences::beginsPlaylist("\x1A\x45\xDF\xA3"));
    struct Case {
        std::string head;
        size_t length;
    } cases[] = {
        {std::string("ID3\x04\x00\x00\x00\x00\x01\x01", 10), 10 + 129},
        {std::string("ID3\x04\x00\x10\x00\x00\x00\x05", 10), 10 + 5 + 10}, // with a footer
        {std::string("ID3\x04\x00\x00\x00\x00\x00\x80", 10), 0},           // not a syncsafe size
        {std::string("ID3\xff\x00\x00\x00\x00\x00\x01", 10), 0},
        {"ID3", 0},
        {"#EXTM3U\n#EXT", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaylistReferences::id3TagLength(c.head), c.length) << c.head;
}

} // namespace
