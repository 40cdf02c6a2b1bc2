/*
 * Scores the name analyser by piping each corpus case through a Python child process and comparing
 * the readings field by field. scoreNameCorpus builds the command from corpusScript, reads one
 * JSON object per line from the pipe and runs the analyser on its name and folder. Titles go
 * through comparableTitle on both sides, while year, season and episode must match as integers.
 * The tallies gather per file and field in a CorpusResult, whose error is to be checked before its
 * scores.
 */
#pragma once
// How well the name analyser reads guessit's own test corpus (the YAML files Debian's
// python3-guessit installs), field by field, beside guessit's reading of the same names.
// The corpus is read at run time through Debian's Python and its YAML module; nothing of it
// is kept in the tree.

#include "Platform/Foundation/StringCompare.h"
#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Where Debian installs guessit's corpus; LUMORA_GUESSIT_CORPUS points elsewhere.
inline std::string guessitCorpusFolder() {
    // A variable set to the empty string counts as unset. The folder isn't checked here:
    // scoreNameCorpus reports the first file it can't find in it.
    const char* v = std::getenv("LUMORA_GUESSIT_CORPUS");
    return v && *v ? v : "/usr/lib/python3/dist-packages/guessit/test";
}

struct CorpusScore {
    int cases = 0, right = 0, peerRight = 0;
    // 100.0 comes first so that the division is done in floating point: 3 right of 4 gives 75, not
    // 0. Without cases the result is 0.
    double percent() const { return cases ? 100.0 * right / cases : 0; }
    double peerPercent() const { return cases ? 100.0 * peerRight / cases : 0; }
};

// When the script fails midway, error is set but the scores and misses gathered until then stay in
// place.
struct CorpusResult {
    std::string error;                                          // set when nothing could be read
    std::map<std::string, std::map<std::string, CorpusScore>> scores;  // file -> field -> score
    std::vector<std::string> misses;                            // "file\tname\tfield: ours, expected"
};

// Titles compare as a search would: case and accents folded, punctuation and spacing ignored.
inline std::string comparableTitle(const std::string& title) {
    std::string folded = foldedForSearch(title), out;
    bool gap = false;
    for (size_t i = 0; i < folded.size();) {
        size_t start = i;
        UChar32 scalar = 0;
        // U8_NEXT moves i past one whole code point and gives a negative scalar for malformed
        // bytes, which then separate words as punctuation does.
        U8_NEXT(reinterpret_cast<const uint8_t*>(folded.data()), i, int32_t(folded.size()), scalar);
        if (scalar >= 0 && u_isalnum(scalar)) {
            // A gap is written only once another letter or digit follows, so runs collapse and the
            // ends stay bare: "spider-man:  2!" becomes "spider man 2".
            if (gap && !out.empty()) out += ' ';
            gap = false;
            out.append(folded, start, i - start);
        } else {
            gap = true;
        }
    }
    return out;
}

// One JSON line per case: the name as the scan hands it over (the video's extension taken
// off), its folder, the expected fields and, when asked, guessit's own reading.
inline const char* corpusScript() {
    // Under python3 -c the first argument is the peer flag and the rest are the YAML paths.
    // "Films/Foo.2010.mkv" gives name "Foo.2010" and path "Films"; "Foo.2010" alone stays whole,
    // since ".2010" is no known extension. guessit gets the full key, folder and extension
    // included.
    return R"PY(
import sys, os, json
import yaml
withPeer = sys.argv[1] == '1'
if withPeer:
    from guessit import guessit
known = set('mkv avi mp4 m4v mov wmv mpg mpeg ts m2ts ogm ogv webm flv iso rmvb divx vob 3gp nfo srt sub idx ass ssa torrent'.split())
def first(v):
    return (v[0] if v else None) if isinstance(v, list) else v
for path in sys.argv[2:]:
    data = yaml.safe_load(open(path, encoding='utf-8'))
    for key, expected in data.items():
        # the defaults entry, cases guessit must not read, and cases read with options of their own
        if key == '__default__' or not isinstance(expected, dict) or key.startswith('-') or 'options' in expected:
            continue
        folder, base = os.path.split(key)
        stem, ext = os.path.splitext(base)
        name = stem if ext.lower()[1:] in known else base
        row = {'file': os.path.basename(path), 'key': key, 'name': name, 'path': folder}
        for field in ('title', 'year', 'season', 'episode'):
            row[field] = first(expected.get(field))
        if withPeer:
            g = guessit(key)
            for field in ('title', 'year', 'season', 'episode'):
                row['peer_' + field] = first(g.get(field))
        print(json.dumps(row, ensure_ascii=False, default=str))
)PY";
}

