/*
 * Splits a URL into fields and joins them back into text for URL to parse. Both views of a part
 * work on the same encoded field, so a change through one shows in the other. Query items have no
 * storage of their own: reading splits them out of the query string and writing joins them into
 * it. string() joins without checks, while url() first refuses combinations whose text would read
 * back as different parts.
 */
#include "Platform/Foundation/URLComponents.h"

namespace {

// Decoded text, or the text itself when it does not decode to valid UTF-8.
std::string decodeOrKeep(std::string_view s) {
    auto d = removingPercentEncoding(s);
    return d ? *d : std::string(s);
}

std::optional<std::string> decodeOptional(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return decodeOrKeep(*s);
}

// An absent value stays absent, and a present one always gives a text, since the byte loop takes
// over when the encoder returns nothing. Callers that pass a value rely on this when they
// dereference the result.
std::optional<std::string> encodeOptional(const std::optional<std::string>& s, const CharacterSet& allowed) {
    if (!s) return std::nullopt;
    auto e = addingPercentEncoding(*s, allowed);
    // Invalid UTF-8 has no text form; escape byte by byte instead of dropping it.
    if (!e) {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : *s) {
            // Byte 0xE9 is not ASCII, so it becomes "%E9": the high four bits give "E" and the low
            // four give "9".
            if (c < 128 && allowed.contains(c)) out += char(c);
            else { out += '%'; out += hex[c >> 4]; out += hex[c & 15]; }
        }
        return out;
    }
    return e;
}

} // namespace

std::optional<URLComponents> URLComponents::string(std::string_view text) {
    auto url = URL::string(text);
    if (!url) return std::nullopt;
    return URLComponents(*url);
}

URLComponents::URLComponents(const URL& url) {
    scheme = url.scheme();
    port = url.port();
    percentEncodedUser = url.percentEncodedUser();
    percentEncodedPassword = url.percentEncodedPassword();
    percentEncodedHost = url.percentEncodedHost();
    percentEncodedPath = url.percentEncodedPath();
    percentEncodedQuery = url.query();
    percentEncodedFragment = url.fragment();
}

std::string URLComponents::string() const {
    std::string s;
    if (scheme) s += *scheme + ":";
    if (percentEncodedUser || percentEncodedPassword || percentEncodedHost || port) {
        s += "//";
        if (percentEncodedUser || percentEncodedPassword) {
            s += percentEncodedUser.value_or("");
            if (percentEncodedPassword) s += ":" + *percentEncodedPassword;
            s += "@";
        }
        s += percentEncodedHost.value_or("");
        if (port) s += ":" + std::to_string(*port);
    }
    s += percentEncodedPath;
    if (percentEncodedQuery) s += "?" + *percentEncodedQuery;
    if (percentEncodedFragment) s += "#" + *percentEncodedFragment;
    return s;
}

std::optional<URL> URLComponents::url() const {
    bool hasAuthority = percentEncodedUser || percentEncodedPassword || percentEncodedHost || port;
    // Host "host" with path "dir" would join to "//hostdir" and read back as a different host.
    if (hasAuthority && !percentEncodedPath.empty() && percentEncodedPath.front() != '/') return std::nullopt;
    // Without an authority, the path "//a/b" would read back as host "a" with path "/b".
    if (!hasAuthority && percentEncodedPath.rfind("//", 0) == 0) return std::nullopt;
    if (port && (*port < 0 || *port > 65535)) return std::nullopt;
    return URL::string(string());
}

std::optional<std::string> URLComponents::user() const { return decodeOptional(percentEncodedUser); }
void URLComponents::setUser(std::optional<std::string> value) {
    percentEncodedUser = encodeOptional(value, CharacterSet::urlUserAllowed());
}
std::optional<std::string> URLComponents::password() const { return decodeOptional(percentEncodedPassword); }
void URLComponents::setPassword(std::optional<std::string> value) {
    percentEncodedPassword = encodeOptional(value, CharacterSet::urlPasswordAllowed());
}

