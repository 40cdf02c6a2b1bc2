#include "KZPlayerCore/Subtitles/AssParser.h"

#include "KZPlayerCore/Subtitles/SubtitleEntry.h"

// Stand-in until the subtitle renderer lands.
bool AssParser::canParse(const std::string&) const {
    return false;
}

std::vector<SubtitleEntry> AssParser::parseAll(const std::string&) const {
    return {};
}
