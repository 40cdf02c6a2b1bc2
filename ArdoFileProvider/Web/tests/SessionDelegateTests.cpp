/*
 * Checks how the session delegate answers authentication challenges, hands URL session callbacks
 * to registered handlers, and turns byte counters into progress. Some tests call the delegate
 * directly, with hand-built challenges or tasks that are not started; others run requests against
 * a local test server and wait on an Await for the completion. Handlers live in tables shared by
 * the process, found first by session description and then by task identifier, so a test that
 * registers handlers needs a session key of its own. The later tests cover the same rules over the
 * wire, where they show as request counts, headers and error codes.
 */
#include "ArdoFileProvider/Web/URLRequestHelpers.h"
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/URLSession.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SelfSignedServer.h"

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using D = URLSessionAuthChallengeDisposition;

namespace {

// A failure count of 0 stands for a first challenge and 1 for the one after a rejected attempt.
// The proxy type and the proposed credential keep their defaults; tests that need them set them on
// the returned challenge.
URLAuthenticationChallenge challengeFrom(std::string host, int port, std::string protocol, int failures,
                                         std::string method = NSURLAuthenticationMethodHTTPBasic) {
    URLAuthenticationChallenge challenge;
    challenge.protectionSpace.host = std::move(host);
    challenge.protectionSpace.port = port;
    challenge.protectionSpace.protocol = std::move(protocol);
    challenge.protectionSpace.authenticationMethod = std::move(method);
    challenge.previousFailureCount = failures;
    return challenge;
}

// Each refused row differs from the accepted first row in one property, so a failing row points at
// the check that was lost. The second row also writes the host in capitals, which requires a
// comparison that ignores case.
TEST(SessionDelegate, TheCredentialGoesOnlyToTheProvidersOwnServerAndAtMostTwice) {
    auto provider = std::make_shared<TestWebProvider>(URL::string("https://files.example:8443/dav"),
                                                      URLCredential("anna", "s3cret"));
    auto delegate = std::make_shared<SessionDelegate>(provider);
    // Host, port and protocol match the provider's server here, so only the proxy type can account
    // for the refusal.
    auto proxy = challengeFrom("files.example", 8443, "https", 0);
    proxy.protectionSpace.proxyType = "https";
    struct Case {
        const char* name;
        URLAuthenticationChallenge challenge;
        D expected;
    };
    const Case cases[] = {
        {"first attempt", challengeFrom("files.example", 8443, "https", 0), D::useCredential},
        {"second attempt", challengeFrom("FILES.example", 8443, "https", 1), D::useCredential},
        {"third attempt", challengeFrom("files.example", 8443, "https", 2), D::performDefaultHandling},
        {"another host (a redirect)", challengeFrom("evil.example", 8443, "https", 0),
         D::performDefaultHandling},
        {"another port", challengeFrom("files.example", 443, "https", 0), D::performDefaultHandling},
        {"plain http to the same host", challengeFrom("files.example", 8443, "http", 0),
         D::performDefaultHandling},
        {"a proxy", proxy, D::performDefaultHandling},
        {"server trust",
         challengeFrom("files.example", 8443, "https", 0, NSURLAuthenticationMethodServerTrust),
         D::performDefaultHandling},
    };
    for (const auto& c : cases) {
        auto [disposition, credential] = delegate->answer(c.challenge);
        EXPECT_EQ(disposition, c.expected) << c.name;
        // Default handling has to come without a credential: returning one next to a refusal would
        // still hand the password on.
        EXPECT_EQ(credential.has_value(), c.expected == D::useCredential) << c.name;
        if (credential) {
            EXPECT_EQ(credential->password, "s3cret") << c.name;
        }
    }

    // A new credential on the provider reaches the next challenge.
    provider->setCredential(URLCredential("anna", "changed"));
    // The delegate is the same object as before, so changing the credential needs neither a new
    // delegate nor a new session.
    EXPECT_EQ(delegate->answer(challengeFrom("files.example", 8443, "https", 0)).second->password, "changed");

    // Without a stored credential only the proposed one, once.
    provider->setCredential(std::nullopt);
    auto proposed = challengeFrom("files.example", 8443, "https", 0);
    proposed.proposedCredential = URLCredential("from", "url");
    EXPECT_EQ(delegate->answer(proposed).first, D::useCredential);
    EXPECT_EQ(delegate->answer(proposed).second->user, "from");
    // One earlier failure already rules out a proposed credential, whereas the stored one above is
    // still used at a count of 1.
    proposed.previousFailureCount = 1;
    EXPECT_EQ(delegate->answer(proposed).first, D::performDefaultHandling);

    // A provider that is gone sends nothing to anyone.
    auto orphan = std::make_shared<SessionDelegate>(std::weak_ptr<FileProviderOperations>());
    // The delegate has a credential of its own at this point, so the refusal can only come from
    // the missing provider, not from having nothing to send.
    orphan->setCredential(URLCredential("x", "y"));
    EXPECT_EQ(orphan->answer(challengeFrom("files.example", 8443, "https", 0)).first,
              D::performDefaultHandling);
}

TEST(SessionDelegate, ConcurrentRegistrationsOfOneSessionAreAllKept) {
    std::string session = "concurrent-" + std::to_string(getpid());
    prepareHandlerTables(session);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &session] {
            // Thread t registers the identifiers t * 1000 to t * 1000 + 99, so no two threads use
            // the same one. Thread 7 covers 7000 to 7099, and 8 threads with 100 entries each give
            // the 800 expected below; a lost update would make the count smaller.
            for (uint64_t i = 0; i < 100; ++i)
                setTaskHandler<TaskDataHandler>(taskDataHandlers(), session, t * 1000 + i,
                                                [](const Data&) {});
        });
    // The threads refer to the local session string and write to the table, so all of them must
    // have ended before the table is counted.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(taskDataHandlers().value(session)->size(), 800u);
    // 7099 is the last identifier of the last thread. Taking a handler removes its entry, which is
    // what keeps a callback that arrives twice from running it twice.
    EXPECT_TRUE(takeTaskHandler(taskDataHandlers(), session, 7099));
    EXPECT_FALSE(takeTaskHandler(taskDataHandlers(), session, 7099)) << "taken once";
    removeHandlerTables(session);
    // The session's whole entry is gone, so the lookup gives nothing instead of an empty table.
    EXPECT_FALSE(taskDataHandlers().value(session));
}

