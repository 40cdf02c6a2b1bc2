// The players' SMB reader: its address parsing, and reading, seeking and failing against smbd
// on loopback.
#include "Platform/SMB2/SMB2StreamReader.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// A file of `size` bytes whose every byte tells its offset (mod 251).
std::string patterned(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>(i % 251);
    return text;
}

TEST(SMB2StreamAddress, ReadsBackWhatTheProviderWrites) {
    struct Case {
        const char* url;
        bool valid;
        const char *host, *domain, *user, *password, *share, *path;
        int port; // 0: none
    };
    const Case cases[] = {
        {"smb://:@nas:1445/Media/Movies/a%20b.mkv", true, "nas", "", "", "", "Media", "/Movies/a b.mkv",
         1445},
        {"smb://ann:pw@nas/Media/a.mkv", true, "nas", "", "ann", "pw", "Media", "/a.mkv", 0},
        // Decoded once: "%2540" stays "%40".
        {"smb://a%3Bn:p%2Fw%40%3A%2540@nas:1445/Media/a.mkv", true, "nas", "", "a;n", "p/w@:%40", "Media",
         "/a.mkv", 1445},
        {"smb://HOME;ann:pw@nas:1445/My%20Share/x%3Ay%23.mkv", true, "nas", "HOME", "ann", "pw", "My Share",
         "/x:y#.mkv", 1445},
        // An encoded domain cannot move the host.
        {"smb://evil.example%2F%23%40;ann:pw@nas:1445/m/a.mkv", true, "nas", "evil.example/#@", "ann", "pw",
         "m", "/a.mkv", 1445},
        {"SMB://[::1]:1445/m/a.mkv", true, "::1", "", "", "", "m", "/a.mkv", 1445},
        {"smb://nas/m", true, "nas", "", "", "", "m", "/", 0},
        {"smb://nas/", false, "", "", "", "", "", "", 0},
        {"smb:///m/a.mkv", false, "", "", "", "", "", "", 0},
        {"http://nas/m/a.mkv", false, "", "", "", "", "", "", 0},
        {"smb://nas:99999/m/a.mkv", false, "", "", "", "", "", "", 0},
        {"smb://nas:x/m/a.mkv", false, "", "", "", "", "", "", 0},
        {"smb://nas/m/a%00.mkv", false, "", "", "", "", "", "", 0},
        {"smb://[::1/m/a.mkv", false, "", "", "", "", "", "", 0},
    };
    for (const auto& c : cases) {
        auto address = SMB2StreamReader::Address::parse(c.url);
        ASSERT_EQ(address.has_value(), c.valid) << c.url;
        if (!c.valid) continue;
        EXPECT_EQ(address->host, c.host) << c.url;
        EXPECT_EQ(address->domain, c.domain) << c.url;
        EXPECT_EQ(address->user, c.user) << c.url;
        EXPECT_EQ(address->password, c.password) << c.url;
        EXPECT_EQ(address->share, c.share) << c.url;
        EXPECT_EQ(address->path, c.path) << c.url;
        EXPECT_EQ(address->port.value_or(0), c.port) << c.url;
        std::string shown = address->redacted();
        EXPECT_EQ(shown.find('@'), std::string::npos) << shown;
        if (*c.password) {
            EXPECT_EQ(shown.find(c.password), std::string::npos) << shown;
        }
    }
}

class SMB2StreamReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
    }
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(folder.local + "/" + name, std::ios::binary) << bytes;
        return SmbPeer::accountURL(folder.path + "/" + name);
    }
    SmbPeer::Folder folder;
};

TEST_F(SMB2StreamReaderTest, ReadsTheWholeFileInOddPiecesAndSeeksWithoutReopening) {
    // Larger than several blocks, not a multiple of any: the reads on from the start and from a
    // seek pass through blocks whose buffers held other parts of the file before.
    const std::string bytes = patterned((25 << 20) + 12345);
    auto opened = SMB2StreamReader::open(put("big.bin", bytes));
    ASSERT_TRUE(opened) << opened.error().localizedDescription();
    auto& reader = **opened;
    EXPECT_EQ(reader.size(), static_cast<int64_t>(bytes.size()));

    std::string got;
    std::vector<uint8_t> buffer(100003);
    for (;;) {
        auto n = reader.read(buffer.data(), buffer.size());
        ASSERT_TRUE(n) << n.error().localizedDescription();
        if (*n == 0) break;
        got.append(reinterpret_cast<char*>(buffer.data()), *n);
    }
    EXPECT_TRUE(got == bytes) << "the bytes read differ from the file";
    EXPECT_EQ(reader.position(), reader.size());

    // Random seeks back and forth, into held and unheld ranges, and past the end.
    std::mt19937 random(7);
    for (int i = 0; i < 40; ++i) {
        int64_t at = std::uniform_int_distribution<int64_t>(0, reader.size() - 1)(random);
        ASSERT_FALSE(reader.seek(at));
        uint8_t piece[65536];
        auto n = reader.read(piece, sizeof piece);
        ASSERT_TRUE(n);
        size_t expected = std::min<size_t>(sizeof piece, bytes.size() - static_cast<size_t>(at));
        ASSERT_GE(*n, 1u);
        ASSERT_LE(*n, expected);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), *n), bytes.substr(static_cast<size_t>(at), *n))
            << "at " << at;
    }
    // From a seek back on to the end, after the random seeks left their blocks behind.
    for (int64_t from : {int64_t(3 << 20) + 17, int64_t(0)}) {
        ASSERT_FALSE(reader.seek(from));
        std::string onward;
        for (;;) {
            auto n = reader.read(buffer.data(), buffer.size());
            ASSERT_TRUE(n) << n.error().localizedDescription();
            if (*n == 0) break;
            onward.append(reinterpret_cast<char*>(buffer.data()), *n);
        }
        EXPECT_TRUE(onward == bytes.substr(static_cast<size_t>(from))) << "read on from " << from;
    }

    ASSERT_FALSE(reader.seek(reader.size() + 10));
    uint8_t one;
    auto end = reader.read(&one, 1);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 0u);
    EXPECT_TRUE(reader.seek(-1));
}

TEST_F(SMB2StreamReaderTest, AnOpenThatCannotSucceedFailsWithItsReason) {
    std::string existing = put("a.bin", "abc");
    std::string base = SmbPeer::url().substr(6);
    struct Case {
        const char* what;
        std::string url;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"wrong password", SmbPeer::accountURL(folder.path + "/a.bin", "nope"), {EACCES, EPERM}},
        {"missing file",
         SmbPeer::accountURL(folder.path + "/none.bin"),
         {ENOENT}},
        {"missing share",
         "smb://" + SmbPeer::user() + ":" + SmbPeer::password() + "@" + base + "/nosuch/a.bin",
         {ENOENT, EACCES, ENODEV}},
        {"folder", SmbPeer::accountURL(folder.path), {EISDIR}},
        {"stopped server", "smb://u:p@127.0.0.1:1/media/a.bin", {ECONNREFUSED, ETIMEDOUT, EHOSTUNREACH}},
        {"no address", "smb://", {EINVAL}},
    };
    for (const auto& c : cases) {
        auto opened = SMB2StreamReader::open(c.url, 10);
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(opened.error().domain, NSPOSIXErrorDomain) << c.what;
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), opened.error().code), c.codes.end())
            << c.what << ": " << opened.error().code << " " << opened.error().localizedDescription();
    }
    auto fine = SMB2StreamReader::open(existing);
    EXPECT_TRUE(fine) << "the right account still opens it";
}

} // namespace
