#pragma once
// A set of Unicode scalars. ASCII membership is a bitmap; beyond ASCII a set
// either has a Unicode class (letters, digits, ...) or contains nothing.
// The URL sets are the ones percent-encoding uses to decide what stays as is.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CharacterSet {
public:
    CharacterSet() = default;
    // A set of the given characters (UTF-8; non-ASCII characters included).
    static CharacterSet characters(std::string_view chars);

    bool contains(char32_t c) const;
    CharacterSet inverted() const;
    CharacterSet unioning(const CharacterSet& other) const;
    CharacterSet inserting(std::string_view chars) const;
    CharacterSet removing(std::string_view chars) const;

    static const CharacterSet& urlQueryAllowed();
    static const CharacterSet& urlPathAllowed();
    static const CharacterSet& urlHostAllowed();
    static const CharacterSet& urlFragmentAllowed();
    static const CharacterSet& urlUserAllowed();
    static const CharacterSet& urlPasswordAllowed();
    static const CharacterSet& alphanumerics();
    static const CharacterSet& letters();
    static const CharacterSet& decimalDigits();
    static const CharacterSet& whitespaces();
    static const CharacterSet& whitespacesAndNewlines();
    static const CharacterSet& newlines();
    static const CharacterSet& punctuationCharacters();

private:
    enum class UnicodeClass : uint8_t { none, alphanumerics, letters, decimalDigits, whitespaces,
                                        whitespacesAndNewlines, newlines, punctuation };
    bool containsBeyondAscii(char32_t c) const;

    std::bitset<128> ascii_;
    UnicodeClass beyond_ = UnicodeClass::none;
    std::vector<char32_t> extra_;   // explicit non-ASCII members, sorted
    std::vector<char32_t> removed_; // explicit non-ASCII exclusions, sorted
    bool inverted_ = false;
};

// Trims characters of `set` from both ends (whole UTF-8 scalars).
std::string trimmingCharacters(std::string_view text, const CharacterSet& set);
// Splits at every character of `set`; empty pieces are kept, like the platform.
std::vector<std::string> componentsSeparatedBy(std::string_view text, const CharacterSet& set);
// Splits at every occurrence of `separator` (non-empty); empty pieces are kept.
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator);
