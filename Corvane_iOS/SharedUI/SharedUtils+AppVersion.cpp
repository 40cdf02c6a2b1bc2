/*
 * Decides from the server's configuration whether the running app is too old and, if so, shows an
 * alert that leads to the upgrade. applyServerConfig checks on the caller's thread and goes to the
 * main queue only for the alert, where the link is worked out. The deciding functions take
 * versions and dictionaries as parameters, and thin callers feed them the running app's own
 * values. pathAndQuery is independent of all this and sits outside the namespace.
 */
#include "Corvane_iOS/SharedUI/SharedUtils+AppVersion.h"

#include "Corvane_iOS/Accounts/ServiceLinks.h"
#include "Corvane_iOS/App/Foundation/SharedUtils.h"
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/AppTermination.h"
#include "Corvane_iOS/App/Foundation/AppVersion.h"
#include "Corvane_iOS/SharedUI/CXAlert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PercentEncoding.h"
#include "Platform/Foundation/URLComponents.h"
#include "Platform/UIKit/UIApplication.h"

namespace SharedUtils {

namespace {
constexpr const char* appStoreHost = "apps.apple.com";

// Callers need not tell a missing setting from an empty one: both come out as empty text.
std::string nonEmpty(const std::optional<std::string>& text) {
    return text.value_or("");
}

// The fallback covers a missing key and a value of another type; an empty text that is present is
// returned as it is.
std::string infoText(const PropertyListValue::Dictionary& info, const char* key, std::string fallback) {
    auto found = info.find(key);
    if (found == info.end() || !found->second.isString()) return fallback;
    return *found->second.stringValue();
}
} // namespace

std::string builtInStoreIdentifier() {
    return CXDefaults::string("AppStoreIdentifier").value_or("id0");
}

std::string systemVersionText() {
    const auto& version = ServiceLinks::systemVersion();
    return std::to_string(version.majorVersion) + "." + std::to_string(version.minorVersion) + "." +
           std::to_string(version.patchVersion);
}

std::optional<std::string> forcedUpgradeStoreIdentifier(const ServerConfigure& config,
                                                        const std::string& appVersion,
                                                        const std::string& systemVersion) {
    auto minimum = nonEmpty(config.minimum_version);
    auto minimumSystem = nonEmpty(config.minimum_ios_version);
    // Both limits have to be configured; with either one missing no upgrade is forced.
    if (minimum.empty() || minimumSystem.empty()) return std::nullopt;
    // With minimum 2.1 and minimum system 15.0, app 2.0 on system 16.1.0 must upgrade. On 14.8.0
    // it is left alone, since that system is below what the configuration asks for, and app 2.1 is
    // equal to the minimum, not older.
    bool tooOld = AppVersion::isNewer(minimum, appVersion);
    bool systemAllows = !AppVersion::isNewer(minimumSystem, systemVersion);
    if (!tooOld || !systemAllows) return std::nullopt;
    auto appID = nonEmpty(config.app_id);
    return appID.empty() ? builtInStoreIdentifier() : appID;
}

void applyServerConfig(const ServerConfigure& config) {
    auto appID = forcedUpgradeStoreIdentifier(config, appVersion(), systemVersionText());
    if (!appID) return;
    // The closure owns copies of both values, as it may run after the caller's config is gone.
    DispatchQueue::main()->async([appID = *appID, config] { showForceUpgradeAlert(appID, config); });
}

std::optional<URL> forcedUpgradeLink(const std::string& appID, const ServerConfigure& config) {
    // Built first, so that it is the result whenever the configured address is missing, does not
    // parse or is not https.
    auto link = URL::string(std::string("itms-apps://") + appStoreHost + "/app/" + appID);
    auto configured = nonEmpty(config.ios_upgrade_url);
    if (!configured.empty()) {
        // The address comes from outside: only a web page may replace the store page, never a
        // scheme that hands it to some other program.
        auto url = URL::string(configured);
        if (url && url->scheme() == "https") return url;
        CXLogger::warning("[ForceUpgrade] upgrade link is not https; the store page is opened instead");
    }
    return link;
}

void showForceUpgradeAlert(const std::string& appID, const ServerConfigure& config) {
    // Worked out before the alert appears: the button's closure then carries the finished link and
    // needs neither the identifier nor the configuration.
    auto link = forcedUpgradeLink(appID, config);
    CXAlert::show(
        std::nullopt, Bundle::main().localizedString("ForceUpgrade.Title"), CXAlertType::error, std::nullopt,
        std::nullopt, std::nullopt, false,
        [link] {
            if (!link) return;
            UIApplication::shared().open(*link);
            // Quitting waits a second so that the request to open the link is under way before the
            // process ends.
            DispatchQueue::main()->asyncAfter(1.0, [] { AppTermination::quit(0); });
        },
        [] {}, [] {});
}

bool isUpgradedSinceFirstInstall() {
    return AppVersion::isUpgradedSinceFirstInstall();
}

void showErrorAlert(const std::string& message) {
    CXAlert::show(
        std::nullopt, message, CXAlertType::error, std::nullopt, std::nullopt, std::nullopt, false, [] {},
        [] {}, [] {});
}

void showErrorAlertOnMainQueue(const std::string& message) {
    // The message is copied, since the caller's string may be gone when the queue gets to it.
    DispatchQueue::main()->async([message] { showErrorAlert(message); });
}

std::string appBuildNumber() {
    return appBuildNumber(Bundle::main().infoDictionary());
}
std::string appBuildNumber(const PropertyListValue::Dictionary& info) {
    return infoText(info, "CFBundleVersion", "-");
}
std::string appCopyright() {
    return appCopyright(Bundle::main().infoDictionary());
}
std::string appCopyright(const PropertyListValue::Dictionary& info) {
    return infoText(info, "NSHumanReadableCopyright", "");
}

} // namespace SharedUtils

// Decodes first and then escapes again, so that raw and encoded input meet in one form: "/a b" and
// "/a%20b" both reach the parser as "/a%20b" and are returned as "/a b".
std::string pathAndQuery(std::string_view text) {
    auto decoded = removingPercentEncoding(text);
    if (!decoded) return std::string(text);
    // A decoded path keeps its spaces and non-ASCII names; the parser takes them escaped, and
    // they are given back decoded.
    std::string escaped;
    static const char hex[] = "0123456789ABCDEF";
    // Goes byte by byte through the UTF-8 text, so é (C3 A9) becomes "%C3%A9". The bytes must be
    // unsigned for the comparison with 0x80 and for the shift that picks the hex digit.
    for (unsigned char c : *decoded) {
        if (c == ' ' || c >= 0x80)
            escaped += {'%', hex[c >> 4], hex[c & 15]};
        else
            escaped += char(c);
    }
    auto components = URLComponents::string(escaped);
    if (!components || !components->url()) return std::string(text);
    // A part that does not decode is shown in its escaped form rather than dropped.
    auto shown = [](const std::string& part) { return removingPercentEncoding(part).value_or(part); };
    std::string result = shown(components->percentEncodedPath);
    if (components->percentEncodedQuery) result += "?" + shown(*components->percentEncodedQuery);
    return result;
}
