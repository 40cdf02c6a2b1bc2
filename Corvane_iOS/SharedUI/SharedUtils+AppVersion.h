#pragma once
// Version checks against the remote configuration (the forced upgrade), the bundle texts of the
// About screen, the display form of a server path, and the error alert. Versions compare by
// their dot-separated numbers, missing parts counting 0 ("2.0" equals "2.0.0").

#include "Corvane_iOS/Model/ServerConfigManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>
#include <string_view>

namespace SharedUtils {

// The store identifier opened when the configuration names none (setting "AppStoreIdentifier").
std::string builtInStoreIdentifier();
// The operating system's version as "major.minor.patch".
std::string systemVersionText();

// The store identifier to upgrade to when `config` demands an upgrade of `appVersion` on a
// system of `systemVersion`; nothing otherwise.
std::optional<std::string> forcedUpgradeStoreIdentifier(const ServerConfigure& config,
                                                        const std::string& appVersion,
                                                        const std::string& systemVersion);
// Checks the running app against the fetched configuration; shows the forced-upgrade alert on
// the main queue when needed. Any thread.
void applyServerConfig(const ServerConfigure& config);
// The link the upgrade opens: the configuration's https upgrade address, else the store page.
std::optional<URL> forcedUpgradeLink(const std::string& appID, const ServerConfigure& config);
// The alert without cancel: its button opens the link and quits the app 1 s later. Main queue.
void showForceUpgradeAlert(const std::string& appID, const ServerConfigure& config);

// The running version is newer than "firstInstallVersion"; false when none is stored.
bool isUpgradedSinceFirstInstall();

// The shared alert of the error type with only `message`. Main queue.
void showErrorAlert(const std::string& message);
// The same from any thread, always on a later turn of the main queue.
void showErrorAlertOnMainQueue(const std::string& message);

// "CFBundleVersion" of the info dictionary, "-" when missing or not a text.
std::string appBuildNumber();
std::string appBuildNumber(const PropertyListValue::Dictionary& info);
// "NSHumanReadableCopyright", empty when missing or not a text.
std::string appCopyright();
std::string appCopyright(const PropertyListValue::Dictionary& info);

} // namespace SharedUtils

// The path of a URL text with its query, percent encoding removed ("/media/Movie A.mkv?x=1");
// the text unchanged when it does not decode or is no URL.
std::string pathAndQuery(std::string_view text);
