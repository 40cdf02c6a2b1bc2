// Browsing a real vsftpd: listings (LIST, as vsftpd has no MLSD) over passive, extended
// passive and active data connections, in the clear and under explicit TLS; attributes,
// searches, walks and reachability.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Foundation/URLSession.h"
#include "Platform/Security/SSLContext.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using Items = std::vector<std::shared_ptr<FileObject>>;
// What a listing's completion handler received, kept together so that one Outcome can carry both.
struct Listed {
    Items items;
    std::optional<NSError> error;
};

// The temporary stream is closed at the end of its statement, so the bytes are written before the
// mode is set. The mode is 0644 whatever the umask, which lets a server running as another user
// read the file.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
}

// Makes missing parents as well; the mode 0755 is set on `path` itself.
void makeFolder(const fs::path& path) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

// The tree of this process in the server's root, made once.
std::string treeName() {
    static const std::string name = [] {
        std::string tree = "browse-" + std::to_string(getpid());
        fs::path root = fs::path(Peers::vsftpdRoot()) / tree;
        makeFolder(root / "Movies" / "Season 1" / "Extras");
        writeFile(root / "root.mkv", "r");
        writeFile(root / "notes.txt", "notes");
        // The only file here longer than one byte besides notes.txt: its 1234 bytes let the
        // listing test tell a parsed size from a default one.
        writeFile(root / "Movies" / "a.mkv", std::string(1234, 'a'));
        writeFile(root / "Movies" / "b.mp4", "b");
        writeFile(root / "Movies" / "a.srt", "1");
        // LIST sets its columns apart with spaces, so names with doubled, leading and trailing
        // spaces show whether the parser keeps the name as it stands. The names after these add
        // UTF-8 and a leading dot.
        writeFile(root / "Movies" / "two  spaces.mkv", "2");
        writeFile(root / "Movies" / " lead and trail .mkv ", "3");
        writeFile(root / "Movies" / "Überraschung 映画.mkv", "4");
        writeFile(root / "Movies" / ".hidden.mkv", "5");
        writeFile(root / "Movies" / "Season 1" / "e01.mkv", "6");
        writeFile(root / "Movies" / "Season 1" / "Extras" / "x.avi", "7");
        // The target is relative, so it resolves beside the link whatever folder the server takes
        // as its root. The walk tests rely on this link to show that Movies isn't visited twice.
        fs::create_directory_symlink("Movies", root / "link to Movies");
        std::error_code ignored;
        // The handler must be a plain function pointer, so it captures nothing and builds the
        // folder's name again; this has to stay the same expression as `tree` above. The
        // error_code overload reports a failed removal without throwing during exit.
        atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::path(Peers::vsftpdRoot()) / ("browse-" + std::to_string(getpid())), ignored);
        });
        return tree;
    }();
    return name;
}

struct Case {
    const char* name;
    const char* scheme;
    FTPFileProvider::Mode mode;
};

// Gives each test a new provider for its scheme and data connection mode, all over the one tree of
// this process. Paths in the tests are relative to that tree.
class VsftpdBrowsing : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        Peers::requireVsftpd();
        // Called before the provider is made, so that a case starts without TLS sessions kept from
        // the case before it.
        SSLContext::forgetSessions();
        setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
        provider = makeProvider(GetParam().scheme, GetParam().mode, "127.0.0.1", treeName() + "/");
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    static std::shared_ptr<FTPFileProvider> makeProvider(const std::string& scheme,
                                                         FTPFileProvider::Mode mode, const std::string& host,
                                                         const std::string& path) {
        auto made = FTPFileProvider::make(
            *URL::string(scheme + "://" + host + ":" + std::to_string(Peers::vsftpdPort()) + "/" + path),
            mode);
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 20;
        configuration.timeoutIntervalForResource = 20;
        made->setSession(URLSession::make(configuration));
        return made;
    }

    // Lists a folder and blocks until the handler has run, which keeps the captured `outcome`
    // alive for it. The count check requires exactly one call. It is an EXPECT because gtest's
    // ASSERT macros can't be used in a function that returns a value.
    Listed list(const std::string& path) {
        Outcome<Listed> outcome;
        provider->contentsOfDirectory(path, [&](Items items, std::optional<NSError> error) {
            outcome.set({std::move(items), std::move(error)});
        });
        auto listed = outcome.wait();
        EXPECT_EQ(outcome.calls(), 1);
        return listed;
    }

    // The set drops order, since the tests don't rely on the one the server lists in.
    static std::set<std::string> names(const Items& items) {
        std::set<std::string> found;
        for (auto& item : items)
            found.insert(item->name());
        return found;
    }
    // Gives null when no item has the name, so callers assert the result before using it.
    static std::shared_ptr<FileObject> named(const Items& items, const std::string& name) {
        for (auto& item : items)
            if (item->name() == name) return item;
        return nullptr;
    }

    std::shared_ptr<FTPFileProvider> provider;
};

