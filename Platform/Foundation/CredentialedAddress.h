#pragma once
// Where a media engine may open an address whose request headers carry a login or a token.
//
// FFmpeg's http reader (and libmpv through it) sends its headers again to whatever host a
// redirect names, credentials included. So before an engine gets such an address, the address
// is resolved here, hop by hop, through a URL session that follows no redirect by itself: the
// headers go along only while the hops stay on the address's origin (scheme, host and port),
// and a hop that leaves it ends the walk without being asked. The engine then opens the final
// address, with the credential headers only when it is still on the origin; and while it carries
// them it must follow no redirect of its own (FFmpeg's "max_redirects" 0), so that a later answer
// cannot lead it elsewhere.
//
// An HLS playlist is read with the credential, with the playlists it names on the origin, when
// the engine opens every segment with the input's headers (Playlists::judged): when one names a
// segment, key or playlist on another host, the engine gets the playlist without the credential,
// since FFmpeg's HLS reader sends its headers with every segment request, wherever the segment
// is. A playlist is known by its extension, its type or its content (PlaylistReferences, read as
// FFmpeg reads it), and what cannot be judged in full (unread, over 4 MiB, over 32 playlists)
// plays without the credential.
//
// Headers that carry no credential (a user agent) go along everywhere. An address that needs
// no resolving (no credential header, not http or https) is handed back as it is, without a
// request. When the walk fails (no answer, a bad Location), the engine gets the last address
// reached on the origin, with its credential, and its own error is what the user sees.
//
// resolve() blocks: worker threads only. resolveAsync() answers on the given queue.

#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class DispatchQueue;

struct CredentialedAddress {
    // Request headers in the order they are sent.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    std::string address; // what the engine opens
    Headers headers;     // what it sends with it
    // The engine sends a credential: it must follow no redirect itself.
    bool carriesCredential = false;
    // Judged as a playlist that names only its own origin: the engine may open what it names.
    // Anything else that carries a credential should be opened with no nested reads at all.
    bool playlist = false;

    // Authorization, Proxy-Authorization, Cookie, and any name holding "token" or "auth".
    static bool isCredentialHeader(std::string_view name);
    static bool hasCredential(const Headers& headers);
    // Same scheme, host (letter case aside) and port (the scheme's default when absent).
    static bool sameOrigin(const URL& a, const URL& b);

    // Whether a playlist the address names is also judged: an engine that opens every segment
    // with the input's headers (libmpv, FFmpeg's own HLS) asks for it; the core, whose nested
    // opens keep the credential to its origin themselves, does not.
    enum class Playlists { opened, judged };
    static CredentialedAddress resolve(const std::string& address, const Headers& headers,
                                       bool verifyCertificate = true, Playlists playlists = Playlists::opened);
    static void resolveAsync(const std::string& address, const Headers& headers, bool verifyCertificate,
                             Playlists playlists, std::shared_ptr<DispatchQueue> queue,
                             std::function<void(CredentialedAddress)> completion);

    // FFmpeg's "headers" text: "Name: value" lines, each ending in CR LF.
    static Headers parseHeaderLines(std::string_view text);
    static std::string headerLines(const Headers& headers);
};
