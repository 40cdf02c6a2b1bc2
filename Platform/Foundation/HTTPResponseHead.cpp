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
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    auto code = line.substr(space + 1, 3);
    for (char c : code)
        if (c < '0' || c > '9') return 0;
    if (line.size() > space + 4 && line[space + 4] != ' ' && line[space + 4] != '\r' &&
        line[space + 4] != '\n')
        return 0;
    if (code[0] == '0') return 0;
    return (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
}

} // namespace

void HTTPResponseHead::takeLine(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        status = statusCode(line);
        headers.clear();
        lastHeaderName.clear();
        return;
    }
    if (trimmed(line).empty()) return;
    if ((line.front() == ' ' || line.front() == '\t') && !lastHeaderName.empty()) {
        headers[lastHeaderName] += " " + std::string(trimmed(line));
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string name(trimmed(line.substr(0, colon)));
    std::string value(trimmed(line.substr(colon + 1)));
    if (name.empty()) return;
    auto it = headers.find(name);
    if (it != headers.end())
        it->second += ", " + value;
    else
        headers.emplace(name, std::move(value));
    lastHeaderName = name;
}
