/*
 * Checks locale names, the choice of locale from the environment, and the comparison, sort key and
 * folding functions for text. The environment variables and the overrides set through Locale's
 * static setters outlive a single test, so each test that changes them puts them back: variables
 * through a guard object, overrides by passing nullopt. Most checks are tables of inputs and
 * expected results, run in one loop that prints the failing row.
 */
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Sets locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    // Clears all four variables after saving them, so the settings of the machine running the
    // tests cannot affect the result.
    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* v = std::getenv(name);
            // The value is copied before unsetenv, since getenv's pointer may not stay valid
            // afterwards. nullopt marks a variable that was unset, as distinct from one set to an
            // empty text.
            saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    // As a destructor it also runs when a failed assertion leaves the test early.
    ~LocaleEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
    }
    // Only names listed in kNames are restored, so setting any other would leak into later tests.
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(LocaleTests, DisplayNamesInEnglishAndChinese) {
    struct Case {
        const char* in;
        const char* code;
        const char* name;
    };
    // A language lookup ignores the script, so "zh-Hans" gives plain "Chinese" in English; the
    // full identifier checked below keeps script and region. The locale itself may be written with
    // hyphens or underscores.
    const Case languages[] = {
        {"en", "zh", "Chinese"}, {"en", "ja", "Japanese"}, {"en", "zh-Hans", "Chinese"},
        {"zh-Hans", "en", "英语"}, {"zh-Hans", "ja", "日语"}, {"zh-Hans", "zh", "中文"},
        {"zh_Hans_CN", "fr", "法语"},
    };
    for (const auto& c : languages) EXPECT_EQ(Locale(c.in).localizedString(c.code), c.name) << c.in << " " << c.code;
    EXPECT_EQ(Locale("en").localizedStringForRegionCode("CN"), "China");
    EXPECT_EQ(Locale("zh-Hans").localizedStringForRegionCode("US"), "美国");
    EXPECT_EQ(Locale("en").localizedStringForIdentifier("zh-Hant_TW"), "Chinese (Traditional, Taiwan)");
    // Unknown and empty codes give no value instead of echoing the code back.
    EXPECT_FALSE(Locale("en").localizedString("xx"));
    EXPECT_FALSE(Locale("en").localizedStringForRegionCode("QQ"));
    EXPECT_FALSE(Locale("en").localizedString(""));
}

TEST(LocaleTests, PartsOfIdentifiers) {
    Locale l("zh-Hans_CN");
    EXPECT_EQ(l.languageCode(), "zh");
    EXPECT_EQ(l.scriptCode(), "Hans");
    EXPECT_EQ(l.regionCode(), "CN");
    EXPECT_FALSE(Locale("fr").regionCode());
}

TEST(LocaleTests, CurrentAndPreferredFromEnvironment) {
    LocaleEnvironment env;
    // The character set after the dot is dropped. The identifier stays "zh_CN", while the
    // preferred language gains a script from the region: Hans for CN, and Hant for TW below.
    env.set("LANG", "zh_CN.UTF-8");
    EXPECT_EQ(Locale::current().identifier(), "zh_CN");
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"zh-Hans-CN"});

    env.set("LANG", "zh_TW.UTF-8");
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"zh-Hant-TW"});

    env.set("LANG", "de_DE.UTF-8");
    // LANGUAGE is a colon-separated list that goes first, in its own order, followed by the
    // language from LANG.
    env.set("LANGUAGE", "fr_FR:en");
    EXPECT_EQ(Locale::preferredLanguages(), (std::vector<std::string>{"fr-FR", "en", "de-DE"}));

    // LC_ALL overrides LANG, and "C" stands for en_US. LANGUAGE is still set here, yet it adds
    // nothing to the list.
    env.set("LC_ALL", "C");
    EXPECT_EQ(Locale::current().identifier(), "en_US");
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"en-US"});

    // LC_ALL is still "C", so this shows that the override wins over the environment.
    Locale::setCurrent(Locale("ja_JP"));
    EXPECT_EQ(Locale::current().identifier(), "ja_JP");
    Locale::setCurrent(std::nullopt);
    Locale::setPreferredLanguages(std::vector<std::string>{"ko-KR"});
    EXPECT_EQ(Locale::preferredLanguages(), std::vector<std::string>{"ko-KR"});
    Locale::setPreferredLanguages(std::nullopt);
}

TEST(StringCompareTests, FileBrowserOrder) {
    Locale::setCurrent(Locale("en_US"));
    std::vector<std::string> names{"file10.mkv", "file2.mkv", "File1.mkv", "file1.mkv", "Ärger.mkv", "apple.mkv"};
    // std::sort needs a strict ordering, so equal texts must give false; only orderedAscending
    // counts as less.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return localizedStandardCompare(a, b) == ComparisonResult::orderedAscending;
    });
    // Digits compare by value, so file2 precedes file10. Ä sorts among the a's, after "apple"
    // because r follows p, and lower case comes first when only case differs.
    EXPECT_EQ(names, (std::vector<std::string>{"apple.mkv", "Ärger.mkv", "file1.mkv", "File1.mkv", "file2.mkv",
                                               "file10.mkv"}));
    EXPECT_EQ(localizedCompare("a", "B"), ComparisonResult::orderedAscending);
    EXPECT_EQ(localizedCaseInsensitiveCompare("abc", "ABC"), ComparisonResult::orderedSame);
    Locale::setCurrent(std::nullopt);
}

