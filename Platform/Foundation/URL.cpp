/*
 * Parses URL text by the RFC 3986 grammar and answers questions about it without storing the
 * pieces separately. parse checks the text once and records each component as a span of offsets
 * into text_; the accessors cut those spans out with part and decode escapes where the plain form
 * is wanted. Nothing is edited in place: the methods that change a URL build new text and parse it
 * again, so each result has passed the same checks. resolve combines a reference with a base in
 * the same way. redactingURLsIn stands apart and scans free text for addresses without parsing
 * them.
 */
#include "Platform/Foundation/URL.h"

#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Plain ASCII ranges, unlike the <cctype> functions, do not depend on the locale and accept a
// negative char.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// Every character is `allowed` or a well-formed "%XX" escape.
template <class Allowed>
bool validText(std::string_view s, Allowed allowed) {
    // Bytes above 127 fail every predicate passed in here, so raw non-ASCII text must be escaped
    // beforehand or the whole URL is refused.
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // An escape needs both digits inside the string: in "a%4" the "%" is at 1 and 1 + 2
            // reaches the size 3, so it fails.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

// The first of `set` at or after `from`. std::string's find_first_of calls memchr on the set
// for every byte; a listing parses thousands of addresses.
size_t firstOf(std::string_view s, std::string_view set, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        for (char c : set)
            if (s[i] == c) return i;
    return std::string_view::npos;
}

bool isPchar(char c) { return isUnreserved(c) || isSubDelim(c) || c == ':' || c == '@'; }

// Decodes escapes to raw bytes (not validated as UTF-8: file paths are bytes).
std::string decodeBytes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // A "%" without two hex digits after it is copied as it stands, so decoding cannot fail.
        if (s[i] == '%' && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            auto v = [](char c) { return isDigit(c) ? c - '0' : (std::tolower(c) - 'a' + 10); };
            // For "%e4" the digits are 14 and 4, and 14 << 4 | 4 gives the byte 228.
            out += char(v(s[i + 1]) << 4 | v(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Escapes every byte outside `allowed`, whatever the encoding of the text.
std::string encodeBytes(std::string_view s, const CharacterSet& allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned: a negative char shifted right would index before the start of
    // hex. Bytes from 128 up are parts of a longer character, not characters of their own, so they
    // are escaped without asking the set.
    for (unsigned char c : s) {
        if (c < 128 && allowed.contains(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
    // Moves segments from the front of in to out until in is empty. For "/a/b/../c", out grows to
    // "/a/b", the ".." cuts it back to "/a", and "/c" follows, giving "/a/c".
    std::string out;
    std::string in(input);
    while (!in.empty()) {
        if (in.rfind("../", 0) == 0) in.erase(0, 3);
        else if (in.rfind("./", 0) == 0) in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Drops the last segment together with its slash. With no segment left, out just stays
            // empty, so "/../a" gives "/a" and cannot climb above the root.
            auto slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") in.clear();
        else {
            // Skipping a leading slash in the search makes the piece at least one character long,
            // so every round shortens in and the loop ends.
            size_t start = in[0] == '/' ? 1 : 0;
            size_t next = in.find('/', start);
            if (next == std::string::npos) next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

// An absent component differs from an empty one: "a?" has an empty query and compose writes its
// "?" back, while "a" has none.
struct Parts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

std::string compose(const Parts& p) {
    std::string s;
    if (p.scheme) s += *p.scheme + ":";
    if (p.authority) s += "//" + *p.authority;
    s += p.path;
    if (p.query) s += "?" + *p.query;
    if (p.fragment) s += "#" + *p.fragment;
    return s;
}

} // namespace

std::optional<URL> URL::string(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return parse(std::string(text));
}

std::optional<URL> URL::string(std::string_view text, const URL& base) { return resolve(text, base); }

// The single gate through which URLs are built. The text is moved into text_ first because every
// span recorded below is an offset into it, and any failure discards the half-filled object.
std::optional<URL> URL::parse(std::string text) {
    // Keeps every offset within 32 bits.
    if (text.size() > UINT32_MAX) return std::nullopt;
    URL url;
    url.text_ = std::move(text);
    const std::string& s = url.text_;
    size_t pos = 0;

    // Scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any "/?#".
    size_t stop = firstOf(s, ":/?#");
    if (stop != std::string::npos && s[stop] == ':' && stop > 0) {
        bool ok = isAlpha(s[0]);
        for (size_t i = 1; ok && i < stop; ++i)
            ok = isAlpha(s[i]) || isDigit(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.';
        // A first segment with ":" that is no scheme would read as one later.
        if (!ok) return std::nullopt;
        url.scheme_ = {0, stop, true};
        pos = stop + 1;
    } else if (stop == 0 && s[0] == ':') {
        return std::nullopt;
    }

    // pos may equal the size here, as after "mailto:"; compare allows that and simply finds no
    // match.
    if (s.compare(pos, 2, "//") == 0) {
        size_t begin = pos + 2;
        size_t end = firstOf(s, "/?#", begin);
        if (end == std::string::npos) end = s.size();
        url.authority_ = {begin, end, true};
        std::string_view auth(s.data() + begin, end - begin);
        size_t hostBegin = begin;
        // The last "@" ends the user info, but a raw "@" is not allowed inside it, so "a@b@h" is
        // refused rather than split by guesswork.
        size_t at = auth.rfind('@');
        if (at != std::string_view::npos) {
            std::string_view info = auth.substr(0, at);
            if (!validText(info, [](char c) { return isUnreserved(c) || isSubDelim(c) || c == ':'; }))
                return std::nullopt;
            // The first colon divides user from password, so "u:p:q@h" has user "u" and password
            // "p:q".
            size_t colon = info.find(':');
            if (colon == std::string_view::npos) {
                url.user_ = {begin, begin + at, true};
            } else {
                url.user_ = {begin, begin + colon, true};
                url.password_ = {begin + colon + 1, begin + at, true};
            }
            hostBegin = begin + at + 1;
        }
        std::string_view hostPort(s.data() + hostBegin, end - hostBegin);
        size_t hostEnd;
        if (!hostPort.empty() && hostPort[0] == '[') {
            // A bracketed literal is handled first because its own colons would otherwise be taken
            // for the port separator. The brackets stay inside the host span; host() strips them.
            size_t close = hostPort.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view literal = hostPort.substr(1, close - 1);
            if (literal.empty() ||
                !validText(literal, [](char c) { return isHex(c) || c == ':' || c == '.' || isUnreserved(c); }))
                return std::nullopt;
            hostEnd = hostBegin + close + 1;
            if (hostEnd < end && s[hostEnd] != ':') return std::nullopt;
        } else {
            // Only the last colon can begin a port. Any earlier one lands in the host, where
            // colons are not allowed, so an IPv6 address without brackets is refused.
            size_t colon = hostPort.rfind(':');
            hostEnd = colon == std::string_view::npos ? end : hostBegin + colon;
            if (!validText(std::string_view(s.data() + hostBegin, hostEnd - hostBegin),
                           [](char c) { return isUnreserved(c) || isSubDelim(c); }))
                return std::nullopt;
        }
        url.host_ = {hostBegin, hostEnd, true};
        if (hostEnd < end) {
            std::string_view port(s.data() + hostEnd + 1, end - hostEnd - 1);
            for (char c : port)
                if (!isDigit(c)) return std::nullopt;
            if (!port.empty()) {
                // Every digit counts, leading zeros too, as libcurl and FFmpeg read a port:
                // "080" is port 80, and a long run of zeros hides nothing after it.
                int number = 0;
                // The limit is tested after each digit, so number is at most 65535 before the next
                // step and 655359 after it, which an int holds however long the text is.
                for (char c : port)
                    if ((number = number * 10 + (c - '0')) > 65535) return std::nullopt;
                url.port_ = {hostEnd + 1, end, true};
            }
        }
        pos = end;
    }

    size_t pathEnd = firstOf(s, "?#", pos);
    if (pathEnd == std::string::npos) pathEnd = s.size();
    url.path_ = {pos, pathEnd, true};
    if (!validText(url.part(url.path_), [](char c) { return isPchar(c) || c == '/'; })) return std::nullopt;
    // Without a scheme, a colon in the first segment would make it one.
    if (!url.scheme_.present && !url.authority_.present) {
        std::string_view p = url.part(url.path_);
        size_t colon = p.find(':');
        if (colon != std::string_view::npos && colon < p.find('/')) return std::nullopt;
    }
    // With an authority the path is empty or absolute; without one it cannot start with "//".
    if (url.authority_.present && pathEnd > pos && s[pos] != '/') return std::nullopt;

    pos = pathEnd;
    auto queryChar = [](char c) { return isPchar(c) || c == '/' || c == '?'; };
    if (pos < s.size() && s[pos] == '?') {
        // Only "#" ends the query, so further "?" characters belong to it. A second "#" makes the
        // URL invalid, since queryChar does not allow it in the fragment.
        size_t end = s.find('#', pos);
        if (end == std::string::npos) end = s.size();
        url.query_ = {pos + 1, end, true};
        if (!validText(url.part(url.query_), queryChar)) return std::nullopt;
        pos = end;
    }
    if (pos < s.size() && s[pos] == '#') {
        url.fragment_ = {pos + 1, s.size(), true};
        if (!validText(url.part(url.fragment_), queryChar)) return std::nullopt;
    }
    return url;
}

// The view points into text_, so it is valid only while this URL lives unchanged; accessors that
// hand a component out copy it into a string. Except for the path, which parse always sets,
// callers check present first.
std::string_view URL::part(const Span& s) const {
    return std::string_view(text_.data() + s.begin, s.end - s.begin);
}

std::optional<std::string> URL::scheme() const {
    if (!scheme_.present) return std::nullopt;
    return std::string(part(scheme_));
}

std::optional<std::string> URL::percentEncodedHost() const {
    if (!host_.present) return std::nullopt;
    return std::string(part(host_));
}

std::optional<std::string> URL::host() const {
    if (!host_.present || host_.begin == host_.end) return std::nullopt;
    std::string_view h = part(host_);
    if (h.front() == '[') h = h.substr(1, h.size() - 2);
    return decodeBytes(h);
}

std::optional<int> URL::port() const {
    if (!port_.present) return std::nullopt;
    // stoi cannot throw: parse admitted only digits with a value up to 65535.
    return std::stoi(std::string(part(port_)));
}

std::optional<std::string> URL::percentEncodedUser() const {
    if (!user_.present) return std::nullopt;
    return std::string(part(user_));
}
std::optional<std::string> URL::percentEncodedPassword() const {
    if (!password_.present) return std::nullopt;
    return std::string(part(password_));
}
std::optional<std::string> URL::user() const {
    if (!user_.present) return std::nullopt;
    return decodeBytes(part(user_));
}
std::optional<std::string> URL::password() const {
    if (!password_.present) return std::nullopt;
    return decodeBytes(part(password_));
}

std::string URL::percentEncodedPath() const { return std::string(part(path_)); }

// Trailing slashes are dropped except for the root, so "/a/" and "/a" give the same path. Use
// hasDirectoryPath, which looks at the encoded text, to tell them apart.
std::string URL::path() const {
    std::string p = decodeBytes(part(path_));
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::optional<std::string> URL::query() const {
    if (!query_.present) return std::nullopt;
    return std::string(part(query_));
}
std::optional<std::string> URL::fragment() const {
    if (!fragment_.present) return std::nullopt;
    return std::string(part(fragment_));
}
std::optional<std::string> URL::authority() const {
    if (!authority_.present) return std::nullopt;
    return std::string(part(authority_));
}

// parse keeps the scheme's letter case as written, so the comparison has to ignore case.
bool URL::isFileURL() const {
    if (!scheme_.present) return false;
    std::string_view s = part(scheme_);
    return s.size() == 4 && std::tolower(s[0]) == 'f' && std::tolower(s[1]) == 'i' && std::tolower(s[2]) == 'l' &&
           std::tolower(s[3]) == 'e';
}

bool URL::hasDirectoryPath() const {
    std::string_view p = part(path_);
    return !p.empty() && p.back() == '/';
}

// Splits before decoding, so an escaped slash stays inside its component: "/a%2Fb/c" gives "/",
// "a/b" and "c". Empty segments are skipped.
std::vector<std::string> URL::pathComponents() const {
    std::vector<std::string> out;
    std::string_view p = part(path_);
    if (p.empty()) return out;
    if (p.front() == '/') out.push_back("/");
    size_t i = 0;
    while (i < p.size()) {
        size_t next = p.find('/', i);
        if (next == std::string_view::npos) next = p.size();
        if (next > i) out.push_back(decodeBytes(p.substr(i, next - i)));
        i = next + 1;
    }
    return out;
}

std::string URL::lastPathComponent() const {
    std::string p = path();
    if (p.empty() || p == "/") return p;
    return p.substr(p.rfind('/') + 1);
}

// A dot at the start or the end makes no extension: ".profile" and "a." give an empty string,
// "a.tar.gz" gives "gz".
std::string URL::pathExtension() const {
    std::string last = lastPathComponent();
    size_t dot = last.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) return {};
    return last.substr(dot + 1);
}

// Expects a path that is already escaped and keeps all other components. If the new text does not
// parse, the URL comes back unchanged, so callers see no error.
URL URL::withPath(std::string_view encodedPath) const {
    std::string s;
    if (scheme_.present) s += std::string(part(scheme_)) + ":";
    if (authority_.present) s += "//" + std::string(part(authority_));
    s += encodedPath;
    if (query_.present) s += "?" + std::string(part(query_));
    if (fragment_.present) s += "#" + std::string(part(fragment_));
    auto url = parse(std::move(s));
    return url ? *url : *this;
}

// The component is plain text and is escaped here; passing escaped text risks escaping it twice.
URL URL::appendingPathComponent(std::string_view component, bool isDirectory) const {
    std::string p(part(path_));
    std::string encoded = encodeBytes(component, CharacterSet::urlPathAllowed());
    if (p.empty() || p.back() == '/') {
        while (!encoded.empty() && encoded.front() == '/' && !p.empty()) encoded.erase(0, 1);
        if (p.empty() && authority_.present) p = "/";
        p += encoded;
    } else {
        // The other side of the same join: "/a" with "b" gets a slash added, with "/b" it does
        // not.
        if (!encoded.empty() && encoded.front() != '/') p += '/';
        p += encoded;
    }
    if (isDirectory && (p.empty() || p.back() != '/')) p += '/';
    return withPath(p);
}

URL URL::appendingPathExtension(std::string_view extension) const {
    std::string p(part(path_));
    // A directory's slash is set aside and put back afterwards, so "/a/" with "app" becomes
    // "/a.app/".
    bool trailing = p.size() > 1 && p.back() == '/';
    if (trailing) p.pop_back();
    if (p.empty() || p.back() == '/' || extension.empty()) return *this;
    // Escaping "/" as well keeps the extension from starting a new segment.
    p += "." + encodeBytes(extension, CharacterSet::urlPathAllowed().removing("/"));
    if (trailing) p += '/';
    return withPath(p);
}

URL URL::deletingPathExtension() const {
    std::string p(part(path_));
    bool trailing = p.size() > 1 && p.back() == '/';
    if (trailing) p.pop_back();
    // Finds where the last segment begins, so that a dot in a parent directory is not taken: in
    // "/a.b/c" the dot is at 2 and the segment starts at 5, and the URL stays as it is. A dot
    // right at the start, as in "/.profile", is kept too.
    size_t segment = p.rfind('/');
    segment = segment == std::string::npos ? 0 : segment + 1;
    size_t dot = p.rfind('.');
    if (dot == std::string::npos || dot <= segment || dot + 1 == p.size()) return *this;
    p.erase(dot);
    if (trailing) p += '/';
    return withPath(p);
}

// The result ends in a slash: "/a/b" and "/a/b/" both give "/a/". A lone relative segment has no
// parent in its text, so it becomes "./".
URL URL::deletingLastPathComponent() const {
    std::string p(part(path_));
    if (p.empty() || p == "/") return *this;
    if (p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return withPath("./");
    return withPath(p.substr(0, slash + 1));
}

URL URL::standardized() const {
    std::string_view p = part(path_);
    if (p.empty()) return *this;
    return withPath(removeDotSegments(p));
}

URL URL::removingQueryAndFragment() const {
    // Query and fragment come after the path, so cutting the text at the path's end removes both.
    std::string s = text_.substr(0, path_.end);
    auto url = parse(std::move(s));
    return url ? *url : *this;
}

// Built from host, port and path alone, leaving out user info, query and fragment. It reads host_
// directly because parse sets it whenever there is an authority.
std::string URL::redactedString() const {
    std::string s;
    if (scheme_.present) s += std::string(part(scheme_)) + ":";
    if (authority_.present) {
        s += "//" + std::string(part(host_));
        if (port_.present) s += ":" + std::string(part(port_));
    }
    s += part(path_);
    return s;
}

URL URL::fileURLWithPath(std::string_view path, std::optional<bool> isDirectory) {
    std::string absolute(path);
    if (absolute.empty() || absolute.front() != '/') {
        // With the error code, a failing current_path gives an empty string instead of throwing,
        // and the path is then taken from the root.
        std::error_code ec;
        std::string cwd = std::filesystem::current_path(ec).string();
        if (cwd.empty() || cwd.back() != '/') cwd += '/';
        absolute = cwd + absolute;
    }
    bool directory;
    if (isDirectory) {
        directory = *isDirectory;
    } else {
        struct stat st {};
        // The disk is asked only when the caller gave no answer and the path has no trailing
        // slash. A path that does not exist counts as a file.
        directory = absolute.back() == '/' || (::stat(absolute.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    }
    if (directory && absolute.back() != '/') absolute += '/';
    if (!directory) {
        while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    }
    auto url = parse("file://" + encodeBytes(absolute, CharacterSet::urlPathAllowed()));
    return *url;  // an encoded absolute path always parses
}

std::optional<URL> URL::resolve(std::string_view relative, const URL& base) {
    // The span begins after the "#", so one more character is cut to remove the mark itself.
    if (relative.empty()) {
        // The base without its fragment.
        std::string s = base.text_.substr(0, base.fragment_.present ? base.fragment_.begin - 1 : base.text_.size());
        return parse(std::move(s));
    }
    auto ref = parse(std::string(relative));
    if (!ref) return std::nullopt;
    auto opt = [](const URL& u, const Span& s) -> std::optional<std::string> {
        if (!s.present) return std::nullopt;
        return std::string(u.part(s));
    };
    Parts t;
    std::string refPath(ref->part(ref->path_));
    std::string basePath(base.part(base.path_));
    // A reference with a scheme takes nothing from the base, even if both schemes are the same.
    if (ref->scheme_.present) {
        t.scheme = opt(*ref, ref->scheme_);
        t.authority = opt(*ref, ref->authority_);
        t.path = removeDotSegments(refPath);
        t.query = opt(*ref, ref->query_);
    } else {
        if (ref->authority_.present) {
            t.authority = opt(*ref, ref->authority_);
            t.path = removeDotSegments(refPath);
            t.query = opt(*ref, ref->query_);
        } else {
            if (refPath.empty()) {
                t.path = basePath;
                // An empty path means the same document, so "#f" keeps the base's query, while a
                // bare "?" replaces it with an empty one.
                t.query = ref->query_.present ? opt(*ref, ref->query_) : opt(base, base.query_);
            } else {
                if (refPath.front() == '/') {
                    t.path = removeDotSegments(refPath);
                } else {
                    // Merge (section 5.2.3).
                    std::string merged;
                    if (base.authority_.present && basePath.empty()) merged = "/" + refPath;
                    else {
                        size_t slash = basePath.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : basePath.substr(0, slash + 1)) + refPath;
                    }
                    t.path = removeDotSegments(merged);
                }
                t.query = opt(*ref, ref->query_);
            }
            t.authority = opt(base, base.authority_);
        }
        t.scheme = opt(base, base.scheme_);
    }
    // The fragment comes from the reference alone; the base's is never inherited.
    t.fragment = opt(*ref, ref->fragment_);
    return parse(compose(t));
}

namespace {

bool isSchemeChar(char c) {
    // isalnum is undefined for a negative char, hence the cast.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

bool endsURL(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '"' || c == '\'' || c == '<' || c == '>' ||
           c == '`' || c == ')' || c == ']';
}

} // namespace

std::string redactingURLsIn(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t sep = text.find("://", i);
        if (sep == std::string_view::npos) break;
        size_t schemeStart = sep;
        // The scheme is found by walking back from "://". Stopping at i keeps the walk out of text
        // that has already been written.
        while (schemeStart > i && isSchemeChar(text[schemeStart - 1]))
            --schemeStart;
        if (schemeStart == sep || !std::isalpha(static_cast<unsigned char>(text[schemeStart]))) {
            // A "://" with no scheme before it is copied as it stands, and moving past it
            // guarantees progress.
            out.append(text.substr(i, sep + 3 - i));
            i = sep + 3;
            continue;
        }
        size_t end = sep + 3;
        while (end < text.size() && !endsURL(text[end]))
            ++end;
        std::string_view rest = text.substr(sep + 3, end - sep - 3);
        // The authority ends at the first "/", "?" or "#"; user info is what precedes its last "@".
        size_t authorityEnd = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, authorityEnd);
        std::string_view tail =
            authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
        if (size_t at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        if (size_t q = tail.find_first_of("?#"); q != std::string_view::npos) tail = tail.substr(0, q);
        out.append(text.substr(i, sep + 3 - i));
        out.append(authority);
        out.append(tail);
        // The character that ended the address is not skipped; it is copied with the next stretch
        // of text or by the final append.
        i = end;
    }
    out.append(text.substr(std::min(i, text.size())));
    return out;
}
