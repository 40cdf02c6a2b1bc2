#pragma once
// The running version and the first-installed one. Versions compare numerically part by part
// ("1.10" is newer than "1.2"; missing parts count as 0).

#include "Platform/Foundation/PropertyList.h"

#include <string>

namespace AppVersion {
// CFBundleShortVersionString of the main bundle, "1.0" when it has none or it is no text.
std::string current();
// The same rule over any info dictionary.
std::string fromInfoDictionary(const PropertyListValue::Dictionary& info);
// a > b numerically.
bool isNewer(const std::string& a, const std::string& b);
// A "firstInstallVersion" is stored and the running version is newer.
bool isUpgradedSinceFirstInstall();
} // namespace AppVersion
