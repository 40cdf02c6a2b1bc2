#pragma once
// A 128-bit identifier. `UUID()` makes a random (version 4) one from the
// kernel's random source.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class UUID {
public:
    UUID();
    explicit UUID(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"; either case accepted, hyphens required.
    static std::optional<UUID> fromString(std::string_view text);

    // Upper-case, hyphenated: the form stored in records and sent to peers.
    std::string uuidString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    bool operator==(const UUID& other) const = default;
    std::strong_ordering operator<=>(const UUID& other) const = default;

private:
    std::array<uint8_t, 16> bytes_{};
};

template <>
struct std::hash<UUID> {
    size_t operator()(const UUID& u) const noexcept;
};
