/*
 * Checks two treatments of text that holds control characters. escaped() rewrites controls, bidi
 * controls and broken UTF-8 as visible codes, so that the text stays on one log line.
 * bidiIsolated() keeps the text as it is but wraps it in U+2068 and U+2069 when it holds bidi
 * controls.
 */
#include "Platform/Foundation/ControlCharacters.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlCharacters, EscapesEveryControlAndBrokenByteForALogLine) {
    struct Case {
        std::string text, escaped;
    };
    const Case cases[] = {
        {"plain text: Film (2020) – 映画", "plain text: Film (2020) – 映画"},
        {std::string("a\r\nb\tc\x00"
                     "d",
                     8),
         "a\\x0D\\x0Ab\\x09c\\x00d"},
        {"\x1b]0;title\x07\x7f", "\\x1B]0;title\\x07\\x7F"},
        // C1 controls as UTF-8 (U+009B is a terminal's one-byte CSI), then the same bytes bare.
        {"\xC2\x85\xC2\x9B", "\\u{0085}\\u{009B}"},
        {"\x9B\x85\xC2", "\\x9B\\x85\\xC2"},
        {"\u202Eevil\u2066x\u2069\u200F\u061C", "\\u{202E}evil\\u{2066}x\\u{2069}\\u{200F}\\u{061C}"},
        // Neighbours of the bidi controls are ordinary characters.
        {"\u2010\u2030\u2065\u206A\u00A0", "\u2010\u2030\u2065\u206A\u00A0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ControlCharacters::escaped(c.text), c.escaped) << c.text;
}

TEST(ControlCharacters, OnlyATextHoldingBidiControlsIsIsolated) {
    EXPECT_EQ(ControlCharacters::bidiIsolated("Den"), "Den");
    // Right-to-left letters alone are no reason to isolate; only control characters are.
    EXPECT_EQ(ControlCharacters::bidiIsolated("שרת בית"), "שרת בית");
    // Invalid UTF-8 passes through unchanged. The literal is split because "D" and "e" would
    // otherwise continue the hex escape.
    EXPECT_EQ(ControlCharacters::bidiIsolated("\xFF"
                                              "Den"),
              "\xFF"
              "Den");
    EXPECT_EQ(ControlCharacters::bidiIsolated("Den\u202Ecod.exe"), "\u2068Den\u202Ecod.exe\u2069");
    EXPECT_EQ(ControlCharacters::bidiIsolated("\u2069x"), "\u2068\u2069x\u2069");
}

} // namespace
