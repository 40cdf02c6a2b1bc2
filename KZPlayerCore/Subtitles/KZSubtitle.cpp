/*
 * Turns a subtitle URL into a searchable cue source: the text is fetched and decoded, a parser is
 * picked, and the result is published for lookups. Nothing is published before parsing has
 * succeeded. Parsing runs outside the lock, which covers just the copy or swap of the pointer.
 */
#include "KZPlayerCore/Subtitles/KZSubtitle.h"

#include "KZPlayerCore/Core/KZErrorCode.h"
#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Subtitles/KZParserProtocol.h"

std::shared_ptr<KZSubtitleProtocol> KZSubtitle::searchProtocol() const {
    std::lock_guard lock(mutex_);
    return searchProtocol_;
}

void KZSubtitle::setSearchProtocol(std::shared_ptr<KZSubtitleProtocol> source) {
    std::lock_guard lock(mutex_);
    searchProtocol_ = std::move(source);
}

void KZSubtitle::search(double time, CGSize size, SearchCompletion completion) {
    // Works on its own copy of the pointer, so the lock is not held during the lookup and a source
    // replaced meanwhile stays alive until the call returns.
    auto source = searchProtocol();
    if (!source) return completion({});
    source->search(time, size, std::move(completion));
}

Result<std::shared_ptr<KZSubtitleProtocol>> KZSubtitle::parseText(const std::string& text) {
    TextScanner scanner(text);
    // A byte-order mark and leading line breaks are not part of any format's first line.
    scanner.charactersToBeSkipped = TextScanner::controlCharacters();
    for (const auto& parser : KZOptions::classSettings().subHandlers.get()) {
        if (!parser || !parser->canParse(scanner)) continue;
        if (auto source = parser->parseAll(scanner)) return source;
        // The first parser that accepts the text is the only one to parse it: a null result ends
        // the loop and is reported as an unsupported format.
        break;
    }
    return kzError(KZErrorCode::unsupportSubtitleFmt);
}

void KZSubtitle::parse(const URL& url, const HTTPHeaders& headers, const std::optional<std::string>&,
                       std::optional<StringEncoding> encoding, std::function<void(Status)> completion) {
    urlString(url, headers, encoding, maximumFileBytes, [this, completion](Result<std::optional<std::string>> text) {
        if (!text) return completion(text.error());
        if (!text.value()) return completion(kzError(KZErrorCode::chardetError));
        auto source = parseText(**text);
        if (!source) return completion(source.error());
        setSearchProtocol(*source);
        completion(std::nullopt);
    });
}
