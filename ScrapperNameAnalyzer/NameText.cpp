/*
 * Prepares names as text and reads numbers and scripts out of them. repaired replaces bytes that
 * do not decode, normalised unifies brackets and spacing, and separated turns file-name separators
 * into spaces; the last two finish with tidied, which collapses spaces and strips edge
 * punctuation. number and scriptOf interpret pieces of text. The functions share no changing
 * state, but normalised expects text that repaired has already made decodable, and byte offsets
 * taken before normalised, separated or tidied may not fit their results.
 */
#include "ScrapperNameAnalyzer/NameText.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/StringCompare.h"
#include "Platform/Foundation/UTF8.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

namespace nametext {

std::string repaired(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t at = i;
        auto c = utf8::next(text, i);
        if (!c) {
            out += "\xEF\xBF\xBD";
            // Decoding resumes at the very next byte, so one bad byte costs one substitute and the
            // characters after it survive.
            i = at + 1;
            continue;
        }
        out.append(text.substr(at, i - at));
    }
    return out;
}

std::string capped(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // text[end] is the first byte left out. If it is a continuation byte, the cut would split a
    // character, so it moves back to that character's lead byte: "aé" (61 C3 A9) capped at 2 gives
    // "a".
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

std::string trimmed(std::string_view text) { return trimmingCharacters(text, CharacterSet::whitespacesAndNewlines()); }

std::string normalised(std::string_view text) {
    // Compatibility folding comes first, so that full-width forms such as "［" are already plain
    // "[" when the switch below sees them.
    std::string nfkc = precomposedStringWithCompatibilityMapping(text);
    std::string out;
    out.reserve(nfkc.size());
    std::string_view s = nfkc;
    bool inStars = false;
    size_t starStart = 0;
    for (size_t i = 0; i < s.size();) {
        size_t at = i;
        auto c = utf8::next(s, i);
        if (!c) {  // cannot happen after repair; kept safe
            i = at + 1;
            continue;
        }
        switch (*c) {
        case U'【': case U'〔': case U'「': case U'『': case U'《': case U'〈': case U'〖': case U'{':
            out += '[';
            continue;
        case U'】': case U'〕': case U'」': case U'』': case U'》': case U'〉': case U'〗': case U'}':
            out += ']';
            continue;
        // For "★04月新番★" the second star finds 12 bytes since starStart, a space and 11 of text, so
        // out is cut back to where the run began. A run over 40 bytes is kept, and a lone star
        // just becomes a space.
        case U'★': case U'☆': case U'♪': case U'◆':
            // A short run between two stars ("★04月新番★") is a decoration, not a name.
            if (inStars && out.size() - starStart <= 40) out.resize(starStart);
            else if (!inStars) starStart = out.size();
            inStars = !inStars;
            out += ' ';
            continue;
        default:
            break;
        }
        if (u_isUWhiteSpace(UChar32(*c)) || u_iscntrl(UChar32(*c))) out += ' ';
        else out.append(s.substr(at, i - at));
        // "君の名は。Your Name": the ideographic full stop ends a title in either script.
        if (*c == U'。') out += ' ';
    }
    return tidied(out);
}

std::string separated(std::string_view text) {
    std::string out(text);
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (size_t i = 0; i < out.size(); ++i) {
        char c = out[i];
        if (c == '_' || c == '+') {
            // "HDR10+" and "DD+5.1" keep their plus; elsewhere it separates.
            if (c == '+' && ((i >= 3 && out.compare(i - 3, 3, "R10") == 0) || (i >= 2 && out.compare(i - 2, 2, "DD") == 0)))
                continue;
            out[i] = ' ';
        } else if (c == '.') {
            // A dotted acronym: single letters each followed by a dot (E.T., S.H.I.E.L.D.).
            auto single = [&](size_t k) { return isLetter(out[k]) && (k == 0 || !isLetter(out[k - 1])); };
            // In "E.T.1982" the first dot has a single letter before it and "T." after it, so it
            // stays; the second closes the acronym and gets a space, giving "E.T. 1982". "E.T"
            // without a final dot becomes "E T".
            bool before = i >= 1 && single(i - 1);
            bool next = i + 2 < out.size() && isLetter(out[i + 1]) && out[i + 2] == '.';
            bool closing = i >= 3 && out[i - 2] == '.' && single(i - 3);
            if (before && next) continue;
            if (before && closing) {
                // The acronym's last dot stays, and a word after it is a word of its own.
                if (i + 1 < out.size() && out[i + 1] != ' ') out.insert(i + 1, 1, ' ');
                continue;
            }
            out[i] = ' ';
        }
    }
    return tidied(out);
}

std::string tidied(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    // Punctuation at the ends belongs to no title: separators, dashes, stray brackets.
    static const std::string_view edge = " -~:;,|/#\\=*\x1F";
    size_t begin = 0, end = out.size();
    while (begin < end && edge.find(out[begin]) != std::string_view::npos) ++begin;
    while (end > begin && edge.find(out[end - 1]) != std::string_view::npos) --end;
    // Removing one of the tails below can expose a space or another dash, hence the recursive
    // call; it ends because each call gets a shorter string.
    std::string t = out.substr(begin, end - begin);
    // A dash or bracket of the CJK or full-width ranges left at the end.
    for (std::string_view tail : {"\xE3\x83\xBB", "\xE2\x80\x94", "\xE2\x80\x93", "\xE3\x80\x81"})
        while (t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
            t = tidied(t.substr(0, t.size() - tail.size()));
    return t;
}

std::optional<int64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool digits = true;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // Twelve digits fit in int64_t, so std::stoll cannot throw out_of_range on a long run of
        // digits.
        if (text.size() > 12) return std::nullopt;
        return std::stoll(std::string(text));
    }
    // Roman numerals, as seasons are written in French and Spanish names ("Saison VII").
    if (text.size() <= 6 && text.find_first_not_of("IVXivx") == std::string_view::npos) {
        auto value = [](char c) { return c == 'I' || c == 'i' ? 1 : c == 'V' || c == 'v' ? 5 : 10; };
        int64_t sum = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int v = value(text[i]);
            // A numeral smaller than the one after it is subtracted: "IV" is -1 + 5 = 4, and "VII"
            // is 5 + 1 + 1 = 7.
            sum += i + 1 < text.size() && v < value(text[i + 1]) ? -v : v;
        }
        return sum > 0 ? std::optional<int64_t>(sum) : std::nullopt;
    }
    // current collects digits, and a multiplier moves them into total. "二十五" puts 20 into total
    // and leaves 5, giving 25; in "十二" no digit precedes 十, so it counts as one ten, giving 12.
    // Digits without a multiplier are positional: "二〇" is 20.
    int64_t total = 0, current = 0;
    bool any = false;
    for (size_t i = 0; i < text.size();) {
        auto c = utf8::next(text, i);
        if (!c) return std::nullopt;
        int digit = -1;
        switch (*c) {
        case U'〇': case U'零': digit = 0; break;
        case U'一': digit = 1; break;
        case U'二': case U'两': digit = 2; break;
        case U'三': digit = 3; break;
        case U'四': digit = 4; break;
        case U'五': digit = 5; break;
        case U'六': digit = 6; break;
        case U'七': digit = 7; break;
        case U'八': digit = 8; break;
        case U'九': digit = 9; break;
        case U'十': total += (current ? current : 1) * 10; current = 0; any = true; continue;
        case U'百': total += (current ? current : 1) * 100; current = 0; any = true; continue;
        default:
            if (*c >= '0' && *c <= '9') digit = int(*c - '0');
            else return std::nullopt;
        }
        current = current * 10 + digit;
        any = true;
        if (current > 100000) return std::nullopt;
    }
    if (!any) return std::nullopt;
    return total + current;
}

std::optional<int64_t> number(const RegularExpression::Match& match, std::string_view text, int group) {
    // The rules use 0 for a group they do not give. It must be refused here, as group 0 of a
    // regular expression is the entire match.
    if (group <= 0) return std::nullopt;
    auto part = match.text(text, size_t(group));
    return part.empty() ? std::nullopt : number(part);
}

Script scriptOf(std::string_view text) {
    bool latin = false, other = false;
    for (size_t i = 0; i < text.size();) {
        auto c = utf8::next(text, i);
        if (!c) {
            ++i;
            continue;
        }
        if (!u_isalpha(UChar32(*c))) continue;
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(UChar32(*c), &status);
        // One CJK letter settles the answer, so "Your Name 君の名は" is cjk. Failing that, a letter of
        // another non-Latin script outweighs Latin ones. Digits and punctuation are skipped, so
        // "2012" is none.
        if (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
            script == USCRIPT_HANGUL)
            return Script::cjk;
        if (script == USCRIPT_LATIN) latin = true;
        else other = true;
    }
    if (other) return Script::other;
    return latin ? Script::latin : Script::none;
}

} // namespace nametext
