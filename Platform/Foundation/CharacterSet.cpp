/*
 * Membership is kept in two halves: a bitmap for ASCII and, from 128 up, a predicate that may be
 * empty. Operations that derive a set return a new one, and a changed predicate closes over a copy
 * of the earlier one, so the latest change is asked first and falls back to what it was built on.
 * The ready-made sets are built on first use and then shared as const statics. Trimming and
 * splitting by a set decode the text scalar by scalar, ask contains, and keep malformed bytes in
 * their output.
 */
#include "Platform/Foundation/CharacterSet.h"

#include "Platform/Foundation/UTF8.h"

#include <algorithm>
#include <unicode/uchar.h>

namespace {

std::vector<char32_t> scalars(std::string_view chars) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < chars.size();) {
        auto c = utf8::next(chars, i);
        // A malformed byte adds nothing to the result; it is stepped over and decoding goes on
        // after it.
        if (!c) { ++i; continue; }
        out.push_back(*c);
    }
    return out;
}

CharacterSet asciiSet(bool alnum, std::string_view extra) {
    CharacterSet set = CharacterSet::characters(extra);
    if (alnum) set = set.inserting("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    return set;
}

} // namespace

CharacterSet CharacterSet::characters(std::string_view chars) {
    CharacterSet set;
    return set.inserting(chars);
}

bool CharacterSet::contains(char32_t c) const {
    // The range test must come first: bitset::test throws for an index of 128 or more. It also
    // means the predicate is not consulted for ASCII.
    if (c < 128) return ascii_.test(c);
    return beyond_ && beyond_(c);
}

CharacterSet CharacterSet::inverted() const {
    CharacterSet out;
    out.ascii_ = ~ascii_;
    auto base = beyond_;
    // With no predicate to negate this is true for every scalar beyond ASCII, so inverting an
    // empty set gives a full one.
    out.beyond_ = [base](char32_t c) { return !(base && base(c)); };
    return out;
}

CharacterSet CharacterSet::unioning(const CharacterSet& other) const {
    CharacterSet out;
    out.ascii_ = ascii_ | other.ascii_;
    auto a = beyond_, b = other.beyond_;
    // A combined predicate is needed only when both sides have one; otherwise the one present is
    // reused, and two empty ones stay empty.
    if (a && b) out.beyond_ = [a, b](char32_t c) { return a(c) || b(c); };
    else out.beyond_ = a ? a : b;
    return out;
}

CharacterSet CharacterSet::inserting(std::string_view chars) const {
    CharacterSet out = *this;
    std::vector<char32_t> wide;
    for (char32_t c : scalars(chars)) {
        if (c < 128) out.ascii_.set(c);
        else wide.push_back(c);
    }
    if (!wide.empty()) {
        // binary_search in the predicate needs sorted input. Duplicates do no harm.
        std::sort(wide.begin(), wide.end());
        auto base = beyond_;
        out.beyond_ = [base, wide](char32_t c) {
            return std::binary_search(wide.begin(), wide.end(), c) || (base && base(c));
        };
    }
    return out;
}

CharacterSet CharacterSet::removing(std::string_view chars) const {
    CharacterSet out = *this;
    std::vector<char32_t> wide;
    for (char32_t c : scalars(chars)) {
        if (c < 128) out.ascii_.reset(c);
        else wide.push_back(c);
    }
    // Without a predicate there are no members beyond ASCII, so there is nothing to take out and
    // no closure is added. This test also lets the closure call base unchecked.
    if (!wide.empty() && beyond_) {
        std::sort(wide.begin(), wide.end());
        auto base = beyond_;
        out.beyond_ = [base, wide](char32_t c) {
            return !std::binary_search(wide.begin(), wide.end(), c) && base(c);
        };
    }
    return out;
}

// The URL sets differ in the delimiters they leave out: path lacks ';' and '?', host lacks '/',
// '?' and '@' but has brackets, and user and password also lack ':'. '%' and '#' are in none of
// them.
const CharacterSet& CharacterSet::urlQueryAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-./:;=?@_~");
    return set;
}
const CharacterSet& CharacterSet::urlFragmentAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-./:;=?@_~");
    return set;
}
const CharacterSet& CharacterSet::urlPathAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-./:=@_~");
    return set;
}
const CharacterSet& CharacterSet::urlHostAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-.:;=[]_~");
    return set;
}
const CharacterSet& CharacterSet::urlUserAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-.;=_~");
    return set;
}
const CharacterSet& CharacterSet::urlPasswordAllowed() {
    static const CharacterSet set = asciiSet(true, "!$&'()*+,-.;=_~");
    return set;
}

