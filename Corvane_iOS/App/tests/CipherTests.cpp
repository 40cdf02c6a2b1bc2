/*
 * Tests the encryption of stored secrets, the sharing of its key pair between a user's devices,
 * and the SHA-256 text digest. New values are "gcm1:" plus Base64 of nonce, text and tag, while
 * older AES-CBC values must still open; both formats are also decrypted here directly through
 * OpenSSL. The pair lives in a file that appears once something has been encrypted, so tests call
 * aesEncrypted before reading that file. Some cases change the cipher key setting or the home and
 * cloud variables, and put them back because later tests use the same state.
 */
#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/FileManager.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// An independent AES-128-CBC decryption through OpenSSL's one-shot EVP interface, so the tests
// check the stored format itself rather than the cipher against itself.
std::string opensslDecrypt(const std::string& base64, const std::string& key, const std::string& iv) {
    auto data = Data::fromBase64(base64);
    EXPECT_TRUE(data.has_value());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // One block more than the input, since OpenSSL may need up to a block of extra room while
    // decrypting.
    std::string out(data->size() + 16, '\0');
    int n = 0, last = 0;
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n, data->data(),
                      static_cast<int>(data->size()));
    // The final step returns 1 only if the padding is valid, so this also catches a wrong key or
    // IV in nearly all cases. It writes after the n bytes already produced.
    EXPECT_EQ(EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &last), 1);
    EVP_CIPHER_CTX_free(context);
    // Cuts off the padding: 16 letters are stored as 32 bytes, and n + last comes back as 16.
    out.resize(static_cast<size_t>(n + last));
    return out;
}

// This user's pair as the files hold it: 16 bytes of key, then 16 of IV.
std::string pairFile(const std::string& folder) {
    std::ifstream in(folder + "/secret-key", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Keeps the permission and special bits and drops the file type, so the result compares
    // directly with 0600. If stat fails, the zeroed struct gives 0.
    return st.st_mode & 07777;
}

// An independent AES-256-GCM opening through OpenSSL, with the key drawn from the user's pair
// as the stored format names it: nonce, text and tag after "gcm1:", the prefix authenticated.
std::optional<std::string> opensslOpen(const std::string& sealed, const std::string& pair) {
    if (!sealed.starts_with("gcm1:")) return std::nullopt;
    // Skips the five characters of "gcm1:", which are not Base64.
    auto data = Data::fromBase64(sealed.substr(5));
    // 28 is a 12-byte nonce plus a 16-byte tag, the size of a sealed empty text. Anything shorter
    // would make the length below wrap around.
    if (!data || data->size() < 28) return std::nullopt;
    const std::string label = "Lumora stored secrets, AES-256-GCM";
    unsigned char digest[32];
    unsigned int digestLength = 0;
    // The key is the HMAC-SHA-256 of the label, keyed with all 32 bytes of the pair. Its 32-byte
    // digest is exactly an AES-256 key. The label is part of the stored format: a different one
    // gives a different key, and existing values would not open.
    HMAC(EVP_sha256(), pair.data(), int(pair.size()), reinterpret_cast<const unsigned char*>(label.data()),
         label.size(), digest, &digestLength);
    const std::string key(reinterpret_cast<const char*>(digest), digestLength);
    const size_t length = data->size() - 28;
    // The spare byte gives an empty text a non-empty buffer; the resize at the end removes it.
    std::string out(length + 1, '\0');
    // The tag comes after the nonce and the text, hence the offset 12 + length.
    std::string tag(reinterpret_cast<const char*>(data->data()) + 12 + length, 16);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int n = 0, last = 0;
    const unsigned char aad[] = {'g', 'c', 'm', '1', ':'};
    // The order matters: key and nonce, then the prefix as authenticated data (a null output marks
    // it as such), then the text, then the expected tag. The tag must be set before the final
    // call, which succeeds only if it matches. The nonce length is not set because 12 bytes is the
    // GCM default.
    bool ok = EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()), data->data()) == 1 &&
              EVP_DecryptUpdate(context, nullptr, &n, aad, 5) == 1 &&
              EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n, data->data() + 12,
                                static_cast<int>(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
              EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n, &last) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!ok) return std::nullopt;
    out.resize(length);
    return out;
}

