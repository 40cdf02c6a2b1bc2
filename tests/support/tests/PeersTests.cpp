/*
 * Publishes fixtures through the running nginx peer and fetches them over HTTP, comparing status,
 * body and encoded URL with the local file. The tests that publish call requireNginx first, which
 * throws when the peer is not there. The last test points LUMORA_PEERS_DIR at a temporary folder
 * to see how missing peers are reported.
 */
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

httplib::Result fetch(const std::string& url, const httplib::Headers& headers = {}) {
    // URL is "http://127.0.0.1:port/path"; the client wants the two halves.
    auto slash = url.find('/', std::string("http://").size());
    httplib::Client client(url.substr(0, slash));
    return client.Get(url.substr(slash).c_str(), headers);
}

TEST(Peers, PublishedFixturesAreServedByNginxWithRanges) {
    Peers::requireNginx();
    const std::string local = MediaFixtures::h264AacMkv();
    const std::string data = readFile(local);
    const std::string url = Peers::publish(local, "movie.mkv");
    EXPECT_EQ(url.rfind(Peers::nginxURL() + "/", 0), 0u) << url;
    EXPECT_EQ(url.substr(url.size() - 10), "/movie.mkv");

    auto whole = fetch(url);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, data);
    EXPECT_EQ(whole->get_header_value("Content-Type"), "video/x-matroska");

    auto part = fetch(url, {{"Range", "bytes=100-1123"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    // Both ends of an HTTP range are included: 100 to 1123 is 1024 bytes.
    EXPECT_EQ(part->body, data.substr(100, 1024));

    const std::string published = Peers::publishDirectory() + "/movie.mkv";
    struct stat st {};
    ASSERT_EQ(stat(published.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Peers, PublishKeepsNamesApartAndEncodesThemInTheURL) {
    Peers::requireNginx();
    const std::string first = MediaFixtures::textFile("first\n", "srt", "peer");
    const std::string second = MediaFixtures::textFile("second\n", "srt", "peer");
    const std::string a = Peers::publish(first, "Show S01E01 [1080p] 你好.srt");
    const std::string b = Peers::publish(second, "Show S01E01 [1080p] 你好.srt");
    // Same name but different content: the second publish must not replace the first, and the
    // fetches below show that both remain readable.
    EXPECT_NE(a, b);
    EXPECT_NE(a.find("Show%20S01E01%20%5B1080p%5D%20%E4%BD%A0%E5%A5%BD.srt"), std::string::npos) << a;
    auto got = fetch(a);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "first\n");
    got = fetch(b);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->body, "second\n");

    const std::string nested = Peers::publish(first, "Season 1/episode.srt");
    EXPECT_NE(nested.find("/Season%201/episode.srt"), std::string::npos) << nested;
    ASSERT_TRUE(fetch(nested));
    EXPECT_EQ(fetch(nested)->status, 200);

    for (const char* bad : {"../escape.srt", "/etc/passwd", "a/../../b"})
        EXPECT_THROW(Peers::publish(first, bad), std::runtime_error) << bad;
}

TEST(Peers, MissingPeersFailWithAMessageSayingHowToStartThem) {
    const char* old = std::getenv("LUMORA_PEERS_DIR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    const std::string empty = (std::filesystem::temp_directory_path() / "lumora-no-peers-XXXXXX").string();
    std::string dir = empty;
    // mkdtemp writes the final name into its argument, hence the separate, writable string.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    setenv("LUMORA_PEERS_DIR", dir.c_str(), 1);
    EXPECT_FALSE(Peers::available());
    try {
        Peers::requireNginx();
        ADD_FAILURE() << "requireNginx accepted a folder without peers";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("scripts/peers start"), std::string::npos) << e.what();
    }
    // A peers.env left by a stopped server is not enough: the port must answer.
    std::ofstream(dir + "/peers.env") << "LUMORA_NGINX_URL=http://127.0.0.1:1\nLUMORA_NGINX_ROOT=" << dir << "\n";
    EXPECT_FALSE(Peers::available());
    // The root is still read from peers.env although no server answers.
    EXPECT_EQ(Peers::nginxRoot(), dir);
    // The environment belongs to the whole process, so later tests would look for their peers in
    // the deleted folder if this were not undone.
    if (old) setenv("LUMORA_PEERS_DIR", saved.c_str(), 1);
    else unsetenv("LUMORA_PEERS_DIR");
    std::filesystem::remove_all(dir);
}

}  // namespace
