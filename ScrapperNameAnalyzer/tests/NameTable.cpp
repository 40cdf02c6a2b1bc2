/*
 * Loads the tab-separated table and turns each data line into a row of inputs and expected
 * answers. A line is cut at its real tabs before escapes are undone, so an escaped tab or newline
 * inside a name cannot split the row. The file is looked for under LUMORA_SOURCE_DIR, or under the
 * working directory when that is not set. A file that cannot be opened or a line with too few
 * columns is recorded as a failure of the calling test, and loading goes on.
 */
#include "NameTable.h"

#include "Platform/Foundation/UTF8.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

std::vector<std::string> columns(const std::string& line) {
    // Starting with one empty cell keeps back() valid and preserves empty cells: two tabs in a row
    // give an empty string between them.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '\t') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// \n \t \xHH \uHHHH and {N*text}.
std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '{') {
            size_t star = text.find('*', i), close = text.find('}', i);
            if (star != std::string::npos && close != std::string::npos && star < close) {
                // {3*ab} gives ababab. The piece is unescaped by itself and ends at the first
                // closing brace, so repeats do not nest; a brace without a star and a closing
                // brace after it is ordinary text.
                int count = std::atoi(text.substr(i + 1, star - i - 1).c_str());
                std::string piece = unescaped(text.substr(star + 1, close - star - 1));
                for (int k = 0; k < count; ++k) out += piece;
                i = close;
                continue;
            }
        }
        if (c != '\\' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'x' && i + 2 < text.size()) {
            out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (e == 'u' && i + 4 < text.size()) {
            utf8::append(out, char32_t(std::strtol(text.substr(i + 1, 4).c_str(), nullptr, 16)));
            i += 4;
        } else {
            // Any other escaped character stands for itself, which is how a literal backslash or
            // opening brace is written.
            out += e;
        }
    }
    return out;
}

} // namespace

std::vector<NameTableRow> nameTable() {
    const char* root = std::getenv("LUMORA_SOURCE_DIR");
    std::string path = std::string(root ? root : ".") + "/ScrapperNameAnalyzer/tests/NameTable.tsv";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<NameTableRow> rows;
    std::string line;
    int number = 0;
    // These two arrays run in parallel and follow the order of columns 3 to 9, so a new key
    // changes both, the loop bound and the column numbers after it.
    static const char* const keys[] = {"title", "alternative_title", "year", "season", "episode", "resolution", "tmdbid"};
    static const bool integer[] = {false, false, true, true, true, false, true};
    while (std::getline(in, line)) {
        ++number;
        // Skipped lines are still counted, so the number reported is the line in the file.
        if (line.rfind("#", 0) == 0 || line.find('\t') == std::string::npos) continue;
        auto c = columns(line);
        if (c.size() < 11) {
            ADD_FAILURE() << "NameTable.tsv:" << number << " has " << c.size() << " columns";
            continue;
        }
        NameTableRow row;
        row.line = number;
        row.name = unescaped(c[0]);
        row.path = unescaped(c[1]);
        row.fileName = c[2] == "=" ? row.name : unescaped(c[2]);
        for (size_t k = 0; k < 7; ++k) {
            const std::string& v = c[3 + k];
            if (v == "-") row.absent.push_back(keys[k]);
            else if (integer[k]) row.expected.emplace(keys[k], NamePartValue(int64_t(std::stoll(v))));
            else row.expected.emplace(keys[k], NamePartValue(unescaped(v)));
        }
        std::string extras = c[10];
        for (size_t at = 0; at < extras.size();) {
            size_t end = extras.find(';', at);
            if (end == std::string::npos) end = extras.size();
            std::string pair = extras.substr(at, end - at);
            size_t eq = pair.find('=');
            if (eq != std::string::npos) {
                std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
                bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
                // An extra made only of digits is expected as an integer, anything else as text:
                // a=12;b=x gives 12 and "x". Since emplace keeps an existing entry, an extra
                // cannot replace a value set by the columns above.
                row.expected.emplace(key, digits ? NamePartValue(int64_t(std::stoll(value))) : NamePartValue(value));
            }
            at = end + 1;
        }
        if (c.size() > 11) row.note = c[11];
        rows.push_back(std::move(row));
    }
    return rows;
}
