// The resolver of the app's own hosts against its loopback fakes: the signed DNS-over-HTTPS
// service, the metadata proxy (the test image's probe, and lookups through the cached address),
// TMDB's image host and the mirror. Passes are started through the network monitor's test
// source, as a change of network starts them in the app.
#include "Corvane_iOS/SharedUI/ImageHandler.h"
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/ImageDownloader.h"
#include "Corvane_iOS/App/Foundation/NetworkInfoDetector.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/TMDBImageResource.h"
#include "Corvane_iOS/App/Launch/AppNetworkServices.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/tests/ScrapperTestSupport.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLError.h"
#include "Platform/Network/NWPathMonitor.h"
#include "Platform/Network/NWPathSource.h"
#include "tests/support/DNSOverHTTPSFake.h"
#include "tests/support/TMDBImageHostFake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

using Response = DriveFake::Response;

// The mirror keeps the default host name, which the resolver's target list was fixed with; the
// fakes' ports ride in the settings.
const std::string mirrorName = AppConstants::Defaults::tmdbImageMirrorHost;
// The probe's JSON and the image host's route are both built from this one path, so the URL the
// resolver derives from the probe is the one the fake serves. The leading slash matters, as the
// path is appended directly to "/t/p/original".
const char* const poster = "/1pdfLvkbY9ohJlCjQH2CZjjYVvJ.jpg";

// One asynchronous answer, waited for.
template <class Value> struct Outcome {
    // Guards value and count, because the callback may run on another thread than the waiting
    // test.
    std::mutex mutex;
    std::condition_variable came;
    std::optional<Value> value;
    int count = 0;
    // The returned callback holds a bare pointer to this object, so the outcome has to outlive the
    // call it is handed to. The tests ensure this by waiting before the object leaves its scope.
    std::function<void(Value)> take() {
        return [this](Value v) {
            std::lock_guard lock(mutex);
            // Only the first answer is kept, and later ones merely raise the count. Answers of
            // true and then false leave value at true and count at 2.
            if (++count == 1) value = std::move(v);
            came.notify_all();
        };
    }
    // Gives an empty optional when nothing came within 60 seconds. The value is copied out, so a
    // second wait returns the same answer.
    std::optional<Value> wait() {
        std::unique_lock lock(mutex);
        // Waits on the count and not on the value, so an answer that is itself empty still ends
        // the wait. With Outcome<std::optional<URL>>, an outer optional without a value means no
        // answer, while one holding an empty optional means the answer was "no URL".
        came.wait_for(lock, std::chrono::seconds(60), [&] { return count > 0; });
        return value;
    }
};

// The counterpart of Outcome for callbacks that carry no value. The same rule of lifetime holds,
// since take() captures this.
struct Done {
    std::mutex mutex;
    std::condition_variable came;
    bool done = false;
    std::function<void()> take() {
        return [this] {
            std::lock_guard lock(mutex);
            done = true;
            came.notify_all();
        };
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // The predicate form returns the predicate's value when time runs out, so false means that
        // the callback did not come in 60 seconds. A callback that ran before the wait began makes
        // it return at once.
        return came.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }
};

