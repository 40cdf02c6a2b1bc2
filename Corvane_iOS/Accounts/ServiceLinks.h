#pragma once
// Outside pages that screens open in the browser, and the operating system's version. Each
// value is made once, on first use from any thread, and never changes for the process; an
// address that does not parse stays absent and the screen opens nothing.

#include "Platform/Foundation/ProcessInfo.h"
#include "Platform/Foundation/URL.h"

#include <optional>
#include <string>

namespace ServiceLinks {

const std::optional<URL>& aliyunMembershipURL();
// The membership that allows playback in apps other than the drive's own.
const std::optional<URL>& aliyunThirdPartyMembershipURL();
// The help article on other drives: Chinese for the region CN, English otherwise (also with
// no region). The region is read once, so a change shows at the next launch.
const std::optional<URL>& otherDrivesHelpURL();
const std::optional<URL>& sourceCodeURL();
const std::optional<URL>& yun139DataPackageURL();
const std::optional<URL>& drive123SignUpURL();

// The rule behind otherDrivesHelpURL, for a given region code.
std::optional<URL> otherDrivesHelpURL(const std::optional<std::string>& regionCode);

// The operating system's version as the platform reports it, read once.
const OperatingSystemVersion& systemVersion();

} // namespace ServiceLinks
