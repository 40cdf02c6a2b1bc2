#pragma once
// The running version and the first-installed one. Versions compare numerically part by part
// ("1.10" is newer than "1.2"; missing parts count as 0).

#include <string>

namespace AppVersion {
// CFBundleShortVersionString, "1.0" when the bundle has none.
std::string current();
// a > b numerically.
bool isNewer(const std::string& a, const std::string& b);
// A "firstInstallVersion" is stored and the running version is newer.
bool isUpgradedSinceFirstInstall();
} // namespace AppVersion