inline CorpusResult scoreNameCorpus(const std::string& folder, const std::vector<std::string>& files, bool withPeer) {
    CorpusResult result;
    std::string command = "/usr/bin/python3 -c '";
    // The script sits inside single quotes for the shell, so each quote of its own closes the
    // string, adds an escaped quote and opens it again.
    for (const char* c = corpusScript(); *c; ++c) command += *c == '\'' ? std::string("'\\''") : std::string(1, *c);
    command += std::string("' ") + (withPeer ? "1" : "0");
    for (const auto& f : files) {
        auto path = std::filesystem::path(folder) / f;
        // Every file is checked before Python starts, so a missing one returns an error with no
        // scores at all.
        if (!std::filesystem::is_regular_file(path)) {
            result.error = "name corpus: " + path.string() + " is missing (apt-get install python3-guessit)";
            return result;
        }
        command += " '" + path.string() + "'";
    }
    // Standard error joins the pipe so that a Python traceback ends up in the error text below.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        result.error = "name corpus: python3 did not start";
        return result;
    }
    ScrapperNameAnalyzer analyzer;
    std::string line, output;
    std::array<char, 4096> chunk{};
    while (std::fgets(chunk.data(), int(chunk.size()), pipe)) {
        line += chunk.data();
        // fgets returns at most 4095 characters, so a longer JSON line arrives in pieces and is
        // parsed only once its newline is in.
        if (line.empty() || line.back() != '\n') continue;
        output += line;
        // Parsing without exceptions yields a discarded value for text that isn't JSON, such as a
        // warning, and the object check then skips it.
        auto row = nlohmann::json::parse(line, nullptr, false);
        line.clear();
        if (!row.is_object() || !row.contains("name")) continue;
        NameParts parts = analyzer.analyze(row.value("name", ""), row.value("path", ""));
        auto& fileScores = result.scores[row.value("file", "")];
        auto text = [&](const char* key) {
            auto it = parts.find(key);
            return it != parts.end() && it->second.isText() ? it->second.text() : std::string();
        };
        auto integer = [&](const char* key) -> std::optional<int64_t> {
            auto it = parts.find(key);
            if (it == parts.end() || !it->second.isInteger()) return std::nullopt;
            return it->second.integer();
        };
        // A field the corpus doesn't state is null here and adds no case, so the number of cases
        // differs between fields.
        if (row["title"].is_string()) {
            std::string want = comparableTitle(row["title"].get<std::string>());
            auto& s = fileScores["title"];
            ++s.cases;
            bool right = comparableTitle(text("title")) == want;
            s.right += right;
            // Without the peer run these keys are absent and peerRight stays 0.
            s.peerRight += row.contains("peer_title") && row["peer_title"].is_string() &&
                           comparableTitle(row["peer_title"].get<std::string>()) == want;
            if (!right) result.misses.push_back(row.value("file", "") + "\t" + row.value("key", "") + "\ttitle: " + text("title"));
        }
        for (const char* field : {"year", "season", "episode"}) {
            if (!row[field].is_number_integer()) continue;
            int64_t want = row[field].get<int64_t>();
            auto& s = fileScores[field];
            ++s.cases;
            // An empty optional never equals a number, so a field the analyser left out counts as
            // wrong.
            bool right = integer(field) == want;
            s.right += right;
            std::string peer = std::string("peer_") + field;
            s.peerRight += row.contains(peer) && row[peer].is_number_integer() && row[peer].get<int64_t>() == want;
            if (!right)
                result.misses.push_back(row.value("file", "") + "\t" + row.value("key", "") + "\t" + field + ": " +
                                        (integer(field) ? std::to_string(*integer(field)) : "-"));
        }
    }
    int status = pclose(pipe);
    // Empty scores are an error too, even after a clean exit, as with an empty file list.
    if (status != 0 || result.scores.empty())
        result.error = "name corpus: reading the corpus failed (exit " + std::to_string(status) + "): " +
                       output.substr(0, 400) + line.substr(0, 400);
    return result;
}

} // namespace bench
