#pragma once
// Digests, message authentication and the system's secure random source, over OpenSSL.
// Inputs and outputs are raw bytes held in std::string. Any thread, concurrently.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Crypto {

// 32 bytes.
std::string sha256(std::string_view bytes);
// HMAC-SHA1 (RFC 2104): 20 bytes.
std::string hmacSHA1(std::string_view key, std::string_view message);
// HMAC-SHA256 (RFC 2104): 32 bytes.
std::string hmacSHA256(std::string_view key, std::string_view message);

// Base64url (RFC 4648 section 5, the URL-safe alphabet) without "=" padding: PKCE challenges
// and other values that travel in URLs. The standard alphabet is Data's.
std::string base64URL(std::string_view bytes);

// `count` bytes from the system's secure random source; none when it cannot deliver.
std::optional<std::string> randomBytes(std::size_t count);
// A uniformly drawn integer in [lower, upper] from the same source; none when it cannot
// deliver or the range is empty.
std::optional<uint64_t> randomInteger(uint64_t lower, uint64_t upper);

} // namespace Crypto
