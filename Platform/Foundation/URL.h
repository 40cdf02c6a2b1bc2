#pragma once
// An absolute or relative URL reference (RFC 3986). A value holding the
// URL's text and the parsed ranges of its parts; it never changes after
// construction. Relative references are resolved when made, so every URL
// made with a base is absolute (`absoluteURL()` is the URL itself).

#include "Platform/Foundation/PercentEncoding.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class URL {
public:
    // The URL for the text, or nullopt when the text is not a valid URL
    // reference: empty, characters that must be escaped (space, non-ASCII,
    // quotes, <>\^`{|}), a bad "%" escape, a second "#", or a bad port.
    static std::optional<URL> string(std::string_view text);
    // The text resolved against `base` (see resolve()).
    static std::optional<URL> string(std::string_view text, const URL& base);

    // A file URL for a local path. A relative path is taken from the current
    // directory. Without `isDirectory` the file system is asked; a directory
    // URL ends with "/".
    static URL fileURLWithPath(std::string_view path, std::optional<bool> isDirectory = std::nullopt);

    // RFC 3986 section 5.2 resolution of a reference against a base URL.
    static std::optional<URL> resolve(std::string_view relative, const URL& base);

    const std::string& absoluteString() const { return text_; }
    const std::string& relativeString() const { return text_; }
    const URL& absoluteURL() const { return *this; }

    // Parts as written (scheme keeps its case); nullopt when absent.
    std::optional<std::string> scheme() const;
    // Decoded parts are the raw bytes behind the escapes (a file path's bytes
    // need not be UTF-8). Host: an IPv6 literal without its brackets; an empty
    // host (as in "file:///x") is nullopt.
    std::optional<std::string> host() const;
    std::optional<int> port() const;
    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    // Percent-decoded path without a trailing "/" (except the root "/").
    std::string path() const;
    // The path exactly as written, trailing "/" kept.
    std::string percentEncodedPath() const;
    // Query and fragment as written (still percent-encoded), without "?"/"#".
    std::optional<std::string> query() const;
    std::optional<std::string> fragment() const;
    // The same parts as written, still percent-encoded (host keeps IPv6 brackets).
    std::optional<std::string> percentEncodedUser() const;
    std::optional<std::string> percentEncodedPassword() const;
    std::optional<std::string> percentEncodedHost() const;
    // "user:password@host:port" as written.
    std::optional<std::string> authority() const;

    bool isFileURL() const;
    bool hasDirectoryPath() const;

    // Decoded path components; a rooted path starts with "/".
    std::vector<std::string> pathComponents() const;
    std::string lastPathComponent() const;
    std::string pathExtension() const;

    URL appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    URL appendingPathExtension(std::string_view extension) const;
    URL deletingLastPathComponent() const;
    URL deletingPathExtension() const;
    // "." and ".." segments removed from the path.
    URL standardized() const;
    // The same URL with query and fragment removed, e.g. for logs.
    URL removingQueryAndFragment() const;
    // The text with user info and query removed: safe to log.
    std::string redactedString() const;

    bool operator==(const URL& other) const { return text_ == other.text_; }
    std::strong_ordering operator<=>(const URL& other) const { return text_ <=> other.text_; }

private:
    // Offsets into text_ in 32 bits: a URL is kept by the thousand in listings' records,
    // and no usable URL is 4 GiB long.
    struct Span {
        uint32_t begin = 0;
        uint32_t end = 0;
        bool present = false;
        Span() = default;
        Span(size_t begin, size_t end, bool present)
            : begin(static_cast<uint32_t>(begin)), end(static_cast<uint32_t>(end)), present(present) {}
    };
    URL() = default;
    static std::optional<URL> parse(std::string text);
    std::string_view part(const Span& s) const;
    URL withPath(std::string_view encodedPath) const;

    std::string text_;
    Span scheme_, authority_, user_, password_, host_, port_, path_, query_, fragment_;
};

template <>
struct std::hash<URL> {
    size_t operator()(const URL& u) const noexcept { return std::hash<std::string>()(u.absoluteString()); }
};

// The text with every address in it ("scheme://...") stripped of user info, query and fragment:
// safe to log.
std::string redactingURLsIn(std::string_view text);
