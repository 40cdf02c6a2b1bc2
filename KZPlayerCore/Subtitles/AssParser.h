#pragma once
// The ASS/SSA subtitle text parser.
// Stand-in until the subtitle renderer lands: it accepts no text, so the loader reports an
// unsupported format instead of pretending to parse.

#include "KZPlayerCore/Subtitles/KZParserProtocol.h"

class AssParser : public KZParserProtocol {
public:
    bool canParse(const std::string& text) const override;
    std::vector<SubtitleEntry> parseAll(const std::string& text) const override;
};