std::optional<std::string> URLComponents::host() const {
    if (!percentEncodedHost) return std::nullopt;
    std::string_view h = *percentEncodedHost;
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return decodeOrKeep(h);
}
void URLComponents::setHost(std::optional<std::string> value) {
    // A colon was found, so the value isn't empty and front() is valid. "::1" becomes "[::1]",
    // while a value that already starts with a bracket goes through the encoder below.
    if (value && value->find(':') != std::string::npos && value->front() != '[') {
        // An IPv6 literal goes in brackets; its colons stay as they are.
        percentEncodedHost = "[" + *value + "]";
        return;
    }
    percentEncodedHost = encodeOptional(value, CharacterSet::urlHostAllowed());
}

std::string URLComponents::path() const { return decodeOrKeep(percentEncodedPath); }
void URLComponents::setPath(std::string_view value) {
    // The dereference is valid because the argument is always present.
    percentEncodedPath = *encodeOptional(std::string(value), CharacterSet::urlPathAllowed());
}

std::optional<std::string> URLComponents::query() const { return decodeOptional(percentEncodedQuery); }
void URLComponents::setQuery(std::optional<std::string> value) {
    percentEncodedQuery = encodeOptional(value, CharacterSet::urlQueryAllowed());
}

std::optional<std::string> URLComponents::fragment() const { return decodeOptional(percentEncodedFragment); }
void URLComponents::setFragment(std::optional<std::string> value) {
    percentEncodedFragment = encodeOptional(value, CharacterSet::urlFragmentAllowed());
}

// No query gives nullopt, an empty query an empty list. "a=1=2&b&c=" gives "a" with "1=2", "b"
// with no value and "c" with an empty value.
std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
    if (!percentEncodedQuery) return std::nullopt;
    std::vector<URLQueryItem> items;
    if (percentEncodedQuery->empty()) return items;
    for (const std::string& piece : componentsSeparatedBy(*percentEncodedQuery, "&")) {
        size_t eq = piece.find('=');
        if (eq == std::string::npos) items.emplace_back(piece, std::nullopt);
        else items.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
    return items;
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
    auto items = percentEncodedQueryItems();
    if (!items) return std::nullopt;
    // Decoding comes after the split, so an escaped "&" or "=" ends up inside its name or value
    // and doesn't separate items.
    for (auto& item : *items) {
        item.name = decodeOrKeep(item.name);
        if (item.value) item.value = decodeOrKeep(*item.value);
    }
    return items;
}

// Joins the texts as they are, so names and values must already be encoded: a bare "&" in one
// would split it on the next read. An item without a value gets no "=", which keeps it distinct
// from one with an empty value.
void URLComponents::setPercentEncodedQueryItems(std::optional<std::vector<URLQueryItem>> items) {
    if (!items) {
        percentEncodedQuery.reset();
        return;
    }
    std::string q;
    for (size_t i = 0; i < items->size(); ++i) {
        if (i) q += '&';
        q += (*items)[i].name;
        if ((*items)[i].value) q += "=" + *(*items)[i].value;
    }
    percentEncodedQuery = q;
}

void URLComponents::setQueryItems(std::optional<std::vector<URLQueryItem>> items) {
    if (!items) {
        percentEncodedQuery.reset();
        return;
    }
    // "+" is escaped too: many servers read it as a space.
    static const CharacterSet nameAllowed = CharacterSet::urlQueryAllowed().removing("&=+#");
    // "=" is not taken out for values: reading splits at the first "=" only, so later ones stay in
    // the value.
    static const CharacterSet valueAllowed = CharacterSet::urlQueryAllowed().removing("&+#");
    for (auto& item : *items) {
        item.name = *encodeOptional(item.name, nameAllowed);
        if (item.value) item.value = encodeOptional(item.value, valueAllowed);
    }
    setPercentEncodedQueryItems(std::move(items));
}