// The resolver is a singleton and the fakes live as long as the program, so state would pass from
// one test to the next. SetUp therefore puts the cache, the slow flag and the settings into a
// known state, and TearDown puts back what other tests of the program depend on.
class DNSResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        proxy = &sharedScrapperProxy();
        ASSERT_TRUE(doh.ready() && tmdb.ready() && mirror.ready());
        // The tests expect exact counts, such as one query for the mirror, so these three fakes
        // start each test reset. The shared proxy is not reset here, which is why tests that count
        // its probes first take the count so far.
        doh.reset();
        tmdb.reset();
        mirror.reset();
        // The folder carries the running test's name, for example
        // "dns-AFastTmdbHostKeepsImagesThere", so each test writes its log files to its own place.
        folder = freshFolder(std::string("dns-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The captured log is how the tests learn that a pass or an image test has ended, so it
        // must be in place before the resolver does any work.
        CXLogger::configure({systemLog, folder + "/logs"});
        // The fakes are reached over https with certificates from their own authority. Without
        // this trust the handshakes would fail before any answer was seen.
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        set(AppConstants::kHttpDNSResolverAddress, doh.address());
        set(AppConstants::kHttpDNSAccountId, DNSOverHTTPSFake::accountId());
        set(AppConstants::kHttpDNSAccessKeyId, DNSOverHTTPSFake::accessKeyId());
        set(AppConstants::kHttpDNSAccountSecret, DNSOverHTTPSFake::accountSecret());
        set(AppConstants::kTmdbImageHost, tmdb.host());
        set(AppConstants::kTmdbImageMirrorHost, mirror.host());
        // The proxy's name resolves nowhere here: the test image's probe, which may run before
        // a pass has cached the proxy, reaches it through this entry.
        cache(proxy->hostName(), std::string("127.0.0.1"));
        // With no address for the mirror, tmdbImageHost() answers with host names until a test or
        // a pass fills the entry.
        cache(mirrorName, std::nullopt);
        resolver.isTmdbImageAccessSlow = false;
        token = NotificationCenter::defaultCenter()->addObserver(
            kHomeResourceChanged, nullptr, nullptr, [this](const Notification&) { ++homeResourceChanges; });
    }
    void TearDown() override {
        // The observer's block captures this fixture, so it has to be removed before the fixture
        // is destroyed.
        NotificationCenter::defaultCenter()->removeObserver(token);
        // The program's other tests reach the proxy through this entry.
        cache(proxy->hostName(), std::string("127.0.0.1"));
        cache(mirrorName, std::nullopt);
        resolver.isTmdbImageAccessSlow = false;
        // The same six keys that SetUp wrote, each set to an empty optional, so that no later test
        // is pointed at these fakes' addresses and ports.
        for (const char* key : {AppConstants::kHttpDNSResolverAddress, AppConstants::kHttpDNSAccountId,
                                AppConstants::kHttpDNSAccessKeyId, AppConstants::kHttpDNSAccountSecret,
                                AppConstants::kTmdbImageHost, AppConstants::kTmdbImageMirrorHost})
            CXDefaults::set(std::optional<std::string>(), key);
        // Tests of this fixture give the shared proxy their own probe answers. The 404 replaces
        // the last of them, so a probe started later in the program finds no poster.
        proxy->serve("GET", "movie/693134", Response::withStatus(404));
        CXLogger::flush();
        CXLogger::reset();
    }
    static void set(const char* key, const std::string& value) {
        CXDefaults::set(std::optional<std::string>(value), key);
    }
    // Passing std::nullopt puts the host in the state it has before any pass. On return the entry
    // is in force, so a test may read it or start a pass at once.
    void cache(const std::string& host, std::optional<std::string> address) {
        resolver.resolvedCached->set(host, std::move(address));
        resolver.resolvedCached->get(host); // runs after the barrier write
    }
    std::optional<std::string> cached(const std::string& host) { return resolver.resolvedCached->get(host); }
    // Flushes first, because a line that is still on its way to the system log would otherwise be
    // missed.
    std::string logText() {
        CXLogger::flush();
        return systemLog->text();
    }
    bool logged(const std::string& text) { return logText().find(text) != std::string::npos; }
    // Each search starts one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". The log lines searched for here do not overlap themselves.
    size_t timesLogged(const std::string& text) {
        std::string all = logText();
        size_t count = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }
    // The probe's answer: the test movie with its poster.
    void probeAnswers(const std::string& body) { proxy->serve("GET", "movie/693134", Response::json(body)); }
    // Code 0 has to be a number and poster_path a path for the resolver to accept the answer.
    // NoTestImageMeansNormalAccess goes through the variants it turns down.
    void probeFindsThePoster() {
        probeAnswers(std::string(R"({"code":0,"msg":"ok","data":{"id":693134,"poster_path":")") + poster +
                     R"("}})");
    }
    std::string originalPosterPath() const { return std::string("/t/p/original") + poster; }
    // Runs one pass and waits for its end, where true leaves the image test out. A pass that never
    // ends returns false but also records a failure, so a test that expects false cannot succeed
    // on a timeout.
    bool pass(bool skipSpeedTest) {
        Outcome<bool> outcome;
        resolver.resolverDomains(skipSpeedTest, outcome.take());
        auto result = outcome.wait();
        EXPECT_TRUE(result.has_value()) << "the pass never ended";
        return result.value_or(false);
    }
    // ASSERT_TRUE leaves only this helper. After a timeout the calling test goes on, though it is
    // already marked as failed.
    void imageTest() {
        Done done;
        resolver.testTmdbImageLoadingSpeed(done.take());
        ASSERT_TRUE(done.wait()) << "the image test never ended";
    }

    DNSResolver& resolver = DNSResolver::shared();
    ScrapperProxyFake* proxy = nullptr;
    // One set for the whole program, made on first use: a server's end waits out its clients'
    // open connections.
    static DNSOverHTTPSFake& dohFake() {
        static auto* fake = new DNSOverHTTPSFake();
        return *fake;
    }
    // The name only selects which fake is returned. Both are created on the first call, whichever
    // is asked for, and the mirror's is built with mirrorName whatever name was passed.
    static TMDBImageHostFake& imageHostFake(const std::optional<std::string>& name) {
        static auto* tmdb = new TMDBImageHostFake();
        static auto* mirror = new TMDBImageHostFake(mirrorName);
        return name ? *mirror : *tmdb;
    }
    DNSOverHTTPSFake& doh = dohFake();
    TMDBImageHostFake& tmdb = imageHostFake(std::nullopt);
    TMDBImageHostFake& mirror = imageHostFake(mirrorName);
    std::string folder;
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    NotificationToken token;
    // Atomic because the notification may be posted from another thread than the one on which the
    // test reads the count.
    std::atomic<int> homeResourceChanges = 0;
};