TEST_P(VsftpdBrowsing, ListsFoldersWithTheirNamesAsTheServerHasThem) {
    auto root = list("/");
    ASSERT_FALSE(root.error) << root.error->localizedDescription();
    // The comparison is exact, so "." or ".." coming through as items would fail it. So would a
    // link's name that kept the " -> Movies" which LIST puts after it.
    EXPECT_EQ(names(root.items),
              (std::set<std::string>{"Movies", "link to Movies", "notes.txt", "root.mkv"}));
    auto movies = named(root.items, "Movies");
    ASSERT_TRUE(movies);
    EXPECT_TRUE(movies->isDirectory());
    EXPECT_EQ(movies->path(), "/Movies");
    auto link = named(root.items, "link to Movies");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->isSymLink());
    // Asked after a listing, when the provider has had an exchange with the server to learn this
    // from.
    EXPECT_FALSE(provider->supportsRFC3659()) << "vsftpd has no MLSD: the provider falls back to LIST";

    // A listed path handed back as it is.
    auto listed = list(movies->path());
    ASSERT_FALSE(listed.error) << listed.error->localizedDescription();
    EXPECT_EQ(names(listed.items),
              (std::set<std::string>{"a.mkv", "b.mp4", "a.srt", "two  spaces.mkv", " lead and trail .mkv ",
                                     "Überraschung 映画.mkv", ".hidden.mkv", "Season 1"}));
    auto a = named(listed.items, "a.mkv");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->size(), 1234);
    EXPECT_EQ(a->path(), "/Movies/a.mkv");
    EXPECT_TRUE(a->modifiedDate());
    auto season = named(listed.items, "Season 1");
    ASSERT_TRUE(season);
    // This path has a space in it, so the second level also checks that a listed path can be sent
    // back unchanged.
    auto inner = list(season->path());
    ASSERT_FALSE(inner.error) << inner.error->localizedDescription();
    EXPECT_EQ(names(inner.items), (std::set<std::string>{"e01.mkv", "Extras"}));
}

// Covers three answers: a file found by name, the root, which has no parent folder to be listed
// in, and a name that isn't there.
TEST_P(VsftpdBrowsing, AttributesComeFromTheParentListing) {
    Outcome<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>> file, root, missing;
    provider->attributesOfItem("/Movies/two  spaces.mkv", [&](auto item, auto error) {
        file.set({item, error});
    });
    auto [item, error] = file.wait();
    ASSERT_FALSE(error) << error->localizedDescription();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name(), "two  spaces.mkv");
    // The file's content is the single character "2".
    EXPECT_EQ(item->size(), 1);

    provider->attributesOfItem("/", [&](auto item, auto error) { root.set({item, error}); });
    auto [folder, rootError] = root.wait();
    ASSERT_FALSE(rootError);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->isDirectory());

    provider->attributesOfItem("/Movies/none.mkv", [&](auto item, auto error) {
        missing.set({item, error});
    });
    auto [nothing, missingError] = missing.wait();
    // A missing file gives both a null item and an error; the error is the file-does-not-exist
    // code and not a bare FTP reply code.
    EXPECT_FALSE(nothing);
    ASSERT_TRUE(missingError);
    EXPECT_EQ(missingError->code, NSURLErrorFileDoesNotExist);
}

