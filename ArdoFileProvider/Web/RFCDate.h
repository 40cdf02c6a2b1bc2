#pragma once
// The date formats servers send (Last-Modified, WebDAV and drive listings).

#include "Platform/Foundation/Date.h"

#include <optional>
#include <string>
#include <string_view>

enum class RFCStandards { rfc822, rfc850, rfc1123, rfc3339, rfc3339Extended, asctime };

// The formatter pattern of each case, e.g. "EEE',' dd' 'MMM' 'yy HH':'mm':'ss z".
const std::string& rawValue(RFCStandards standard);
// Exactly one of the six patterns; none for any other text.
std::optional<RFCStandards> rfcStandard(std::string_view pattern);

// Tries rfc822, rfc850, asctime, rfc3339 and rfc3339Extended in that order (rfc1123 texts
// already read as rfc822); the first that reads the whole text wins. asctime carries no zone:
// it is read as UTC, as HTTP defines it. A fraction of a second counts to nine digits, however
// many follow; a text of more than 128 bytes is no date.
std::optional<Date> dateFromRFCString(std::string_view text);
