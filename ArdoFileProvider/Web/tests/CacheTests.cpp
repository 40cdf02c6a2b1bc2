/*
 * Checks when a GET is answered from the URL cache and when it goes to the network, by counting
 * the GETs and HEADs that reach a loopback HTTP server. The cache tests load a document once to
 * fill the cache, change what the server would answer, load again, and tell from the returned text
 * which copy was used. The server's route closure and the test bodies share the served content, so
 * both go through the fixture's mutex. Two further tests go another way: one lets nginx supply the
 * validators, and one reads the description that a session task carries.
 */
#include "ArdoFileProvider/Web/tests/Await.h"
#include "ArdoFileProvider/Web/tests/TestWebProvider.h"
#include "tests/support/HttpFake.h"
#include "tests/support/Peers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using Answer = std::tuple<std::optional<Data>, std::optional<HTTPURLResponse>, std::optional<NSError>>;

// Turns the asynchronous data task into a blocking call. A reported error and a wait that runs out
// both give "error", and an answer without data gives an empty string, so either shows up as a
// text mismatch. The HTTP status is not looked at here.
std::string load(HTTPFileProvider& provider, const std::string& url,
                 std::optional<FileOperationType> operation = std::nullopt) {
    Await<Answer> done;
    auto handler = done.handler();
    // The task completes with three values while Await records one, so the lambda packs them into
    // an Answer tuple.
    provider.runDataTask(
        URLRequest(*URL::string(url)), operation,
        [handler](std::optional<Data> d, std::optional<HTTPURLResponse> r, std::optional<NSError> e) {
            handler({d, r, e});
        });
    auto answer = done.wait();
    if (!answer || std::get<2>(*answer)) return "error";
    return std::get<0>(*answer) ? std::get<0>(*answer)->toString() : "";
}

// A document whose validators the test controls, and whose GETs and HEADs it counts.
class CacheTest : public ::testing::Test {
protected:
    // Each test gets its own server, provider and cache, so no stored answer or logged request
    // carries over from another test.
    void SetUp() override {
        fake.route("/doc", [this](const HttpFake::Request& request) {
            std::unique_lock lock(mutex);
            auto response = HttpFake::Response::text(request.method == "HEAD" ? "" : content);
            // GET and HEAD carry the same validators. That lets a HEAD tell the provider what a
            // GET would bring now, without the body.
            for (auto& header : validators)
                response.headers.push_back(header);
            auto delay = headDelay;
            // The delay is copied and the mutex released before the sleep, or a late HEAD would
            // block a test that calls serve in the meantime.
            lock.unlock();
            // A HEAD has no body to hold back: the answer itself is late.
            if (request.method == "HEAD") std::this_thread::sleep_for(delay);
            return response;
        });
        provider =
            std::make_shared<TestWebProvider>(URL::string(fake.url("/")), std::nullopt, URLCache::make());
    }
    // Counts what the log holds for /doc, so a test that loops over cases has to clear the log
    // between them. Each comparison adds 1 or 0.
    size_t count(const std::string& method) {
        size_t n = 0;
        for (const auto& request : fake.requests("/doc"))
            n += request.method == method;
        return n;
    }
    // Replaces text and validators under one lock, so no request sees the new text with the old
    // ETag.
    void serve(std::string text, std::vector<std::pair<std::string, std::string>> headers) {
        std::lock_guard lock(mutex);
        content = std::move(text);
        validators = std::move(headers);
    }

    HttpFake fake;
    std::mutex mutex;
    std::string content = "v1";
    std::vector<std::pair<std::string, std::string>> validators;
    std::chrono::milliseconds headDelay{0};
    std::shared_ptr<TestWebProvider> provider;
};

TEST_F(CacheTest, WithoutUseCacheEveryRequestGoesToTheNetwork) {
    serve("v1", {{"ETag", "\"a\""}});
    EXPECT_EQ(load(*provider, fake.url("/doc")), "v1");
    // The ETag stays the same while the text changes. A provider that consulted the cache here
    // would find a matching validator and return v1.
    serve("v2", {{"ETag", "\"a\""}});
    EXPECT_EQ(load(*provider, fake.url("/doc")), "v2");
    EXPECT_EQ(count("GET"), 2u);
    EXPECT_EQ(count("HEAD"), 0u);
}

TEST_F(CacheTest, WithoutValidationACachedAnswerComesAtOnce) {
    serve("v1", {});
    // This load runs with useCache still off and stores its answer all the same: the setting
    // governs reading from the cache, not filling it.
    load(*provider, fake.url("/doc"));
    provider->setUseCache(true);
    provider->setValidatingCache(false);
    serve("v2", {});
    EXPECT_EQ(load(*provider, fake.url("/doc")), "v1");
    // One request in total is the GET that filled the cache, so the second load sent neither a GET
    // nor a HEAD.
    EXPECT_EQ(fake.requests("/doc").size(), 1u);
}