// Drives the delegate's callbacks directly with a real session's (unstarted) tasks.
class DelegateCallbacksTest : public ::testing::Test {
protected:
    // The log is attached before any callback is driven, so that no notice is missed. The key is
    // the session's own description, the name under which the delegate looks up this session's
    // handlers.
    void SetUp() override {
        log->watch(provider);
        session = provider->session();
        delegate = provider->sessionDelegate();
        key = session->sessionDescription();
    }
    // The description holds the operation as JSON, and the delegate decides from it whether to
    // report progress. The task is not resumed, so the byte counts the delegate sees are the ones
    // a test passes in.
    std::shared_ptr<URLSessionTask> task(const std::string& description = {}) {
        auto made = session->uploadTask(URLRequest(*URL::string("http://127.0.0.1:9/x")), Data("x"));
        made->setTaskDescription(description);
        return made;
    }

    std::shared_ptr<TestWebProvider> provider =
        std::make_shared<TestWebProvider>(URL::string("http://127.0.0.1:9/"));
    std::shared_ptr<DelegateLog> log = std::make_shared<DelegateLog>();
    std::shared_ptr<URLSession> session;
    std::shared_ptr<SessionDelegate> delegate;
    std::string key;
};

TEST_F(DelegateCallbacksTest, UploadFractionsCountEarlierPartsAndOnlyUploadsReport) {
    auto withParts =
        task(R"({"type":"Modify","source":"/movie.mkv","uploadedBytes":1000,"totalBytes":5000})");
    // The description records 1000 of 5000 bytes as already uploaded. This task has sent 500 more,
    // so the fraction is (1000 + 500) / 5000 = 0.3. The last argument, this part's own size of
    // 1000, must not be the divisor, or the bar would jump back with every part.
    delegate->didSendBodyData(*session, *withParts, 500, 500, 1000);
    auto fractions = log->reported();
    ASSERT_EQ(fractions.size(), 1u);
    EXPECT_FLOAT_EQ(fractions[0], 0.3f);

    // Work done on the server (move, delete, copy from a remote path), the creation of a folder,
    // marked by the trailing slash, and two descriptions that hold no operation at all. The last
    // two must be ignored without an error.
    const char* silent[] = {
        R"({"type":"Move","source":"/a","dest":"/b"})",
        R"({"type":"Delete","source":"/a"})",
        R"({"type":"Copy","source":"/remote/a","dest":"/b"})",
        R"({"type":"Create","source":"/folder/"})",
        "not json",
        "",
    };
    for (const char* description : silent)
        delegate->didSendBodyData(*session, *task(description), 10, 10, 100);
    EXPECT_EQ(log->reported().size(), 1u) << "only uploads of files and data report";

    delegate->didSendBodyData(*session, *task(R"({"type":"Copy","source":"file:///tmp/a","dest":"/b"})"), 25,
                              25, 100);
    fractions = log->reported();
    ASSERT_EQ(fractions.size(), 2u);
    EXPECT_FLOAT_EQ(fractions[1], 0.25f);
}

TEST_F(DelegateCallbacksTest, ResponseAndDownloadClosuresRunOnceAndCompletionReachesOnlyFailures) {
    auto data = task();
    int responses = 0;
    setTaskHandler<TaskResponseHandler>(taskResponseHandlers(), key, data->taskIdentifier(),
                                        [&](const HTTPURLResponse&) { ++responses; });
    std::vector<URLSessionResponseDisposition> answers;
    HTTPURLResponse response(*URL::string("http://127.0.0.1:9/x"), 200);
    // The cast holds because an upload task is a kind of data task; the fixture's helper returns
    // only the common base type.
    auto& dataTask = static_cast<URLSessionDataTask&>(*data);
    delegate->didReceiveResponse(*session, dataTask, response, [&](auto d) { answers.push_back(d); });
    // The first call has used up the handler, but this one must still answer with allow. A session
    // waits for the disposition before it delivers the body, so a callback left without an answer
    // would stall the task.
    delegate->didReceiveResponse(*session, dataTask, response, [&](auto d) { answers.push_back(d); });
    EXPECT_EQ(responses, 1);
    EXPECT_EQ(answers, (std::vector<URLSessionResponseDisposition>(2, URLSessionResponseDisposition::allow)));

    // A failed task leaves no entry behind in any table.
    setTaskHandler<TaskDownloadHandler>(taskDownloadHandlers(), key, data->taskIdentifier(),
                                        [](const URL&) {});
    setTaskHandler<TaskDataHandler>(taskDataHandlers(), key, data->taskIdentifier(), [](const Data&) {});
    std::optional<NSError> seen;
    int completions = 0;
    setTaskHandler<TaskCompletionHandler>(taskCompletionHandlers(), key, data->taskIdentifier(),
                                          [&](std::optional<NSError> e) { seen = e, ++completions; });
    // The first call takes the completion handler, so the repeated failure finds none and the
    // count stays at 1.
    delegate->didComplete(*session, *data, NSError(NSURLErrorDomain, NSURLErrorTimedOut));
    delegate->didComplete(*session, *data, NSError(NSURLErrorDomain, NSURLErrorTimedOut));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(seen->code, NSURLErrorTimedOut);
    // The session's tables themselves remain, as other tasks may still use them; only this task's
    // entries are gone. The response handler already left when it ran.
    EXPECT_TRUE(taskDownloadHandlers().value(key)->empty());
    EXPECT_TRUE(taskDataHandlers().value(key)->empty());
    EXPECT_TRUE(taskResponseHandlers().value(key)->empty());
}

TEST(SessionDelegateProgress, CountersDriveTheProgressWithThroughputAndAnEstimateOnlyForAKnownSize) {
    HttpFake fake;
    auto trickle = HttpFake::Response::bytes(std::string(60000, 't'));
    // 60000 bytes at 100000 bytes per second take about 0.6 seconds, which leaves time for the
    // counters to change while the transfer runs.
    trickle.bytesPerSecond = 100000;
    fake.route("/sized", trickle);
    auto unsized = trickle;
    // A chunked reply carries no Content-Length, so its size is unknown until it ends. The total
    // then stays at -1 and there is nothing to estimate a remaining time from.
    unsized.framing = HttpFake::Framing::chunked;
    fake.route("/unsized", unsized);
    auto provider = std::make_shared<TestWebProvider>(URL::string(fake.url("/")));
    struct Case {
        std::string path;
        bool knownSize;
    };
    for (const auto& c : {Case{"/sized", true}, Case{"/unsized", false}}) {
        Await<Result<Data>> done;
        auto progress = provider->contents(c.path, 0, -1, done.handler());
        auto result = done.wait();
        ASSERT_TRUE(result && result->ok()) << c.path;
        EXPECT_EQ(progress->completedUnitCount(), 60000) << c.path;
        EXPECT_EQ(progress->totalUnitCount(), c.knownSize ? 60000 : -1) << c.path;
        auto throughput = progress->userInfoValue<double>(NSProgressThroughputKey);
        ASSERT_TRUE(throughput) << c.path;
        EXPECT_GT(*throughput, 0);
        // The pacing suggests about 1e5, so the bound leaves a factor of ten for timing.
        EXPECT_LT(*throughput, 1e6) << "bytes over seconds, for a body sent at 100 kB/s";
        auto remaining = progress->userInfoValue<double>(NSProgressEstimatedTimeRemainingKey);
        EXPECT_EQ(remaining.has_value(), c.knownSize) << c.path;
        if (remaining) {
            EXPECT_GE(*remaining, 0.0);
        }
        EXPECT_EQ(provider->sessionDelegate()->observedTaskCount(), 0u) << "observers end with their task";
    }
}

// Both rows send the same DELETE, which the server would answer with 204, so the policy alone
// decides between failure and success.
TEST(SessionDelegateTrust, ASelfSignedServerIsRefusedUnlessTheSourceTurnsEvaluationOff) {
    SelfSignedServer server({{"DELETE", "/secret", 204, ""}});
    ASSERT_TRUE(server.ready()) << "could not make a certificate with the openssl command";
    struct Case {
        ServerTrustPolicy policy;
        long expectedCode; // 0: success
    };
    for (const auto& c :
         {Case{ServerTrustPolicy::performDefaultEvaluation(), NSURLErrorServerCertificateUntrusted},
          Case{ServerTrustPolicy::disableEvaluation(), 0}}) {
        // Each row gets a new provider, so a connection or trust decision of the first row cannot
        // carry over to the second.
        auto provider =
            std::make_shared<TestWebProvider>(URL::string(server.url("/")), URLCredential("anna", "pw"));
        provider->setServerTrustPolicy(c.policy);
        Await<std::optional<NSError>> done;
        provider->deleteItem("secret", done.handler());
        // The outer optional tells whether a completion came at all, the inner one holds its
        // error. Both have to be looked at, since an empty inner value means success.
        auto outcome = done.wait();
        ASSERT_TRUE(outcome);
        if (c.expectedCode == 0) {
            EXPECT_FALSE(*outcome);
        } else {
            ASSERT_TRUE(*outcome);
            EXPECT_EQ((*outcome)->code, c.expectedCode);
        }
    }
}

} // namespace

