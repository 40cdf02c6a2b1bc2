/*
 * Holds bytes in a vector and converts them to and from base64 and hex text. Slicing goes through
 * one clamping subdata, and the two base64 readers share one strict decoder that differs by
 * alphabet and by whether padding is required. Decoders return nullopt on malformed text, never a
 * partial result, while empty text decodes to an empty buffer.
 */
#include "Platform/Foundation/Data.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two alphabets differ in the characters for 62 and 63, and neither accepts the other's pair.
// "=" gives -1, so padding has to be stripped before decoding.
int base64Value(char c, bool urlAlphabet) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (!urlAlphabet && c == '+') return 62;
    if (!urlAlphabet && c == '/') return 63;
    if (urlAlphabet && c == '-') return 62;
    if (urlAlphabet && c == '_') return 63;
    return -1;
}

// Decodes a text of alphabet characters and trailing "=" only.
std::optional<Data> decodeBase64Clean(std::string_view text, bool urlAlphabet, bool paddingRequired) {
    size_t padding = 0;
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
        ++padding;
    }
    if (padding > 2) return std::nullopt;
    size_t total = text.size() + padding;
    // Padding may be left out for the URL form, but once one "=" is present the whole length must
    // still be a multiple of 4: "TWE" and "TWE=" pass there, "TQ=" does not.
    if (paddingRequired || padding > 0) {
        if (total % 4 != 0) return std::nullopt;
    }
    // A single character beyond a group of four carries 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    if (padding > 0 && (text.size() + padding) % 4 != 0) return std::nullopt;

    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = base64Value(c, urlAlphabet);
        if (v < 0) return std::nullopt;
        // Old bits run off the top of acc harmlessly, since only the newest few are read. "TWE="
        // has values 19, 22, 4: after two characters acc is 1238 with 12 bits, giving 1238 >> 4 =
        // 77 ("M"); the third gives 97 ("a") and leaves two zero bits. "TWF=" would leave 01 and
        // is refused.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
        }
    }
    // Left-over bits must be zero, or two texts would decode to the same bytes.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return Data(std::move(out));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Data::Data(const void* bytes, size_t count) {
    // A zero count never touches the pointer, so null is fine with it.
    if (count) bytes_.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + count);
}

Data::Data(std::string_view text) : bytes_(text.begin(), text.end()) {}

void Data::append(const Data& other) { bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end()); }

void Data::append(const void* bytes, size_t count) {
    if (count == 0) return;
    auto p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + count);
}

void Data::append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

Data Data::subdata(Range range) const {
    // The location is clamped first so that the subtraction below cannot wrap. With 10 bytes, {8,
    // 5} gives the last 2 and {20, 5} gives an empty buffer.
    size_t begin = std::min(range.location, bytes_.size());
    size_t length = std::min(range.length, bytes_.size() - begin);
    return Data(std::vector<uint8_t>(bytes_.begin() + long(begin), bytes_.begin() + long(begin + length)));
}

Data Data::suffix(size_t count) const {
    // Clamped before the subtraction, so asking for more than there is returns the whole buffer.
    count = std::min(count, bytes_.size());
    return subdata(bytes_.size() - count, count);
}

bool Data::startsWith(const Data& prefix) const {
    return prefix.size() <= size() && std::equal(prefix.begin(), prefix.end(), bytes_.begin());
}

std::optional<size_t> Data::find(const Data& needle, size_t from) const {
    if (from > bytes_.size()) return std::nullopt;
    auto it = std::search(bytes_.begin() + long(from), bytes_.end(), needle.begin(), needle.end());
    // For an empty needle the end is a valid match: searching from size() returns size(), not
    // nullopt.
    if (it == bytes_.end() && !needle.empty()) return std::nullopt;
    return size_t(it - bytes_.begin());
}

std::string Data::base64EncodedString() const {
    std::string out;
    // Each started group of three bytes becomes four characters, hence the rounding up.
    out.reserve((bytes_.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes_.size(); i += 3) {
        uint32_t v = (uint32_t(bytes_[i]) << 16) | (uint32_t(bytes_[i + 1]) << 8) | bytes_[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    size_t rest = bytes_.size() - i;
    if (rest == 1) {
        // The missing bytes count as zero bits, which the decoder insists on: 0x4D splits into 19
        // and 16, so "TQ==".
        uint32_t v = uint32_t(bytes_[i]) << 16;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        uint32_t v = (uint32_t(bytes_[i]) << 16) | (uint32_t(bytes_[i + 1]) << 8);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Data> Data::fromBase64(std::string_view text, bool ignoreUnknownCharacters) {
    if (!ignoreUnknownCharacters) return decodeBase64Clean(text, false, true);
    std::string clean;
    clean.reserve(text.size());
    // "=" is kept although it has no value, because the decoder still needs it to check the
    // padding.
    for (char c : text)
        if (base64Value(c, false) >= 0 || c == '=') clean += c;
    // "=" is padding only at the end; one in the middle is still malformed.
    auto firstPad = clean.find('=');
    if (firstPad != std::string::npos && clean.find_first_not_of('=', firstPad) != std::string::npos)
        return std::nullopt;
    return decodeBase64Clean(clean, false, true);
}

std::optional<Data> Data::fromBase64URL(std::string_view text) { return decodeBase64Clean(text, true, false); }

std::string Data::hexString(bool upperCase) const {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    out.reserve(bytes_.size() * 2);
    for (uint8_t b : bytes_) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<Data> Data::fromHex(std::string_view text) {
    if (text.size() % 2) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(uint8_t(hi << 4 | lo));
    }
    return Data(std::move(out));
}

// Hashes the same bytes that operator== compares, so equal buffers hash alike.
size_t std::hash<Data>::operator()(const Data& d) const noexcept {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}
