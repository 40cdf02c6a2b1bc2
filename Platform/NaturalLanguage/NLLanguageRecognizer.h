#pragma once
// Which language a text is written in, over CLD2 with script tests first.
//
// Short texts are what this is asked about most (a title, a file name), and there CLD2 guesses:
// so a text made only of CJK letters is decided by its scripts (kana: Japanese; Hangul: Korean;
// Han alone: Chinese, simplified or traditional by the forms it uses), and any other text by
// CLD2 only when CLD2 calls its answer reliable and the text holds at least two words. What
// cannot be told that way is undetermined ("und"), never a guess.
//
// Not thread-safe: one owner uses an instance. Instances share nothing for writing, so each
// thread may have its own.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

using NLLanguage =
    std::string; // BCP-47: "en", "zh-Hans", "zh-Hant", "ja", "ko", ...; "und" when undetermined
inline const NLLanguage NLLanguageUndetermined = "und";

class NLLanguageRecognizer {
public:
    // Adds text to what has been processed since the last reset (broken UTF-8 is replaced).
    void processString(const std::string& text);
    // The language of all processed text, or "und".
    NLLanguage dominantLanguage() const;
    // The languages the text may be in, most probable first, with probabilities that add up to
    // at most 1. An undetermined text may still name candidates here (a Han text without a
    // telling form: both Chinese variants), but never as a dominant language.
    std::vector<std::pair<NLLanguage, double>>
    languageHypotheses(size_t maximum) const; // most probable first
    void reset();

private:
    std::string text_;
    NLLanguage dominant_ = NLLanguageUndetermined;
    std::vector<std::pair<NLLanguage, double>> hypotheses_;
};
