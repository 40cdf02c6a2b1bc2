#pragma once
// The resolver of the app's own hosts, the metadata proxy and the image mirror, over a signed
// DNS-over-HTTPS service rather than the system's name resolution; and the test of whether
// TMDB images load in time, which routes them to the mirror when they do not.
//
// The address cache maps a host name to the first address of its latest non-empty answer; it
// only ever holds address literals (an answer that is none stores nothing). Readers never wait
// for a pass: a host without a cached address is reached by its name. Requests sent to a cached
// address name the host in "host", and the session then checks the certificate for that name.
//
// Passes are started by the network monitor on every change of interface type. One instance
// for the program's life; any thread. Passes and image tests run as tasks on the shared worker
// threads, their queries answer on the URL sessions' queues, never on the main queue, and so
// do their completions.

#include "Corvane_iOS/App/Foundation/ThreadSafeDictionary.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class URLSession;

class DNSResolver {
public:
    using Completion = std::function<void(bool)>;

    // Made on first use; the shared image downloader then takes the TMDB request modifier as
    // its default, and the image addresses take its lookups (setTMDBImageHostLookups).
    static DNSResolver& shared();

    // Guarded by its own concurrent queue "safe_dict": reads are synchronous, writes barriers.
    const std::shared_ptr<ThreadSafeDictionary<std::string, std::string>> resolvedCached =
        ThreadSafeDictionary<std::string, std::string>::make("safe_dict");
    // Set when the first pass starts.
    std::atomic<bool> hasDoInitResolve{false};
    // True while TMDB images go to the mirror; only the image test changes it.
    std::atomic<bool> isTmdbImageAccessSlow{false};

    // The host names a pass resolves, in order: the metadata proxy's (of its shared client),
    // then the image mirror's (of the setting). Fixed on first use.
    const std::vector<std::string>& resolverTargets();

    // One pass: starts the image test beside it unless `skipSpeedTest`, then queries every
    // target at once. True when every target was resolved.
    void resolverDomains(bool skipSpeedTest, Completion completion);
    // One query. True when the answer was a list of texts; its first element is cached when it
    // is an address. An answer with another first element caches nothing and gives false, and
    // an empty list keeps the earlier entry.
    void resolveDomain(const std::string& domain, Completion completion);
    // The signed query: GET, 2 s, the protocol's cache policy. None when the settings form no
    // URL. The key is SHA-256 of account id + secret + Unix seconds + host + access key id.
    std::optional<URLRequest> makeResolveRequest(const std::string& domain) const;

    // Loads the original-size poster of the test movie on the test session (5 s for the whole
    // download). A failed load routes images to the mirror: the flag is set, every running
    // image download cancelled and "kHomeResourceChanged" posted. A load in time, or no test
    // image, sets the flag back silently. `completion` runs when the test is over.
    void testTmdbImageLoadingSpeed(std::function<void()> completion = {});
    // The test movie's poster on the TMDB image host, asked of the metadata proxy (signed as its
    // client signs); none for any failure.
    void getTestImageURL(std::function<void(std::optional<URL>)> completion);
    // The image test's session: 5 s per request and for the whole resource, no delegate.
    std::shared_ptr<URLSession> testSession();

    // Nothing schedules it: a pass without the image test, once a first pass has run.
    void updateCache();

    // The cached address of a host name, when it is an address literal.
    std::optional<std::string> resolvedAddress(const std::string& hostName) const;
    // For a host setting ("name" or "name:port"): the cached address of its name as a URL's
    // authority, with the setting's port ("203.0.113.7:8443", "[2001:db8::1]"); none without a
    // usable address.
    std::optional<std::string> resolvedAuthority(const std::string& host) const;

private:
    DNSResolver();
    void switchToMirror();

    std::once_flag targetsOnce_, sessionOnce_;
    std::vector<std::string> targets_;
    std::shared_ptr<URLSession> testSession_;
};
