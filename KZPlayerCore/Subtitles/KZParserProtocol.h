#pragma once
// A subtitle text parser. The subtitle loader tries the parsers of KZOptions' subHandlers in
// order, on a scanner over the whole decoded file, and uses the first that accepts it.

#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"
#include "KZPlayerCore/Subtitles/TextScanner.h"

#include <memory>

class KZParserProtocol {
public:
    virtual ~KZParserProtocol() = default;
    virtual bool canParse(TextScanner& scanner) const = 0;
    // The next cue, or none. Must consume input or reach the end on every call.
    virtual std::shared_ptr<SubtitleEntry> parseEntries(TextScanner& scanner) const = 0;
    // The searchable source of the file. By default: every cue of parseEntries until the end,
    // sorted stably by start, as a SubtitleEntryList.
    virtual std::shared_ptr<KZSubtitleProtocol> parseAll(TextScanner& scanner) const;
};
