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
// Each item has a port of its own on 127.0.0.1, so that an address a playlist gives relative to
// the server's root ("/seg0.ts") comes back to the item too; absolute addresses of the item's
// own server in playlists and manifests are rewritten into the relay. Only the user's own
// processes are served (the kernel names the owner of each connecting socket); a path under
// another item's prefix answers 404, and a root path only when the engine's Host names the port.
// The prefix is never logged, and callers log the address only without it.
//
// Every resource a connection takes is bounded: a head's size and time, the connections of an
// item at once (past them, 503), and the bytes read ahead of all engines together. Each item
// reads through a URL session of its own (its timeouts, bounds and certificate checks). All
// members may be called from any thread; none waits for the network. The owner closes the item
// when its play or read ends.

#include <cstdint>
#include <memory>
#include <optional>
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
    // Ends the item: its port takes no more connections, its open ones end, nothing more is
    // forwarded.
    void close();

    // A request to the origin that failed on the way (no connection, no answer, an answer
    // broken off), as the engine cannot tell it: the relay itself is always reachable.
    struct OriginFailure {
        std::string server; // the origin's host, and its port when the address names one
        std::string reason; // the session's error, without addresses
    };
    std::optional<OriginFailure> lastOriginFailure() const;
    // How many have failed since the item opened.
    uint64_t originFailureCount() const;
    // How many requests of any item to the origin of `address` (the item's own address, not the
    // relay's) have failed so far, items closed since included.
    static uint64_t originFailureCount(const std::string& address);

    struct Item;

private:
    explicit MediaRelay(std::shared_ptr<Item> item);
    std::shared_ptr<Item> item_;
};
