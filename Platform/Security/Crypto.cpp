/*
 * Wraps OpenSSL to turn raw bytes into digests, MACs, derived keys and URL-safe text, and to draw
 * random bytes and integers. The functions keep no state between calls. Both HMAC functions share
 * one helper and differ only in the digest they hand it; randomInteger builds its numbers from
 * randomBytes, so a failing random source surfaces as nullopt from either.
 */
#include "Platform/Security/Crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace Crypto {

std::string sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

namespace {
// The buffer fits OpenSSL's largest digest; HMAC reports the real size in `length` (20 for SHA-1,
// 32 for SHA-256) and only that much is returned.
std::string hmac(const EVP_MD* digestKind, std::string_view key, std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(digestKind, key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length);
    return std::string(reinterpret_cast<const char*>(digest), length);
}
} // namespace

std::string hmacSHA1(std::string_view key, std::string_view message) {
    return hmac(EVP_sha1(), key, message);
}

std::string hmacSHA256(std::string_view key, std::string_view message) {
    return hmac(EVP_sha256(), key, message);
}

std::string base64URL(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    size_t i = 0;
    // Through unsigned char first, or a byte such as 0xFF could spread its sign bits over all of
    // v.
    auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        for (int shift : {18, 12, 6, 0})
            out += alphabet[(v >> shift) & 63];
    }
    // One or two leftover bytes give two or three characters: a lone 0xFF makes v 0xFF0000, whose
    // top 6-bit groups are 63 and 48, so "_w".
    if (size_t rest = bytes.size() - i) {
        uint32_t v = at(i) << 16 | (rest == 2 ? at(i + 1) << 8 : 0);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2) out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    if (count && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<uint64_t> randomInteger(uint64_t lower, uint64_t upper) {
    if (upper < lower) return std::nullopt;
    uint64_t span = upper - lower;
    // The full 64-bit range is handled apart: span + 1 would wrap to 0, and the modulo below would
    // divide by it.
    if (span == UINT64_MAX) {
        auto bytes = randomBytes(8);
        if (!bytes) return std::nullopt;
        uint64_t value = 0;
        for (unsigned char c : *bytes)
            value = value << 8 | c;
        return value;
    }
    uint64_t range = span + 1;
    // Draws above the largest multiple of the range are thrown back, so every value is as likely.
    uint64_t limit = UINT64_MAX - UINT64_MAX % range;
    // For a range of 10 the limit is UINT64_MAX - 5, a multiple of 10, so the six highest draws
    // are repeated.
    while (true) {
        auto bytes = randomBytes(8);
        if (!bytes) return std::nullopt;
        uint64_t value = 0;
        for (unsigned char c : *bytes)
            value = value << 8 | c;
        if (value < limit) return lower + value % range;
    }
}

std::optional<std::string> scrypt(std::string_view password, std::string_view salt, unsigned log2N, unsigned r,
                                  unsigned p, std::size_t length) {
    // log2N of 0 would make N 1, which scrypt does not allow; the cap of 40 keeps the shift within
    // 64 bits.
    if (log2N < 1 || log2N > 40 || length == 0) return std::nullopt;
    const uint64_t n = uint64_t(1) << log2N;
    // 128 * N * r bytes of working memory, plus room: OpenSSL's default limit is 32 MiB.
    const uint64_t maxMemory = 128 * n * r + (uint64_t(1) << 20) + 128 * uint64_t(r) * p;
    std::string out(length, '\0');
    if (EVP_PBE_scrypt(password.data(), password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                       salt.size(), n, r, p, maxMemory, reinterpret_cast<unsigned char*>(out.data()), length) != 1)
        return std::nullopt;
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Empty views may carry null pointers, so they are settled before the comparison.
    return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace Crypto
