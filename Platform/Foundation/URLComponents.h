#pragma once
// A URL taken apart into editable parts. Parts are stored percent-encoded;
// the plain accessors decode on read and encode on write with the part's
// allowed characters, the percentEncoded* ones pass text through unchanged.

#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;

    URLQueryItem() = default;
    URLQueryItem(std::string name, std::optional<std::string> value)
        : name(std::move(name)), value(std::move(value)) {}
    bool operator==(const URLQueryItem& other) const = default;
};

class URLComponents {
public:
    URLComponents() = default;
    // nullopt when the text is not a valid URL reference.
    static std::optional<URLComponents> string(std::string_view text);
    explicit URLComponents(const URL& url);

    // The URL built from the parts; nullopt when they do not form one (a path
    // not starting with "/" after a host, or "//" at the start without a host).
    std::optional<URL> url() const;
    // The text built from the parts (always available).
    std::string string() const;

    std::optional<std::string> scheme;
    std::optional<int> port;

    std::optional<std::string> user() const;
    void setUser(std::optional<std::string> value);
    std::optional<std::string> password() const;
    void setPassword(std::optional<std::string> value);
    std::optional<std::string> host() const;
    void setHost(std::optional<std::string> value);
    std::string path() const;
    void setPath(std::string_view value);
    std::optional<std::string> query() const;
    void setQuery(std::optional<std::string> value);
    std::optional<std::string> fragment() const;
    void setFragment(std::optional<std::string> value);

    // Items split at "&" and the first "="; names and values decoded
    // ("+" stays "+": it is a plain character in a URL query).
    std::optional<std::vector<URLQueryItem>> queryItems() const;
    // Encodes names and values; "&", "=", "+" and "#" inside them are escaped
    // so a value always comes back as it went in. An empty list leaves "?".
    void setQueryItems(std::optional<std::vector<URLQueryItem>> items);
    std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;
    void setPercentEncodedQueryItems(std::optional<std::vector<URLQueryItem>> items);

    std::optional<std::string> percentEncodedUser;
    std::optional<std::string> percentEncodedPassword;
    std::optional<std::string> percentEncodedHost; // an IPv6 literal keeps its brackets
    std::string percentEncodedPath;
    std::optional<std::string> percentEncodedQuery;
    std::optional<std::string> percentEncodedFragment;
};
