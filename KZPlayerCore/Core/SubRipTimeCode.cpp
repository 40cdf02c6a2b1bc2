/*
 * Reads subtitle time codes into seconds and widens raw bytes into UTF-8. A time code is first cut
 * before any cue settings, then its ":"-separated parts are counted to decide whether hours are
 * present, and only then does a scanner read the fields from left to right. Separators are
 * optional to the scanner, so a missing one does not stop the later fields from being read.
 */
#include "KZPlayerCore/Core/SubRipTimeCode.h"

#include <cctype>
#include <charconv>

namespace {

// Reads like a text scanner: blanks and line breaks are skipped before each read, and a failed
// read leaves the position where it was.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    double scanDouble() {
        skipBlanks();
        size_t i = pos_;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        size_t digits = 0;
        while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, ++digits;
        if (i < text_.size() && text_[i] == '.') {
            ++i;
            while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, ++digits;
        }
        // A lone sign or point is not a number; the position stays before it.
        if (digits == 0) return 0;
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            size_t j = i + 1;
            if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
            size_t expDigits = 0;
            while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) ++j, ++expDigits;
            // An "e" without digits after it is no exponent: "5em" reads as 5 and leaves "em".
            if (expDigits > 0) i = j;
        }
        std::string token(text_.substr(pos_, i - pos_));
        // from_chars rejects a leading "+", though it takes a "-".
        if (!token.empty() && token[0] == '+') token.erase(0, 1);
        double value = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || end != token.data() + token.size()) return 0;
        pos_ = i;
        return value;
    }

    bool scanString(char c) {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    void skipBlanks() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
    }
    std::string_view text_;
    size_t pos_ = 0;
};

size_t nonEmptyPieces(std::string_view text) {
    size_t count = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string_view::npos) end = text.size();
        // Empty parts do not count, so "::05" has one piece.
        if (end > start) ++count;
        start = end + 1;
    }
    return count;
}

// WebVTT puts cue settings ("align:start", "position:10%") after the end time. Their ":" must not
// count as time fields: the time code ends where a blank is followed by a word.
std::string_view withoutCueSettings(std::string_view text) {
    // Leading blanks are passed over first, so that indentation is not taken for the end of the
    // time code.
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    for (size_t i = begin; i < text.size(); ++i) {
        if (!std::isspace(static_cast<unsigned char>(text[i]))) continue;
        size_t next = i;
        while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
        if (next < text.size() && std::isalpha(static_cast<unsigned char>(text[next]))) return text.substr(0, i);
    }
    return text;
}

}  // namespace

double parseSubRipTimeCode(std::string_view text) {
    // Must come before the count: "00:05.000 align:start" would have three pieces, and its 5
    // seconds would be read as 5 minutes.
    text = withoutCueSettings(text);
    Scanner scanner(text);
    double hours = 0;
    if (nonEmptyPieces(text) >= 3) {
        hours = scanner.scanDouble();
        scanner.scanString(':');
    }
    double minutes = scanner.scanDouble();
    scanner.scanString(':');
    double seconds = scanner.scanDouble();
    // Only a comma normally matters here. In "02.500" the seconds read has already taken the
    // fraction, so the milliseconds find nothing and add 0; in "02,500" it stops at the comma and
    // 500 is read next.
    if (!scanner.scanString(',')) scanner.scanString('.');
    double milliseconds = scanner.scanDouble();
    return hours * 3600 + minutes * 60 + seconds + milliseconds / 1000;
}

std::string textFromBytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // Values from 0x80 up need two bytes: 0xE9 becomes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}