TEST_F(CacheTest, AHEADDecidesWhetherTheCachedAnswerStillHolds) {
    provider->setUseCache(true);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> cachedWith, serverNow;
        bool cachedAnswerUsed;
        size_t heads;
    };
    // With a cached ETag "a" and a server now at "b", one HEAD is sent, the values differ and the
    // text is "fresh". With no validators there is nothing to compare, so the document is fetched
    // again without a HEAD.
    const Case cases[] = {
        {"same ETag", {{"ETag", "\"a\""}}, {{"ETag", "\"a\""}}, true, 1},
        {"changed ETag", {{"ETag", "\"a\""}}, {{"ETag", "\"b\""}}, false, 1},
        {"same Last-Modified",
         {{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}},
         {{"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}},
         true,
         1},
        {"no validators at all", {}, {}, false, 0},
    };
    for (const auto& c : cases) {
        // The cases share one provider and one server. Without clearing both cache and log, an
        // earlier case would supply the cached answer or add to the HEAD count.
        provider->cache()->removeAllCachedResponses();
        fake.clearLog();
        serve("cached", c.cachedWith);
        // Filling the cache with useCache off keeps this load from sending a HEAD of its own,
        // which would spoil the count below.
        provider->setUseCache(false);
        load(*provider, fake.url("/doc"));
        provider->setUseCache(true);
        serve("fresh", c.serverNow);
        EXPECT_EQ(load(*provider, fake.url("/doc")), c.cachedAnswerUsed ? "cached" : "fresh") << c.name;
        EXPECT_EQ(count("HEAD"), c.heads) << c.name;
    }
}

TEST_F(CacheTest, AHEADThatDoesNotAnswerInTimeSendsTheRequest) {
    serve("cached", {{"ETag", "\"a\""}});
    URLSessionConfiguration quick;
    // The new session takes over the provider's cache; with another one the second load would find
    // nothing stored and never reach the HEAD.
    quick.urlCache = provider->cache();
    quick.timeoutIntervalForRequest = 0.3;
    auto delegate = std::make_shared<SessionDelegate>(provider);
    provider->setSession(URLSession::make(quick, delegate, provider->operation_queue()));
    load(*provider, fake.url("/doc"));
    provider->setUseCache(true);
    // The ETag still matches, so a HEAD answered in time would have kept "cached". Getting "fresh"
    // shows that the timeout decided.
    serve("fresh", {{"ETag", "\"a\""}});
    {
        std::lock_guard lock(mutex);
        headDelay = 1500ms;
    }
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(load(*provider, fake.url("/doc")), "fresh");
    // The HEAD is held for 1500 ms and the request timeout is 300 ms. A load that sat out the
    // whole HEAD would take at least 1500 ms and miss the 1400 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms)
        << "the wait was not bounded by the timeout";
}

TEST_F(CacheTest, NginxValidatorsServeTheCachedListing) {
    Peers::requireNginx();
    // The process id in the name keeps test runs that share the publish directory from overwriting
    // each other's file.
    auto file = fs::path(Peers::publishDirectory()) / ("cached-" + std::to_string(getpid()) + ".txt");
    std::ofstream(file) << "first";
    auto url = Peers::publishDirectoryURL() + "/" + file.filename().string();
    auto p = std::make_shared<TestWebProvider>(URL::string(Peers::publishDirectoryURL()), std::nullopt,
                                               URLCache::make());
    EXPECT_EQ(load(*p, url), "first");
    p->setUseCache(true);
    EXPECT_EQ(load(*p, url), "first") << "nginx's ETag and Last-Modified still match";
    std::ofstream(file) << "second, longer";
    // Another second on the clock, as a later edit would have.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::hours(1));
    EXPECT_EQ(load(*p, url), "second, longer") << "a changed file is fetched again";
}

// Notes the description of every task that meets a challenge.
class DescriptionSpy : public SessionDelegate {
public:
    using SessionDelegate::didReceiveChallenge;
    using SessionDelegate::SessionDelegate;
    // Copies the description under the lock, then releases it before the base class answers the
    // challenge. The base call is needed: without it the completion would never run and the load
    // would hang until its wait ends.
    void didReceiveChallenge(URLSession& session, URLSessionTask& task,
                             const URLAuthenticationChallenge& challenge,
                             URLSessionChallengeCompletion completion) override {
        {
            std::lock_guard lock(mutex);
            descriptions.push_back(task.taskDescription());
        }
        SessionDelegate::didReceiveChallenge(session, task, challenge, std::move(completion));
    }
    std::mutex mutex;
    std::vector<std::string> descriptions;
};

TEST_F(CacheTest, ATaskCarriesTheOperationItServesAndIsAnsweredWithTheProvidersCredential) {
    auto guarded = HttpFake::Response::text("inside");
    guarded.basicUser = "anna";
    guarded.basicPassword = "s3cret";
    // The request that load builds has no Authorization header, so the server has to challenge,
    // and the text "inside" comes back only once the provider's credential has answered.
    fake.route("/a", guarded);
    provider->setCredential(URLCredential("anna", "s3cret"));
    auto spy = std::make_shared<DescriptionSpy>(provider);
    provider->setSession(URLSession::make({}, spy, provider->operation_queue()));
    EXPECT_EQ(load(*provider, fake.url("/a"), FileOperationType::modify("/a")), "inside");
    std::lock_guard lock(spy->mutex);
    ASSERT_EQ(spy->descriptions.size(), 1u);
    // The operation travels as JSON text in the task's description. Reading it back and comparing
    // shows that nothing was lost on the way; the request itself is a plain GET, whatever the
    // operation says.
    auto operation = FileOperationType::fromJSONText(spy->descriptions[0]);
    ASSERT_TRUE(operation) << spy->descriptions[0];
    EXPECT_EQ(*operation, FileOperationType::modify("/a"));
}

} // namespace
