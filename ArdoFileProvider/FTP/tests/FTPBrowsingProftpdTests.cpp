// Browsing a real proftpd: MLSD listings and MLST attributes, extended passive connections,
// and TLS from the first byte.
#include "ArdoFileProvider/Core/ResourceKeys.h"
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using Items = std::vector<std::shared_ptr<FileObject>>;

// Builds the test tree under the server's root on the first call and returns its folder name,
// which holds the process id so that processes running side by side don't share a tree. The static
// local makes later calls return the name without touching the disk.
std::string treeName() {
    static const std::string name = [] {
        std::string tree = "browse-" + std::to_string(getpid());
        fs::path root = fs::path(Peers::proftpdRoot()) / tree;
        fs::create_directories(root / "Movies" / "Season 1");
        std::ofstream(root / "Movies" / "a.mkv") << std::string(1234, 'a');
        std::ofstream(root / "Movies" / "a;b  c.mkv") << "x";
        std::ofstream(root / "Movies" / "Season 1" / "e01.mkv") << "e";
        std::ofstream(root / "notes.txt") << "n";
        fs::create_directory_symlink("Movies", root / "link");
        // Sets modes outright so that the result doesn't depend on the umask. fs::permissions
        // follows links, so the link is passed over; its target gets its mode through its own
        // entry.
        for (auto& entry : fs::recursive_directory_iterator(root))
            if (!entry.is_symlink())
                fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
        // The iterator yields what is below root, but not root itself.
        fs::permissions(root, fs::perms(0755));
        // atexit takes a plain function pointer, so the lambda can't capture `tree` and puts the
        // name together again from the process id.
        atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::path(Peers::proftpdRoot()) / ("browse-" + std::to_string(getpid())), ignored);
        });
        return tree;
    }();
    return name;
}

// One way of connecting. implicitPort must agree with the scheme: "ftps" speaks TLS from the first
// byte and needs the port that expects it, while "ftp" and "ftpes" start in the clear on the
// ordinary port.
struct Case {
    const char* name;
    const char* scheme;
    bool implicitPort;
    FTPFileProvider::Mode mode;
};

class ProftpdBrowsing : public ::testing::TestWithParam<Case> {
protected:
    // The tree's folder is the base of the provider's URL, so "/Movies" in a test means Movies
    // inside that folder, not in the server's root. The authority's variable belongs to the whole
    // process, so TearDown removes it.
    void SetUp() override {
        Peers::requireProftpd();
        SSLContext::forgetSessions();
        setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
        const auto& c = GetParam();
        int port = c.implicitPort ? Peers::proftpdImplicitTLSPort() : Peers::proftpdPort();
        provider = FTPFileProvider::make(*URL::string(std::string(c.scheme) + "://127.0.0.1:" +
                                                      std::to_string(port) + "/" + treeName() + "/"),
                                         c.mode);
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 20;
        configuration.timeoutIntervalForResource = 20;
        provider->setSession(URLSession::make(configuration));
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    std::shared_ptr<FTPFileProvider> provider;
};

TEST_P(ProftpdBrowsing, ListsWithFacts) {
    Outcome<std::pair<Items, std::optional<NSError>>> outcome;
    provider->contentsOfDirectory("/Movies", [&](Items items, auto error) { outcome.set({items, error}); });
    auto [items, error] = outcome.wait();
    // The streamed message is evaluated only when the assertion fails, so an empty optional isn't
    // dereferenced on success.
    ASSERT_FALSE(error) << error->localizedDescription();
    EXPECT_TRUE(provider->supportsRFC3659());
    std::map<std::string, std::shared_ptr<FileObject>> byName;
    for (auto& item : items)
        byName[item->name()] = item;
    // Counted before the lookups below, since operator[] adds a null entry for an absent name. An
    // entry for the folder itself or its parent would push the count past 3.
    ASSERT_EQ(byName.size(), 3u);
    auto a = byName["a.mkv"];
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->isRegularFile());
    EXPECT_EQ(a->size(), 1234);
    EXPECT_EQ(a->path(), "/Movies/a.mkv");
    ASSERT_TRUE(a->modifiedDate());
    struct stat info {};
    ASSERT_EQ(::stat((fs::path(Peers::proftpdRoot()) / treeName() / "Movies" / "a.mkv").c_str(), &info), 0);
    // st_mtime is in whole seconds, so exact equality works; facts read as local time would be off
    // by the zone's offset.
    EXPECT_EQ(a->modifiedDate()->secondsSince1970, double(info.st_mtime)) << "facts times are UTC";
    ASSERT_TRUE(byName["a;b  c.mkv"]) << "a name with ';' and doubled spaces comes back whole";
    ASSERT_TRUE(byName["Season 1"]);
    EXPECT_TRUE(byName["Season 1"]->isDirectory());
}

TEST_P(ProftpdBrowsing, ReadsAttributesWithMLST) {
    Outcome<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>> outcome;
    provider->attributesOfItem("/Movies/a.mkv", [&](auto item, auto error) { outcome.set({item, error}); });
    auto [item, error] = outcome.wait();
    ASSERT_FALSE(error) << error->localizedDescription();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "a.mkv");
    EXPECT_EQ(item->path(), "/Movies/a.mkv");
    EXPECT_EQ(item->size(), 1234);
    EXPECT_TRUE(provider->supportsRFC3659());

    Outcome<std::pair<bool, std::optional<NSError>>> reachability;
    provider->isReachable([&](bool reachable, auto error) { reachability.set({reachable, error}); });
    auto [reachable, reachError] = reachability.wait();
    EXPECT_TRUE(reachable);
    EXPECT_FALSE(reachError);
}

TEST_P(ProftpdBrowsing, WalksForVideos) {
    std::mutex mutex;
    std::set<std::string> found;
    Outcome<std::optional<NSError>> done;
    provider->searchVideos(
        "/", std::nullopt,
        [&](std::shared_ptr<FileObject> item) {
            std::lock_guard lock(mutex);
            found.insert(item->path());
        },
        [&](auto error) { done.set(error); });
    EXPECT_FALSE(done.wait());
    std::lock_guard lock(mutex);
    // notes.txt has no video extension, and the link is not followed: otherwise "/link/a.mkv"
    // would be here too.
    EXPECT_EQ(found,
              (std::set<std::string>{"/Movies/a.mkv", "/Movies/a;b  c.mkv", "/Movies/Season 1/e01.mkv"}));
}

INSTANTIATE_TEST_SUITE_P(
    Connections, ProftpdBrowsing,
    ::testing::Values(Case{"Plain", "ftp", false, FTPFileProvider::Mode::default_},
                      Case{"PlainActive", "ftp", false, FTPFileProvider::Mode::active},
                      Case{"ExplicitTLS", "ftpes", false, FTPFileProvider::Mode::default_},
                      Case{"ImplicitTLS", "ftps", true, FTPFileProvider::Mode::default_},
                      Case{"ImplicitTLSPassive", "ftps", true, FTPFileProvider::Mode::passive}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
