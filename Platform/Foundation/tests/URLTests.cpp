#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

namespace {

struct ParseCase {
    const char* text;
    std::optional<std::string> scheme, user, password, host;
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query, fragment;
};

const std::optional<std::string> none;

TEST(URLTests, ParsesPartsOfValidReferences) {
    const ParseCase cases[] = {
        {"https://user:p%40ss@example.com:8443/a/b%20c/?x=1&y=%2F#frag", "https", "user", "p@ss", "example.com", 8443,
         "/a/b c", "x=1&y=%2F", "frag"},
        {"http://[::1]:8080/x", "http", none, none, "::1", 8080, "/x", none, none},
        {"file:///tmp/a%20b.mkv", "file", none, none, none, std::nullopt, "/tmp/a b.mkv", none, none},
        {"smb://guest@192.168.1.2/share/", "smb", "guest", none, "192.168.1.2", std::nullopt, "/share", none, none},
        {"mailto:a@b.c", "mailto", none, none, none, std::nullopt, "a@b.c", none, none},
        {"relative/path?q", none, none, none, none, std::nullopt, "relative/path", "q", none},
        {"http://example.com", "http", none, none, "example.com", std::nullopt, "", none, none},
        {"http://host:/p", "http", none, none, "host", std::nullopt, "/p", none, none},
        {"http://h/?", "http", none, none, "h", std::nullopt, "/", "", none},
        // Leading zeros are part of the port, as libcurl and FFmpeg read it.
        {"http://h:0000000000000000000000000000000801/x", "http", none, none, "h", 801, "/x", none, none},
        {"lumora://open-lumora?url=http%3A%2F%2Fx", "lumora", none, none, "open-lumora", std::nullopt, "",
         "url=http%3A%2F%2Fx", none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::string(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port);
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->query(), c.query);
        EXPECT_EQ(url->fragment(), c.fragment);
    }
}

TEST(URLTests, RejectsInvalidText) {
    const char* cases[] = {
        "",
        "http://exa mple.com/",
        "http://a/b c",
        "http://example.com/中文",
        "http://host:port/",
        "http://host:70000/",
        "http://host:000000000000000000000000000000070000/",
        "http://a/%zz",
        "http://a/%4",
        "http://a/#x#y",
        "http://[::1/x",
        "1http://a",
        "http://a/\"q\"",
        "http://a/{x}",
        "http://a/b|c",
        "http://a/b\\c",
        ":foo",
        "http://a/\x01",
    };
    for (const char* c : cases) EXPECT_FALSE(URL::string(c)) << c;
}

// RFC 3986 section 5.4: normal and abnormal examples.
TEST(URLTests, ResolvesReferencesLikeTheRFC) {
    auto base = URL::string("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& [relative, expected] : cases) {
        auto resolved = URL::resolve(relative, *base);
        ASSERT_TRUE(resolved) << relative;
        EXPECT_EQ(resolved->absoluteString(), expected) << relative;
    }
    EXPECT_FALSE(URL::resolve("a b", *base));
    // A base with an authority and an empty path merges with a "/".
    EXPECT_EQ(URL::resolve("x", *URL::string("http://h"))->absoluteString(), "http://h/x");
}

TEST(URLTests, PathOperations) {
    auto movie = *URL::string("https://h/dir/movie.part1.mkv?x=1");
    EXPECT_EQ(movie.lastPathComponent(), "movie.part1.mkv");
    EXPECT_EQ(movie.pathExtension(), "mkv");
    EXPECT_EQ(movie.deletingPathExtension().absoluteString(), "https://h/dir/movie.part1?x=1");
    EXPECT_EQ(movie.deletingLastPathComponent().absoluteString(), "https://h/dir/?x=1");
    EXPECT_EQ(movie.deletingPathExtension().appendingPathExtension("srt").absoluteString(),
              "https://h/dir/movie.part1.srt?x=1");
    EXPECT_FALSE(movie.hasDirectoryPath());

    auto dir = *URL::string("https://h/dir/");
    EXPECT_TRUE(dir.hasDirectoryPath());
    EXPECT_EQ(dir.lastPathComponent(), "dir");
    EXPECT_EQ(dir.path(), "/dir");
    EXPECT_EQ(dir.percentEncodedPath(), "/dir/");
    EXPECT_EQ(dir.appendingPathComponent("sub dir", true).absoluteString(), "https://h/dir/sub%20dir/");
    EXPECT_EQ(dir.appendingPathComponent("a?b#c").absoluteString(), "https://h/dir/a%3Fb%23c");
    EXPECT_EQ(URL::string("https://h/dir")->appendingPathComponent("x").absoluteString(), "https://h/dir/x");
    EXPECT_EQ(URL::string("https://h")->appendingPathComponent("x").absoluteString(), "https://h/x");
    EXPECT_EQ(dir.deletingLastPathComponent().absoluteString(), "https://h/");

    EXPECT_EQ(URL::string("file:///a/.hidden")->pathExtension(), "");
    EXPECT_EQ(URL::string("file:///a/.hidden")->deletingPathExtension().absoluteString(), "file:///a/.hidden");
    EXPECT_EQ(URL::string("file:///a/b.")->pathExtension(), "");
    EXPECT_EQ(URL::string("file:///a.d/b")->pathExtension(), "");
    EXPECT_EQ(URL::string("file:///a.d/b")->deletingPathExtension().absoluteString(), "file:///a.d/b");
    EXPECT_EQ(URL::string("file:///")->lastPathComponent(), "/");

    std::vector<std::string> components{"/", "a", "b/c"};
    EXPECT_EQ(URL::string("http://h/a/b%2Fc/")->pathComponents(), components);
    EXPECT_EQ(URL::string("http://a/b/../c/./d")->standardized().absoluteString(), "http://a/c/d");
}

TEST(URLTests, FileURLsKeepPathBytes) {
    auto url = URL::fileURLWithPath("/tmp/a b#c?;.mkv", false);
    EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20b%23c%3F%3B.mkv");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/a b#c?;.mkv");
    EXPECT_EQ(url.pathExtension(), "mkv");

