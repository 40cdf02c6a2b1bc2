#include "ScrapperNameAnalyzer/TitleLanguage.h"

#include "ScrapperNameAnalyzer/NameText.h"

std::pair<std::string, std::string> orderedTitles(std::string first, std::string second) {
    using nametext::Script;
    Script a = nametext::scriptOf(first), b = nametext::scriptOf(second);
    if (a == Script::latin && b != Script::latin && b != Script::none) return {std::move(second), std::move(first)};
    return {std::move(first), std::move(second)};
}
