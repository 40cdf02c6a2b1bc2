#include "ScrapperNameAnalyzer/TitleLanguage.h"

#include "ScrapperNameAnalyzer/NameText.h"

#include "Platform/NaturalLanguage/NLLanguageRecognizer.h"

namespace {

NLLanguage languageOf(const std::string& text) {
    NLLanguageRecognizer recognizer;
    recognizer.processString(text);
    return recognizer.dominantLanguage();
}

} // namespace

std::pair<std::string, std::string> orderedTitles(std::string first, std::string second) {
    using nametext::Script;
    Script a = nametext::scriptOf(first), b = nametext::scriptOf(second);
    if (a == Script::latin && b != Script::latin && b != Script::none) return {std::move(second), std::move(first)};
    if (a != Script::latin || b != Script::latin) return {std::move(first), std::move(second)};
    // Both in Latin letters: an English title written first gives way to one the recognizer
    // places in another language; undetermined keeps the name's order.
    if (languageOf(first) != "en") return {std::move(first), std::move(second)};
    NLLanguage other = languageOf(second);
    if (other != NLLanguageUndetermined && other != "en") return {std::move(second), std::move(first)};
    return {std::move(first), std::move(second)};
}