namespace {

// The counts include a first request without credentials. The right password needs 2: the bare
// request and the accepted one. The wrong one makes 3: the bare request and two attempts, after
// which the 401 reply is reported as the error.
TEST(SessionDelegateChallenge, AWrongPasswordIsTriedTwiceThenTheFailureIsTheProvidersRecord) {
    HttpFake fake;
    auto guarded = HttpFake::Response::withStatus(204);
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    fake.route("/file", guarded);
    struct Case {
        const char* password;
        std::optional<long> code;
        size_t requests;
    };
    for (const auto& c : {Case{"s3cret", std::nullopt, 2}, Case{"wrong", 401, 3}}) {
        // One server serves both rows, so its log is emptied to make the counts, and the request
        // at index 0, belong to the current row.
        fake.clearLog();
        auto provider =
            std::make_shared<TestWebProvider>(URL::string(fake.url("/")), URLCredential("anna", c.password));
        Await<std::optional<NSError>> done;
        provider->deleteItem("/file", done.handler());
        auto outcome = done.wait();
        ASSERT_TRUE(outcome) << c.password;
        EXPECT_EQ(outcome->has_value(), c.code.has_value()) << c.password;
        if (*outcome) {
            EXPECT_EQ((*outcome)->code, *c.code);
            // The domain shows that the last 401 went through the provider's serverError and did
            // not surface as a loading error of the session.
            EXPECT_EQ((*outcome)->domain, "FileProviderTestWebError");
        }
        EXPECT_EQ(fake.requestCount("/file"), c.requests) << c.password;
        EXPECT_EQ(fake.requests("/file")[0].header("Authorization"), "")
            << "nothing sent before the server asks";
    }
}

} // namespace