TEST_P(VsftpdBrowsing, VideoSearchWalksFoldersButNotLinks) {
    std::mutex mutex;
    // A multiset keeps repeats, so a file handed over twice fails the comparison where a set would
    // hide it. The lock is there because items may arrive on another thread.
    std::multiset<std::string> found;
    Outcome<std::optional<NSError>> done;
    provider->searchVideos(
        "/", std::nullopt,
        [&](std::shared_ptr<FileObject> item) {
            std::lock_guard lock(mutex);
            found.insert(item->path());
        },
        [&](std::optional<NSError> error) { done.set(error); });
    auto error = done.wait();
    EXPECT_FALSE(error);
    EXPECT_EQ(done.calls(), 1);
    // The search must no longer count as running by the time its completion has been seen.
    EXPECT_FALSE(provider->isSearchVideo());
    // " lead and trail .mkv " ends in "mkv ": no video extension.
    std::lock_guard lock(mutex);
    // Eight of the tree's eleven files: notes.txt and a.srt aren't videos either. Following the
    // link would add paths such as "/link to Movies/a.mkv".
    EXPECT_EQ(found, (std::multiset<std::string>{"/root.mkv", "/Movies/a.mkv", "/Movies/b.mp4",
                                                 "/Movies/two  spaces.mkv", "/Movies/Überraschung 映画.mkv",
                                                 "/Movies/.hidden.mkv", "/Movies/Season 1/e01.mkv",
                                                 "/Movies/Season 1/Extras/x.avi"}));
}

TEST_P(VsftpdBrowsing, SearchesByPredicate) {
    Outcome<Listed> flat, deep;
    // Atomic because the item handler may run on another thread than the one that reads the count.
    std::atomic<int> handed{0};
    provider->searchFiles(
        "/Movies", false, "a.", [&](auto) { ++handed; },
        [&](Items items, auto error) {
            flat.set({items, error});
        });
    auto shallow = flat.wait();
    ASSERT_FALSE(shallow.error);
    EXPECT_EQ(names(shallow.items), (std::set<std::string>{"a.mkv", "a.srt"}));
    // The item handler is called once for each match, besides the full list given at completion.
    EXPECT_EQ(handed.load(), 2);

    // The match is on the start of the name, ignoring case: "e" finds "Extras" and "e01.mkv" but
    // not "Movies" or "notes.txt", which only contain an e. "Season 1" doesn't match and is still
    // searched inside. The item handler may be null.
    provider->searchFiles("/", true, "e", nullptr, [&](Items items, auto error) {
        deep.set({items, error});
    });
    auto recursive = deep.wait();
    ASSERT_FALSE(recursive.error);
    EXPECT_EQ(names(recursive.items), (std::set<std::string>{"e01.mkv", "Extras"}));
}

const Case cases[] = {
    {"PlainPassive", "ftp", FTPFileProvider::Mode::passive},
    {"PlainExtendedPassive", "ftp", FTPFileProvider::Mode::extendedPassive},
    {"PlainActive", "ftp", FTPFileProvider::Mode::active},
    {"ExplicitTLSDefault", "ftpes", FTPFileProvider::Mode::default_},
    {"ExplicitTLSPassive", "ftpes", FTPFileProvider::Mode::passive},
    {"ExplicitTLSActive", "ftpes", FTPFileProvider::Mode::active},
};
// The name function makes each case readable in the test's full name, as in
// "Connections/VsftpdBrowsing.SearchesByPredicate/PlainActive". gtest accepts only letters, digits
// and underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Connections, VsftpdBrowsing, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A suite of its own with the same setup: gtest binds parameters to the fixture class, so the
// tests below run with their own shorter list of cases and the browsing tests aren't repeated.
class VsftpdWalk : public VsftpdBrowsing {};

TEST_P(VsftpdWalk, StopEndsTheWalkOnceWithoutError) {
    // One connection keeps the walk from listing several folders at once, so no other folder's
    // video can arrive beside the first.
    provider->setWalkConnectionLimit(1);
    std::vector<std::string> found;
    Outcome<std::optional<NSError>> done;
    provider->searchVideos(
        "/", std::nullopt,
        [&](std::shared_ptr<FileObject> item) {
            found.push_back(item->path());
            // Stops from inside the item handler, so the provider has to bear being called back at
            // this point.
            provider->stopSearchingVideos();
        },
        [&](std::optional<NSError> error) { done.set(error); });
    EXPECT_FALSE(done.wait());
    // root.mkv is the only video directly in the root, so it comes first in whatever order the
    // entries are listed. A walk that went on would add the files of Movies.
    EXPECT_EQ(found, std::vector<std::string>{"/root.mkv"});
    EXPECT_FALSE(provider->isSearchVideo());
    EXPECT_EQ(done.calls(), 1);
}

