#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

#include "Platform/Foundation/Data.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

namespace {

// An independent AES-128-CBC decryption through OpenSSL's one-shot EVP interface, so the tests
// check the stored format itself rather than the cipher against itself.
std::string opensslDecrypt(const std::string& base64, const std::string& key, const std::string& iv) {
    auto data = Data::fromBase64(base64);
    EXPECT_TRUE(data.has_value());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(data->size() + 16, '\0');
    int n = 0, last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n, data->data(),
                      static_cast<int>(data->size()));
    EXPECT_EQ(EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &last), 1);
    EVP_CIPHER_CTX_free(context);
    out.resize(static_cast<size_t>(n + last));
    return out;
}

TEST(StringCipher, RoundTripsAndKeepsTheStoredFormat) {
    for (std::string plain : {std::string(), std::string("token-123"), std::string(16, 'a'),
                              std::string("密码 pässword 🎬"), std::string(100, 'z')}) {
        auto sealed = aesEncrypted(plain);
        ASSERT_TRUE(sealed.has_value());
        size_t blocks = plain.size() / 16 + 1;
        EXPECT_EQ(Data::fromBase64(*sealed)->size(), blocks * 16) << plain;
        EXPECT_EQ(sealed->find('\n'), std::string::npos);
        EXPECT_EQ(aesDecrypted(*sealed), plain);
        EXPECT_EQ(opensslDecrypt(*sealed, AppConstants::Defaults::stringCipherKey,
                                 AppConstants::Defaults::stringCipherIV),
                  plain);
    }
    auto empty = aesEncrypted("");
    EXPECT_EQ(empty->size(), 24u);
    EXPECT_TRUE(empty->ends_with("=="));
    EXPECT_EQ(aesEncrypted(std::string(16, 'a'))->size(), 44u);
}

TEST(StringCipher, RejectsWhatItDidNotMake) {
    auto sealed = *aesEncrypted("a secret token");
    std::string withBreak = sealed.substr(0, 10) + "\n" + sealed.substr(10);
    std::string damaged = sealed;
    damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == 'A' ? 'B' : 'A';
    const char* cases[] = {"https://example.com/a?b=c", "", "not base64!", "QUJD"};
    EXPECT_EQ(aesDecrypted(withBreak), std::nullopt);
    EXPECT_EQ(aesDecrypted(" " + sealed), std::nullopt);
    for (const char* text : cases)
        EXPECT_EQ(aesDecrypted(text), std::nullopt) << text;
    // A damaged last block leaves invalid padding (or, rarely, bytes that are no text).
    auto opened = aesDecrypted(damaged);
    EXPECT_NE(opened, std::optional<std::string>("a secret token"));
    EXPECT_EQ(aesDecrypted(sealed, "0123456789abcdef", AppConstants::Defaults::stringCipherIV), std::nullopt);
}

TEST(StringCipher, KeyAndIVAreSettings) {
    auto withDefaults = *aesEncrypted("value");
    CXDefaults::set(std::optional<std::string>("AnotherKey!12345"), AppConstants::kStringCipherKey);
    auto withSetting = *aesEncrypted("value");
    EXPECT_NE(withSetting, withDefaults);
    EXPECT_EQ(aesDecrypted(withSetting), "value");
    EXPECT_EQ(aesDecrypted(withDefaults), std::nullopt);
    EXPECT_EQ(opensslDecrypt(withSetting, "AnotherKey!12345", AppConstants::Defaults::stringCipherIV),
              "value");
    CXDefaults::set(std::optional<std::string>("short"), AppConstants::kStringCipherKey);
    EXPECT_EQ(aesEncrypted("value"), std::nullopt) << "a key that is not 16 bytes builds no cipher";
    CXDefaults::set(std::nullopt, AppConstants::kStringCipherKey);
    EXPECT_EQ(aesDecrypted(withDefaults), "value");
}

TEST(Digest, PublishedVectorsAndUTF8) {
    EXPECT_EQ(sha256String(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256String("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // "中" is E4 B8 AD in UTF-8.
    EXPECT_EQ(sha256String("中"), sha256String(std::string("\xE4\xB8\xAD")));
    EXPECT_EQ(sha256String("中").size(), 64u);
    EXPECT_NE(sha256String("中"), sha256String("中 "));
}

} // namespace
