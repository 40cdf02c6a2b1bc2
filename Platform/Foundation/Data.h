#pragma once
// An owned byte buffer. A value: copies are deep, moves are cheap.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Data {
public:
    // A byte range into a Data; out-of-range parts are clamped, never read.
    struct Range {
        size_t location = 0;
        size_t length = 0;
    };

    Data() = default;
    explicit Data(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    Data(const void* bytes, size_t count);
    // The raw bytes of the text (no encoding change).
    explicit Data(std::string_view text);

    size_t size() const { return bytes_.size(); }
    size_t count() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    bool isEmpty() const { return bytes_.empty(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& mutableBytes() { return bytes_; }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* data() { return bytes_.data(); }
    uint8_t operator[](size_t index) const { return bytes_[index]; }

    void append(const Data& other);
    void append(const void* bytes, size_t count);
    void append(std::string_view text);
    void resize(size_t count) { bytes_.resize(count); }
    void clear() { bytes_.clear(); }

    Data subdata(Range range) const;
    Data subdata(size_t location, size_t length) const { return subdata(Range{location, length}); }
    Data prefix(size_t count) const { return subdata(0, count); }
    Data suffix(size_t count) const;
    bool startsWith(const Data& prefix) const;
    // Offset of the first occurrence of `needle` at or after `from`.
    std::optional<size_t> find(const Data& needle, size_t from = 0) const;

    // The bytes as a std::string, unchanged (no validation).
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

    // Standard alphabet with "=" padding, no line breaks.
    std::string base64EncodedString() const;
    // Strict by default: padding required, any character outside the alphabet
    // (whitespace included) rejects the input. With ignoreUnknownCharacters,
    // such characters are skipped first.
    static std::optional<Data> fromBase64(std::string_view text, bool ignoreUnknownCharacters = false);
    // URL-safe alphabet ("-", "_"), padding optional; used by JWT-style tokens.
    static std::optional<Data> fromBase64URL(std::string_view text);

    std::string hexString(bool upperCase = false) const;
    // Accepts upper and lower case; an odd length or a non-hex digit gives nullopt.
    static std::optional<Data> fromHex(std::string_view text);

    bool operator==(const Data& other) const = default;
    std::strong_ordering operator<=>(const Data& other) const { return bytes_ <=> other.bytes_; }

    auto begin() const { return bytes_.begin(); }
    auto end() const { return bytes_.end(); }

private:
    std::vector<uint8_t> bytes_;
};

template <>
struct std::hash<Data> {
    size_t operator()(const Data& d) const noexcept;
};
