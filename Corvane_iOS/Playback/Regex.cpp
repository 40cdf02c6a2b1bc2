#include "Corvane_iOS/Playback/Regex.h"

// The whole text must match: no sign, no blank, no line end, ASCII digits only.
Regex::Regex() : regex(R"(\d+(\.\d+)?:\d+(\.\d+)?)", std::regex::ECMAScript | std::regex::optimize) {}

const Regex& Regex::shared() {
    static const Regex instance;
    return instance;
}

size_t Regex::numberOfMatches(const std::string& text) const { return std::regex_match(text, regex) ? 1 : 0; }
