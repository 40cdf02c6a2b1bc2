#include "KZPlayerCore/Subtitles/KZParserProtocol.h"

std::shared_ptr<KZSubtitleProtocol> KZParserProtocol::parseAll(TextScanner& scanner) const {
    SubtitleEntries entries;
    while (!scanner.isAtEnd()) {
        size_t before = scanner.currentIndex();
        if (auto entry = parseEntries(scanner)) entries.push_back(std::move(entry));
        // A parser that neither reads nor ends would loop forever; stop instead.
        if (scanner.currentIndex() == before && !scanner.isAtEnd()) break;
    }
    return std::make_shared<SubtitleEntryList>(sortSubtitleEntries(std::move(entries)));
}