    // A legacy-encoded (GBK) file name is bytes, not UTF-8: it must survive the round trip.
    auto gbk = URL::fileURLWithPath("/tmp/\xD6\xD0.srt", false);
    EXPECT_EQ(gbk.absoluteString(), "file:///tmp/%D6%D0.srt");
    EXPECT_EQ(gbk.path(), "/tmp/\xD6\xD0.srt");

    auto dir = std::filesystem::temp_directory_path();
    EXPECT_TRUE(URL::fileURLWithPath(dir.string()).hasDirectoryPath());
    EXPECT_FALSE(URL::fileURLWithPath(dir.string(), false).hasDirectoryPath());
    EXPECT_EQ(URL::fileURLWithPath("rel/x.txt", false).path(),
              std::filesystem::current_path().string() + "/rel/x.txt");
}

TEST(URLTests, EqualityHashAndRedaction) {
    auto a = *URL::string("https://u:secret@h/p?token=abc#f");
    EXPECT_EQ(a, *URL::string("https://u:secret@h/p?token=abc#f"));
    EXPECT_NE(a, *URL::string("https://u:secret@h/p?token=abd#f"));
    std::unordered_set<URL> set{a, a};
    EXPECT_EQ(set.size(), 1u);
    EXPECT_EQ(a.redactedString(), "https://h/p");
    EXPECT_EQ(URL::string("http://h:81/p?q")->redactedString(), "http://h:81/p");
    EXPECT_EQ(a.removingQueryAndFragment().absoluteString(), "https://u:secret@h/p");
}

struct EncodeCase {
    const char* text;
    const CharacterSet& set;
    const char* encoded;
};

