#include "Platform/NaturalLanguage/NLLanguageRecognizer.h"

#include <algorithm>
#include <cstdio> // CLD2's header uses FILE without including it
#include <memory>

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

namespace {

struct ScriptCounts {
    size_t han = 0;
    size_t kana = 0;
    size_t hangul = 0;
    size_t otherLetters = 0;
    size_t otherWords = 0; // runs of letters of other scripts
    icu::UnicodeString hanText;

    size_t cjk() const { return han + kana + hangul; }
};

// Letters only: CJK punctuation carries the Han and kana scripts as extensions too.
ScriptCounts countScripts(const icu::UnicodeString& text) {
    ScriptCounts counts;
    bool inOtherWord = false;
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (!u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) {
            inOtherWord = false;
            continue;
        }
        // Extensions, so that the prolonged sound mark (script Common) counts as kana.
        if (uscript_hasScript(c, USCRIPT_HIRAGANA) || uscript_hasScript(c, USCRIPT_KATAKANA)) {
            ++counts.kana;
            inOtherWord = false;
        } else if (uscript_hasScript(c, USCRIPT_HANGUL)) {
            ++counts.hangul;
            inOtherWord = false;
        } else if (uscript_hasScript(c, USCRIPT_HAN)) {
            ++counts.han;
            counts.hanText.append(c);
            inOtherWord = false;
        } else {
            ++counts.otherLetters;
            if (!inOtherWord) ++counts.otherWords;
            inOtherWord = true;
        }
    }
    return counts;
}

// ICU's transliterators are not meant to be shared between threads: one pair per thread,
// made on first use (making one costs milliseconds; using one, microseconds).
struct ChineseForms {
    std::unique_ptr<icu::Transliterator> toSimplified;
    std::unique_ptr<icu::Transliterator> toTraditional;

    ChineseForms() {
        UErrorCode status = U_ZERO_ERROR;
        toSimplified.reset(icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) toSimplified.reset();
        status = U_ZERO_ERROR;
        toTraditional.reset(icu::Transliterator::createInstance("Hans-Hant", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) toTraditional.reset();
    }

    static ChineseForms& current() {
        thread_local ChineseForms forms;
        return forms;
    }
};

enum class HanVariant { Simplified, Traditional, Unknown };

// Han text whose characters change only when made simplified is traditional, and the other
// way round; characters common to both, or a mix, tell nothing.
HanVariant hanVariant(const icu::UnicodeString& han) {
    auto& forms = ChineseForms::current();
    if (!forms.toSimplified || !forms.toTraditional || han.isEmpty()) return HanVariant::Unknown;
    icu::UnicodeString simplified = han;
    forms.toSimplified->transliterate(simplified);
    icu::UnicodeString traditional = han;
    forms.toTraditional->transliterate(traditional);
    bool hasTraditionalForms = simplified != han;
    bool hasSimplifiedForms = traditional != han;
    if (hasTraditionalForms && !hasSimplifiedForms) return HanVariant::Traditional;
    if (hasSimplifiedForms && !hasTraditionalForms) return HanVariant::Simplified;
    return HanVariant::Unknown;
}

// CLD2's codes as BCP-47 tags; CLD2 keeps a few withdrawn ones.
NLLanguage tagOf(CLD2::Language language) {
    if (language == CLD2::UNKNOWN_LANGUAGE || language == CLD2::TG_UNKNOWN_LANGUAGE) return {};
    std::string code = CLD2::LanguageCode(language);
    if (code.empty() || code == "un" || code.starts_with("xx")) return {};
    if (code == "zh") return "zh-Hans";
    if (code == "iw") return "he";
    if (code == "jw") return "jv";
    return code;
}

struct CLD2Answer {
    bool reliable = false;
    std::vector<std::pair<NLLanguage, double>> hypotheses;
};

CLD2Answer askCLD2(const std::string& utf8) {
    CLD2Answer answer;
    CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    // Filled only when CLD2 accepts the whole text.
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    int validPrefix = 0;
    bool reliable = false;
    // The extended form answers "unknown" for short texts where the plain one says English.
    CLD2::ExtDetectLanguageSummaryCheckUTF8(utf8.data(), static_cast<int>(utf8.size()), true, &hints, 0,
                                            languages, percents, scores, nullptr, &textBytes, &reliable,
                                            &validPrefix);
    if (validPrefix < static_cast<int>(utf8.size())) return answer;
    for (int i = 0; i < 3; ++i) {
        NLLanguage tag = tagOf(languages[i]);
        if (tag.empty() || percents[i] <= 0) continue;
        answer.hypotheses.emplace_back(tag, percents[i] / 100.0);
    }
    answer.reliable = reliable && !answer.hypotheses.empty();
    return answer;
}

} // namespace

