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

std::optional<std::vector<unsigned char>> run(bool encrypt, const unsigned char* input, size_t length,
                                              std::string_view key, std::string_view iv) {
    if (key.size() != 16 || iv.size() != 16) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) return std::nullopt;
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                          reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) != 1) {
        return std::nullopt;
    }
    std::vector<unsigned char> output(length + 16);
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(context.get(), output.data(), &written, input, static_cast<int>(length)) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1) return std::nullopt;
    output.resize(static_cast<size_t>(written + last));
    return output;
}

bool isUTF8(const std::vector<unsigned char>& bytes) {
    int32_t at = 0;
    int32_t length = static_cast<int32_t>(bytes.size());
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes.data(), at, length, c);
        if (c < 0) return false;
    }
    return true;
}

} // namespace

std::optional<std::string> aesEncrypted(std::string_view plain, std::string_view key, std::string_view iv) {
    auto sealed = run(true, reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), key, iv);
    if (!sealed) return std::nullopt;
    return Data(sealed->data(), sealed->size()).base64EncodedString();
}

std::optional<std::string> aesDecrypted(std::string_view base64, std::string_view key, std::string_view iv) {
    auto data = Data::fromBase64(base64);
    if (!data || data->empty()) return std::nullopt;
    auto plain = run(false, data->data(), data->size(), key, iv);
    if (!plain || !isUTF8(*plain)) return std::nullopt;
    return std::string(plain->begin(), plain->end());
}

std::optional<std::string> aesEncrypted(std::string_view plain) {
    if (auto pair = UserCipherKey::current()) return aesEncrypted(plain, pair->key, pair->iv);
    return aesEncrypted(plain, AppConstants::stringCipherKey(), AppConstants::stringCipherIV());
}

std::optional<std::string> aesDecrypted(std::string_view base64) {
    if (auto pair = UserCipherKey::current())
        if (auto plain = aesDecrypted(base64, pair->key, pair->iv)) return plain;
    // Values stored before this user had a key of their own, and the app's built-in
    // credentials, are under the shared pair.
    return aesDecrypted(base64, AppConstants::stringCipherKey(), AppConstants::stringCipherIV());
}

std::string sha256String(std::string_view text) {
    auto digest = Crypto::sha256(text);
    return Data(digest.data(), digest.size()).hexString(false);
}
