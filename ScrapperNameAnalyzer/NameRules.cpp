/*
 * Reads the Rules and Blacklists JSON files from the bundle and compiles them into the regular
 * expressions and word sets of one shared NameRules object. The first call to shared() constructs
 * it, the constructor runs load(), and load() uses the helpers here to look up keys and build
 * patterns. The limits come first because the match time limit goes into the patterns compiled
 * after them. An invalid rule pattern is recorded in loadError while loading goes on, and loaded
 * becomes true only if loadError is still empty at the end.
 */
#include "ScrapperNameAnalyzer/NameRules.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/JSON.h"
#include "Platform/Foundation/StringCompare.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// Numbers in digits or Chinese numerals, as the rules write NUM.
constexpr const char* numberClass = "[0-9〇零一二两三四五六七八九十百]{1,6}";

// "S(NUM)" becomes "S(" followed by the number class and ")". The loop ends because the inserted
// class does not contain "NUM" itself.
std::string expand(std::string pattern) {
    for (size_t at; (at = pattern.find("NUM")) != std::string::npos;) pattern.replace(at, 3, numberClass);
    return pattern;
}

// Makes a word match literally inside a pattern: "H.264" becomes "H\.264", whose dot no longer
// matches any character. Letters and digits must stay bare, since a backslash would give many of
// them a special meaning.
std::string escaped(const std::string& word) {
    std::string out;
    for (char c : word) {
        if (std::string_view("\\^$.|?*+()[]{}-/#&~ '\"").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// One whole-word alternation, longest words first so that "DTS-HD" wins over "DTS".
RegularExpression wordsPattern(std::vector<std::string> words, int32_t timeLimit,
                               unsigned options = RegularExpression::caseInsensitive,
                               const char* after = "") {
    // Alternatives are tried from left to right. With "DTS" first, "DTS-HD" would match just
    // "DTS", because the hyphen satisfies the closing lookahead. Lengths are in bytes.
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // The lookarounds test only ASCII letters and digits, so a tag directly beside a Chinese
    // character still matches. The list must not be empty, or the group would match the empty
    // string; the callers check this first.
    std::string pattern = "(?<![A-Za-z0-9])(?:";
    for (size_t i = 0; i < words.size(); ++i) pattern += std::string(i ? "|" : "") + escaped(words[i]);
    pattern += std::string(")(?![A-Za-z0-9])") + after;
    return RegularExpression(pattern, options, timeLimit);
}

std::optional<nlohmann::json> readJSON(const std::string& name, std::string& error) {
    auto path = Bundle::main().path(name, "json", "NameAnalyzer");
    if (!path) {
        error = name + ".json is missing";
        return std::nullopt;
    }
    std::ifstream in(*path);
    std::stringstream text;
    text << in.rdbuf();
    auto json = JSONSerialization::parsed(text.str());
    if (json.is_discarded() || !json.is_object()) {
        error = name + ".json is not a JSON object";
        return std::nullopt;
    }
    return json;
}

// A missing key or a value that is not an array gives an empty list, and entries that are not
// strings are passed over, so neither fails the load.
std::vector<std::string> strings(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (auto it = json.find(key); it != json.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

int integerOr(const nlohmann::json& json, const char* key, int fallback) {
    auto it = json.find(key);
    return it != json.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

} // namespace

// The function-local static is initialised once, even when several threads make the first call
// together.
const NameRules& NameRules::shared() {
    // Never destroyed: a save still naming a file at exit reads them.
    static const auto& rules = *new NameRules;
    return rules;
}

NameRules::NameRules() {
    // A value of the wrong kind in the data throws from the JSON reader: the rules then count as
    // not loaded rather than failing the analyser's constructor.
    try {
        load();
    } catch (const std::exception& e) {
        // Members filled before the throw keep their contents, so it is loaded, not a non-empty
        // list, that tells whether the rules are complete.
        loadError = std::string("rules: ") + e.what();
        loaded = false;
    }
}

void NameRules::load() {
    auto rules = readJSON("Rules", loadError);
    auto lists = readJSON("Blacklists", loadError);
    if (!rules || !lists) return;
    const auto& r = *rules;
    const auto& l = *lists;
    int32_t timeLimit = RegularExpression::defaultTimeLimit;
    if (auto it = r.find("limits"); it != r.end() && it->is_object()) {
        // The floor is applied while the value is still signed: -1 becomes 16, whereas cast
        // straight to size_t it would turn into a huge limit.
        maxNameBytes = size_t(std::max(16, integerOr(*it, "maxNameBytes", int(maxNameBytes))));
        maxPathBytes = size_t(std::max(16, integerOr(*it, "maxPathBytes", int(maxPathBytes))));
        maxFolders = size_t(std::max(0, integerOr(*it, "maxFolders", int(maxFolders))));
        timeLimit = integerOr(*it, "matchTimeLimit", timeLimit);
    }
    if (auto it = r.find("yearRange"); it != r.end() && it->is_array() && it->size() == 2) {
        // A year given as text throws here and ends the load in the constructor's handler; an
        // array that does not hold two entries leaves the default years.
        firstYear = (*it)[0].get<int64_t>();
        lastYear = (*it)[1].get<int64_t>();
    }
    if (auto it = r.find("resolutionHeights"); it != r.end() && it->is_array())
        for (const auto& h : *it)
            if (h.is_number_integer()) resolutionHeights.insert(h.get<int64_t>());

    auto expression = [&](const std::string& pattern) {
        RegularExpression e(expand(pattern), RegularExpression::caseInsensitive, timeLimit);
        // Only the first bad pattern is reported. The broken expression is still returned, so the
        // other entries of its list keep their positions.
        if (!e.isValid() && loadError.empty()) loadError = "pattern " + pattern + ": " + e.error();
        return e;
    };
    // Letters lower-cased outside escapes ("\\d" stays), for exact matching on lower-cased text.
    auto lowered = [&](const std::string& pattern) {
        // NUM is expanded before the lower-casing, since "num" would no longer be found. The
        // character after a backslash is stepped over because case changes its meaning: "S\D"
        // becomes "s\D", while "s\d" would match the opposite set.
        std::string out = expand(pattern);
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\\') {
                ++i;
                continue;
            }
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] - 'A' + 'a');
        }
        RegularExpression e(out, 0, timeLimit);
        if (!e.isValid() && loadError.empty()) loadError = "pattern " + pattern + ": " + e.error();
        return e;
    };
    // Entries keep the order of the data, which matters: cutTitle gives the first of
    // animeEpisodeRules a precedence the others lack. Group numbers left out stay 0, for which
    // nametext::number answers nothing.
    auto nameRules = [&](const char* key) {
        std::vector<NameRule> out;
        if (auto it = r.find(key); it != r.end() && it->is_array())
            for (const auto& rule : *it) {
                if (!rule.is_object() || !rule.contains("pattern")) continue;
                out.push_back({expression(rule["pattern"].get<std::string>()),
                               lowered(rule["pattern"].get<std::string>()), integerOr(rule, "season", 0),
                               integerOr(rule, "episode", 0), integerOr(rule, "episodeEnd", 0),
                               integerOr(rule, "version", 0)});
            }
        return out;
    };
    // Accepts one string or an array of them, so single-pattern keys and list keys end up in the
    // same kind of vector. An absent key gives an empty vector, which matches nothing.
    auto patternsBy = [&](const char* key, const auto& compile) {
        std::vector<RegularExpression> out;
        auto it = r.find(key);
        if (it == r.end()) return out;
        if (it->is_string()) out.push_back(compile(it->get<std::string>()));
        else
            for (const auto& p : strings(r, key)) out.push_back(compile(p));
        return out;
    };
    auto patterns = [&](const char* key) { return patternsBy(key, expression); };
    auto loweredPatterns = [&](const char* key) { return patternsBy(key, lowered); };
    episodeRules = nameRules("episodeRules");
    seasonRules = nameRules("seasonRules");
    animeEpisodeRules = nameRules("animeEpisodePatterns");
    yearPatterns = patterns("yearPatterns");
    yearPatternsLowered = loweredPatterns("yearPatterns");
    seasonFolderPatterns = patterns("seasonFolderPatterns");
    meaninglessNamePatterns = patterns("meaninglessNamePatterns");
    specialsFolderPattern = patterns("specialsFolderPattern");
    animeBracketEpisode = patterns("animeBracketEpisode");
    animeBatch = patterns("animeBatch");
    animeSpecial = patterns("animeSpecial");
    animeCreditless = patterns("animeCreditless");
    checksum = patterns("checksumPattern");
    version = patterns("versionPattern");
    site = patterns("sitePattern");
    siteLowered = loweredPatterns("sitePattern");
    marks = patterns("markPatterns");
    marksLowered = loweredPatterns("markPatterns");
    scrambledNames = patterns("scrambledNamePatterns");
    filmNumber = patterns("filmNumberPattern");
    filmNumberLowered = loweredPatterns("filmNumberPattern");
    if (auto it = r.find("resolutionPatterns"); it != r.end() && it->is_array())
        for (const auto& rule : *it) {
            if (!rule.is_object() || !rule.contains("pattern")) continue;
            resolutionRules.push_back({expression(rule["pattern"].get<std::string>()),
                                       lowered(rule["pattern"].get<std::string>()), integerOr(rule, "height", 0),
                                       integerOr(rule, "scan", 0), rule.value("fixed", std::string())});
        }
    if (auto it = r.find("idRules"); it != r.end() && it->is_array())
        for (const auto& rule : *it) {
            if (!rule.is_object() || !rule.contains("pattern") || !rule.contains("key")) continue;
            // A rule without "kind" counts as an integer rule; a kind other than "integer" clears
            // the flag.
            idRules.push_back({rule["key"].get<std::string>(), rule.value("kind", std::string("integer")) == "integer",
                               expression(rule["pattern"].get<std::string>()), lowered(rule["pattern"].get<std::string>())});
        }
    for (const auto& n : strings(r, "specialNames")) specialNames.insert(lowercased(n));

    auto words = [&](const char* key, std::vector<RegularExpression>& pattern, std::set<std::string>* set) {
        auto list = strings(l, key);
        if (list.empty()) return;
        pattern.push_back(wordsPattern(list, timeLimit));
        if (set)
            for (const auto& w : list) set->insert(lowercased(w));
    };
    words("strongTags", strongTags, &strongTagWords);
    // Built from the set that the call above fills, so the order of the two matters. The words are
    // lower-case and no option is set, so the text searched must be lower-cased too.
    if (!strongTagWords.empty())
        strongTagsLowered.push_back(
            wordsPattern(std::vector<std::string>(strongTagWords.begin(), strongTagWords.end()), timeLimit, 0));
    words("weakTags", weakTags, &weakTagWords);
    for (const auto& w : strings(l, "titleWordTags")) titleWordTags.insert(lowercased(w));
    words("subtitleTags", subtitleTags, &subtitleTagWords);
    words("siteWords", siteWords, nullptr);
    if (auto exact = strings(l, "exactCaseTags"); !exact.empty())
        exactCaseTags.push_back(wordsPattern(exact, timeLimit, 0));
    // The "$" lands behind the lookahead and ties the tag to the end of the text. This list and
    // the exact-case one below share trailingTags, which can therefore hold two patterns.
    if (auto tail = strings(l, "trailingTags"); !tail.empty())
        trailingTags.push_back(wordsPattern(tail, timeLimit, RegularExpression::caseInsensitive, "$"));
    if (auto tail = strings(l, "exactCaseTrailingTags"); !tail.empty())
        trailingTags.push_back(wordsPattern(tail, timeLimit, 0, "$"));
    for (const auto& f : strings(l, "genericFolders")) genericFolders.insert(lowercased(f));
    for (const auto& f : strings(l, "passThroughFolders")) passThroughFolders.insert(lowercased(f));
    loaded = loadError.empty();
}
