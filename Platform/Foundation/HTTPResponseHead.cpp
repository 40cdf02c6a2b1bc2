/*
 * Builds a response head from lines given in order, with takeLine as the single entry point. A
 * status line clears the fields and their index; later lines add a field, extend one or are
 * skipped. The places_ index holds positions in headers, so the fields must not be removed or
 * reordered between lines. Once refusal is set, it stays set and no further line is read.
 */
#include "Platform/Foundation/HTTPResponseHead.h"

namespace {

std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// "HTTP/1.1 404 Not Found" gives 404; a code that is not three digits from 100 gives 0.
int statusCode(std::string_view line) {
    auto space = line.find(' ');
    // Three characters must follow the space: "HTTP/2 200" has 10 characters and its space at 6,
    // so it just fits.
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    auto code = line.substr(space + 1, 3);
    for (char c : code)
        if (c < '0' || c > '9') return 0;
    // A fourth character must end the code, so "HTTP/1.1 2000" gives 0 rather than 200.
    if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r' &&
        line[space + 4] != '\n')
        return 0;
    if (code[0] == '0') return 0;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

} // namespace

bool HTTPResponseHead::takeLine(std::string_view line) {
    if (!refusal.empty()) return false;
    if (line.starts_with("HTTP/")) {
        // Interim heads (1xx) come before their answer's own: all of them share its bound.
        if (status < 100 || status > 199) size_ = 0;
        status = statusCode(line);
        headers.clear();
        places_.clear();
        lastField_ = 0;
    }
    size_ += line.size();
    // Checked before the line is stored; a head of exactly 262144 bytes still passes.
    if (size_ > maximumSize) {
        refusal = "The server's answer head is larger than " + std::to_string(maximumSize) + " bytes.";
        return false;
    }
    if (line.starts_with("HTTP/") || trimmed(line).empty()) return true;
    // After "A: x", the line " y" makes the value "x y".
    if ((line.front() == ' ' || line.front() == '\t') && lastField_) {
        (headers.begin() + std::ptrdiff_t(lastField_ - 1))->second += " " + std::string(trimmed(line));
        return true;
    }
    // Only the first colon divides, so a value may hold colons itself.
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return true;
    std::string name(trimmed(line.substr(0, colon)));
    std::string value(trimmed(line.substr(colon + 1)));
    if (name.empty()) return true;
    std::string key = name;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // headers.size() is the index the field gets if it is appended below. The key is folded as
    // headerNameEquals folds names, which lets append skip its own search.
    auto [place, added] = places_.try_emplace(std::move(key), headers.size());
    if (!added) {
        (headers.begin() + std::ptrdiff_t(place->second))->second += ", " + value;
    } else {
        // Only new names count towards the bound; a repeated one was joined above.
        if (headers.size() >= maximumFieldCount) {
            refusal =
                "The server's answer head holds more than " + std::to_string(maximumFieldCount) + " fields.";
            return false;
        }
        headers.append(std::move(name), std::move(value));
    }
    lastField_ = place->second + 1;
    return true;
}