namespace {

// The provider's token goes to its own server only: a request built from a hostile path
// stays there, and a redirect to another origin (here another port) arrives without it.
TEST(ProviderCredentials, ATokenStaysWithTheBaseOrigin) {
    // The two servers share a host but listen on different ports, which is enough to make them
    // separate origins.
    HttpFake other;
    other.route("/steal", HttpFake::Response::text("elsewhere"));
    HttpFake fake;
    fake.route("/dav/moved", HttpFake::Response::redirect(other.url("/steal")));
    fake.route("/dav/127.0.0.1/steal", HttpFake::Response::text("inside"));
    auto provider = std::make_shared<TestWebProvider>(URL::string(fake.url("/dav/")));
    for (const char* path : {"/moved", "///127.0.0.1/steal"}) {
        URLRequest request(provider->url(path));
        // The token travels in the password field with no user name, and the OAuth 2 type turns it
        // into "Bearer secret-token".
        setAuthorization(request, URLCredential(std::nullopt, std::string("secret-token")),
                         URLRequestAuthenticationType::oAuth2);
        Await<std::optional<NSError>> done;
        // The request runs on the shared session, not on the provider's, so the provider's
        // delegate has no part in what happens at the redirect.
        URLSession::shared()
            ->dataTask(request, [&](auto, auto, std::optional<NSError> error) { done.handler()(error); })
            ->resume();
        auto outcome = done.wait();
        ASSERT_TRUE(outcome) << path;
        EXPECT_FALSE(*outcome) << path;
    }
    ASSERT_EQ(fake.requests("/dav/moved").size(), 1u);
    EXPECT_EQ(fake.requests("/dav/moved")[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(fake.requests("/dav/127.0.0.1/steal").size(), 1u);
    // One request here proves that the redirect was followed, so the missing header is not merely
    // the result of a request that never came.
    ASSERT_EQ(other.requests("/steal").size(), 1u);
    EXPECT_EQ(other.requests("/steal")[0].header("Authorization"), "");
}

} // namespace
