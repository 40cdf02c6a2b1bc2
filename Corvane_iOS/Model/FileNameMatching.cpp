#include "Corvane_iOS/Model/FileNameMatching.h"

#include "Corvane_iOS/Model/FileNameExtractedMediaInfo.h"
#include "Platform/Foundation/StringCompare.h"
#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A letter or digit continues a word; anything else (".", " ", "_", "-", "[") ends it. Bytes of
// multi-byte characters count as letters, so a CJK title is not cut inside a word.
bool continuesWord(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u >= 0x80;
}

} // namespace

bool fileNamesMatch(const std::string& videoName, const std::string& subtitleName) {
    std::string video = lower(videoName);
    std::string subtitle = lower(subtitleName);
    if (video == subtitle) return true;
    if (!video.empty() && subtitle.starts_with(video) && !continuesWord(subtitle[video.size()])) return true;
    ScrapperNameAnalyzer analyzer;
    FileNameExtractedMediaInfo videoInfo(analyzer.analyze(videoName, ""), std::nullopt);
    FileNameExtractedMediaInfo subtitleInfo(analyzer.analyze(subtitleName, ""), std::nullopt);
    if (!videoInfo.title || videoInfo.title->empty() || !subtitleInfo.title || subtitleInfo.title->empty()) {
        return false;
    }
    return lowercased(*videoInfo.title) == lowercased(*subtitleInfo.title) &&
           videoInfo.season == subtitleInfo.season && videoInfo.episode == subtitleInfo.episode;
}
