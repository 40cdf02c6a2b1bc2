#pragma once
// The reversible cipher of the user's stored secrets (drive tokens, share and server passwords)
// and the digest that names cached files.
//
// AES-128-CBC with PKCS#7 padding. Values are written under this user's own key and IV
// (UserCipherKey), shared with the user's other devices through the cloud store; values
// written under the shared pair of the settings "stringCipherKey" and "stringCipherIV"
// (defaults in AppConstants), as every copy of the app once did, are still read, and are
// written under the user's pair at their next save. Results are standard Base64 without
// line breaks.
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
// With an explicit key and IV (each 16 bytes), for callers that hold their own.
std::optional<std::string> aesEncrypted(std::string_view plain, std::string_view key, std::string_view iv);
std::optional<std::string> aesDecrypted(std::string_view base64, std::string_view key, std::string_view iv);

// 64 lower-case hex digits of the SHA-256 of the text's UTF-8 bytes.
std::string sha256String(std::string_view text);
