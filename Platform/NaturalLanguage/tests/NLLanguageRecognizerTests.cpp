/*
 * Runs texts through the recognizer and checks the dominant language together with the candidate
 * list. A table of parameterized cases covers single texts, each with its own recognizer, and
 * applies the same rules for order and sum to every list. Separate tests cover what one text
 * cannot show: tied candidates, the cap on the list, and text that builds up over several calls
 * until a reset.
 */
#include "Platform/NaturalLanguage/NLLanguageRecognizer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The note appears in failure messages, since a suite of numbered cases does not say which text
// failed.
struct Case {
    const char* note;
    std::string text;
    const char* language;
};

class Dominant : public ::testing::TestWithParam<Case> {};

TEST_P(Dominant, LanguageOfText) {
    const Case& c = GetParam();
    NLLanguageRecognizer recognizer;
    recognizer.processString(c.text);
    EXPECT_EQ(recognizer.dominantLanguage(), c.language) << c.note << ": " << c.text;
    auto hypotheses = recognizer.languageHypotheses(5);
    // An undetermined text may still have candidates, so the first one is compared with the
    // expected language only when there is a dominant one.
    if (recognizer.dominantLanguage() != NLLanguageUndetermined) {
        ASSERT_FALSE(hypotheses.empty()) << c.note;
        EXPECT_EQ(hypotheses.front().first, c.language) << c.note;
    }
    double sum = 0;
    for (size_t i = 0; i < hypotheses.size(); ++i) {
        EXPECT_GT(hypotheses[i].second, 0.0) << c.note;
        if (i > 0) {
            EXPECT_GE(hypotheses[i - 1].second, hypotheses[i].second) << c.note;
        }
        sum += hypotheses[i].second;
    }
    // The shares are fractions such as 0.5, and adding them may round slightly above 1; the small
    // margin allows for that.
    EXPECT_LE(sum, 1.0 + 1e-9) << c.note;
}

// The cases follow the recognizer's branches. Kana is tested before Hangul and Hangul before Han,
// so Han mixed with either does not count as Chinese. "Heat" fails the two-word minimum, and so
// does "1080p", whose p is the only letter in its text. "La vita è bella" has enough words, so
// there the result rests on CLD2 not being sure. Control characters become spaces, which keeps
// "the" and "Rings" apart.
INSTANTIATE_TEST_SUITE_P(
    Texts, Dominant,
    ::testing::Values(
        Case{"English title", "The Lord of the Rings The Return of the King", "en"},
        Case{"English, two words", "Stranger Things", "en"},
        Case{"English sentence", "A young boy discovers he is a wizard and goes to a school of magic", "en"},
        Case{"French title", "Le fabuleux destin d'Amélie Poulain", "fr"},
        Case{"French, two words", "Les Misérables", "fr"},
        Case{"German title", "Das Leben der Anderen", "de"},
        Case{"German title", "Im Westen nichts Neues", "de"},
        Case{"simplified Chinese, short", "权力的游戏", "zh-Hans"},
        Case{"simplified Chinese, two characters", "流浪", "und"},
        Case{"simplified Chinese by its forms", "庆余年", "zh-Hans"},
        Case{"simplified Chinese sentence", "这是一个简体中文的句子，用来测试语言识别。", "zh-Hans"},
        Case{"traditional Chinese, short", "權力的遊戲", "zh-Hant"},
        Case{"traditional Chinese by its forms", "慶餘年", "zh-Hant"},
        Case{"traditional Chinese sentence", "這是一個繁體中文的句子，用來測試語言辨識。", "zh-Hant"},
        Case{"Han with kana", "千と千尋の神隠し", "ja"},
        Case{"katakana with the prolonged sound mark", "ワンピース", "ja"},
        Case{"a single kana among Han", "君の名は。", "ja"}, Case{"Hangul", "기생충", "ko"},
        Case{"Hangul with Han", "大韓民國 만세", "ko"}, Case{"Han common to both forms", "大江大河", "und"},
        Case{"one Latin word", "Heat", "und"},
        Case{"one Latin word CLD2 would call German", "Interstellar", "und"},
        Case{"two words too short for CLD2", "Die Hard", "und"},
        Case{"short, ambiguous", "La vita è bella", "und"},
        Case{"digits and marks only", "2019 - 1080p [01]", "und"}, Case{"empty", "", "und"},
        Case{"blank", " \n\t\u3000", "und"}, Case{"broken UTF-8 only", "\xff\xfe\xc3", "und"},
        Case{"broken UTF-8 inside Korean",
             "\xff"
             "기생충"
             "\xc3",
             "ko"},
        Case{"broken UTF-8 inside English", "The Lord of the Rings \xe2\x28 The Return of the King", "en"},
        Case{"control characters and a noncharacter inside English",
             "The Lord of the\x02Rings \xef\xbf\xbf The\x1eReturn of the King", "en"}));

TEST(NLLanguageRecognizer, UndeterminedHanNamesBothChineseFormsAsCandidates) {
    NLLanguageRecognizer recognizer;
    recognizer.processString("大江大河");
    ASSERT_EQ(recognizer.dominantLanguage(), NLLanguageUndetermined);
    auto hypotheses = recognizer.languageHypotheses(5);
    ASSERT_EQ(hypotheses.size(), 2u);
    EXPECT_EQ(hypotheses[0].second, hypotheses[1].second);
    // A set, because the two candidates tie at 0.5 and their order carries no meaning.
    std::set<std::string> names{hypotheses[0].first, hypotheses[1].first};
    EXPECT_EQ(names, (std::set<std::string>{"zh-Hans", "zh-Hant"}));
}

TEST(NLLanguageRecognizer, HypothesesAreCappedAndMostProbableFirst) {
    NLLanguageRecognizer recognizer;
    // The Latin letters send this mixed text to CLD2 and not to the script rules, and its answer
    // has to name more than one language for the cap to be visible.
    recognizer.processString("进击的巨人 Attack on Titan the final season of the story");
    auto all = recognizer.languageHypotheses(10);
    ASSERT_GE(all.size(), 2u);
    auto one = recognizer.languageHypotheses(1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front(), all.front());
    EXPECT_TRUE(recognizer.languageHypotheses(0).empty());
}

TEST(NLLanguageRecognizer, TextAccumulatesUntilReset) {
    NLLanguageRecognizer recognizer;
    // One word is below the minimum of two. The second call joins its text with a space and judges
    // "Das Leben der Anderen" as a whole.
    recognizer.processString("Das");
    EXPECT_EQ(recognizer.dominantLanguage(), NLLanguageUndetermined);
    recognizer.processString("Leben der Anderen");
    EXPECT_EQ(recognizer.dominantLanguage(), "de");

    recognizer.reset();
    EXPECT_EQ(recognizer.dominantLanguage(), NLLanguageUndetermined);
    EXPECT_TRUE(recognizer.languageHypotheses(3).empty());
    // Had the German text survived the reset, its letters would keep this from being a Hangul-only
    // text.
    recognizer.processString("기생충");
    EXPECT_EQ(recognizer.dominantLanguage(), "ko");
}

} // namespace
