/*
 * Turns the analyser's keyed parts into a typed record and decides whether that record can serve
 * for a lookup by name. The factory turns away a blank name, runs a fresh analyser and passes its
 * parts to the constructor, which fetches them through helpers that check the kind of each value.
 * The remaining methods just read the fields, one as a gate before a lookup, the other to build a
 * log line.
 */
#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/StringCompare.h"
#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <array>
#include <string_view>

namespace {

// An empty text still counts as present here, which is why isAllowed tests for emptiness as well
// as absence.
std::optional<std::string> textPart(const NameParts& parts, const char* key) {
    auto it = parts.find(key);
    if (it == parts.end() || !it->second.isText()) return std::nullopt;
    return it->second.text();
}

std::optional<int64_t> integerPart(const NameParts& parts, const char* key) {
    auto it = parts.find(key);
    if (it == parts.end() || !it->second.isInteger()) return std::nullopt;
    return it->second.integer();
}

// Names of clips that come with a release rather than the film itself.
constexpr std::array<std::string_view, 3> specialNames{"demo", "screen", "sample"};

// An opening bracket at the end of the line marks the first field, so no comma goes before it. The
// line must not be empty, since back() needs a last character.
void append(std::string& line, const char* name, const std::string& value) {
    if (line.back() != '(') line += ", ";
    line += std::string(name) + ": " + value;
}

void append(std::string& line, const char* name, const std::optional<std::string>& value) {
    if (value) append(line, name, "\"" + *value + "\"");
}

void append(std::string& line, const char* name, const std::optional<int64_t>& value) {
    if (value) append(line, name, std::to_string(*value));
}

} // namespace

// Members are initialised in the order the header declares them, so season and episode are already
// set when mediaType reads them. That test is for presence, not value: season 0 with episode 3 is
// still TV.
FileNameExtractedMediaInfo::FileNameExtractedMediaInfo(const NameParts& parts,
                                                       const std::optional<std::string>& path)
    : fileName(textPart(parts, "file_name")), filePath(path), title(textPart(parts, "title")),
      alternativeTitle(textPart(parts, "alternative_title")), year(integerPart(parts, "year")),
      resolution(textPart(parts, "resolution")), season(integerPart(parts, "season")),
      episode(integerPart(parts, "episode")), relatedTmdbTVID(integerPart(parts, "related_tmdb_tv_id")),
      mediaType(season && episode ? MediaType::TV : MediaType::Movie), tmdbid(integerPart(parts, "tmdbid")) {}

std::optional<FileNameExtractedMediaInfo>
FileNameExtractedMediaInfo::fromFileName(const std::string& fileName, const std::string& filePath) {
    if (trimmingCharacters(fileName, CharacterSet::whitespacesAndNewlines()).empty()) return std::nullopt;
    // The analyser trims the name itself; it is handed over as it came.
    ScrapperNameAnalyzer analyzer;
    return FileNameExtractedMediaInfo(analyzer.analyze(fileName, filePath), filePath);
}

bool FileNameExtractedMediaInfo::isAllowed() const {
    if (tmdbid) return true;
    if (!fileName || fileName->empty()) return false;
    if (!title || title->empty()) return false;
    // The whole title is compared: "Sample" becomes "sample" and is refused, while "The Sample"
    // passes.
    std::string lowered = lowercased(*title);
    for (auto special : specialNames) {
        if (lowered == special) {
            CXLogger::error("[FileNameExtractedMediaInfo] - not allow for special name or title");
            return false;
        }
    }
    return true;
}

std::string FileNameExtractedMediaInfo::description() const {
    std::string line = "FileNameExtractedMediaInfo(";
    append(line, "fileName", fileName);
    append(line, "filePath", filePath);
    append(line, "title", title);
    append(line, "alternativeTitle", alternativeTitle);
    append(line, "year", year);
    append(line, "resolution", resolution);
    append(line, "season", season);
    append(line, "episode", episode);
    append(line, "relatedTmdbTVID", relatedTmdbTVID);
    // This picks the plain string overload, so the media type appears without quotes, unlike the
    // text fields.
    append(line, "mediaType", rawValue(mediaType));
    append(line, "tmdbid", tmdbid);
    return line + ")";
}
