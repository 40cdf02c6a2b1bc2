/*
 * Checks the state a web provider keeps around its requests: its base URL and default settings,
 * its session with the entries in four shared handler tables, its archive, and its answer to
 * whether the server is reachable. The tables are keyed by the session's description, so the tests
 * take that string and look it up to see whether entries exist. Reachability is tried against
 * nginx, against a loopback fake and with stored volume figures.
 */
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/OperationQueue.h"
#include "Platform/Foundation/UUID.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Makes a provider without a credential or a cache of its own.
std::shared_ptr<TestWebProvider> provider(const std::string& base) {
    return std::make_shared<TestWebProvider>(URL::string(base));
}

TEST(HTTPFileProvider, TheBaseURLEndsInASlashAndSettingsStartAtTheirDefaults) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"http://host/dav", "http://host/dav/"},
        {"http://host/dav/", "http://host/dav/"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = std::make_shared<TestWebProvider>(c.given ? URL::string(*c.given) : std::nullopt);
        // An assertion rather than an expectation, because the line that compares the text
        // dereferences the stored URL.
        ASSERT_EQ(p->baseURL().has_value(), c.stored.has_value());
        if (c.stored) {
            EXPECT_EQ(p->baseURL()->absoluteString(), *c.stored);
        }
    }
    auto p = provider("http://host/");
    EXPECT_FALSE(p->useCache());
    EXPECT_TRUE(p->validatingCache());
    EXPECT_FALSE(p->showHiddenFiles());
    EXPECT_EQ(p->semaphoreTimeOut(), 30);
    EXPECT_EQ(p->dispatch_queue()->label(), "FileProvider.TestWeb");
    EXPECT_TRUE(p->dispatch_queue()->isConcurrent());
    EXPECT_EQ(p->operation_queue()->name(), "FileProvider.TestWeb.Operation");
    EXPECT_TRUE(p->serverTrustPolicy().evaluates())
        << "certificates are checked unless a source says otherwise";
}

TEST(HTTPFileProvider, TheSessionIsMadeOnceWithAUUIDAndItsHandlerTables) {
    auto p = provider("http://host/");
    auto session = p->session();
    // A second call has to return the same session, since its description is the key under which
    // the handlers are filed.
    EXPECT_EQ(p->session(), session);
    EXPECT_TRUE(UUID::fromString(session->sessionDescription())) << session->sessionDescription();
    EXPECT_EQ(session->delegateOperationQueue(), p->operation_queue());
    EXPECT_EQ(session->delegate(), p->sessionDelegate());
    EXPECT_TRUE(session->configuration().tlsCertificateVerification);
    auto key = session->sessionDescription();
    // Each of the four tables must already hold an entry for the key as soon as the session
    // exists, before any task has started.
    EXPECT_TRUE(taskCompletionHandlers().value(key));
    EXPECT_TRUE(taskDownloadHandlers().value(key));
    EXPECT_TRUE(taskDataHandlers().value(key));
    EXPECT_TRUE(taskResponseHandlers().value(key));

    // A session made elsewhere gets a description, and a delegate of another kind is no
    // session delegate.
    auto plain = URLSession::make();
    p->setSession(plain);
    // An empty description would file such sessions under one common key, so setSession fills it
    // in and registers the tables under it.
    EXPECT_FALSE(plain->sessionDescription().empty());
    EXPECT_FALSE(p->sessionDelegate());
    EXPECT_TRUE(taskCompletionHandlers().value(plain->sessionDescription()));
}

TEST(HTTPFileProvider, ReleaseRemovesTheSessionsTableEntriesAndATornDownProviderWithoutSessionTouchesNone) {
    // The table is shared by the whole process and may hold entries from other tests, so the
    // checks compare with this starting count instead of zero.
    size_t before = taskCompletionHandlers().count();
    { auto unused = provider("http://host/"); }
    EXPECT_EQ(taskCompletionHandlers().count(), before);

    // Declared outside the block because the lookup happens after the provider is gone.
    std::string key;
    {
        auto p = provider("http://host/");
        key = p->session()->sessionDescription();
        EXPECT_EQ(taskCompletionHandlers().count(), before + 1);
    }
    // The session's delegate drops the entries once the session has wound down.
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            // Looks for this one key instead of comparing counts, since sessions of earlier tests
            // may be dropping their entries at the same time.
            return !taskCompletionHandlers().value(key) && !taskDataHandlers().value(key) &&
                   !taskDownloadHandlers().value(key) && !taskResponseHandlers().value(key);
        },
        5));
}

