/*
 * Encrypts short texts to Base64 and back, in two formats told apart by a prefix. With a user
 * pair, new values are sealed with AES-256-GCM under a key derived from that pair; without one
 * they use AES-128-CBC under the app's shared pair. Decryption picks the format from the prefix,
 * then for unprefixed values tries the user's pair before the shared one. Failures come back as an
 * empty optional, and decrypted bytes must be valid UTF-8 to be returned.
 */
#include "Corvane_iOS/App/Foundation/StringCipher.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/UserCipherKey.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Security/Crypto.h"

#include <openssl/evp.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// AES-128-CBC in either direction, with OpenSSL's default block padding.
std::optional<std::vector<unsigned char>> run(bool encrypt, const unsigned char* input, size_t length,
                                              std::string_view key, std::string_view iv) {
    // OpenSSL takes bare pointers and reads 16 bytes from each, so shorter strings would be read
    // past their end.
    if (key.size() != 16 || iv.size() != 16) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so one spare block is enough: 20 bytes encrypt to 32 within a
    // buffer of 36, and 16 also become 32.
    std::vector<unsigned char> output(length + 16);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input, static_cast<int>(length)) != 1)
        return std::nullopt;
    // When decrypting, this step checks the padding. A wrong key usually fails here but can pass,
    // which is why aesDecrypted tests the text for UTF-8 as well.
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) return std::nullopt;
    output.resize(static_cast<size_t>(written + last));
    return output;
}

bool isUTF8(const std::vector<unsigned char>& bytes) {
    int32_t at = 0;
    int32_t length = static_cast<int32_t>(bytes.size());
    while (at < length) {
        UChar32 c;
        // Advances `at` past one character and makes `c` negative on an ill-formed sequence; empty
        // input never gets here and counts as valid.
        U8_NEXT(bytes.data(), at, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Values sealed with a random nonce and authenticated start with this; ':' is not in the
// Base64 alphabet, so no value of the former format starts with it.
constexpr std::string_view kSealedPrefix = "gcm1:";
// 12 bytes is OpenSSL's default GCM nonce length, so neither seal nor openSealed sets one.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// The AES-256 key for sealed values, drawn from the user's pair so that the user's other
// devices open them too; bound to this purpose, so it is never the pair's CBC key itself.
std::string sealingKey(const UserCipherKey::Pair& pair) {
    // HMAC-SHA256 yields 32 bytes, the length AES-256 needs. Changing the label or the order of
    // the parts gives another key, and values already sealed would no longer open.
    return Crypto::hmacSHA256(pair.key + pair.iv, "Lumora stored secrets, AES-256-GCM");
}

// AES-256-GCM; the prefix is authenticated with the text.
std::optional<std::string> seal(std::string_view plain, const std::string& key) {
    auto nonce = Crypto::randomBytes(kNonceSize);
    if (!nonce || key.size() != 32) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    // Layout is nonce, encrypted text, tag. A 5-byte text takes 12 + 5 + 16 = 33 bytes, hence 44
    // Base64 characters, or 49 with the prefix.
    std::string out = *nonce + std::string(plain.size() + kTagSize, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data()) + kNonceSize;
    int length = 0, finalLength = 0;
    // The order matters: the call with a null output feeds the prefix in as authenticated data and
    // must precede the text, and the tag can be read only after the final step.
    bool ok =
        context &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(nonce->data())) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length,
                          reinterpret_cast<const unsigned char*>(kSealedPrefix.data()),
                          int(kSealedPrefix.size())) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                          int(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), bytes + plain.size()) == 1;
    if (!ok) return std::nullopt;
    return std::string(kSealedPrefix) +
           Data(reinterpret_cast<const uint8_t*>(out.data()), out.size()).base64EncodedString();
}

std::optional<std::vector<unsigned char>> openSealed(std::string_view base64, const std::string& key) {
    auto data = Data::fromBase64(base64);
    // Under 28 bytes the unsigned subtraction for `length` would wrap round; exactly 28 is a
    // sealed empty text.
    if (!data || data->size() < kNonceSize + kTagSize || key.size() != 32) return std::nullopt;
    const unsigned char* nonce = data->data();
    const unsigned char* cipherText = nonce + kNonceSize;
    const size_t length = data->size() - kNonceSize - kTagSize;
    std::vector<unsigned char> tag(cipherText + length, cipherText + length + kTagSize);
    // The extra byte keeps data() non-null for an empty text, since OpenSSL takes a null output to
    // mean authenticated data.
    std::vector<unsigned char> plain(length + 1);
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    int written = 0, finalLength = 0;
    bool ok = context &&
              EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), nonce) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &written,
                                reinterpret_cast<const unsigned char*>(kSealedPrefix.data()),
                                int(kSealedPrefix.size())) == 1 &&
              EVP_DecryptUpdate(context.get(), plain.data(), &written, cipherText, int(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) == 1 &&
              EVP_DecryptFinal_ex(context.get(), plain.data() + written, &finalLength) == 1;
    // The final step fails when the tag does not match, so the bytes already written to `plain`
    // are dropped, not returned.
    if (!ok) return std::nullopt;
    plain.resize(length);
    return plain;
}

} // namespace

std::optional<std::string> aesEncrypted(std::string_view plain, std::string_view key, std::string_view iv) {
    auto sealed = run(true, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), key, iv);
    if (!sealed) return std::nullopt;
    return Data(sealed->data(), sealed->size()).base64EncodedString();
}

std::optional<std::string> aesDecrypted(std::string_view base64, std::string_view key, std::string_view iv) {
    auto data = Data::fromBase64(base64);
    // Padding makes even an empty text encrypt to a full block, so empty data cannot be a CBC
    // value.
    if (!data || data->empty()) return std::nullopt;
    auto plain = run(false, data->data(), data->size(), key, iv);
    if (!plain || !isUTF8(*plain)) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

std::optional<std::string> aesEncrypted(std::string_view plain) {
    if (auto pair = UserCipherKey::current()) return seal(plain, sealingKey(*pair));
    return aesEncrypted(plain, AppConstants::stringCipherKey(), AppConstants::stringCipherIV());
}

std::optional<std::string> aesDecrypted(std::string_view base64) {
    // A prefixed value is settled in this branch: without a user pair, or when the tag fails,
    // there is no retry with the CBC keys.
    if (base64.starts_with(kSealedPrefix)) {
        auto pair = UserCipherKey::current();
        if (!pair) return std::nullopt;
        auto plain = openSealed(base64.substr(kSealedPrefix.size()), sealingKey(*pair));
        if (!plain || !isUTF8(*plain)) return std::nullopt;
        return std::string(plain->begin(), plain->end());
    }
    if (auto pair = UserCipherKey::current())
        if (auto plain = aesDecrypted(base64, pair->key, pair->iv)) return plain;
    // Values stored before this user had a key of their own, and the app's built-in
    // credentials, are under the shared pair.
    return aesDecrypted(base64, AppConstants::stringCipherKey(), AppConstants::stringCipherIV());
}

// Sealing one text twice gives different strings because the nonce is random, so stored values
// that differ are compared by their decrypted text.
bool sameSecret(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // Two absent values match; an absent one never matches a present one, even an empty string.
    if (!a || !b) return !a && !b;
    if (*a == *b) return true;
    auto left = aesDecrypted(*a), right = aesDecrypted(*b);
    // A value that cannot be decrypted therefore equals only an identical stored string.
    return left && right && *left == *right;
}

std::string sha256String(std::string_view text) {
    auto digest = Crypto::sha256(text);
    return Data(digest.data(), digest.size()).hexString(false);
}
