/*
 * Checks how the app works out its release channel from the store receipt, and how the metadata
 * language becomes a title and a request code. Several cases change process-wide state (an
 * environment variable, the current locale, a stored default), so each sets what it needs, reads
 * the result and then clears it again. The language cases cover fixed choices, the automatic
 * choice that follows the locale, and stored numbers that match no choice. A last case covers text
 * lookups with an unknown key.
 */
#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Foundation/RunEnv.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Locale.h"

#include <gtest/gtest.h>

namespace {

TEST(RunEnvironment, TestChannelOnlyWithASandboxReceiptThatExists) {
    auto& files = FileManager::defaultManager();
    std::string folder = files.temporaryDirectory() + "/receipts";
    files.createDirectory(folder, true);
    // Both files hold the same single byte, so the file name is all that can tell the two receipts
    // apart.
    files.createFile(folder + "/sandboxReceipt", Data(std::string_view("r")));
    files.createFile(folder + "/receipt", Data(std::string_view("r")));

    EXPECT_EQ(RunEnvForReceipt(std::nullopt), RunEnv::appstore);
    EXPECT_EQ(RunEnvForReceipt(URL::fileURLWithPath(folder + "/sandboxReceipt")), RunEnv::testFlight);
    EXPECT_EQ(RunEnvForReceipt(URL::fileURLWithPath(folder + "/receipt")), RunEnv::appstore);
    // The name is right but the file does not exist, so the name alone does not select the test
    // channel.
    EXPECT_EQ(RunEnvForReceipt(URL::fileURLWithPath(folder + "/gone/sandboxReceipt", false)),
              RunEnv::appstore);

    // Cleared first so that a value inherited from the shell cannot decide the result. The next
    // calls show that the variable is read again each time, not remembered from the first call.
    unsetenv("LUMORA_STORE_RECEIPT");
    EXPECT_EQ(RunEnvCurrent(), RunEnv::appstore) << "a development install has no receipt";
    setenv("LUMORA_STORE_RECEIPT", (folder + "/sandboxReceipt").c_str(), 1);
    EXPECT_EQ(RunEnvCurrent(), RunEnv::testFlight);
    unsetenv("LUMORA_STORE_RECEIPT");
}

TEST(RunEnvironment, RawValuesMatchExactly) {
    EXPECT_EQ(RunEnvFromRawValue("testFlight"), RunEnv::testFlight);
    EXPECT_EQ(RunEnvFromRawValue("debug"), RunEnv::debug);
    EXPECT_EQ(RunEnvFromRawValue("appstore"), RunEnv::appstore);
    // Matching is case-sensitive, and an unknown or empty name gives nullopt rather than a default
    // channel.
    EXPECT_EQ(RunEnvFromRawValue("TestFlight"), std::nullopt);
    EXPECT_EQ(RunEnvFromRawValue(""), std::nullopt);
}

TEST(MetadataLanguage, FixedLanguagesHaveTheirOwnNames) {
    struct Case {
        LocalLanguageType type;
        const char* title;
        // Empty for English, whose own name would only repeat the title.
        const char* own;
        const char* request;
    } cases[] = {
        {LocalLanguageType::lt_English, "English", "", "en-US"},
        {LocalLanguageType::lt_ChineseSimplified, "Chinese(Simplified)", "简体中文", "zh-CN"},
        {LocalLanguageType::lt_ChineseTraditional, "Chinese(Traditional)", "繁體中文", "zh-HK"},
        {LocalLanguageType::lt_French, "French", "Français", "fr-FR"},
        {LocalLanguageType::lt_German, "German", "Deutsch", "de-DE"},
        {LocalLanguageType::lt_Italian, "Italian", "Italiano", "it-IT"},
        {LocalLanguageType::lt_Japanese, "Japanese", "日本語", "ja-JP"},
        {LocalLanguageType::lt_Korean, "Korean", "한국어", "ko-KR"},
        {LocalLanguageType::lt_Portuguese, "Portuguese", "Português", "pt-PT"},
        {LocalLanguageType::lt_Russian, "Russian", "Русский", "ru-RU"},
        {LocalLanguageType::lt_Spanish, "Spanish", "Español", "es-ES"},
        {LocalLanguageType::lt_Turkish, "Turkish", "Türkçe", "tr-TR"},
    };
    for (const auto& c : cases) {
        LocalLanguage language(c.type);
        EXPECT_EQ(language.title, c.title);
        EXPECT_EQ(language.localizedTitle, c.own);
        EXPECT_EQ(language.requestLanguage(), c.request);
    }
    // The list title joins title and own name with a dash, and drops the dash when the own name is
    // empty, as for English.
    EXPECT_EQ(LocalLanguage(LocalLanguageType::lt_German).listTitle(), "German - Deutsch");
    EXPECT_EQ(LocalLanguage(LocalLanguageType::lt_English).listTitle(), "English");
}

TEST(MetadataLanguage, AutoFollowsTheLocaleWithFallbacks) {
    struct Case {
        const char* locale;
        // The automatic code is all lower case, unlike the fixed ones such as "de-DE". A locale
        // without a region gets "us", so "fr" becomes "fr-us", while "de_AT" keeps its region as
        // "de-at".
        const char* request;
    } cases[] = {{"en_US", "en-us"}, {"zh_CN", "zh-cn"}, {"fr", "fr-us"}, {"de_AT", "de-at"}};
    for (const auto& c : cases) {
        // The locale must be set before the language object is built and asked for its code.
        Locale::setCurrent(Locale(c.locale));
        LocalLanguage language(LocalLanguageType::autoLanguage);
        EXPECT_EQ(language.requestLanguage(), c.request) << c.locale;
        EXPECT_EQ(language.localizedTitle, "");
        EXPECT_EQ(language.title, localized("Preferences.Language.Auto"));
        EXPECT_NE(language.title, "Preferences.Language.Auto") << "the string table has the text";
    }
    // Drops the override so that later tests do not run under "de_AT".
    Locale::setCurrent(std::nullopt);
}

TEST(MetadataLanguage, StoredValuesOutsideTheCasesReadAsAuto) {
    struct Case {
        // nullopt stands for no stored choice. The valid numbers run from 0 to 12, so 13 and -1
        // are the nearest values outside on either side.
        std::optional<int64_t> stored;
        LocalLanguageType expected;
    } cases[] = {{std::nullopt, LocalLanguageType::autoLanguage},
                 {13, LocalLanguageType::autoLanguage},
                 {-1, LocalLanguageType::autoLanguage},
                 {0, LocalLanguageType::autoLanguage},
                 {12, LocalLanguageType::lt_Turkish},
                 {2, LocalLanguageType::lt_ChineseSimplified}};
    for (const auto& c : cases) {
        CXDefaults::set(c.stored, kLocalLanguageTypeKey);
        EXPECT_EQ(storedLocalLanguageType(), c.expected);
    }
    // Leaves no stored language behind for other tests.
    CXDefaults::set(std::nullopt, kLocalLanguageTypeKey);
    EXPECT_EQ(LocalLanguageTypeAllCases.size(), 13u);
    for (size_t i = 0; i < LocalLanguageTypeAllCases.size(); ++i) {
        // The stored number is the position in the list, so reordering the cases or inserting one
        // in the middle would change the meaning of values already saved.
        EXPECT_EQ(rawValue(LocalLanguageTypeAllCases[i]), static_cast<int64_t>(i));
    }
}

TEST(LocalizedTexts, MissingKeysComeBackAsTheKey) {
    // The key itself is returned, so a missing text shows up as its key rather than as an empty
    // string.
    EXPECT_EQ(localized("No.Such.Key.Anywhere"), "No.Such.Key.Anywhere");
}

} // namespace