TEST(StringCipher, NewValuesAreSealedWithANonceAndATag) {
    // The result is not needed; the call makes sure that the pair file exists before it is read.
    ASSERT_TRUE(aesEncrypted("make the pair"));
    std::string pair = pairFile(FileManager::defaultManager().libraryDirectory());
    ASSERT_EQ(pair.size(), 32u);
    // The lengths cover no text, part of a block, exactly one block, multi-byte characters and
    // several blocks.
    for (std::string plain : {std::string(), std::string("token-123"), std::string(16, 'a'),
                              std::string("密码 pässword 🎬"), std::string(100, 'z')}) {
        auto sealed = aesEncrypted(plain);
        ASSERT_TRUE(sealed.has_value());
        ASSERT_TRUE(sealed->starts_with("gcm1:")) << *sealed;
        // GCM adds no padding, so the size follows the text: the 9 bytes of "token-123" give 12 +
        // 9 + 16 = 37.
        EXPECT_EQ(Data::fromBase64(sealed->substr(5))->size(), 12 + plain.size() + 16) << plain;
        EXPECT_EQ(sealed->find('\n'), std::string::npos);
        EXPECT_EQ(aesDecrypted(*sealed), plain);
        EXPECT_EQ(opensslOpen(*sealed, pair), plain);
        auto again = aesEncrypted(plain);
        EXPECT_NE(again, sealed) << "a random nonce each time";
        EXPECT_EQ(aesDecrypted(*again), plain);
        // The two sealed strings differ, so equality has to be judged on the texts inside them.
        EXPECT_TRUE(sameSecret(sealed, again));
    }
    EXPECT_FALSE(sameSecret(aesEncrypted("one"), aesEncrypted("two")));
    // A missing value equals only another missing value, not a present one.
    EXPECT_FALSE(sameSecret(aesEncrypted("one"), std::nullopt));
    EXPECT_TRUE(sameSecret(std::nullopt, std::nullopt));
}

// Values of the former format (AES-128-CBC under the user's pair, plain Base64) still open.
TEST(StringCipher, FormerValuesAreStillRead) {
    ASSERT_TRUE(aesEncrypted("make the pair"));
    std::string pair = pairFile(FileManager::defaultManager().libraryDirectory());
    for (std::string plain :
         {std::string(), std::string("token-123"), std::string(16, 'a'), std::string("密码 pässword 🎬")}) {
        // The form that takes a key and an IV writes the former format. The pair file supplies
        // both: its first 16 bytes are the key, the other 16 the IV.
        auto former = aesEncrypted(plain, pair.substr(0, 16), pair.substr(16));
        ASSERT_TRUE(former.has_value());
        // The padding always adds 1 to 16 bytes, so a text that fills its block gets another one:
        // 9 bytes make 1 block, 16 bytes make 2, and an empty text makes 1.
        size_t blocks = plain.size() / 16 + 1;
        EXPECT_EQ(Data::fromBase64(*former)->size(), blocks * 16) << plain;
        EXPECT_EQ(opensslDecrypt(*former, pair.substr(0, 16), pair.substr(16)), plain);
        // No key is passed: without the "gcm1:" prefix the value is read as the former format.
        EXPECT_EQ(aesDecrypted(*former), plain);
        EXPECT_TRUE(sameSecret(former, aesEncrypted(plain))) << "the same text in either format";
    }
    auto empty = aesEncrypted("", pair.substr(0, 16), pair.substr(16));
    // One block is 16 bytes, five groups of three and one byte over, so Base64 gives 24 characters
    // ending in "==".
    EXPECT_EQ(empty->size(), 24u);
    EXPECT_TRUE(empty->ends_with("=="));
}