TEST_F(DNSResolverTest, TheTargetsAreTheProxyAndTheMirrorByName) {
    // Targets are plain host names without ports, the same form as the cache's keys. The
    // comparison also fixes their order, proxy first.
    EXPECT_EQ(resolver.resolverTargets(), (std::vector<std::string>{proxy->hostName(), mirrorName}));
    // Before any pass: host names everywhere.
    cache(proxy->hostName(), std::nullopt);
    EXPECT_EQ(ScrapperServerApiV2::shared()->apiBaseURL(), "https://" + proxy->apiHost() + "/api/v2/tmdb/");
    EXPECT_EQ(tmdbImageHost(), tmdb.host());
    // The flag alone moves images to the mirror. With no cached address the mirror's configured
    // host is used, port included.
    resolver.isTmdbImageAccessSlow = true;
    EXPECT_EQ(tmdbImageHost(), mirror.host());
}

// What the network monitor's updates start: one pass per change of interface type, through
// the app's own services.
TEST_F(DNSResolverTest, ANetworkChangeStartsOnePassThatCachesBothHosts) {
    doh.answer(proxy->hostName(), {"127.0.0.1"});
    doh.answer(mirrorName, {"127.0.0.1", "203.0.113.9"});
    probeFindsThePoster();
    tmdb.serve(originalPosterPath(), Response::text("poster bytes"));
    const size_t probesBefore = proxy->requests("movie/693134").size();

    auto source = std::make_shared<NWPathTestSource>();
    auto updates = DispatchQueue::make("test.dns.updates");
    auto resolves = DispatchQueue::make("test.dns.resolves");
    // Starts from the app's real services, so the step from a network update to a resolver pass is
    // the one the app uses. What is replaced below are the side effects that play no part here,
    // and the queues, which the test has to drain.
    NetworkInfoDetector::Services services = appNetworkServices();
    services.fetchRemoteConfig = [] {};
    services.setSyncNetworkAvailable = [](bool) {};
    services.syncFirstNetworkFollowUp = [] {};
    services.suspendDownloadsForCellular = [] {};
    // A centre of its own keeps the detector's notifications from the observers on the default
    // centre, among them this fixture's counter.
    services.notificationCenter = NotificationCenter::make();
    services.updateQueue = updates;
    services.resolveQueue = resolves;
    NetworkInfoDetector detector(services, NWPathMonitor::make(source));
    detector.startMonitoring();
    // Pushes one path and waits for both queues, updates first because its work is what hands work
    // to the resolves queue. When push returns, a pass may have been started but need not have
    // ended, which is what passEnded is for.
    auto push = [&](std::optional<NWInterface::InterfaceType> type) {
        NWPath path;
        path.status = type ? NWPath::Status::satisfied : NWPath::Status::unsatisfied;
        if (type) path.availableInterfaces = {NWInterface{"if0", *type, 2}};
        source->push(path);
        updates->sync([] {});
        resolves->sync([] {});
    };
    // The text stops before the result, so passes ending in true and in false both count. The
    // refresh logs "resolverDomains in updateCache ret is", which does not contain this text.
    const std::string passLine = "[DNSResolver] resolverDomains ret is ";
    auto passEnded = [&](size_t passes) {
        return MainLoop::runUntil([&] { return timesLogged(passLine) >= passes; }, 30);
    };

    push(NWInterface::InterfaceType::wifi);
    ASSERT_TRUE(passEnded(1));
    EXPECT_TRUE(logged(passLine + "true")) << "both answers held an address";
    EXPECT_EQ(cached(mirrorName), "127.0.0.1") << "the first of two addresses";
    EXPECT_EQ(doh.queryCount(proxy->hostName()), 1u);
    EXPECT_EQ(doh.queryCount(mirrorName), 1u);
    // Each recorded query is checked, so a single unsigned one, or one that carries the secret
    // itself, fails the test.
    for (const auto& query : doh.queries()) {
        EXPECT_TRUE(query.signatureValid) << query.query;
        EXPECT_EQ(query.type, "A");
        EXPECT_EQ(query.shortForm, "1");
        EXPECT_EQ(query.query.find(DNSOverHTTPSFake::accountSecret()), std::string::npos)
            << "the secret is never sent";
    }
    EXPECT_FALSE(logged(DNSOverHTTPSFake::accountSecret())) << "nor logged";
    // The pass started the image test: the probe, then the poster on TMDB's host, in time.
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return logged("[DNSResolver] testTmdbImageLoadingSpeed is ok"); }, 30));
    EXPECT_EQ(proxy->requests("movie/693134").size(), probesBefore + 1);
    EXPECT_EQ(tmdb.requestCount(originalPosterPath()), 1u);
    EXPECT_FALSE(resolver.isTmdbImageAccessSlow.load());
    EXPECT_TRUE(resolver.hasDoInitResolve.load());

    // The same kind again starts nothing; another kind starts a pass; losing the network starts
    // nothing, and the next usable path a pass again.
    push(NWInterface::InterfaceType::wifi);
    // Traced over the whole test: wifi makes pass 1, wifi again none, cellular pass 2, the lost
    // network none, and cellular after it pass 3. As passEnded accepts more passes than asked for,
    // the query counts of exactly 3 below are what rule out an extra one.
    push(NWInterface::InterfaceType::cellular);
    ASSERT_TRUE(passEnded(2));
    push(std::nullopt);
    push(NWInterface::InterfaceType::cellular);
    ASSERT_TRUE(passEnded(3));
    EXPECT_EQ(doh.queryCount(proxy->hostName()), 3u);
    EXPECT_EQ(doh.queryCount(mirrorName), 3u);
    EXPECT_TRUE(MainLoop::runUntil([&] { return tmdb.requestCount(originalPosterPath()) == 3; }, 30))
        << "each pass tested the image host once";
    // Cancelling and then draining the queue lets an update already under way finish while the
    // detector and the source still exist.
    detector.pathMonitor()->cancel();
    updates->sync([] {});
}

