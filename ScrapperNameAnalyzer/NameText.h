#pragma once
// Text steps of the name analysis: repair, capping, normalisation, separators and numbers.

#include "Platform/Foundation/RegularExpression.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nametext {

// Broken UTF-8 sequences become U+FFFD.
std::string repaired(std::string_view text);
// At most `maxBytes`, cut before a whole scalar.
std::string capped(std::string_view text, size_t maxBytes);
// Trimmed of white space and line breaks (ideographic space included).
std::string trimmed(std::string_view text);
// NFKC (full-width forms narrowed), control characters as spaces, CJK brackets mapped to "[" "]", star decorations removed,
// white space collapsed.
std::string normalised(std::string_view text);
// Dots, underscores and pluses turn into spaces, except inside dotted acronyms ("S.H.I.E.L.D.").
std::string separated(std::string_view text);
// Runs of spaces collapsed, trimmed, with stray punctuation at both ends removed.
std::string tidied(std::string_view text);

// Digits, Roman numerals ("VII") or Chinese numerals ("十二", "二十一", "一百零五", "两") as a number.
std::optional<int64_t> number(std::string_view text);
// The number a rule's group holds; nothing for group 0 (the rule does not give it) or an empty group.
std::optional<int64_t> number(const RegularExpression::Match& match, std::string_view text, int group);

enum class Script { none, latin, cjk, other };
// The script family the letters of a text are written in: cjk when any Han, kana or Hangul
// letter is present, latin when all letters are Latin, other for the rest; none without letters.
Script scriptOf(std::string_view text);

} // namespace nametext
