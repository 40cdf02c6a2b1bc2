#pragma once
// A subtitle text parser. The subtitle loader tries the options' parsers in order and uses the
// first that accepts the text.

#include <string>
#include <vector>

struct SubtitleEntry;

class KZParserProtocol {
public:
    virtual ~KZParserProtocol() = default;
    virtual bool canParse(const std::string& text) const = 0;
    // The cues of the text, ordered by start time with the stable cue sort.
    virtual std::vector<SubtitleEntry> parseAll(const std::string& text) const = 0;
};
