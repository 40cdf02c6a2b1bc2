/*
 * Decides whether a track counts as Simplified or Traditional Chinese from its name or its
 * language code. Names are lower-cased and searched for a word list, with ASCII words held to word
 * boundaries; codes are lower-cased and compared directly.
 */
#include "Corvane_iOS/Model/ChineseVariants.h"

#include <algorithm>

namespace {

// Works byte by byte; the unsigned char parameter matters, since tolower is undefined for negative
// values.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Bytes of non-ASCII UTF-8 characters are no Latin word characters, so "hk" directly beside a
// Chinese character still stands as a whole word.
bool isLatinWordCharacter(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && std::isalnum(u);
}

bool isLatinWord(const std::string& word) {
    return std::all_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool containsWholeWord(const std::string& text, const std::string& word) {
    // A hit inside a longer word does not end the search. In "network tw" the hit at 2 fails on
    // its neighbours and the one at 8 succeeds.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool startsWord = at == 0 || !isLatinWordCharacter(text[at - 1]);
        size_t end = at + word.size();
        bool endsWord = end == text.size() || !isLatinWordCharacter(text[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool hasWord(const std::string& name, const std::vector<std::string>& words) {
    std::string lower = lowercased(name);
    return std::any_of(words.begin(), words.end(), [&](const std::string& word) {
        return isLatinWord(word) ? containsWholeWord(lower, word) : lower.find(word) != std::string::npos;
    });
}

} // namespace

const std::vector<std::string>& simplifiedChineseTitleWords() {
    static const std::vector<std::string> words{"simplified", "简体", "简中", "簡體", "簡中"};
    return words;
}

const std::vector<std::string>& traditionalChineseTitleWords() {
    static const std::vector<std::string> words{"traditional", "hk",   "tw",   "繁体", "繁中", "香港", "粤语",
                                                "台湾",        "繁體", "粵語", "台灣", "正体", "正體"};
    return words;
}

bool hasSimplifiedChineseTitleWord(const std::string& name) {
    return hasWord(name, simplifiedChineseTitleWords());
}

bool hasTraditionalChineseTitleWord(const std::string& name) {
    return hasWord(name, traditionalChineseTitleWords());
}

bool isSimplifiedChineseLanguage(const std::string& code) {
    std::string lower = lowercased(code);
    if (lower.find("hans") != std::string::npos) return true;
    // These are matched whole, not as prefixes: "zh-hant" equals none of them and so does not pass
    // as Simplified.
    return lower == "zhi" || lower == "zho" || lower == "chs" || lower == "zh" || lower == "chi";
}

bool isTraditionalChineseLanguage(const std::string& code) {
    std::string lower = lowercased(code);
    return lower.find("hant") != std::string::npos || lower == "cht";
}
