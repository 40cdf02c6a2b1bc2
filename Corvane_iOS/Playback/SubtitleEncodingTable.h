#pragma once
// The character sets a styled subtitle may be read and rewritten in when the engine refused it
// without its script header: the detector's name, lower-cased by the reader, to the text
// encoding. Names match exactly (no trimming, no aliases); any other name leaves UTF-8. Built
// once on its first read, from any thread, and never changed afterwards.

#include "Platform/Foundation/TextEncoding.h"

#include <optional>
#include <string>
#include <unordered_map>

using SubtitleEncodingTable = std::unordered_map<std::string, StringEncoding>;

const SubtitleEncodingTable& subtitleEncodingTable();

// The table's encoding for a name, or none.
std::optional<StringEncoding> subtitleEncoding(const std::string& lowercasedName);
