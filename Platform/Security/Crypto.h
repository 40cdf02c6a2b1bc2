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

// scrypt (RFC 7914) over OpenSSL: `length` bytes derived from `password` and `salt` with cost
// N = 2^log2N, block size r and parallelism p; none when OpenSSL refuses the parameters (N not
// a power of two above 1, memory beyond its limit). Slow on purpose; never on the main queue.
std::optional<std::string> scrypt(std::string_view password, std::string_view salt, unsigned log2N, unsigned r,
                                  unsigned p, std::size_t length);
// Equal length and bytes, in time that does not depend on where the first difference is.
bool constantTimeEquals(std::string_view a, std::string_view b);

} // namespace Crypto
