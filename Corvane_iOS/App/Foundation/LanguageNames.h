#pragma once
// Names of the languages that media streams tag their tracks with: ISO 639-1 and 639-2 codes
// (both 639-2 forms) and a few region and script tags, lower case, each to the language's
// name in the app's language. Built once, on first use from any thread, in the app language
// of that moment.

#include <string>
#include <string_view>
#include <unordered_map>

const std::unordered_map<std::string, std::string>& languageNames();

// What a track shows for its language tag: the name of the lower-cased tag, else the tag as
// given in upper case. Exact matches only: a region tag does not fall back to its language.
std::string languageDisplayName(std::string_view tag);