TEST(URLTests, PercentEncodingRoundTrips) {
    const EncodeCase cases[] = {
        {"a b&c=d/é", CharacterSet::urlQueryAllowed(), "a%20b&c=d/%C3%A9"},
        {"a?b;c#d", CharacterSet::urlPathAllowed(), "a%3Fb%3Bc%23d"},
        {"user@x:y", CharacterSet::urlUserAllowed(), "user%40x%3Ay"},
        {"100%", CharacterSet::urlQueryAllowed(), "100%25"},
        {"x#y?z", CharacterSet::urlFragmentAllowed(), "x%23y?z"},
        {"[::1]", CharacterSet::urlHostAllowed(), "[::1]"},
        // Letters beyond ASCII are alphanumerics: kept as they are.
        {"中文 1", CharacterSet::alphanumerics(), "中文%201"},
        {"😀", CharacterSet::urlQueryAllowed(), "%F0%9F%98%80"},
    };
    for (const auto& c : cases) {
        auto encoded = addingPercentEncoding(c.text, c.set);
        ASSERT_TRUE(encoded) << c.text;
        EXPECT_EQ(*encoded, c.encoded);
        EXPECT_EQ(removingPercentEncoding(*encoded), std::optional<std::string>(c.text));
    }
    EXPECT_FALSE(addingPercentEncoding("\xC3", CharacterSet::urlQueryAllowed()));
    for (const char* bad : {"%", "%2", "%zz", "%C3", "a%FFb"}) EXPECT_FALSE(removingPercentEncoding(bad)) << bad;
    EXPECT_EQ(removingPercentEncoding("a+b%2B"), std::optional<std::string>("a+b+"));
}

TEST(URLComponentsTests, ReadsQueryItems) {
    auto c = URLComponents::string("https://u:p%20w@h.com:8080/p/a%20b?q=a%20b&flag&e=&plus=1+2&eq=x=y#f%20g");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->scheme, "https");
    EXPECT_EQ(c->user(), "u");
    EXPECT_EQ(c->password(), "p w");
    EXPECT_EQ(c->host(), "h.com");
    EXPECT_EQ(c->port, 8080);
    EXPECT_EQ(c->path(), "/p/a b");
    EXPECT_EQ(c->percentEncodedPath, "/p/a%20b");
    EXPECT_EQ(c->fragment(), "f g");
    std::vector<URLQueryItem> expected{
        {"q", "a b"}, {"flag", std::nullopt}, {"e", ""}, {"plus", "1+2"}, {"eq", "x=y"}};
    EXPECT_EQ(c->queryItems(), expected);
    EXPECT_EQ(c->url()->absoluteString(),
              "https://u:p%20w@h.com:8080/p/a%20b?q=a%20b&flag&e=&plus=1+2&eq=x=y#f%20g");
    EXPECT_FALSE(URLComponents::string("http://a b"));
}

TEST(URLComponentsTests, BuildsAndEscapesValues) {
    URLComponents c;
    c.scheme = "https";
    c.setHost("example.com");
    c.setPath("/search dir");
    std::vector<URLQueryItem> items{{"q", "a&b=c+d#e"}, {"lang", "中文"}, {"empty", std::nullopt}, {"a=b", "1"}};
    c.setQueryItems(items);
    EXPECT_EQ(c.string(), "https://example.com/search%20dir?q=a%26b=c%2Bd%23e&lang=%E4%B8%AD%E6%96%87&empty&a%3Db=1");
    auto url = c.url();
    ASSERT_TRUE(url);
    // Every value comes back exactly as it went in.
    EXPECT_EQ(URLComponents(*url).queryItems(), items);

    c.setQueryItems(std::vector<URLQueryItem>{});
    EXPECT_EQ(c.string(), "https://example.com/search%20dir?");
    c.setQueryItems(std::nullopt);
    EXPECT_EQ(c.string(), "https://example.com/search%20dir");

    c.setHost("::1");
    c.port = 8096;
    c.setUser("me@home");
    c.setPassword("p:w");
    EXPECT_EQ(c.string(), "https://me%40home:p%3Aw@[::1]:8096/search%20dir");
    EXPECT_EQ(c.url()->host(), "::1");
    EXPECT_EQ(c.url()->password(), "p:w");
}

TEST(URLComponentsTests, RefusesPartsThatDoNotFormAURL) {
    URLComponents relativeAfterHost;
    relativeAfterHost.scheme = "http";
    relativeAfterHost.setHost("h");
    relativeAfterHost.setPath("no-slash");
    EXPECT_FALSE(relativeAfterHost.url());

    URLComponents doubleSlash;
    doubleSlash.setPath("//x");
    EXPECT_FALSE(doubleSlash.url());

    URLComponents badPort;
    badPort.scheme = "http";
    badPort.setHost("h");
    badPort.port = 70000;
    EXPECT_FALSE(badPort.url());

    URLComponents raw;
    raw.scheme = "http";
    raw.setHost("h");
    raw.percentEncodedPath = "/a b";  // not encoded: no URL
    EXPECT_FALSE(raw.url());
}

} // namespace
