#include "Corvane_iOS/Model/MediaItemRows.h"

#include "Platform/Foundation/StringCompare.h"

#include <charconv>
#include <regex>

std::optional<int64_t> LocalScrapperFileInfoRow::imageSeasonNumber() const {
    if (fileType != "image" || !fileName) return std::nullopt;
    // Matched on the lower-cased name: the prefix test has always ignored case, and a
    // "Season01-poster.jpg" beside the media is as much a season image as "season01-poster.jpg".
    std::string name = lowercased(*fileName);
    if (name.rfind("season", 0) != 0) return std::nullopt;
    if (auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    static const std::regex pattern("season(\\d+)-");
    std::smatch match;
    if (!std::regex_search(name, match, pattern)) return std::nullopt;
    int64_t number = 0;
    const std::string digits = match[1].str();
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return number;
}
