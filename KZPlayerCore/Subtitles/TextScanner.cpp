/*
 * Walks a UTF-8 string by byte index and hands out runs of it. Each scan first moves a local start
 * past the characters to be skipped, then goes on scalar by scalar, and stores the new position on
 * success alone; after a failed scan even the skipped characters are still unread.
 */
#include "KZPlayerCore/Subtitles/TextScanner.h"

#include "Platform/Foundation/UTF8.h"

#include <unicode/uchar.h>

TextScanner::TextScanner(std::string text)
    : charactersToBeSkipped(CharacterSet::whitespacesAndNewlines()), text_(std::move(text)) {}

// `at` must lie below the text's size, as the loops here check. A malformed sequence moves on by
// one byte, so a stray 0xE9 reads as U+00E9 and the byte after it is decoded afresh.
char32_t TextScanner::scalarAt(size_t at, size_t& next) const {
    size_t i = at;
    if (auto c = utf8::next(text_, i)) {
        next = i;
        return *c;
    }
    next = at + 1;
    return static_cast<unsigned char>(text_[at]);
}

size_t TextScanner::skipped(size_t from) const {
    if (!charactersToBeSkipped) return from;
    size_t i = from;
    while (i < text_.size()) {
        size_t next;
        if (!charactersToBeSkipped->contains(scalarAt(i, next))) break;
        i = next;
    }
    return i;
}

bool TextScanner::isAtEnd() const {
    return skipped(position_) >= text_.size();
}

bool TextScanner::scanString(std::string_view prefix) {
    size_t start = skipped(position_);
    if (text_.compare(start, prefix.size(), prefix) != 0 || start + prefix.size() > text_.size())
        return false;
    position_ = start + prefix.size();
    return true;
}

// With default skipping, "  ab,c" and a set holding the comma give "ab" and leave the position at
// 4, on the comma itself.
std::optional<std::string> TextScanner::scanUpToCharacters(const CharacterSet& set) {
    size_t start = skipped(position_);
    size_t i = start;
    while (i < text_.size()) {
        size_t next;
        if (set.contains(scalarAt(i, next))) break;
        i = next;
    }
    if (i == start) return std::nullopt;
    position_ = i;
    return text_.substr(start, i - start);
}

std::optional<std::string> TextScanner::scanCharacters(const CharacterSet& set) {
    size_t start = skipped(position_);
    size_t i = start;
    while (i < text_.size()) {
        size_t next;
        if (!set.contains(scalarAt(i, next))) break;
        i = next;
    }
    if (i == start) return std::nullopt;
    position_ = i;
    return text_.substr(start, i - start);
}

const CharacterSet& TextScanner::newlines() {
    static const CharacterSet set =
        CharacterSet::characters("\n\v\f\r").unioning(CharacterSet::matching([](char32_t c) {
            return c == 0x85 || c == 0x2028 || c == 0x2029;
        }));
    return set;
}

const CharacterSet& TextScanner::controlCharacters() {
    static const CharacterSet set = [] {
        std::string ascii;
        for (char c = 1; c < 0x20; ++c)
            ascii += c;
        ascii += '\x7f';
        return CharacterSet::characters(ascii)
            .inserting(std::string_view("\0", 1))
            .unioning(CharacterSet::matching([](char32_t c) {
                auto category = u_charType(UChar32(c));
                return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
            }));
    }();
    return set;
}