TEST(StringCipher, RejectsWhatItDidNotMake) {
    auto sealed = *aesEncrypted("a secret token");
    std::string withBreak = sealed.substr(0, 10) + "\n" + sealed.substr(10);
    // The entries fail at different points: characters that are not Base64, no data at all, and
    // "QUJD", which is valid Base64 but decodes to 3 bytes, neither a whole CBC block nor enough
    // for a nonce and a tag.
    const char* cases[] = {"https://example.com/a?b=c", "", "not base64!", "QUJD", "gcm1:", "gcm1:QUJD"};
    EXPECT_EQ(aesDecrypted(withBreak), std::nullopt);
    EXPECT_EQ(aesDecrypted(" " + sealed), std::nullopt);
    // An unknown prefix is not skipped, even though the rest of the value is intact.
    EXPECT_EQ(aesDecrypted("gcm2:" + sealed.substr(5)), std::nullopt);
    for (const char* text : cases)
        EXPECT_EQ(aesDecrypted(text), std::nullopt) << text;
    // Any changed byte (nonce, text or tag) is found: the value does not open.
    auto bytes = *Data::fromBase64(sealed.substr(5));
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string changed(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // Flipping the lowest bit guarantees that the byte really changes, whatever its value.
        changed[at] = char(changed[at] ^ 0x01);
        auto value =
            "gcm1:" +
            Data(reinterpret_cast<const uint8_t*>(changed.data()), changed.size()).base64EncodedString();
        EXPECT_EQ(aesDecrypted(value), std::nullopt) << "byte " << at;
    }
    // The former format: a damaged last block leaves invalid padding (or, rarely, bytes that
    // are no text); a value under another key does not open.
    std::string pair = pairFile(FileManager::defaultManager().libraryDirectory());
    auto former = *aesEncrypted("a secret token", pair.substr(0, 16), pair.substr(16));
    std::string damaged = former;
    // The text fills one block, so the value has 24 characters ending in "==" and this is the
    // fourth character before the end marks' group, where all six bits carry data. Choosing
    // between A and B makes sure the character changes.
    damaged[damaged.size() - 5] = damaged[damaged.size() - 5] == 'A' ? 'B' : 'A';
    EXPECT_NE(aesDecrypted(damaged), std::optional<std::string>("a secret token"));
    EXPECT_EQ(aesDecrypted(former, "0123456789abcdef", AppConstants::Defaults::stringCipherIV), std::nullopt);
}

// Secrets are not written under the pair every copy of the app carries; what was written
// under it (or under the pair the settings name) is still read.
TEST(StringCipher, TheSharedPairIsOnlyRead) {
    const std::string builtInKey = AppConstants::Defaults::stringCipherKey;
    const std::string builtInIV = AppConstants::Defaults::stringCipherIV;
    auto sealed = *aesEncrypted("value");
    // The value was sealed under the user's pair, so naming the built-in pair does not open it.
    EXPECT_EQ(aesDecrypted(sealed, builtInKey, builtInIV), std::nullopt);
    // Without its prefix the value is taken for the former format, but 12 + 5 + 16 = 33 bytes is
    // not a whole number of blocks.
    EXPECT_EQ(aesDecrypted(sealed.substr(5), builtInKey, builtInIV), std::nullopt);
    auto legacy = *aesEncrypted("value", builtInKey, builtInIV);
    EXPECT_EQ(aesDecrypted(legacy), "value");

    // From here the setting names another key. It affects which pair older values are read with,
    // not the one new values are written under.
    CXDefaults::set(std::optional<std::string>("AnotherKey!12345"), AppConstants::kStringCipherKey);
    auto written = *aesEncrypted("value");
    CXDefaults::set(std::nullopt, AppConstants::kStringCipherKey);
    EXPECT_EQ(aesDecrypted(written), "value") << "the settings name only the pair read";
    CXDefaults::set(std::optional<std::string>("AnotherKey!12345"), AppConstants::kStringCipherKey);
    auto underSetting = *aesEncrypted("value", "AnotherKey!12345", builtInIV);
    EXPECT_EQ(aesDecrypted(underSetting), "value");
    // The setting replaces the built-in key instead of adding a second one to try, so a value
    // written under the built-in key does not open while the setting is present.
    EXPECT_EQ(aesDecrypted(legacy), std::nullopt);
    CXDefaults::set(std::optional<std::string>("short"), AppConstants::kStringCipherKey);
    EXPECT_EQ(aesDecrypted(underSetting), std::nullopt) << "a key that is not 16 bytes builds no cipher";
    // A sealed value needs only the user's pair, so an unusable setting does not stop it from
    // opening.
    EXPECT_EQ(aesDecrypted(sealed), "value");
    // Clearing the setting brings the built-in key back, and the older value opens again.
    CXDefaults::set(std::nullopt, AppConstants::kStringCipherKey);
    EXPECT_EQ(aesDecrypted(legacy), "value");
}

