#pragma once
// The SubRip cue reader, also used for WebVTT (only lines holding "-->" start cues). Used by
// AssParser's conversion, and a complete parser of plain text cues when an application puts
// it in KZOptions' subHandlers.

#include "KZPlayerCore/Subtitles/KZParserProtocol.h"

class SubRipParser : public KZParserProtocol {
public:
    // A text holding " --> "; clears the scanner's skipped characters (line breaks matter).
    bool canParse(TextScanner& scanner) const override;
    std::shared_ptr<SubtitleEntry> parseEntries(TextScanner& scanner) const override;

    // The next cue of the scanner (which skips nothing), or none.
    static std::shared_ptr<SubtitleEntry> readEntry(TextScanner& scanner);
};
