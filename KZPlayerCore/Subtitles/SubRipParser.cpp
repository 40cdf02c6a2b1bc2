#include "KZPlayerCore/Subtitles/SubRipParser.h"

#include "KZPlayerCore/Core/SubRipTimeCode.h"

bool SubRipParser::canParse(TextScanner& scanner) const {
    if (scanner.string().find(" --> ") == std::string::npos) return false;
    scanner.charactersToBeSkipped.reset();
    return true;
}

std::shared_ptr<SubtitleEntry> SubRipParser::parseEntries(TextScanner& scanner) const {
    return readEntry(scanner);
}

std::shared_ptr<SubtitleEntry> SubRipParser::readEntry(TextScanner& scanner) {
    const CharacterSet& breaks = TextScanner::newlines();

    // The timing line; index lines, blank lines and anything else before it are passed over.
    std::optional<std::string> timing;
    for (;;) {
        auto line = scanner.scanUpToCharacters(breaks);
        scanner.scanCharacters(breaks);
        if (line && line->find("-->") != std::string::npos) {
            timing = line;
            break;
        }
        if (scanner.isAtEnd()) {
            if (!line) return nullptr;
            timing = line;
            break;
        }
    }
    auto parts = componentsSeparatedBy(*timing, std::string_view("-->"));
    if (parts.size() != 2) return nullptr;
    scanner.scanCharacters(breaks);

    // The text runs to the first blank line: single LF or CR LF breaks stay inside the cue.
    std::string text;
    for (;;) {
        if (auto part = scanner.scanUpToCharacters(breaks)) text += *part;
        auto run = scanner.scanCharacters(breaks);
        if (!run) break;
        // A single break inside the cue stays; the file's final break is not part of the text.
        if ((*run == "\n" || *run == "\r\n") && !scanner.isAtEnd()) {
            text += '\n';
            continue;
        }
        break;
    }
    double start = parseSubRipTimeCode(parts[0]);
    double end = parseSubRipTimeCode(parts[1]);
    return std::make_shared<SubtitleEntry>(start, end, std::string_view(text));
}
