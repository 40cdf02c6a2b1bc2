#pragma once
// A loopback relay for one credentialed item, so that the media engines never hold a login.
//
// FFmpeg and libmpv open nested inputs in many ways of their own (playlists, manifests, data:
// addresses, concat lists) and send their headers along to whatever host those name. Instead of
// predicting what they will open, the engine gets an address on 127.0.0.1 under a random prefix
// made for this item, and no credential at all. Each request under the prefix goes to the
// item's own origin through the app's URL session with the login added; the answer streams back
// as it arrives. Addresses a playlist gives relative to the item resolve to the relay and so to
// the origin with the login; absolute addresses of other hosts are fetched by the engine directly,
// with none. The relay never connects anywhere but the origin.
//
// Every path outside a live item's prefix answers 404 and nothing is forwarded; so does the
// prefix once the item is closed. The prefix is a secret as good as the login for as long as the
// item is open: it is never logged, and callers log the address only without it.
//
// One server on 127.0.0.1 serves every item, each through a URL session of its own (its
// timeouts, bounds and certificate checks). All members may be called from any thread; none
// waits for the network. The owner closes the item when its play or read ends.

#include <memory>
#include <string>
#include <utility>
#include <vector>

class MediaRelay {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // address: the item's http(s) address; headers: what the engine would have sent (credentials
    // and others); a login in the address's user info counts as a credential too.
    // nullptr, with *error, when it cannot (not http or https, cannot listen).
    static std::shared_ptr<MediaRelay> open(const std::string& address, const Headers& headers,
                                            bool verifyCertificate, std::string* error = nullptr);
    // Whether an item needs one: its headers or its address carry a credential
    // (CredentialedAddress::isCredentialHeader names, user info in the address, or a token in
    // its query: a query item of such a name or "api_key", which the engine's address leaves
    // out and every origin request gets back).
    static bool needed(const std::string& address, const Headers& headers);

    ~MediaRelay(); // close()
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    // What the engine opens instead: "http://127.0.0.1:<port>/<prefix>/<origin path and query>".
    const std::string& address() const;
    // What the engine sends: the headers without any credential.
    const Headers& engineHeaders() const;
    // Ends the item: later requests under its prefix answer 404, nothing is forwarded.
    void close();

    struct Item;

private:
    explicit MediaRelay(std::shared_ptr<Item> item);
    std::shared_ptr<Item> item_;
};