// After a pass, both hosts are reached at their cached addresses under their own names, and
// their certificates, which name only the host, are checked for that name.
TEST_F(DNSResolverTest, ProxyLookupsAndMirrorImagesGoToTheCachedAddresses) {
    doh.answer(proxy->hostName(), {"127.0.0.1"});
    doh.answer(mirrorName, {"127.0.0.1"});
    // Removes the entry SetUp made for the proxy, so the address seen after the pass can only have
    // come from the pass.
    cache(proxy->hostName(), std::nullopt);
    ASSERT_TRUE(pass(true));
    EXPECT_EQ(ScrapperServerApiV2::shared()->apiBaseURL(),
              "https://127.0.0.1:" + std::to_string(proxy->port()) + "/api/v2/tmdb/");

    proxy->serve("GET", "movie/949", ScrapperProxyFake::fixture("movie-heat.json"));
    Answers<TMDBMovieInfo> movie;
    ScrapperServerApiV2::shared()->getMovieInfo(949, movie.take());
    ASSERT_TRUE(movie.wait());
    auto heat = movie.value();
    EXPECT_TRUE(heat && *heat) << "the proxy's certificate was checked for its name";
    EXPECT_EQ(proxy->requests("movie/949").back().host, proxy->apiHost());

    // Images routed to the mirror: its address in the URL, its name in "host", the TMDB host
    // in the cache key.
    resolver.isTmdbImageAccessSlow = true;
    mirror.serve("/t/p/w400/p.jpg", Response::text("mirror bytes"));
    auto resource = tmdbW400ImageResource(*URL::string("/p.jpg"));
    EXPECT_EQ(resource.downloadURL.absoluteString(),
              "https://127.0.0.1:" + std::to_string(mirror.port()) + "/t/p/w400/p.jpg");
    // The key names the TMDB host even when the mirror delivers the bytes, so an image cached from
    // one host is found again after the switch to the other.
    EXPECT_EQ(resource.cacheKey, "https://" + tmdb.host() + "/t/p/w400/p.jpg");
    // As the launch sets it up: the app's challenge responder leaves server trust to the session.
    ImageDownloader::shared().setAuthenticationChallengeResponder(ImageHandler::shared());
    ImageDownloader::shared().clearMemoryCache();
    Outcome<Result<Data>> image;
    ImageDownloader::shared().downloadImage(resource.downloadURL, image.take());
    auto loaded = image.wait();
    ASSERT_TRUE(loaded && loaded->ok()) << (loaded ? loaded->error().localizedDescription() : "no answer");
    EXPECT_EQ(loaded->value().toString(), "mirror bytes");
    ASSERT_EQ(mirror.requestCount("/t/p/w400/p.jpg"), 1u);
    EXPECT_EQ(mirror.requests("/t/p/w400/p.jpg").back().header("host"), mirror.host());

    // Without the host name the address alone cannot pass the mirror's certificate.
    struct Untouched : ImageDownloadRequestModifier {
        std::optional<URLRequest> modified(const URLRequest& request) const override { return request; }
    };
    Outcome<Result<Data>> bare;
    ImageDownloader::shared().downloadImage(resource.downloadURL, bare.take(), std::make_shared<Untouched>());
    auto refused = bare.wait();
    ASSERT_TRUE(refused && !refused->ok());
    // The code shows that the connection was refused over the certificate, not that the mirror
    // could not be reached.
    EXPECT_EQ(refused->error().code, NSURLErrorServerCertificateUntrusted);
}

