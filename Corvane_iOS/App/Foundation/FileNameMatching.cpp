/*
 * Decides whether two names belong together by trying the cheap tests first: equal text, then a
 * prefix ending at a word boundary, and only then an analysis of both names. The analysis is a
 * replaceable function shared by all callers behind a mutex, with basicFileNameAnalysis used while
 * none is set.
 */
#include "Corvane_iOS/App/Foundation/FileNameMatching.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <regex>

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::mutex analysisMutex;
// Callers hold analysisMutex for as long as they use the reference.
FileNameAnalysis& currentAnalysis() {
    static FileNameAnalysis analysis;
    return analysis;
}

FileNameExtractedMediaInfo analyse(const std::string& name) {
    FileNameAnalysis analysis;
    {
        // The function is copied out and called without the lock, so a slow analysis blocks nobody
        // and may itself call setFileNameAnalysis.
        std::lock_guard lock(analysisMutex);
        analysis = currentAnalysis();
    }
    return analysis ? analysis(name) : basicFileNameAnalysis(name);
}

// A letter or digit continues a word; anything else (".", " ", "_", "-", "[") ends it. Bytes of
// multi-byte characters count as letters, so a CJK title is not cut inside a word.
bool continuesWord(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || u >= 0x80;
}

} // namespace

void setFileNameAnalysis(FileNameAnalysis analysis) {
    std::lock_guard lock(analysisMutex);
    currentAnalysis() = std::move(analysis);
}

FileNameExtractedMediaInfo basicFileNameAnalysis(const std::string& fileName) {
    FileNameExtractedMediaInfo info;
    // "Show.S01E02.1080p" gives season 1 and episode 2. The match includes the separator before
    // the "S", so the title is cut to "Show".
    static const std::regex mark(R"((?:^|[^A-Za-z0-9])[Ss](\d{1,2})[ ._-]?[Ee](\d{1,4})(?![0-9]))");
    std::smatch match;
    std::string title = fileName;
    if (std::regex_search(fileName, match, mark)) {
        info.season = std::stoll(match[1]);
        info.episode = std::stoll(match[2]);
        title = fileName.substr(0, static_cast<size_t>(match.position(0)));
    }
    std::replace_if(
        title.begin(), title.end(), [](char c) { return c == '.' || c == '_'; }, ' ');
    size_t first = title.find_first_not_of(" -");
    size_t last = title.find_last_not_of(" -");
    title = first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
    if (!title.empty()) info.title = title;
    return info;
}

bool fileNamesMatch(const std::string& videoName, const std::string& subtitleName) {
    std::string video = lower(videoName);
    std::string subtitle = lower(subtitleName);
    if (video == subtitle) return true;
    // Equal names have returned already, so a subtitle that starts with the video's name is longer
    // and the index is in range.
    if (!video.empty() && subtitle.starts_with(video) && !continuesWord(subtitle[video.size()])) return true;
    auto videoInfo = analyse(videoName);
    auto subtitleInfo = analyse(subtitleName);
    // Two names without a title never match, even when their season and episode agree.
    if (!videoInfo.title || videoInfo.title->empty() || !subtitleInfo.title || subtitleInfo.title->empty()) {
        return false;
    }
    return lower(*videoInfo.title) == lower(*subtitleInfo.title) && videoInfo.season == subtitleInfo.season &&
           videoInfo.episode == subtitleInfo.episode;
}
