#pragma once
// The most likely character set of a byte buffer, with a confidence from 0 to 1, from ICU's
// detector (Debian's uchardet gives no confidence; TextEncoding's uchardet detection stays the
// one for plain decoding). Any thread.

#include <optional>
#include <string>
#include <string_view>

struct CharsetGuess {
    std::string name; // as ICU names it: "UTF-8", "windows-1252", "GB18030", "Shift_JIS", ...
    double confidence = 0;
};

// None for an empty buffer or when ICU has no guess.
std::optional<CharsetGuess> detectCharset(std::string_view bytes);
