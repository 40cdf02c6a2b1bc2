#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"

#include "Corvane_iOS/App/Foundation/AppConstants.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/StringCipher.h"

#include <sstream>
#include <vector>

namespace {

std::string setting(const char* key, const char* defaultValue) {
    auto value = CXDefaults::string(key);
    return value && !value->empty() ? *value : std::string(defaultValue);
}

std::string deciphered(const char* key, const char* defaultCipherText) {
    return aesDecrypted(setting(key, defaultCipherText), AppConstants::stringCipherKey(),
                        AppConstants::stringCipherIV())
        .value_or("");
}

} // namespace

namespace DriveHosts {
std::string dropboxWeb() {
    return setting("driveHostDropboxWeb", "https://www.dropbox.com");
}
std::string dropboxAPI() {
    return setting("driveHostDropboxAPI", "https://api.dropboxapi.com");
}
std::string microsoftLogin() {
    return setting("driveHostMicrosoftLogin", "https://login.microsoftonline.com");
}
std::string microsoftGraph() {
    return setting("driveHostMicrosoftGraph", "https://graph.microsoft.com");
}
std::string googleAccounts() {
    return setting("driveHostGoogleAccounts", "https://accounts.google.com");
}
std::string googleDriveAPI() {
    return setting("driveHostGoogleDriveAPI", "https://www.googleapis.com");
}
std::string baiduOpenAPI() {
    return setting("driveHostBaiduOpenAPI", "https://openapi.baidu.com");
}
std::string baiduPan() {
    return setting("driveHostBaiduPan", "https://pan.baidu.com");
}
std::string aliyunOpenAPI() {
    return setting("driveHostAliyunOpenAPI", "https://openapi.alipan.com");
}
std::string premiumizeWeb() {
    return setting("driveHostPremiumize", "https://www.premiumize.me");
}
std::string drive123Web() {
    return setting("driveHost123Web", "https://www.123pan.com");
}
std::string drive123OpenAPI() {
    return setting("driveHost123OpenAPI", "https://open-api.123pan.com");
}
std::string drive115Passport() {
    return setting("driveHost115Passport", "https://passportapi.115.com");
}
std::string drive115OpenAPI() {
    return setting("driveHost115OpenAPI", "https://proapi.115.com");
}
std::string drive115RedirectPage() {
    return setting("driveHost115RedirectPage", "https://auth.lumora.app/115drive/callback.html");
}
std::string cloud189OpenAPI() {
    return setting("driveHost189OpenAPI", "https://open.e.189.cn");
}
std::string cloud189Relay() {
    return setting("driveHost189Relay", "https://relay.lumora.app");
}
std::string yun139OpenPlatform() {
    return setting("driveHost139OpenPlatform", "https://open.yun.139.com");
}
std::string yun139MiniApp() {
    return setting("driveHost139MiniApp", "https://miniapp.yun.139.com");
}
std::string yun139API() {
    return setting("driveHost139API", "https://yun139.lumora.app");
}
} // namespace DriveHosts