// Unlike stopSearchingVideos(), which ends the walk with no error, cancelling the progress must
// show up as an error, and still in a single completion.
TEST_P(VsftpdWalk, CancellingTheProgressEndsTheWalkWithCancelled) {
    Outcome<std::optional<NSError>> done;
    auto progress = provider->searchVideos("/", std::nullopt, nullptr,
                                           [&](std::optional<NSError> error) { done.set(error); });
    // Comes straight after the start, so the walk may not have connected yet; the completion must
    // arrive all the same.
    progress->cancel();
    auto error = done.wait();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSURLErrorCancelled);
    EXPECT_EQ(done.calls(), 1);
}

INSTANTIATE_TEST_SUITE_P(Connections, VsftpdWalk,
                         ::testing::Values(Case{"Plain", "ftp", FTPFileProvider::Mode::passive},
                                           Case{"ExplicitTLS", "ftpes", FTPFileProvider::Mode::default_}),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder of tens of thousands of entries is far more than the socket buffers hold: the data
// must be read while the server still sends it.
TEST(VsftpdLargeFolder, ListsEveryEntryInTheClearAndUnderTLS) {
    Peers::requireVsftpd();
    constexpr int count = 20000;
    // The name holds no process id and nothing removes the folder, so later runs use it again
    // instead of making 20000 files.
    const fs::path folder = fs::path(Peers::vsftpdRoot()) / "large-folder";
    if (!fs::exists(folder / "done")) {
        makeFolder(folder);
        for (int i = 0; i < count; ++i)
            std::ofstream(folder / ("entry " + std::to_string(i) + ".mkv"));
        // Written last as the mark of a full folder. A run broken off halfway leaves no "done",
        // and the next one goes through all the names again.
        std::ofstream(folder / "done");
    }
    setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    for (const char* scheme : {"ftp", "ftpes"}) {
        auto provider = FTPFileProvider::make(*URL::string(
            std::string(scheme) + "://127.0.0.1:" + std::to_string(Peers::vsftpdPort()) + "/large-folder/"));
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 20;
        configuration.timeoutIntervalForResource = 20;
        provider->setSession(URLSession::make(configuration));
        Outcome<Listed> outcome;
        provider->contentsOfDirectory("/", [&](Items items, auto error) { outcome.set({items, error}); });
        // Given its own limit, as this listing is far longer than those in the other tests.
        auto listed = outcome.wait(120);
        ASSERT_FALSE(listed.error) << scheme << ": " << listed.error->localizedDescription();
        // The 20000 entries and the "done" file, so 20001.
        EXPECT_EQ(listed.items.size(), size_t(count + 1)) << scheme;
    }
    unsetenv("SSL_CERT_FILE");
}

// Which server a case talks to. otherName is a proftpd reached with explicit TLS like vsftpd; only
// proftpdImplicit uses "ftps".
enum class TrustPeer { vsftpd, proftpdImplicit, otherName };

struct TrustCase {
    const char* name;
    TrustPeer peer;
    // Serves both as the address to connect to and as the name the certificate is checked against.
    const char* host;
    bool trustAuthority; // the test authority through the system's trust settings ($SSL_CERT_FILE)
    bool disableEvaluation;
    const char* refusedFor; // what the refusal says; nullptr when the login goes through
};

class FTPTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(FTPTrust, TheCertificateMustComeFromATrustedAuthorityAndNameTheServer) {
    const auto& c = GetParam();
    if (c.peer == TrustPeer::vsftpd)
        Peers::requireVsftpd();
    else
        Peers::requireProftpd();
    // A resumed TLS session doesn't send the certificate again, so a session left from an accepted
    // case could hide a refusal here.
    SSLContext::forgetSessions();
    // When false, the variable must be unset already, which is why the tests in this file clear it
    // when they finish.
    if (c.trustAuthority) setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
    const char* scheme = c.peer == TrustPeer::proftpdImplicit ? "ftps" : "ftpes";
    const int port = c.peer == TrustPeer::vsftpd          ? Peers::vsftpdPort()
                     : c.peer == TrustPeer::otherName      ? Peers::proftpdOtherNamePort()
                                                           : Peers::proftpdImplicitTLSPort();
    auto provider = FTPFileProvider::make(
        *URL::string(std::string(scheme) + "://" + c.host + ":" + std::to_string(port) + "/"));
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 20;
    provider->setSession(URLSession::make(configuration));
    if (c.disableEvaluation) provider->setServerTrustPolicy(ServerTrustPolicy::disableEvaluation());
    Outcome<std::pair<bool, std::optional<NSError>>> outcome;
    provider->isReachable([&](bool reachable, std::optional<NSError> error) {
        outcome.set({reachable, error});
    });
    auto [reachable, error] = outcome.wait();
    // Cleared once the login is over and before the first ASSERT, which may return early and would
    // leave the authority trusted for later tests.
    unsetenv("SSL_CERT_FILE");
    if (!c.refusedFor) {
        EXPECT_TRUE(reachable);
        EXPECT_FALSE(error) << error->localizedDescription();
        return;
    }
    EXPECT_FALSE(reachable);
    ASSERT_TRUE(error);
    // An unknown authority and a wrong name give the same domain and code, so only the text tells
    // them apart; hence the search for refusedFor. "mismatch" is short enough to fit a wrong host
    // name and a wrong address alike.
    EXPECT_EQ(error->domain, NSOSStatusErrorDomain) << error->localizedDescription();
    EXPECT_EQ(error->code, errSSLXCertChainInvalid) << error->localizedDescription();
    EXPECT_NE(error->localizedDescription().find(c.refusedFor), std::string::npos)
        << error->localizedDescription();
}

// The servers' certificate names 127.0.0.1 and localhost; the other-name server's names
// "elsewhere.invalid" only, from the same authority, so with the authority trusted only the
// name can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Certificates, FTPTrust,
    ::testing::Values(
        TrustCase{"ByAddress", TrustPeer::vsftpd, "127.0.0.1", true, false, nullptr},
        TrustCase{"ByName", TrustPeer::vsftpd, "localhost", true, false, nullptr},
        TrustCase{"ImplicitTLS", TrustPeer::proftpdImplicit, "127.0.0.1", true, false, nullptr},
        TrustCase{"WithoutTheAuthority", TrustPeer::vsftpd, "127.0.0.1", false, false, "local issuer"},
        TrustCase{"ImplicitTLSWithoutTheAuthority", TrustPeer::proftpdImplicit, "localhost", false, false,
                  "local issuer"},
        TrustCase{"ForAnotherAddress", TrustPeer::otherName, "127.0.0.1", true, false, "mismatch"},
        TrustCase{"ForAnotherName", TrustPeer::otherName, "localhost", true, false, "mismatch"},
        TrustCase{"UncheckedWithoutTheAuthority", TrustPeer::vsftpd, "127.0.0.1", false, true, nullptr},
        TrustCase{"UncheckedForAnotherName", TrustPeer::otherName, "localhost", false, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FTPReachability, AServerThatIsNotThereIsUnreachable) {
    // A port that was free a moment ago.
    int port;
    {
        // Takes a port from the system and lets the listener go at the end of the block. Only the
        // number outlives it, so the connection should find nobody listening.
        auto listener = listenForOneConnection("127.0.0.1", "127.0.0.1");
        ASSERT_TRUE(listener);
        port = listener->address.port;
    }
    auto provider = FTPFileProvider::make(*URL::string("ftp://127.0.0.1:" + std::to_string(port) + "/"));
    URLSessionConfiguration configuration;
    configuration.timeoutIntervalForRequest = 10;
    provider->setSession(URLSession::make(configuration));
    Outcome<std::pair<bool, std::optional<NSError>>> outcome;
    provider->isReachable([&](bool reachable, std::optional<NSError> error) {
        outcome.set({reachable, error});
    });
    auto [reachable, error] = outcome.wait();
    EXPECT_FALSE(reachable);
    // Requires some error but not a particular one.
    EXPECT_TRUE(error);
}

} // namespace
