// Track language tags to language names, with the English string table.
#include "Corvane_iOS/App/Foundation/LanguageNames.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(LanguageNames, TheTableHoldsEveryTagOnceAndEveryNameHasAText) {
    const auto& names = languageNames();
    EXPECT_EQ(names.size(), 143u);
    std::set<std::string> distinct;
    for (const auto& [tag, name] : names) {
        distinct.insert(name);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: a name that still begins with "Language." is a bare key that found no text.
        EXPECT_EQ(name.rfind("Language.", 0), std::string::npos) << tag << " has no text in the string table";
    }
    // Several tags share one name, as "slk" and "slo" both give Slovak, so 143 tags come down to
    // 69 names.
    EXPECT_EQ(distinct.size(), 69u);
}

TEST(LanguageNames, TagsInAnyCaseAndUnknownTagsUpperCased) {
    struct Case {
        const char* tag;
        const char* shown;
    } cases[] = {
        {"eng", "English"},
        {"EN", "English"},
        {"En", "English"},
        {"pt-BR", "Portuguese"},
        {"zh-Hant", "Chinese"},
        {"CHT", "Chinese"},
        {"chs", "Chinese"},
        {"slk", "Slovak"},
        {"slo", "Slovak"},
        {"slv", "Slovenian"},
        {"nob", "Norwegian Bokmål"},
        {"nn", "Norwegian Nynorsk"},
        {"und", "UND"},
        {"sl", "SL"},
        {"fas", "FAS"},
        {"pt-ao", "PT-AO"},
        {"zh-hk", "ZH-HK"},
        {" en", " EN"},
    };
    // An unknown tag is neither trimmed nor cut at its hyphen: " en" keeps its space and becomes "
    // EN".
    for (auto& c : cases)
        EXPECT_EQ(languageDisplayName(c.tag), c.shown) << c.tag;
}

} // namespace
