#pragma once
// How the resolver reads what comes back: the DNS-over-HTTPS service's short answer, the check
// that a text is an address before anything stands it in for a host name, and the metadata
// proxy's movie answer that names the test image. Pure functions of the bytes, so that the
// fuzzer reaches all of it.

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <vector>

namespace DNSResolverAnswers {

// The "short" answer form: a JSON list whose elements are all texts (it may be empty). None for
// any other body: an object, a list holding anything but texts, no JSON at all.
std::optional<std::vector<std::string>> readAddressList(const Data& body);

// The text itself when it is an IPv4 or IPv6 address literal (no brackets, port or zone);
// none for anything else, which must never become part of a URL.
std::optional<std::string> addressLiteral(const std::string& text);
// A literal as a URL's host: IPv6 in brackets.
std::string urlHost(const std::string& literal);

// The "poster_path" of a movie lookup's answer when "code" is the integer 0 and "data" is an
// object whose "poster_path" text forms a URL; none for every other body.
std::optional<URL> readTestImagePosterPath(const Data& body);

// A host setting ("name" or "name:port") split into the name and the ":port" part (or "").
struct HostParts {
    std::string name;
    std::string port;
};
HostParts splitHost(const std::string& host);

} // namespace DNSResolverAnswers
