#pragma once
// The user's language and region, named in the current locale ("English", "United States").
// The stream-preference hooks receive the language name.

#include <optional>
#include <string>

// The current locale's language named in that locale; none when it has no language code.
std::optional<std::string> currentLanguage();
// The current locale's region named in that locale; none when it has no region.
std::optional<std::string> currentLanguageRegion();
