// Several control connections to one FTPS server at once: servers that demand the control
// connection's TLS session on its data connections (proftpd always, vsftpd with
// require_ssl_reuse) must still take every listing and every folder of a walk.
#include "ArdoFileProvider/FTP/FTPFileProvider.h"
#include "ArdoFileProvider/FTP/tests/FTPTestWaits.h"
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

// Three times the connection limit of the walk below, so its connections can't get by with one
// folder each.
constexpr int folderCount = 12;

// Folders F0..F11 with one video each, in the server's root, made once per server.
std::string treeIn(const fs::path& root) {
    // The process id keeps test processes that share a server's root out of each other's folders.
    const std::string name = "parallel-" + std::to_string(getpid());
    const fs::path tree = root / name;
    // Later tests against the same server in this process find the tree already there and use it
    // again.
    if (fs::exists(tree)) return name;
    // The initialiser runs once, so the exit handler is registered once however many trees are
    // made. The vector is allocated on the heap and never deleted, which keeps it alive until the
    // handler reads it.
    static std::vector<fs::path>* made = [] {
        auto* trees = new std::vector<fs::path>();
        atexit([] {
            // The overload with an error code doesn't throw; an exception leaving an exit handler
            // would end the process.
            std::error_code ignored;
            for (auto& path : *made)
                fs::remove_all(path, ignored);
        });
        return trees;
    }();
    // Noted before the folders are made, so a tree left half built by an exception is removed as
    // well.
    made->push_back(tree);
    for (int i = 0; i < folderCount; ++i) {
        const fs::path folder = tree / ("F" + std::to_string(i));
        fs::create_directories(folder);
        std::ofstream(folder / ("e" + std::to_string(i) + ".mkv")) << "v";
    }
    // Rights at creation depend on the process's umask. Setting them outright lets a server that
    // runs as another user read the files.
    for (auto& entry : fs::recursive_directory_iterator(tree))
        fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
    // The iterator visits what lies inside the tree but not the tree's own folder.
    fs::permissions(tree, fs::perms(0755));
    return name;
}

// One server and way of connecting. implicitPort matters only together with proftpd, because the
// vsftpd branch has a single port.
struct Case {
    const char* name;
    bool proftpd;
    const char* scheme;
    bool implicitPort;
    FTPFileProvider::Mode mode;
};

class ParallelTLS : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const auto& c = GetParam();
        if (c.proftpd)
            Peers::requireProftpd();
        else
            Peers::requireVsftpd();
        // Drops the TLS sessions kept from earlier tests, so each one starts without a session to
        // resume.
        SSLContext::forgetSessions();
        // OpenSSL takes its default certificate authorities from this variable, which makes the
        // test servers' certificates verifiable. It holds for the whole process, hence the
        // unsetenv in TearDown.
        setenv("SSL_CERT_FILE", Peers::testCertificateAuthority().c_str(), 1);
        root = c.proftpd ? fs::path(Peers::proftpdRoot()) : fs::path(Peers::vsftpdRoot());
        const std::string tree = treeIn(root);
        const int port = c.proftpd ? (c.implicitPort ? Peers::proftpdImplicitTLSPort() : Peers::proftpdPort())
                                   : Peers::vsftpdPort();
        // The tree is part of the base address, so the tests can call its folders "/F0", "/F1" and
        // so on.
        provider = FTPFileProvider::make(
            *URL::string(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(port) + "/" + tree + "/"),
            c.mode);
        // Thirty seconds for a request and for the whole transfer, so that a stalled data
        // connection is not waited for at length.
        URLSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 30;
        configuration.timeoutIntervalForResource = 30;
        provider->setSession(URLSession::make(configuration));
    }
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    fs::path root;
    std::shared_ptr<FTPFileProvider> provider;
};

TEST_P(ParallelTLS, ListingsAtOnceEachGetTheirFolder) {
    using Listed = Outcome<std::pair<std::set<std::string>, std::optional<NSError>>>;
    // Shared with the completions: a failed check must not free what a late one writes.
    std::vector<std::shared_ptr<Listed>> outcomes;
    // Starts all the listings before waiting for the first. A wait inside this loop would run them
    // one after another and never have two connections open together.
    for (int i = 0; i < folderCount; ++i) {
        outcomes.push_back(std::make_shared<Listed>());
        auto outcome = outcomes.back();
        provider->contentsOfDirectory("/F" + std::to_string(i), [outcome](auto items, auto error) {
            std::set<std::string> names;
            for (auto& item : items)
                names.insert(item->name());
            outcome->set({names, error});
        });
    }
    // Waiting in index order is fine even if the listings finish in another, as each has an
    // outcome of its own.
    for (int i = 0; i < folderCount; ++i) {
        SCOPED_TRACE(i);
        auto [names, error] = outcomes[i]->wait();
        EXPECT_FALSE(error) << error->domain << " " << error->code << " " << error->localizedDescription();
        // Each folder holds a differently named video, so a listing delivered to the wrong caller
        // shows up as a wrong name.
        EXPECT_EQ(names, std::set<std::string>{"e" + std::to_string(i) + ".mkv"});
        // The completion must have run exactly once; a second call after an error or a retry would
        // be counted here.
        EXPECT_EQ(outcomes[i]->calls(), 1);
    }
}

TEST_P(ParallelTLS, AWalkWithSeveralConnectionsFindsEveryVideo) {
    provider->setWalkConnectionLimit(4);
    // Items may be reported from several connections at once, so the set is written under the
    // mutex. Like the outcomes above, it is shared with the callbacks.
    struct Found {
        std::mutex mutex;
        std::set<std::string> paths;
    };
    auto found = std::make_shared<Found>();
    auto done = std::make_shared<Outcome<std::optional<NSError>>>();
    provider->searchVideos(
        "/", std::nullopt,
        [found](std::shared_ptr<FileObject> item) {
            std::lock_guard lock(found->mutex);
            found->paths.insert(item->path());
        },
        [done](auto error) { done->set(error); });
    auto error = done->wait();
    ASSERT_FALSE(error) << error->domain << " " << error->code << " " << error->localizedDescription();
    // Comparing sets leaves the order out, which several connections don't determine.
    std::set<std::string> expected;
    for (int i = 0; i < folderCount; ++i)
        expected.insert("/F" + std::to_string(i) + "/e" + std::to_string(i) + ".mkv");
    std::lock_guard lock(found->mutex);
    EXPECT_EQ(found->paths, expected);
}

// Both servers run with explicit TLS in passive and active modes; implicit TLS runs against
// proftpd alone, the only branch of SetUp with a port for it.
INSTANTIATE_TEST_SUITE_P(
    Servers, ParallelTLS,
    ::testing::Values(Case{"VsftpdExplicitPassive", false, "ftpes", false, FTPFileProvider::Mode::passive},
                      Case{"VsftpdExplicitActive", false, "ftpes", false, FTPFileProvider::Mode::active},
                      Case{"ProftpdExplicitExtendedPassive", true, "ftpes", false,
                           FTPFileProvider::Mode::default_},
                      Case{"ProftpdExplicitActive", true, "ftpes", false, FTPFileProvider::Mode::active},
                      Case{"ProftpdImplicit", true, "ftps", true, FTPFileProvider::Mode::default_}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
