#pragma once
// The reversible cipher of the user's stored secrets (drive tokens, share and server passwords)
// and the digest that names cached files.
//
// New values are sealed with AES-256-GCM under a key drawn from this user's own key and IV
// (UserCipherKey, shared with the user's other devices through the cloud store), with a random
// nonce and an authentication tag: "gcm1:" then standard Base64 of nonce, text and tag. A value
// changed or moved from another user does not open. Values of the former format, AES-128-CBC
// with PKCS#7 padding in plain Base64 under the user's pair or under the shared pair of the
// settings "stringCipherKey" and "stringCipherIV" (defaults in AppConstants), as every copy of
// the app once wrote, are still read, and are sealed anew at their next save. Sealing the same
// text twice gives two different values: compare secrets with sameSecret, never as texts.
//
// Any thread, concurrently: each call builds its own cipher. Nothing here logs, and callers
// must not log what aesDecrypted returns.

#include <optional>
#include <string>
#include <string_view>

// None when the cipher cannot be built (a key or IV setting that is not 16 bytes).
std::optional<std::string> aesEncrypted(std::string_view plain);
// None for anything that is not strict Base64, that does not decrypt with valid padding, or
// that is not UTF-8 text.
std::optional<std::string> aesDecrypted(std::string_view base64);
// With an explicit key and IV (each 16 bytes), for callers that hold their own: the former
// format, AES-128-CBC.
std::optional<std::string> aesEncrypted(std::string_view plain, std::string_view key, std::string_view iv);
std::optional<std::string> aesDecrypted(std::string_view base64, std::string_view key, std::string_view iv);

// Both absent, or both stored values hold the same text (equal values, or equal once opened).
bool sameSecret(const std::optional<std::string>& a, const std::optional<std::string>& b);

// 64 lower-case hex digits of the SHA-256 of the text's UTF-8 bytes.
std::string sha256String(std::string_view text);
