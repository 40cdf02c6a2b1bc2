/*
 * Finds the addresses an HLS playlist names and works out which scheme, host and port a request
 * for each would reach. A caller measures and skips any ID3 tag, checks the opening bytes, reads
 * the references, then resolves each against the playlist's own address. The functions share no
 * state, so that order is the caller's to keep: beginsPlaylist() does not skip a tag itself.
 */
#include "Platform/Foundation/PlaylistReferences.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// FFmpeg's line and URL buffers hold this many bytes; the rest of a longer line is dropped.
constexpr size_t kLineBytes = 4096 - 1;
// FFmpeg's http reader keeps this much of a host name.
constexpr size_t kHostBytes = 1024 - 1;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The values of the URI attributes after a tag's name, split as FFmpeg's key=value reader
// splits them: a key runs to the next '=', a quoted value to its closing quote with
// backslash escapes, an unquoted one to a comma or white space.
void uriAttributes(std::string_view attributes, bool playlist,
                   std::vector<PlaylistReferences::Reference>& found) {
    size_t at = 0;
    while (true) {
        while (at < attributes.size() && (isSpace(attributes[at]) || attributes[at] == ','))
            ++at;
        if (at >= attributes.size()) return;
        size_t equals = attributes.find('=', at);
        if (equals == std::string_view::npos) return;
        // Values of other keys are parsed too, so that text inside their quotes is not taken for
        // an attribute: NAME="a,URI=b" holds the single key NAME.
        bool isURI = lowercased(attributes.substr(at, equals - at)) == "uri";
        at = equals + 1;
        std::string value;
        if (at < attributes.size() && attributes[at] == '"') {
            ++at;
            while (at < attributes.size() && attributes[at] != '"') {
                // The character after a backslash is taken literally, so an escaped quote does not
                // end the value. A backslash with nothing after it ends the value with what was
                // read so far.
                if (attributes[at] == '\\') {
                    if (at + 1 >= attributes.size()) break;
                    value += attributes[at + 1];
                    at += 2;
                } else {
                    value += attributes[at++];
                }
            }
            if (at < attributes.size() && attributes[at] == '"') ++at;
        } else {
            while (at < attributes.size() && !isSpace(attributes[at]) && attributes[at] != ',')
                value += attributes[at++];
        }
        if (isURI) found.push_back({std::move(value), playlist});
    }
}

// A port as FFmpeg reads it (atoi over all its digits, however many leading zeros they have).
int leadingNumber(std::string_view text) {
    std::string digits(text);
    long value = std::strtol(digits.c_str(), nullptr, 10);
    return static_cast<int>(value);
}

} // namespace

size_t PlaylistReferences::id3TagLength(std::string_view head) {
    if (head.size() < 10) return 0;
    auto byte = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
    if (head.substr(0, 3) != "ID3" || byte(3) == 0xff || byte(4) == 0xff || (byte(6) & 0x80) ||
        (byte(7) & 0x80) || (byte(8) & 0x80) || (byte(9) & 0x80))
        return 0;
    // Each size byte carries 7 bits, the high bit having been refused above, and the 10-byte
    // header is added: 0, 0, 2, 1 means 2 * 128 + 1 + 10 = 267. The result can exceed the bytes
    // passed in.
    size_t length = (size_t(byte(6)) << 21) + (size_t(byte(7)) << 14) + (size_t(byte(8)) << 7) + byte(9) + 10;
    if (byte(5) & 0x10) length += 10; // a footer
    return length;
}

bool PlaylistReferences::beginsPlaylist(std::string_view body) {
    if (startsWith(body, "\xEF\xBB\xBF")) body.remove_prefix(3);
    return startsWith(body, "#EXTM3U");
}

