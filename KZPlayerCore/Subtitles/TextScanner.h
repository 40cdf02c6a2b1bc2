#pragma once
// A forward scanner over a UTF-8 text, as the subtitle parsers read files: before each scan it
// passes over the characters of `charactersToBeSkipped` (white space and line breaks unless
// changed), and a scan that finds nothing leaves the position where it was.
// Owned and used by one thread at a time.

#include "Platform/Foundation/CharacterSet.h"

#include <optional>
#include <string>
#include <string_view>

class TextScanner {
public:
    explicit TextScanner(std::string text);

    const std::string& string() const { return text_; }
    size_t currentIndex() const { return position_; }
    void setCurrentIndex(size_t index) { position_ = std::min(index, text_.size()); }

    // None: nothing is skipped.
    std::optional<CharacterSet> charactersToBeSkipped;

    // True when only skipped characters are left.
    bool isAtEnd() const;
    // Consumes `prefix` when the text continues with it.
    bool scanString(std::string_view prefix);
    // The run of characters up to the first one of `set` (or the end); none when that run is
    // empty.
    std::optional<std::string> scanUpToCharacters(const CharacterSet& set);
    // The run of characters of `set`; none when the next character is not in it.
    std::optional<std::string> scanCharacters(const CharacterSet& set);

    // Foundation's line-break set (LF, VT, FF, CR, NEL, LS, PS) and its control set (Unicode
    // categories Cc and Cf: the byte-order mark and line breaks among them).
    static const CharacterSet& newlines();
    static const CharacterSet& controlCharacters();

private:
    size_t skipped(size_t from) const;
    // The scalar at `at` and the index after it; a malformed byte reads as itself.
    char32_t scalarAt(size_t at, size_t& next) const;

    std::string text_;
    size_t position_ = 0;
};
