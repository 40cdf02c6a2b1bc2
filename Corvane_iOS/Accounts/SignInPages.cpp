#include "Corvane_iOS/Accounts/SignInPages.h"

#include "Corvane_iOS/Accounts/AccountRequests.h"
#include "Corvane_iOS/App/Foundation/DriveAccountSettings.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Security/Crypto.h"
#include "Platform/UIKit/UIApplication.h"

#include <atomic>
#include <cstdio>
#include <memory>

namespace SharedUtils {

std::string appDisplayName() {
    const auto& info = Bundle::main().infoDictionary();
    if (auto found = info.find("CFBundleDisplayName"); found != info.end())
        if (auto text = found->second.stringValue()) return *text;
    return "Lumora";
}

std::string hexString(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::optional<std::string> hmacSHA1Hex(const std::string& message, const std::string& key) {
    return hexString(Crypto::hmacSHA1(key, message));
}

std::optional<std::string> cloud189Signature(const std::string& appKey, const std::string& appSecret,
                                             int64_t timestamp) {
    return hmacSHA1Hex("appKey=" + appKey + "&timestamp=" + std::to_string(timestamp), appSecret);
}

bool openYun139AuthorizationPage() {
    auto uuid = SignInPages::makeYun139UUID();
    if (!uuid) {
        CXLogger::error("Could not open the yun139 sign-in page: the random source failed");
        return false;
    }
    CXDefaults::set(std::optional<std::string>(*uuid), "yun139AuthUUID");
    CXDefaults::defaults()->synchronize();
    bool isPad = UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad;
    auto address = SignInPages::yun139PageURL(*uuid, isPad, SharedUtils::deviceIdentifier().value_or(""));
    return SignInPages::openPage(address, "yun139");
}

} // namespace SharedUtils

namespace SignInPages {

std::string pageValue(std::string_view value) {
    return AccountRequests::percentEncoded(value, "-._~:/?@!$'()*+,;=");
}

std::string drive115PageURL(const std::string& stateCode) {
    return DriveHosts::drive115Passport() +
           "/open/authorize?client_id=" + pageValue(DriveCredentials::drive115AppId()) +
           "&redirect_uri=" + pageValue(DriveHosts::drive115RedirectPage()) +
           "&response_type=code&state=" + pageValue(stateCode);
}

std::optional<std::string> cloud189PageURL(const std::string& userCode, int64_t timestamp) {
    std::string redirect =
        DriveHosts::cloud189Relay() + "/api/tianyi/loginCallBack?from=lumora&userCode=" + userCode;
    // Only letters and digits stay as they are: the relay address travels inside one parameter.
    std::string encoded = AccountRequests::percentEncoded(redirect);
    auto signature = SharedUtils::cloud189Signature(DriveCredentials::cloud189AppKey(),
                                                    DriveCredentials::cloud189AppSecret(), timestamp);
    if (!signature) return std::nullopt;
    return DriveHosts::cloud189OpenAPI() +
           "/open/loginUrl.action?appKey=" + pageValue(DriveCredentials::cloud189AppKey()) +
           "&timestamp=" + std::to_string(timestamp) + "&appSignature=" + *signature +
           "&clientType=20100&redirectUrl=" + encoded;
}

std::string yun139PageURL(const std::string& uuid, bool isPad, const std::string& deviceId) {
    return DriveHosts::yun139MiniApp() + "/middle/index.html#/middlePage?pageType=" + (isPad ? "4" : "3") +
           "&deviceId=" + pageValue(deviceId) + "&appId=" + pageValue(DriveCredentials::yun139AppId()) +
           "&appKey=" + pageValue(DriveCredentials::yun139AppKey()) +
           "&appTitle=" + pageValue(SharedUtils::appDisplayName()) +
           "&version=" + pageValue(AppVersion::current()) + "&uuid=" + pageValue(uuid) +
           "&redirectUrl=lumora://yun139-callback";
}

std::optional<std::string> makeDrive115StateCode() {
    auto draw = Crypto::randomInteger(0, 999999);
    if (!draw) return std::nullopt;
    char text[8];
    std::snprintf(text, sizeof text, "%06d", static_cast<int>(*draw));
    return std::string(text);
}

std::optional<std::string> makeYun139UUID() {
    auto draw = Crypto::randomInteger(100, 999);
    if (!draw) return std::nullopt;
    DateFormatter formatter;
    formatter.setLocale(Locale("en_US_POSIX"));
    formatter.setDateFormat("yyyyMMddHHmmssSSS");
    std::string plain =
        DriveCredentials::yun139AppId() + "_" + formatter.string(Date::now()) + std::to_string(*draw);
    return Data(plain).base64EncodedString();
}

bool openPage(const std::string& address, const std::string& drive) {
    auto url = URL::string(address);
    if (!url) {
        CXLogger::error("Could not open the " + drive + " sign-in page: its address is not a valid URL");
        return false;
    }
    // The platform answers at once whether the desktop took the address.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    UIApplication::shared().open(*url, [opened](bool ok) { *opened = ok; });
    if (!*opened) CXLogger::error("Could not open the " + drive + " sign-in page in the browser");
    return *opened;
}

} // namespace SignInPages