TEST(HTTPFileProvider, ArchivingKeepsTheUserButNeverThePassword) {
    auto p =
        std::make_shared<TestWebProvider>(URL::string("https://host/dav"), URLCredential("anna", "s3cret"));
    p->setUseCache(true);
    auto archive = p->encode();
    std::vector<std::string> keys;
    for (const auto& [key, value] : archive)
        keys.push_back(key);
    // Comparing the whole list of keys means that a newly archived field fails here until it is
    // added on purpose.
    EXPECT_EQ(keys, (std::vector<std::string>{"baseURL", "credential", "useCache", "validatingCache"}));
    // Only the user name stands for the credential, so a provider restored from the archive has no
    // password to go with it.
    EXPECT_EQ(resourceValue<std::string>(archive, "credential"), "anna");
    EXPECT_EQ(resourceValue<URL>(archive, "baseURL")->absoluteString(), "https://host/dav/");
    EXPECT_EQ(resourceValue<bool>(archive, "useCache"), true);
    for (const auto& [key, value] : archive)
        if (auto* text = std::get_if<std::string>(&value)) {
            // Searches each archived string, not just the credential, in case the password slips
            // into another field.
            EXPECT_EQ(text->find("s3cret"), std::string::npos);
        }
}

// A provider that replaces none of the operations a subclass must supply.
class BareProvider : public HTTPFileProvider {
public:
    // Supplying type() is enough to create an instance, so the operations do have bodies in the
    // base class; those bodies stop the program.
    BareProvider() : HTTPFileProvider("Bare", URL::string("http://host/"), std::nullopt, nullptr) {}
    std::string type() const override { return "Bare"; }
};

TEST(HTTPFileProviderDeathTest, AnOperationTheSubclassDidNotSupplyStopsTheProgramAndNamesIt) {
    // The threadsafe style runs the test binary anew for the dying statement. Earlier tests may
    // have left threads running, and a plain fork would copy their held locks but not the threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is a regular expression matched against the child's error output, hence
    // the escaped parentheses.
    EXPECT_DEATH(
        {
            auto p = std::make_shared<BareProvider>();
            p->storageProperties([](std::shared_ptr<VolumeObject>) {});
        },
        "HTTPFileProvider is an abstract class. Please implement storageProperties\\(completionHandler:\\) "
        "in "
        "subclass.");
    // The message names the request builder and not removeItem: the base class implements removal
    // itself and stops when it needs the subclass's request.
    EXPECT_DEATH(
        {
            auto p = std::make_shared<BareProvider>();
            p->removeItem("/a", nullptr);
        },
        "Please implement request\\(for:overwrite:attributes:\\) in subclass.");
}

TEST(HTTPFileProvider, IsReachableAnswersFromStorageOrFromTheRootListing) {
    Peers::requireNginx();
    Peers::publishDirectory();
    auto p = provider(Peers::publishDirectoryURL());
    Await<std::pair<bool, std::optional<NSError>>> listed;
    auto handler = listed.handler();
    // Isreachable reports two values and Await records one, so they are joined into a pair.
    p->isReachable([&](bool reachable, std::optional<NSError> error) { handler({reachable, error}); });
    auto answer = listed.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first) << "a root that lists is reachable";
    EXPECT_FALSE(answer->second);

    // The loopback fake knows no PROPFIND: it answers 400.
    HttpFake fake;
    p = provider(fake.url("/dav/"));
    Await<std::pair<bool, std::optional<NSError>>> failed;
    auto failedHandler = failed.handler();
    p->isReachable([&](bool reachable, std::optional<NSError> error) { failedHandler({reachable, error}); });
    answer = failed.wait();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->first);
    ASSERT_TRUE(answer->second);
    // The server's status comes through as the error code, so a caller can tell a refusal from a
    // server that never answered.
    EXPECT_EQ(answer->second->code, 400);

    // The provider still points at the fake that refuses the listing, so a true answer can only
    // come from the storage figures. The volume holds no values at all; its presence alone is
    // enough.
    p->storage = std::make_shared<VolumeObject>(ResourceValues{});
    Await<std::pair<bool, std::optional<NSError>>> stored;
    auto storedHandler = stored.handler();
    p->isReachable([&](bool reachable, std::optional<NSError> error) { storedHandler({reachable, error}); });
    answer = stored.wait();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first) << "storage figures answer without a listing";
    EXPECT_FALSE(answer->second);
}

} // namespace
