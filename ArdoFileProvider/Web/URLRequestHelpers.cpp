/*
 * Builds header text from typed values and stores it on the request passed in; no state is kept
 * between calls. The accept helpers share one path: the value becomes a name, withQuality adds its
 * weight, and put either replaces or appends. The range helpers turn half-open intervals into the
 * inclusive last byte that HTTP uses. Where a value gives no text, the function returns before
 * touching the request, so a header set earlier stays.
 */
#include "ArdoFileProvider/Web/URLRequestHelpers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>

std::string rawValue(URLRequestEncoding encoding) {
    switch (encoding) {
    case URLRequestEncoding::all:
        return "*";
    case URLRequestEncoding::identity:
        return "identity";
    case URLRequestEncoding::gzip:
        return "gzip";
    case URLRequestEncoding::deflate:
        return "deflate";
    }
    // Reached only by a value outside the enum.
    return "";
}

// Compares against rawValue, so both directions share one spelling. A new encoding has to be added
// to this list as well, or its text will not be recognised.
std::optional<URLRequestEncoding> urlRequestEncoding(std::string_view raw) {
    for (auto e : {URLRequestEncoding::all, URLRequestEncoding::identity, URLRequestEncoding::gzip,
                   URLRequestEncoding::deflate})
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}

namespace {

// Gives nothing for an encoding without an IANA name, so callers leave the charset out instead of
// writing an empty one.
std::optional<std::string> charsetName(StringEncoding encoding) {
    std::string name = ianaCharsetName(encoding);
    if (name.empty()) return std::nullopt;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

std::string withQuality(std::string value, std::optional<double> quality) {
    if (!quality) return value;
    char text[32];
    // Rounds to one decimal: 0.78 gives ";q=0.8" and 1 gives ";q=1.0". The number is not limited
    // to the range 0 to 1 here, so callers must pass a valid quality.
    std::snprintf(text, sizeof text, ";q=%.1f", *quality);
    return value + text;
}

void put(URLRequest& request, const std::string& field, const std::string& value, bool append) {
    if (append)
        request.addValue(value, field);
    else
        request.setValue(value, field);
}

// A request without a URL counts as not https, so setAuthorization withholds the Basic header
// until the URL is set.
bool isHTTPS(const URLRequest& request) {
    if (!request.url) return false;
    std::string scheme = request.url->scheme().value_or("");
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return scheme == "https";
}

} // namespace

// Set the request's URL first, since the basic case depends on its scheme. Cases that set nothing
// do not clear an Authorization header that is already there.
void setAuthorization(URLRequest& request, const std::optional<URLCredential>& credential,
                      URLRequestAuthenticationType type) {
    if (!credential) return;
    switch (type) {
    case URLRequestAuthenticationType::oAuth1:
        if (credential->password) request.setValue("OAuth " + *credential->password, "Authorization");
        return;
    case URLRequestAuthenticationType::oAuth2:
        if (credential->password) request.setValue("Bearer " + *credential->password, "Authorization");
        return;
    case URLRequestAuthenticationType::digest:
        return;
    case URLRequestAuthenticationType::basic: {
        if (!isHTTPS(request)) return;
        std::string user = credential->user.value_or("");
        // Basic authentication splits the pair at the first colon, so one in the user name would
        // move part of it into the password: user "a:b" with password "c" is sent as "ab:c".
        // Colons in the password do no harm and are kept.
        user.erase(std::remove(user.begin(), user.end(), ':'), user.end());
        std::string pair = user + ":" + credential->password.value_or("");
        request.setValue("Basic " + Data(pair).base64EncodedString(), "Authorization");
        return;
    }
    }
}

void setContentType(URLRequest& request, const ContentMIMEType& type,
                    std::optional<StringEncoding> encoding) {
    std::string value = type.rawValue;
    // An encoding without a known name falls back to the bare type.
    if (encoding)
        if (auto name = charsetName(*encoding)) value += ";charset=" + *name;
    request.setValue(value, "Content-Type");
}

void setValue(URLRequest& request, StringEncoding acceptCharset, std::optional<double> quality) {
    // An encoding without a name adds no entry, so the header keeps its earlier value.
    if (auto name = charsetName(acceptCharset))
        put(request, "Accept-Charset", withQuality(*name, quality), false);
}
void addValue(URLRequest& request, StringEncoding acceptCharset, std::optional<double> quality) {
    if (auto name = charsetName(acceptCharset))
        put(request, "Accept-Charset", withQuality(*name, quality), true);
}
void setValue(URLRequest& request, URLRequestEncoding acceptEncoding, std::optional<double> quality) {
    put(request, "Accept-Encoding", withQuality(rawValue(acceptEncoding), quality), false);
}
void addValue(URLRequest& request, URLRequestEncoding acceptEncoding, std::optional<double> quality) {
    put(request, "Accept-Encoding", withQuality(rawValue(acceptEncoding), quality), true);
}

// Locale identifiers may join their parts with "_", while language tags in HTTP use "-": "en_US"
// becomes "en-US".
static std::string languageTag(const Locale& locale) {
    std::string tag = locale.identifier();
    std::replace(tag.begin(), tag.end(), '_', '-');
    return tag;
}
void setValue(URLRequest& request, const Locale& acceptLanguage, std::optional<double> quality) {
    put(request, "Accept-Language", withQuality(languageTag(acceptLanguage), quality), false);
}
void addValue(URLRequest& request, const Locale& acceptLanguage, std::optional<double> quality) {
    put(request, "Accept-Language", withQuality(languageTag(acceptLanguage), quality), true);
}

// The last byte in the header is inclusive, hence the minus one: offset 100 with length 50 gives
// "bytes=100-149".
void setRangeWithOffset(URLRequest& request, int64_t offset, int64_t length) {
    if (length >= 1) {
        request.setValue("bytes=" + std::to_string(offset) + "-" + std::to_string(offset + length - 1),
                         "Range");
    } else if (length < 0 && offset >= 1) {
        request.setValue("bytes=" + std::to_string(offset) + "-", "Range");
    }
}

void setRange(URLRequest& request, int64_t lower, int64_t upper) {
    // A negative start is raised to 0, so the interval from -5 to 10 gives "bytes=0-9".
    int64_t from = std::max<int64_t>(lower, 0);
    if (upper == std::numeric_limits<int64_t>::max() || from >= upper) {
        // An open range from 0 is the whole file and needs no header.
        if (lower >= 1) request.setValue("bytes=" + std::to_string(from) + "-", "Range");
        return;
    }
    request.setValue("bytes=" + std::to_string(from) + "-" + std::to_string(upper - 1), "Range");
}

void setContentRange(URLRequest& request, int64_t lower, int64_t upper, int64_t totalBytes) {
    int64_t from = std::max<int64_t>(lower, 0);
    std::string total = "/" + std::to_string(totalBytes);
    if (upper == std::numeric_limits<int64_t>::max() || upper - from < 1) {
        request.setValue(lower <= 0 ? "bytes 0-" + total : "bytes " + std::to_string(from) + "-" + total,
                         "Content-Range");
        return;
    }
    // Bytes 100 up to but not including 200 of 1000 give "bytes 100-199/1000".
    request.setValue("bytes " + std::to_string(from) + "-" + std::to_string(upper - 1) + total,
                     "Content-Range");
}

void setDropboxArg(URLRequest& request, const nlohmann::json& argument) {
    std::string text;
    try {
        text = argument.dump();
    } catch (const nlohmann::json::exception&) {
        return; // not UTF-8 text: no header, as the helpers promise
    }
    std::string escaped = asciiEscaped(text);
    std::string result;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size() && escaped[i + 1] == '/') continue;
        result += escaped[i];
    }
    request.setValue(result, "Dropbox-API-Arg");
}

// Decodes UTF-8 by hand and copies ASCII unchanged, including quotes and backslashes. It does not
// validate the input, so callers should pass well-formed UTF-8.
std::string asciiEscaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
        uint32_t scalar = extra == 3 ? byte & 0x07 : extra == 2 ? byte & 0x0F : byte & 0x1F;
        size_t j = 1;
        // The length check stops a sequence cut off at the end of the text. As j starts at 1, the
        // outer loop advances by at least one byte and cannot stall.
        for (; j <= static_cast<size_t>(extra) && i + j < text.size(); ++j)
            scalar = (scalar << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(scalar));
        out += buffer;
        i += j;
    }
    return out;
}

// The flag asks for upper-case digits.
std::string hexString(const Data& bytes) {
    return bytes.hexString(true);
}