namespace DriveCredentials {

// Each credential is deciphered once, on first use; function statics make that thread-safe.
#define LUMORA_CREDENTIAL(name, key, cipherText)                                                             \
    const std::string& name() {                                                                              \
        static const std::string value = deciphered(key, cipherText);                                        \
        return value;                                                                                        \
    }
#define LUMORA_PLAIN_CREDENTIAL(name, key, plain)                                                            \
    const std::string& name() {                                                                              \
        static const std::string value = setting(key, plain);                                                \
        return value;                                                                                        \
    }

LUMORA_CREDENTIAL(dropboxClientId, "dropboxClientId", "W7I4RXQOsVWy3wFPQMDbAg==")
LUMORA_CREDENTIAL(dropboxClientSecret, "dropboxClientSecret", "n3N1erO8jkgFw+UgjGWrObdBvwoJeQxRN6VQ0B0yRH8=")
LUMORA_CREDENTIAL(oneDriveClientId, "oneDriveClientId",
                  "Z5w+tSeXW+GYqYbcdoHOYXvffxTh88BsZbfrnKeEWskV+WeRlI5PnvSxCY18Juuy")
LUMORA_PLAIN_CREDENTIAL(googleDriveClientId, "googleDriveClientId",
                        "418305627194-k3v0q2m7x5n1c9b4z6w2r8t0y5u7i3od.apps.googleusercontent.com")
LUMORA_CREDENTIAL(baiduDriveClientId, "baiduDriveClientId", "FwJCd6pNTf7BpkHC1bF7WGdb10jyZ7+D735azwF+5Ow=")
LUMORA_CREDENTIAL(baiduDriveClientSecret, "baiduDriveClientSecret",
                  "TMjRaLkL1mSQloFtoMuddv/c/+5qxQifEi2xCSlka6Y=")
LUMORA_CREDENTIAL(aliyunDriveClientId, "aliyunDriveClientId", "TxGA/4S9oNIQzxabczoJIDFXbNr4GRCssBqVcrAJJvM=")
LUMORA_CREDENTIAL(aliyunDriveClientSecret, "aliyunDriveClientSecret",
                  "TEEhLw3WfnGdUM2rB8ERA4pcSBQUcIJ7Kgn6VB3vWCoZ+XB4snYlxH9WQIDyCoir")
LUMORA_CREDENTIAL(premiumizeClientId, "premiumizeClientId", "4/Y9DRUlT0YAtKD/HddPGw==")
LUMORA_CREDENTIAL(premiumizeClientSecret, "premiumizeClientSecret",
                  "kL/4pZm93KE8QXoYHeBrUITm31UEE2Hu8z3oRZL8yQY=")
LUMORA_CREDENTIAL(drive123ClientId, "drive123ClientId", "mayfU0pCdw3RpHi5rgQB5j3UtVTOAP2+DFU9kWSSDZY=")
LUMORA_CREDENTIAL(drive123ClientSecret, "drive123ClientSecret",
                  "hbm3N8JLXqAbPCIkIuH4eEgydHeK9mvT0a3b09m1Rl7SMMBiMzWZeEO3Tl61WkLd")
LUMORA_CREDENTIAL(drive115AppId, "drive115AppId", "VK1h4ZvuxtpWTpQxsNHx+w==")
LUMORA_CREDENTIAL(drive115AppSecret, "drive115AppSecret",
                  "7GeuMJuC6/T2qjAM8bPcXLqdIYJaSeJJpG3a/oc4j2gL+zTMZcRzVda+24zl49dW")
LUMORA_CREDENTIAL(cloud189AppKey, "cloud189AppKey", "FzgiF/kLAodOve0ZbI73FA==")
LUMORA_CREDENTIAL(cloud189AppSecret, "cloud189AppSecret",
                  "uYpe34l7x571VwUt1jtL9YZYcJPLTri7KXhuZmgWVoNIwhIrPGIB1fa8eQt0hxbV")
LUMORA_PLAIN_CREDENTIAL(yun139AppId, "yun139AppId", "1140029375618204831")
LUMORA_CREDENTIAL(yun139AppKey, "yun139AppKey", "LNcJO7NTMOL+imlJpM4JDl1kgMnLINgvWGMo2NY79dA=")
LUMORA_CREDENTIAL(yun139AppSecret, "yun139AppSecret",
                  "VCCC10PdAeItZZzrW5VJBOOrYsdknleiKQ4thrZ5OZtoloF1Q0I0XtOuD7jVZBlO")

#undef LUMORA_CREDENTIAL
#undef LUMORA_PLAIN_CREDENTIAL

std::string googleReversedClientId() {
    std::vector<std::string> parts;
    std::stringstream in(googleDriveClientId());
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    std::string reversed;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        reversed += (reversed.empty() ? "" : ".") + *it;
    return reversed;
}

} // namespace DriveCredentials