// What one host's answer does to its entry and to the pass; the other host is resolved all
// the same.
TEST_F(DNSResolverTest, OnlyAnAddressIsEverCachedAndAFailureKeepsTheEarlierEntry) {
    // An address that none of the answers below contains, so a kept entry cannot be mistaken for a
    // newly cached one.
    const std::string earlier = "203.0.113.5";
    struct Case {
        const char* what;
        Response answer;
        // Whether the answer counts as a success is separate from what is cached. An empty list is
        // a valid answer, so the pass returns true while the earlier entry stays; a list with one
        // unusable item fails the pass, even with a good address before it.
        bool passResult;
        std::string entry;
    } cases[] = {
        {"one address", Response::json(R"(["127.0.0.1"])"), true, "127.0.0.1"},
        {"two addresses", Response::json(R"(["203.0.113.8","203.0.113.9"])"), true, "203.0.113.8"},
        {"an IPv6 address", Response::json(R"(["2001:db8::7"])"), true, "2001:db8::7"},
        {"an empty list", Response::json("[]"), true, earlier},
        {"403", Response::json(R"(["127.0.0.1"])", 403), false, earlier},
        {"an object", Response::json(R"({"host":"x","ips":["127.0.0.1"]})"), false, earlier},
        {"a list with a number", Response::json(R"(["127.0.0.1",7])"), false, earlier},
        {"a text that is no address", Response::json(R"(["evil.example/#"])"), false, earlier},
        {"a name", Response::json(R"(["tmdb-image.lumora.app"])"), false, earlier},
        {"not JSON", Response::text("127.0.0.1"), false, earlier},
    };
    doh.answer(proxy->hostName(), {"127.0.0.1"});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both entries are set anew in each round. Otherwise the proxy's address, or the mirror
        // entry of the round before, could make this round's checks hold by itself.
        cache(proxy->hostName(), std::nullopt);
        cache(mirrorName, earlier);
        doh.answer(mirrorName, c.answer);
        EXPECT_EQ(pass(true), c.passResult);
        EXPECT_EQ(cached(mirrorName), c.entry);
        EXPECT_EQ(cached(proxy->hostName()), "127.0.0.1") << "the other host is resolved all the same";
    }
    // A text that is no address never stands in for the host, even when it is in the cache.
    cache(mirrorName, "evil.example/#");
    resolver.isTmdbImageAccessSlow = true;
    EXPECT_EQ(tmdbImageHost(), mirror.host());
    EXPECT_FALSE(resolver.resolvedAuthority(mirror.host()));
    cache(mirrorName, "2001:db8::7");
    // An IPv6 address is put in brackets before the port is added, because its own colons would
    // otherwise run into the port's.
    EXPECT_EQ(tmdbImageHost(), "[2001:db8::7]:" + std::to_string(mirror.port()));
    EXPECT_EQ(doh.queryCount("never.asked.test"), 0u);
}

TEST_F(DNSResolverTest, AnUnreachableServiceFailsThePassAndKeepsEveryEntry) {
    // Both hosts hold an address before the failures, the mirror from here and the proxy from
    // SetUp, so the end of the test can show that neither was lost.
    cache(mirrorName, "203.0.113.5");
    set(AppConstants::kHttpDNSAccountSecret, "ffffffffffffffffffffffffffffffff");
    EXPECT_FALSE(pass(true)) << "a wrong key is refused";
    set(AppConstants::kHttpDNSAccountSecret, DNSOverHTTPSFake::accountSecret());
    set(AppConstants::kHttpDNSResolverAddress, "127.0.0.1:1");
    // Port 1 stands for a service that cannot be reached, where the wrong key above was a service
    // that answers with a refusal. Both make the pass return false.
    EXPECT_FALSE(pass(true));
    EXPECT_EQ(cached(mirrorName), "203.0.113.5");
    EXPECT_EQ(cached(proxy->hostName()), "127.0.0.1");
}

TEST_F(DNSResolverTest, TheQueryIsSignedForTheSecondItIsMadeIn) {
    // The two clock readings lie 0.3 seconds apart but in different seconds, and ts is cut down,
    // not rounded: 1700000000.9 gives 1700000000, and 1700000001.2 gives 1700000001.
    Date::setNowProvider([] { return 1700000000.9; });
    auto first = resolver.makeResolveRequest("proxy.lumora.test");
    auto again = resolver.makeResolveRequest("proxy.lumora.test");
    Date::setNowProvider([] { return 1700000001.2; });
    auto next = resolver.makeResolveRequest("proxy.lumora.test");
    // The real clock comes back before the first ASSERT, since an assertion that left the test
    // early would leave the clock fixed for the tests after it.
    Date::setNowProvider({});
    ASSERT_TRUE(first && again && next);
    const std::string key = DNSOverHTTPSFake::expectedKey("1700000000", "proxy.lumora.test");
    EXPECT_EQ(first->url->absoluteString(), "https://" + doh.address() +
                                                "/resolve?name=proxy.lumora.test&type=A&uid=246810"
                                                "&ak=246810_13579246801357924&key=" +
                                                key + "&ts=1700000000&short=1");
    EXPECT_EQ(again->url, first->url) << "the same second, the same key and ts";
    EXPECT_NE(next->url->absoluteString().find("&ts=1700000001&"), std::string::npos);
    EXPECT_NE(
        next->url->absoluteString().find(DNSOverHTTPSFake::expectedKey("1700000001", "proxy.lumora.test")),
        std::string::npos);
    EXPECT_EQ(first->httpMethod, "GET");
    EXPECT_EQ(first->timeoutInterval, 2);
    EXPECT_EQ(first->cachePolicy, URLRequestCachePolicy::useProtocolCachePolicy);
    // Everything the service needs is in the query, so the request has neither a body nor headers
    // of its own.
    EXPECT_FALSE(first->httpBody);
    EXPECT_TRUE(first->allHTTPHeaderFields.empty());
    // A name that would change the query is not asked for.
    EXPECT_FALSE(resolver.makeResolveRequest("proxy.lumora.test&type=AAAA"));
    EXPECT_FALSE(resolver.makeResolveRequest(""));
}

TEST_F(DNSResolverTest, AFastTmdbHostKeepsImagesThere) {
    probeFindsThePoster();
    tmdb.serve(originalPosterPath(), Response::text("poster bytes"));
    resolver.isTmdbImageAccessSlow = true; // a later test in time routes images back, silently
    imageTest();
    EXPECT_FALSE(resolver.isTmdbImageAccessSlow.load());
    EXPECT_EQ(homeResourceChanges.load(), 0);
    EXPECT_TRUE(logged("[DNSResolver] will test image URL https://" + tmdb.host() + originalPosterPath()));
    EXPECT_TRUE(logged("[DNSResolver] testTmdbImageLoadingSpeed is ok")) << logText();
    // Has to stop the test when the list is empty, because back() on an empty list is undefined.
    ASSERT_FALSE(proxy->requests("movie/693134").empty());
    auto probe = proxy->requests("movie/693134").back();
    EXPECT_TRUE(probe.signatureValid);
    EXPECT_EQ(probe.item("language"), "en-US");
    EXPECT_EQ(probe.host, proxy->apiHost());
}

// A 404 or an answer slower than the 5 s limit moves images to the mirror: downloads under way
// are cancelled and the home screen told once; cache keys do not change.
TEST_F(DNSResolverTest, ASlowOrFailingTmdbHostMovesImagesToTheMirror) {
    struct Case {
        const char* what;
        Response answer;
        // The start of the expected log line. The two texts differ, so the line logged in the
        // first round cannot satisfy the second round's search of the same log.
        std::string line;
    } cases[] = {
        {"404", Response::withStatus(404), "[DNSResolver] testTmdbImageLoadingSpeed failed with code 404"},
        {"slower than 5 s", Response::stalled(), "[DNSResolver] testTmdbImageLoadingSpeed occur error "},
    };
    probeFindsThePoster();
    cache(mirrorName, "127.0.0.1");
    // This answer is held back, so the download is still running when the image test fails and
    // there is something to cancel.
    tmdb.serve("/t/p/w500/running.jpg", Response::stalled());
    auto resource = tmdbW500ImageResource(*URL::string("/running.jpg"));
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first round leaves the flag set and the counter at one, so both are put back for the
        // second.
        resolver.isTmdbImageAccessSlow = false;
        homeResourceChanges = 0;
        tmdb.serve(originalPosterPath(), c.answer);
        size_t before = tmdb.requestCount("/t/p/w500/running.jpg");
        Outcome<Result<Data>> running;
        ImageDownloader::shared().clearMemoryCache();
        ImageDownloader::shared().retrieveImage(resource, running.take());
        // The download must have reached the host before the image test starts, or the test would
        // not show that a running one is cancelled. The count is relative because the first
        // round's request is in it too.
        ASSERT_TRUE(tmdb.waitForRequests("/t/p/w500/running.jpg", before + 1));
        imageTest();
        EXPECT_TRUE(resolver.isTmdbImageAccessSlow.load());
        EXPECT_TRUE(logged(c.line));
        auto cancelled = running.wait();
        ASSERT_TRUE(cancelled && !cancelled->ok());
        EXPECT_EQ(cancelled->error().code, NSURLErrorCancelled);
        // Waits for the first notification, which may come after the image test's own callback.
        // The check after it then requires exactly one.
        EXPECT_TRUE(MainLoop::runUntil([&] { return homeResourceChanges.load() >= 1; }, 10));
        EXPECT_EQ(homeResourceChanges.load(), 1);
        auto routed = tmdbW500ImageResource(*URL::string("/running.jpg"));
        EXPECT_EQ(routed.cacheKey, resource.cacheKey);
        EXPECT_EQ(routed.downloadURL.absoluteString(),
                  "https://127.0.0.1:" + std::to_string(mirror.port()) + "/t/p/w500/running.jpg");
        // Ends the held answers, so their connections do not stay open into the next round.
        tmdb.releaseStalled();
    }
}