void NLLanguageRecognizer::processString(const std::string& text) {
    if (text.empty()) return;
    if (!text_.empty()) text_ += ' ';
    // Ill-formed bytes become U+FFFD, which is no letter: the rest is still read.
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // CLD2 refuses a whole text over one control or noncharacter; as spaces they split words.
    for (int32_t i = 0; i < unicode.length();) {
        UChar32 c = unicode.char32At(i);
        int32_t length = U16_LENGTH(c);
        if (u_iscntrl(c) || U_IS_UNICODE_NONCHAR(c)) unicode.replace(i, length, u' ');
        else i += length;
    }
    std::string clean;
    unicode.toUTF8String(clean);
    text_ += clean;

    dominant_ = NLLanguageUndetermined;
    hypotheses_.clear();
    icu::UnicodeString all = icu::UnicodeString::fromUTF8(text_);
    ScriptCounts counts = countScripts(all);
    if (counts.cjk() == 0 && counts.otherLetters == 0) return;

    if (counts.otherLetters == 0) {
        // CJK letters only: their scripts say more than CLD2 does about a few characters.
        if (counts.kana > 0) {
            dominant_ = "ja";
            hypotheses_ = {{"ja", 1.0}};
            return;
        }
        if (counts.hangul > 0) {
            dominant_ = "ko";
            hypotheses_ = {{"ko", 1.0}};
            return;
        }
        switch (hanVariant(counts.hanText)) {
        case HanVariant::Simplified:
            dominant_ = "zh-Hans";
            hypotheses_ = {{"zh-Hans", 1.0}};
            return;
        case HanVariant::Traditional:
            dominant_ = "zh-Hant";
            hypotheses_ = {{"zh-Hant", 1.0}};
            return;
        case HanVariant::Unknown:
            break;
        }
        CLD2Answer cld2 = askCLD2(text_);
        const NLLanguage& top =
            cld2.hypotheses.empty() ? NLLanguageUndetermined : cld2.hypotheses.front().first;
        if (cld2.reliable && (top == "zh-Hans" || top == "zh-Hant" || top == "ja")) {
            dominant_ = top;
            hypotheses_ = cld2.hypotheses;
        } else {
            hypotheses_ = {{"zh-Hans", 0.5}, {"zh-Hant", 0.5}};
        }
        return;
    }

    CLD2Answer cld2 = askCLD2(text_);
    hypotheses_ = cld2.hypotheses;
    // One word of an alphabet is too little: CLD2 calls "Interstellar" German, reliably.
    bool enoughText = counts.cjk() > 0 || counts.otherWords >= 2;
    if (cld2.reliable && enoughText) dominant_ = cld2.hypotheses.front().first;
}

NLLanguage NLLanguageRecognizer::dominantLanguage() const {
    return dominant_;
}

std::vector<std::pair<NLLanguage, double>> NLLanguageRecognizer::languageHypotheses(size_t maximum) const {
    std::vector<std::pair<NLLanguage, double>> list = hypotheses_;
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (list.size() > maximum) list.resize(maximum);
    return list;
}

void NLLanguageRecognizer::reset() {
    text_.clear();
    dominant_ = NLLanguageUndetermined;
    hypotheses_.clear();
}
