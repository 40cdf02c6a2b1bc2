#pragma once
// Which request headers carry a login or a token, and whether two addresses share an origin:
// the rules by which the app's own requests keep a credential to its server across redirects,
// and by which the media engines are kept from ever holding one (MediaRelay).
//
// Pure functions; any thread.

#include "Platform/Foundation/URL.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct CredentialedAddress {
    // Request headers in the order they are sent.
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // Authorization, Proxy-Authorization, Cookie, and any name holding "token" or "auth".
    static bool isCredentialHeader(std::string_view name);
    static bool hasCredential(const Headers& headers);
    // Same scheme, host (letter case aside) and port (the scheme's default when absent).
    static bool sameOrigin(const URL& a, const URL& b);

    // FFmpeg's "headers" text: "Name: value" lines, each ending in CR LF.
    static Headers parseHeaderLines(std::string_view text);
    static std::string headerLines(const Headers& headers);
};