TEST(StringCompareTests, SortKeysOrderAsTheComparisonsDo) {
    Locale::setCurrent(Locale("en_US"));
    const std::vector<std::string> texts{"file10.mkv", "file2.mkv", "File1.mkv", "file1.mkv", "Ärger.mkv",
                                         "apple.mkv",  "ABC",       "abc",       "",          "日本.mkv"};
    // string::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 to
    // match the enum's values.
    auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    // Runs all pairs, in both orders and each text with itself, including the empty one. "ABC" and
    // "abc" need equal keys in the case-insensitive form only.
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            EXPECT_EQ(sign(localizedStandardSortKey(a).compare(localizedStandardSortKey(b))),
                      int(localizedStandardCompare(a, b)))
                << a << " / " << b;
            EXPECT_EQ(sign(localizedCaseInsensitiveSortKey(a).compare(localizedCaseInsensitiveSortKey(b))),
                      int(localizedCaseInsensitiveCompare(a, b)))
                << a << " / " << b;
        }
    }
    Locale::setCurrent(std::nullopt);
}

TEST(StringCompareTests, OptionsWithAndWithoutLocale) {
    using R = ComparisonResult;
    struct Case {
        const char* a;
        const char* b;
        unsigned options;
        const char* locale;  // nullptr: literal comparison
        R result;
    };
    // Without a locale the code points left after folding decide: "file2" follows "file10" because
    // '2' is above '1', and numeric turns that round as 2 is below 10. Ignoring accents alone
    // leaves "Resume" against "resume", where R (0x52) precedes r (0x72); the "fr" row reverses
    // this, as lower case comes first there.
    const Case cases[] = {
        {"a", "B", 0, nullptr, R::orderedDescending},  // literal: "B" (0x42) first
        {"a", "B", 0, "en", R::orderedAscending},
        {"a", "B", caseInsensitive, nullptr, R::orderedAscending},
        {"straße", "STRASSE", caseInsensitive, nullptr, R::orderedSame},
        {"résumé", "resume", diacriticInsensitive, nullptr, R::orderedSame},
        {"Résumé", "resume", diacriticInsensitive, nullptr, R::orderedAscending},
        {"Résumé", "resume", caseInsensitive | diacriticInsensitive, nullptr, R::orderedSame},
        {"Résumé", "resume", caseInsensitive | diacriticInsensitive, "fr", R::orderedSame},
        {"Résumé", "resume", diacriticInsensitive, "fr", R::orderedDescending},
        {"résumé", "resume", caseInsensitive, "fr", R::orderedDescending},
        {"file2", "file10", 0, nullptr, R::orderedDescending},
        {"file2", "file10", numeric, nullptr, R::orderedAscending},
        {"file002", "file10", numeric, nullptr, R::orderedAscending},
        {"file2", "file10", numeric, "en", R::orderedAscending},
        {"ＡＢＣ", "abc", caseInsensitive | widthInsensitive, nullptr, R::orderedSame},
        {"啊", "不", 0, nullptr, R::orderedDescending},  // code points
        {"啊", "不", 0, "zh", R::orderedAscending},       // pinyin: a before bu
    };
    for (const auto& c : cases) {
        // The optional owns the Locale for the duration of the call that takes its address; left
        // empty, it makes the pointer null.
        std::optional<Locale> locale;
        if (c.locale) locale = Locale(c.locale);
        EXPECT_EQ(compare(c.a, c.b, c.options, locale ? &*locale : nullptr), c.result)
            << c.a << " vs " << c.b << " options " << c.options << " locale " << (c.locale ? c.locale : "-");
    }
}

TEST(StringCompareTests, FoldingForSearch) {
    // The last pair is an e followed by a combining accent, so folding must drop separate marks as
    // well as composed letters. ß becomes two letters, and Chinese text is unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Éclair", "eclair"}, {"Crème Brûlée", "creme brulee"}, {"Straße", "strasse"},
        {"ＡＢＣ１２３", "abc123"}, {"中文", "中文"}, {"e\xCC\x81", "e"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(foldedForSearch(in), out) << in;
    EXPECT_TRUE(localizedStandardContains("Amélie (2001).mkv", "AMELIE"));
    EXPECT_FALSE(localizedStandardContains("Amélie", "amelia"));
    EXPECT_TRUE(localizedCaseInsensitiveContains("Amélie", "AMÉL"));
    // This search ignores case but not accents, so "AMEL" fails where "AMÉL" matches; the standard
    // search above ignores both.
    EXPECT_FALSE(localizedCaseInsensitiveContains("Amélie", "AMEL"));
    EXPECT_EQ(lowercased("ÀÉÎ ABC"), "àéî abc");
    // Changing case can alter the length: six letters become seven.
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    EXPECT_EQ(precomposedStringWithCanonicalMapping("e\xCC\x81"), "é");
    EXPECT_EQ(decomposedStringWithCanonicalMapping("é"), "e\xCC\x81");
    // Compatibility forms: full-width letters, digits and brackets narrowed, accents composed,
    // ideographs and kana kept; broken UTF-8 comes back as it was.
    EXPECT_EQ(precomposedStringWithCompatibilityMapping("ＳＰＹ×ＦＡＭＩＬＹ　（２０２２）"), "SPY×FAMILY (2022)");
    EXPECT_EQ(precomposedStringWithCompatibilityMapping("e\xCC\x81 進撃の巨人"), "é 進撃の巨人");
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    EXPECT_EQ(precomposedStringWithCompatibilityMapping(std::string("a\xFF") + "b"), std::string("a\xFF") + "b");
}

} // namespace
