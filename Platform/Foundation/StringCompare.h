#pragma once
// String comparison and folding. Without a locale, comparison is by Unicode
// scalar (after folding when asked); with one it is ICU collation.

#include <optional>
#include <string>
#include <string_view>

class Locale;

enum class ComparisonResult : int { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

enum StringCompareOptions : unsigned {
    caseInsensitive = 1u << 0,
    diacriticInsensitive = 1u << 1,
    numeric = 1u << 2,  // digit runs compare by value: "file2" < "file10"
    widthInsensitive = 1u << 3,
};

ComparisonResult compare(std::string_view a, std::string_view b, unsigned options = 0,
                         const Locale* locale = nullptr);
// Collation in the current locale.
ComparisonResult localizedCompare(std::string_view a, std::string_view b);
ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);
// The order a file browser shows: current locale, numeric, case only breaks ties.
ComparisonResult localizedStandardCompare(std::string_view a, std::string_view b);
// Byte keys whose plain comparison orders as localizedStandardCompare and
// localizedCaseInsensitiveCompare do: made once per item, they keep a long sort from collating
// every pair again.
std::string localizedStandardSortKey(std::string_view text);
std::string localizedCaseInsensitiveSortKey(std::string_view text);

// Case- and diacritic-folded text ("Éclair" -> "eclair", full-width forms
// narrowed): the key for "[cd]" matching.
std::string foldedForSearch(std::string_view text);
// Case- and diacritic-insensitive containment in the current locale's sense.
bool localizedStandardContains(std::string_view text, std::string_view other);
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view other);

std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// Unicode normalization forms; invalid UTF-8 is returned unchanged.
std::string precomposedStringWithCanonicalMapping(std::string_view text);   // NFC
std::string decomposedStringWithCanonicalMapping(std::string_view text);    // NFD
std::string precomposedStringWithCompatibilityMapping(std::string_view text);  // NFKC: full-width forms narrowed
