#pragma once
// The parser of every text subtitle file the core takes: ASS and SSA scripts go to libass
// whole; SubRip and WebVTT files are converted into an ASS script (one style built from the
// subtitle settings, one dialogue line per cue) and then go to libass. So every external text
// subtitle is drawn by LibASSParser, styled like embedded ASS tracks.

#include "KZPlayerCore/Subtitles/AssScript.h"
#include "KZPlayerCore/Subtitles/KZParserProtocol.h"

#include <string>

class AssParser final : public KZParserProtocol {
public:
    // An ASS script (its section headings at the scanner's position, leading blank lines
    // skipped) or a text holding cue timings (" --> "). The headings are tested first, so an
    // ASS script whose dialogue contains " --> " stays a script.
    bool canParse(TextScanner& scanner) const override;
    // Always none: the file is handed over whole.
    std::shared_ptr<SubtitleEntry> parseEntries(TextScanner& scanner) const override;
    // A LibASSParser of the script (language "unk", so the fonts folder is used).
    std::shared_ptr<KZSubtitleProtocol> parseAll(TextScanner& scanner) const override;

    // The ASS script parseAll hands to libass.
    static std::string assText(TextScanner& scanner);
};
