#pragma once
// The parser of every text subtitle file the core takes: ASS and SSA scripts go to libass
// whole; SubRip and WebVTT files are converted into an ASS script (one style built from the
// subtitle settings, one dialogue line per cue) and then go to libass. So every external text
// subtitle is drawn by LibASSParser, styled like embedded ASS tracks.

#include "KZPlayerCore/Subtitles/KZParserProtocol.h"
#include "Platform/UIKit/UIColor.h"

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

// True when `text`, after leading control characters and white space, starts with an ASS or
// SSA section heading.
bool looksLikeAssScript(const std::string& text);

// Times as ASS writes them, "H:MM:SS.CC" (centiseconds truncated, negative times as 0, times
// past what libass reads as the last one).
std::string assTime(double seconds);
// A colour as ASS writes it: "&HAABBGGRR&" with AA the transparency.
std::string assColor(const UIColor& color);
// A SubRip/WebVTT cue text as ASS dialogue text: line breaks become "\N"; <i>, <b>, <u> and
// <font color> become override blocks; other tags are dropped; ASS override blocks stay.
std::string assDialogueText(const std::string& cueText);
