/*
 * Answers questions about a finished response from its header fields and URL, parsing the header
 * again on each call. Content-Type and Content-Disposition both pass through splitParameters,
 * which yields a leading token and a list of named parameters; the methods then pick from that
 * list. Input that cannot be parsed gives -1 or nullopt, or the next best source for a file name,
 * rather than an error. The static status text depends on the code alone.
 */
#include "Platform/Foundation/HTTPURLResponse.h"

#include <charconv>
#include <vector>

namespace {

std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Returns a view into the argument, so the text behind it must outlive the result.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// One name=value pair from a header, in the order it was sent. Names are lower-cased so callers
// can compare them with plain ==; values keep their case.
struct Parameter {
    std::string name;  // lower-cased
    std::string value; // unquoted
};

// "type; a=1; b="x;y"" -> the leading token and its parameters.
std::pair<std::string, std::vector<Parameter>> splitParameters(std::string_view header) {
    // Two passes: the first cuts the header at semicolons outside quotes, the second splits each
    // part at its first "=" and unquotes the value.
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < header.size(); ++i) {
        char c = header[i];
        // An escaped character is copied with its backslash, so that \" does not end the quoted
        // text here and the second pass can still tell it from a closing quote. For b="x\";y" the
        // part stays whole and the value becomes x";y.
        if (quoted && c == '\\' && i + 1 < header.size()) {
            current += c;
            current += header[++i];
            continue;
        }
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    // The last part has no semicolon after it. This push also means parts is never empty, so
    // parts[0] below exists even for an empty header.
    parts.push_back(current);

    std::vector<Parameter> parameters;
    // Part 0 is the leading token, not a parameter.
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = trim(parts[i]);
        auto eq = part.find('=');
        // A part without "=" is dropped, which also covers the empty part after a trailing
        // semicolon.
        if (eq == std::string_view::npos) continue;
        Parameter p{lowered(std::string(trim(part.substr(0, eq)))), {}};
        std::string_view raw = trim(part.substr(eq + 1));
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
            raw = raw.substr(1, raw.size() - 2);
            for (size_t k = 0; k < raw.size(); ++k) {
                // Skips the backslash and takes the character after it literally; a backslash in
                // last place stands for itself.
                if (raw[k] == '\\' && k + 1 < raw.size()) ++k;
                p.value += raw[k];
            }
        } else {
            p.value = std::string(raw);
        }
        parameters.push_back(std::move(p));
    }
    return {std::string(trim(parts[0])), std::move(parameters)};
}

// Latin-1 byte values equal their code points, so each byte from 0x80 up becomes two UTF-8 bytes:
// 0xE9 gives 0xC3 0xA9.
std::string latin1ToUTF8(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Turns %XX into the byte it names and copies the rest; one malformed escape rejects the whole
// text. The result is raw bytes, whose charset the caller has to apply.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Two characters must follow the percent sign: "%4" is rejected, while "%41" just fits.
        if (i + 2 >= s.size()) return std::nullopt;
        int value = 0;
        auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, value, 16);
        // from_chars stops at the first character that is no hex digit, so the end pointer is
        // checked too: "%4G" would otherwise read as 4.
        if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

// RFC 5987 ext-value: charset'language'percent-encoded.
std::optional<std::string> decodeExtendedValue(std::string_view value) {
    // For "UTF-8'en'a%20b" the quotes are at 5 and 8: the charset is "utf-8", the language between
    // them is ignored, and "a%20b" decodes to "a b".
    auto first = value.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    auto second = value.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string charset = lowered(std::string(value.substr(0, first)));
    auto decoded = percentDecoded(value.substr(second + 1));
    if (!decoded) return std::nullopt;
    if (charset == "utf-8") return decoded;
    if (charset == "iso-8859-1") return latin1ToUTF8(*decoded);
    // Bytes in another charset are not converted, so the value is treated as absent.
    return std::nullopt;
}

} // namespace