std::vector<PlaylistReferences::Reference> PlaylistReferences::read(std::string_view text) {
    std::vector<Reference> found;
    // Set by a stream tag and held across blank lines and other tags until the next address line,
    // which it marks as a playlist; later addresses are unmarked again.
    bool variantPending = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\0')
            ++end;
        // Only the kept part is shortened; `end` still marks the real line end, so the dropped
        // tail is not read as a line of its own.
        std::string_view line = text.substr(at, std::min(end - at, kLineBytes));
        at = end + 1;
        if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
        while (!line.empty() && isSpace(line.back()))
            line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() != '#') {
            found.push_back({std::string(line), variantPending});
            variantPending = false;
            continue;
        }
        if (startsWith(line, "#EXT-X-STREAM-INF:")) variantPending = true;
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        bool names = startsWith(line, "#EXT-X-MEDIA:") || startsWith(line, "#EXT-X-I-FRAME-STREAM-INF:");
        // Any '#' line with a colon is searched, not just known tags:
        // #EXT-X-KEY:METHOD=AES-128,URI="k" yields "k", not marked as a playlist.
        uriAttributes(line.substr(colon + 1), names, found);
    }
    return found;
}

PlaylistReferences::Target PlaylistReferences::target(std::string_view base, std::string_view reference) {
    // Absolute when a scheme comes before any '/', '?' or '#'; "//host" takes the base's scheme;
    // any other relative address stays on the base's host.
    std::string address;
    // The first of these characters decides: "a/b:c" meets '/' before ':' and is relative,
    // "http:x" is absolute.
    size_t delimiter = reference.find_first_of(":/?#");
    if (delimiter != std::string_view::npos && reference[delimiter] == ':') {
        address = reference;
    } else if (startsWith(reference, "//")) {
        size_t colon = base.find(':');
        address = std::string(base.substr(0, colon == std::string_view::npos ? 0 : colon + 1)) +
                  std::string(reference);
    } else {
        // The path is not resolved, because only the destination is reported and a relative
        // reference cannot change it.
        address = base;
    }
    // Decryption wraps the address it reads.
    std::string_view rest = address;
    while (startsWith(rest, "crypto+") || startsWith(rest, "crypto:"))
        rest.remove_prefix(7);

    Target found;
    size_t colon = rest.find(':');
    std::string scheme = lowercased(rest.substr(0, colon == std::string_view::npos ? rest.size() : colon));
    // An address without a scheme is a local path. Other schemes besides http and https leave the
    // kind at its default, `other`.
    if (colon == std::string_view::npos || scheme == "file" || scheme == "data") {
        found.kind = Target::Kind::none;
        return found;
    }
    if (scheme != "http" && scheme != "https") return found;
    std::string_view p = rest.substr(colon + 1);
    for (int slash = 0; slash < 2 && !p.empty() && p.front() == '/'; ++slash)
        p.remove_prefix(1);
    std::string_view authority = p.substr(0, std::min(p.find_first_of("/?#"), p.size()));
    // The last '@' ends the user part: "u@a@b" goes to host "b".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    int port = -1;
    std::string_view host = authority;
    // Brackets are handled first because an IPv6 address contains colons itself: "[::1]:8080"
    // gives host "::1" and port 8080, where a plain split at the first colon would cut the
    // address.
    if (!authority.empty() && authority.front() == '[' && authority.find(']') != std::string_view::npos) {
        size_t close = authority.find(']');
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            port = leadingNumber(authority.substr(close + 2));
    } else if (size_t portColon = authority.find(':'); portColon != std::string_view::npos) {
        host = authority.substr(0, portColon);
        port = leadingNumber(authority.substr(portColon + 1));
    }
    found.kind = Target::Kind::web;
    found.scheme = scheme;
    found.host = lowercased(host.substr(0, kHostBytes));
    // -1 stands for no port given and selects the scheme's default. "host:" has a colon without
    // digits, which reads as 0 and stays 0.
    found.port = port >= 0 ? port : (scheme == "https" ? 443 : 80);
    return found;
}
