#pragma once
// A set of Unicode scalars. ASCII membership is a bitmap; beyond ASCII it is
// a predicate (a Unicode class such as letters, plus or minus explicit members).
// The URL sets are the ones percent-encoding uses to decide what stays as is.

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CharacterSet {
public:
    CharacterSet() = default;
    // A set of the given characters (UTF-8; non-ASCII characters included).
    static CharacterSet characters(std::string_view chars);
    // Non-ASCII scalars for which `predicate` holds (ASCII: none).
    static CharacterSet matching(std::function<bool(char32_t)> predicate);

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
    std::bitset<128> ascii_;
    // Membership beyond ASCII; empty means none.
    std::function<bool(char32_t)> beyond_;
};

// Trims characters of `set` from both ends (whole UTF-8 scalars).
std::string trimmingCharacters(std::string_view text, const CharacterSet& set);
// Splits at every character of `set`; empty parts are kept, like the platform.
std::vector<std::string> componentsSeparatedBy(std::string_view text, const CharacterSet& set);
// Splits at every occurrence of `separator` (non-empty); empty parts are kept.
std::vector<std::string> componentsSeparatedBy(std::string_view text, std::string_view separator);
