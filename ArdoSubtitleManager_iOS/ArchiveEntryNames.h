#pragma once
// The names of a downloaded archive's entries: read as UTF-8 (converted from the charset of
// Chinese packers when they are not) and kept only as paths inside the extraction folder.

#include <optional>
#include <string>

namespace ArchiveEntryNames {

// The charset of the archive's names that are not UTF-8, from their bytes joined by newlines.
// Names are short, so the detector's guess is taken for Big5 only and checked against the byte
// shapes otherwise.
std::string detectCharset(const std::string& sample);

// `text` in `charset` as UTF-8; none when any of it does not convert.
std::optional<std::string> convertToUTF8(const std::string& text, const std::string& charset);

// The entry's name as UTF-8, from libarchive's raw name and its UTF-8 one (either may be
// missing). A name not marked UTF-8 (GBK or Big5) is converted from the archive's `charset`.
std::optional<std::string> entryName(const char* raw, const char* utf8, const std::string& charset);

// The entry's path inside the folder, none when it would leave it (absolute or "..").
std::optional<std::string> containedPath(const std::string& name);

} // namespace ArchiveEntryNames