int64_t HTTPURLResponse::expectedContentLength() const {
    auto length = value("Content-Length");
    if (!length) return -1;
    std::string_view text = trim(*length);
    int64_t n = -1;
    auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be one number. A joined "12, 12" stops at the comma and gives -1, as do
    // a negative length and one too large for int64_t.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 0) return -1;
    return n;
}

std::optional<std::string> HTTPURLResponse::mimeType() const {
    auto type = value("Content-Type");
    if (!type) return std::nullopt;
    auto [mediaType, parameters] = splitParameters(*type);
    // A header such as "; charset=utf-8" has parameters but no type.
    if (mediaType.empty()) return std::nullopt;
    return lowered(mediaType);
}

std::optional<std::string> HTTPURLResponse::textEncodingName() const {
    auto type = value("Content-Type");
    if (!type) return std::nullopt;
    auto [mediaType, parameters] = splitParameters(*type);
    // The first charset that is not empty wins.
    for (const auto& p : parameters)
        if (p.name == "charset" && !p.value.empty()) return lowered(p.value);
    return std::nullopt;
}

std::optional<std::string> HTTPURLResponse::suggestedFilename() const {
    if (auto disposition = value("Content-Disposition")) {
        auto [kind, parameters] = splitParameters(*disposition);
        // A separate pass, so that filename* is preferred even when filename stands before it. One
        // that cannot be decoded or is empty is passed over, leaving the plain filename as the
        // next choice.
        for (const auto& p : parameters)
            if (p.name == "filename*")
                if (auto name = decodeExtendedValue(p.value); name && !name->empty()) return name;
        for (const auto& p : parameters)
            if (p.name == "filename" && !p.value.empty()) return p.value;
    }
    std::string last = url.lastPathComponent();
    // A URL that ends at the root names no file.
    if (last.empty() || last == "/") return std::nullopt;
    return last;
}

// Codes listed here have their own text; others fall through to the text for their class, so 418
// gives "client error" and 600 gives "unknown status".
std::string HTTPURLResponse::localizedString(int forStatusCode) {
    switch (forStatusCode) {
    case 100:
        return "continue";
    case 101:
        return "switching protocols";
    case 200:
        return "no error";
    case 201:
        return "created";
    case 202:
        return "accepted";
    case 203:
        return "non-authoritative information";
    case 204:
        return "no content";
    case 205:
        return "reset content";
    case 206:
        return "partial content";
    case 207:
        return "multi-status";
    case 300:
        return "multiple choices";
    case 301:
        return "moved permanently";
    case 302:
        return "found";
    case 303:
        return "see other";
    case 304:
        return "not modified";
    case 305:
        return "use proxy";
    case 307:
        return "temporarily redirected";
    case 308:
        return "permanent redirect";
    case 400:
        return "bad request";
    case 401:
        return "unauthorized";
    case 402:
        return "payment required";
    case 403:
        return "forbidden";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 406:
        return "unacceptable";
    case 407:
        return "proxy authentication required";
    case 408:
        return "request timed out";
    case 409:
        return "conflict";
    case 410:
        return "no longer exists";
    case 411:
        return "length required";
    case 412:
        return "precondition failed";
    case 413:
        return "request too large";
    case 414:
        return "requested URL too long";
    case 415:
        return "unsupported media type";
    case 416:
        return "requested range not satisfiable";
    case 417:
        return "expectation failed";
    case 429:
        return "too many requests";
    case 500:
        return "internal server error";
    case 501:
        return "unimplemented";
    case 502:
        return "bad gateway";
    case 503:
        return "service unavailable";
    case 504:
        return "gateway timed out";
    case 505:
        return "unsupported version";
    case 507:
        return "insufficient storage";
    default:
        break;
    }
    if (forStatusCode >= 100 && forStatusCode < 200) return "informational";
    if (forStatusCode >= 200 && forStatusCode < 300) return "success";
    if (forStatusCode >= 300 && forStatusCode < 400) return "redirected";
    if (forStatusCode >= 400 && forStatusCode < 500) return "client error";
    if (forStatusCode >= 500 && forStatusCode < 600) return "server error";
    return "unknown status";
}
