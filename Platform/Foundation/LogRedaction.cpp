#include "Platform/Foundation/LogRedaction.h"

#include "Platform/Foundation/CredentialedAddress.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view hidden = "(hidden)";
constexpr size_t secretHexDigits = 32;

bool isHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
}

std::string lowercased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool isSecretName(std::string_view name) {
    if (name.empty()) return false;
    if (CredentialedAddress::isCredentialHeader(name)) return true;
    const std::string lower = lowercased(name);
    for (const char* word : {"api_key", "apikey", "password", "passwd", "secret", "signature"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// "/<32 or more hex digits>" anywhere: the segment goes.
std::string hidingHexSegments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '/') {
            size_t end = i + 1;
            while (end < text.size() && isHex(text[end])) ++end;
            if (end - i - 1 >= secretHexDigits) {
                out += '/';
                out += hidden;
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// "name=value" after '?', '&' or ';' with a secret name: the value goes.
std::string hidingQueryValues(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        out += c;
        ++i;
        if (c != '?' && c != '&' && c != ';') continue;
        size_t nameEnd = i;
        while (nameEnd < text.size() && text[nameEnd] != '=' && text[nameEnd] != '&' &&
               !std::isspace(static_cast<unsigned char>(text[nameEnd])) && text[nameEnd] != '#')
            ++nameEnd;
        if (nameEnd >= text.size() || text[nameEnd] != '=' || !isSecretName(text.substr(i, nameEnd - i))) continue;
        out.append(text.substr(i, nameEnd + 1 - i));
        out += hidden;
        i = nameEnd + 1;
        while (i < text.size() && text[i] != '&' && text[i] != '#' && text[i] != '\'' && text[i] != '"' &&
               !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
    }
    return out;
}

// "Name: value" with a credential header's name, at the start of a line or after a blank or a
// quote: the value goes.
std::string hidingHeaderValues(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const bool boundary = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])) ||
                              text[i - 1] == '\'' || text[i - 1] == '"';
        if (!boundary || !isNameChar(text[i])) {
            out += text[i++];
            continue;
        }
        size_t nameEnd = i;
        while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
        const std::string_view name = text.substr(i, nameEnd - i);
        if (nameEnd >= text.size() || text[nameEnd] != ':' || !isSecretName(name)) {
            out.append(name);
            i = nameEnd;
            continue;
        }
        // Quoted as a whole ("header='Cookie: a'"), the value ends at that quote; otherwise it
        // runs to the line's end, quotes inside it included.
        const char quote = i > 0 && (text[i - 1] == '\'' || text[i - 1] == '"') ? text[i - 1] : '\0';
        out.append(name);
        out += ": ";
        out += hidden;
        i = nameEnd + 1;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n' && (quote == '\0' || text[i] != quote)) ++i;
    }
    return out;
}

} // namespace

std::string redactedForLog(std::string_view text) {
    // Addresses first: their query goes whole, before the marks below could end an address early.
    return hidingHexSegments(hidingHeaderValues(hidingQueryValues(redactingURLsIn(text))));
}
