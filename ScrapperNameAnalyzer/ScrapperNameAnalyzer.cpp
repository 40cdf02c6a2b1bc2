#include "ScrapperNameAnalyzer.h"

// First step: only the trimmed name; the rules follow.
ScrapperNameAnalyzer::ScrapperNameAnalyzer() = default;

NameParts ScrapperNameAnalyzer::analyze(const std::string& fileName, const std::string&) const {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t begin = 0, end = fileName.size();
    while (begin < end && isSpace(fileName[begin])) ++begin;
    while (end > begin && isSpace(fileName[end - 1])) --end;
    return {{"file_name", NamePartValue(fileName.substr(begin, end - begin))}};
}