// A probe answer without a usable poster is no test image: access counts as normal.
TEST_F(DNSResolverTest, NoTestImageMeansNormalAccess) {
    const char* answers[] = {
        R"({"code":1,"msg":"not found"})",
        R"({"code":0,"data":{"id":693134,"title":"Dune: Part Two"}})",
        R"({"code":"0","data":{"poster_path":"/p.jpg"}})",
        R"({"code":0,"data":{"poster_path":"a poster"}})",
        R"(["not","an","object"])",
        "not json",
    };
    for (const char* body : answers) {
        SCOPED_TRACE(body);
        probeAnswers(body);
        Outcome<std::optional<URL>> url;
        resolver.getTestImageURL(url.take());
        auto got = url.wait();
        ASSERT_TRUE(got);
        EXPECT_FALSE(*got);
        // Set to true first, so finding false afterwards shows that the image test wrote the flag
        // and did not merely leave it alone.
        resolver.isTmdbImageAccessSlow = true;
        imageTest();
        EXPECT_FALSE(resolver.isTmdbImageAccessSlow.load());
    }
    // Each body is used twice, by getTestImageURL and by imageTest, yet the line is expected once
    // for each of the six bodies: only the image test logs it.
    EXPECT_EQ(timesLogged("[DNSResolver] can not get the test image URL"), std::size(answers));
    EXPECT_EQ(homeResourceChanges.load(), 0);
    EXPECT_EQ(tmdb.requestCount(originalPosterPath()), 0u);

    // A poster given as a full address still loads from the TMDB image host.
    probeAnswers(R"({"code":0,"data":{"poster_path":"https://elsewhere.example/x/p.jpg"}})");
    Outcome<std::optional<URL>> url;
    resolver.getTestImageURL(url.take());
    auto got = url.wait();
    ASSERT_TRUE(got && *got);
    // Only the path of the full address is used: "/x/p.jpg" is placed below /t/p/original on the
    // configured host, and elsewhere.example is dropped.
    EXPECT_EQ((*got)->absoluteString(), "https://" + tmdb.host() + "/t/p/original/x/p.jpg");
}

TEST_F(DNSResolverTest, TheRefreshRunsOnlyAfterAFirstPassAndSkipsTheImageTest) {
    doh.answer(proxy->hostName(), {"127.0.0.1"});
    doh.answer(mirrorName, {"127.0.0.1"});
    probeFindsThePoster();
    const size_t probesBefore = proxy->requests("movie/693134").size();
    // Earlier tests may have left this flag true on the singleton. False is its state before a
    // first pass.
    resolver.hasDoInitResolve = false;
    resolver.updateCache();
    ASSERT_TRUE(pass(true));
    // The count covers the early updateCache() and the pass together. One query means the pass
    // made it and the early refresh asked for nothing.
    EXPECT_EQ(doh.queryCount(mirrorName), 1u) << "nothing ran before the first pass";
    resolver.updateCache();
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return logged("[DNSResolver] resolverDomains in updateCache ret is true"); }, 30));
    // The pass set the flag, so this second refresh went through and added one query: 1 + 1 = 2.
    EXPECT_EQ(doh.queryCount(mirrorName), 2u);
    EXPECT_EQ(proxy->requests("movie/693134").size(), probesBefore) << "no image test";
}

} // namespace