// The pair is made once per user, kept private, and reaches the user's other devices through
// the cloud store; another user's container makes a pair of its own.
TEST(StringCipher, EachUserHasAPairOfTheirOwn) {
    std::string home = std::getenv("LUMORA_HOME");
    // Home and cloud locations are both remembered so that they can be restored after the switches
    // below.
    std::string cloud = FileManager::defaultManager().cloudDirectory();
    auto sealed = *aesEncrypted("token");
    std::string library = FileManager::defaultManager().libraryDirectory();
    std::string pair = pairFile(library);
    ASSERT_EQ(pair.size(), 32u);
    EXPECT_EQ(modeOf(library + "/secret-key"), 0600u);
    // The cloud copy holds the same 32 bytes, and the mode check below expects it to be as private
    // as the local one.
    EXPECT_EQ(pairFile(cloud), pair);
    EXPECT_EQ(modeOf(cloud + "/secret-key"), 0600u);

    // The process id keeps parallel runs of the tests out of each other's directories.
    std::string base = home + "/../cipher-" + std::to_string(::getpid());
    // Only the home changes, which acts as a second device of the same user. Its library has no
    // pair yet, so the pair comes from the cloud store, and merely decrypting is enough to bring
    // it in.
    setenv("LUMORA_HOME", (base + "/other-device").c_str(), 1);
    EXPECT_EQ(aesDecrypted(sealed), "token");
    EXPECT_EQ(pairFile(FileManager::defaultManager().libraryDirectory()), pair);
    auto fromOtherDevice = *aesEncrypted("token there");

    // Both locations change before the next cipher call. With a new home alone, the first user's
    // pair would arrive from the cloud store as it did above.
    setenv("LUMORA_CLOUD", (base + "/other-cloud").c_str(), 1);
    setenv("LUMORA_HOME", (base + "/other-user").c_str(), 1);
    EXPECT_EQ(aesDecrypted(sealed), std::nullopt);
    auto fromOtherUser = *aesEncrypted("token");
    EXPECT_NE(pairFile(FileManager::defaultManager().libraryDirectory()), pair);
    setenv("LUMORA_HOME", home.c_str(), 1);
    setenv("LUMORA_CLOUD", cloud.c_str(), 1);
    // Back in the first home, the value from the second device opens and the other user's does
    // not, so the pair in use follows the directories and is not fixed for the life of the
    // process.
    EXPECT_EQ(aesDecrypted(fromOtherDevice), "token there");
    EXPECT_EQ(aesDecrypted(fromOtherUser), std::nullopt);
    std::filesystem::remove_all(base);
}

// The digest is 32 bytes written as 64 lower-case hex digits, taken over the UTF-8 bytes of the
// text.
TEST(Digest, PublishedVectorsAndUTF8) {
    EXPECT_EQ(sha256String(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256String("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // "中" is E4 B8 AD in UTF-8.
    EXPECT_EQ(sha256String("中"), sha256String(std::string("\xE4\xB8\xAD")));
    EXPECT_EQ(sha256String("中").size(), 64u);
    EXPECT_NE(sha256String("中"), sha256String("中 "));
}

} // namespace