namespace {

// U_MASK turns the scalar's single general category into one bit, so one call can test for several
// categories.
bool inClass(char32_t c, uint32_t categories) { return U_MASK(u_charType(UChar32(c))) & categories; }

// The ASCII members must be spelled out, because contains does not ask the predicate below 128.
CharacterSet classSet(std::string_view ascii, std::function<bool(char32_t)> beyond) {
    return CharacterSet::characters(ascii).unioning(CharacterSet::matching(std::move(beyond)));
}

} // namespace

// The predicate text is pasted into a lambda whose parameter is c, so it has to use that name.
#define LUMORA_CLASS_SET(fn, asciiChars, predicate)                              \
    const CharacterSet& CharacterSet::fn() {                                     \
        static const CharacterSet set = classSet(asciiChars, [](char32_t c) { return predicate; }); \
        return set;                                                              \
    }

// U+0085 is a control character, outside the Z categories, so the sets that want it name it.
// U+2028 and U+2029 are in Z but not in Zs, so whitespaces leaves them out.
LUMORA_CLASS_SET(alphanumerics, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                 inClass(c, U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
LUMORA_CLASS_SET(letters, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", inClass(c, U_GC_L_MASK | U_GC_M_MASK))
LUMORA_CLASS_SET(decimalDigits, "0123456789", inClass(c, U_GC_ND_MASK))
LUMORA_CLASS_SET(whitespaces, " \t", inClass(c, U_GC_ZS_MASK))
LUMORA_CLASS_SET(whitespacesAndNewlines, " \t\n\v\f\r", inClass(c, U_GC_Z_MASK) || c == 0x85)
LUMORA_CLASS_SET(newlines, "\n\v\f\r", c == 0x85 || c == 0x2028 || c == 0x2029)
LUMORA_CLASS_SET(punctuationCharacters, "!\"#%&'()*,-./:;?@[\\]_{}", inClass(c, U_GC_P_MASK))
#undef LUMORA_CLASS_SET

std::string trimmingCharacters(std::string_view text, const CharacterSet& set) {
    // Work on scalar boundaries so a multi-byte character is trimmed whole.
    std::vector<std::pair<size_t, size_t>> spans;  // [begin, end) of each scalar
    for (size_t i = 0; i < text.size();) {
        size_t begin = i;
        auto c = utf8::next(text, i);
        if (!c) ++i;
        spans.push_back({begin, i});
        if (!c) spans.back().first = std::string::npos;  // malformed byte: never trimmed
    }
    size_t first = 0, last = spans.size();
    auto trimmable = [&](size_t k) {
        if (spans[k].first == std::string::npos) return false;
        size_t i = spans[k].first;
        // Dereferencing is fine here: spans that failed to decode were turned away above.
        return set.contains(*utf8::next(text, i));
    };
    while (first < last && trimmable(first)) ++first;
    while (last > first && trimmable(last - 1)) --last;
    // Everything was trimmed or the text was empty; returning now also keeps last - 1 from
    // wrapping below zero.
    if (first == last) return {};
    // A malformed byte's start was overwritten by the npos marker, so it is recovered from its
    // end. Trimming spaces from " \xFF " leaves first = 1 with end 2, hence begin = 1.
    size_t begin = spans[first].first == std::string::npos ? spans[first].second - 1 : spans[first].first;
    size_t end = spans[last - 1].second;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, const CharacterSet& set) {
    // Starting with one empty part means empty text yields one empty string, and ",a," split at
    // ',' yields "", "a" and "".
    std::vector<std::string> out(1);
    for (size_t i = 0; i < text.size();) {
        size_t begin = i;
        auto c = utf8::next(text, i);
        if (!c) {
            out.back() += text[begin];
            i = begin + 1;
        } else if (set.contains(*c)) {
            out.emplace_back();
        } else {
            out.back().append(text.substr(begin, i - begin));
        }
    }
    return out;
}

std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    // An empty separator would be found at start each time without moving it, so the loop would
    // not end; the text comes back whole.
    if (separator.empty()) return {std::string(text)};
    size_t start = 0;
    while (true) {
        size_t pos = text.find(separator, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        // Matches do not overlap: "---" split at "--" gives "" and "-".
        start = pos + separator.size();
    }
}

CharacterSet CharacterSet::matching(std::function<bool(char32_t)> predicate) {
    CharacterSet set;
    set.beyond_ = std::move(predicate);
    return set;
}
