#pragma once
// Text from outside (a server's name, an answer's message) made safe for where it is shown.

#include <string>
#include <string_view>

namespace ControlCharacters {

// The bidirectional formatting characters (marks, embeddings, overrides, isolates).
bool isBidiControl(char32_t c);

// For a line of a log: C0 and C1 controls (CR, LF and tab included), DEL and the bidi
// controls written as \xHH or \u{HHHH}, and bytes that are not UTF-8 as \xHH, so that a text
// can neither start a line of its own, nor move a terminal's cursor, nor reorder what follows.
std::string escaped(std::string_view text);

// For a text shown among others: one holding bidi controls is wrapped in a first-strong
// isolate, so that whatever it embeds or overrides ends with it. Other texts come back as
// they are.
std::string bidiIsolated(std::string_view text);

} // namespace ControlCharacters
