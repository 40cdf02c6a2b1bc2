#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include "ScrapperNameAnalyzer/AnimeNameParser.h"
#include "ScrapperNameAnalyzer/NameRules.h"
#include "ScrapperNameAnalyzer/NameText.h"
#include "ScrapperNameAnalyzer/TitleLanguage.h"

#include "Platform/Foundation/StringCompare.h"

#include <optional>
#include <vector>

namespace {

// Found markers are overwritten in the working text: a hard mark ends the title, a soft one
// (an id tag) ends it too but may also stand before it.
constexpr char hardMark = '\x1F';
constexpr char softMark = '\x1E';

struct Findings {
    std::optional<std::string> title, alternativeTitle, resolution;
    std::optional<int64_t> year, season, episode, episodeEnd;
    NameParts extras;  // ids and the fansub fields
};

void fill(std::string& text, RegularExpression::Range range, char mark) {
    for (size_t i = range.location; i < range.end() && i < text.size(); ++i) text[i] = mark;
}

std::optional<int64_t> groupNumber(const RegularExpression::Match& m, std::string_view text, int group) {
    if (group <= 0) return std::nullopt;
    auto part = m.text(text, size_t(group));
    return part.empty() ? std::nullopt : nametext::number(part);
}

bool hasTextBefore(const std::string& text, size_t at) {
    for (size_t i = 0; i < at && i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != hardMark && text[i] != softMark) return true;
    return false;
}

bool anyMatch(const std::vector<RegularExpression>& patterns, std::string_view text) {
    for (const auto& p : patterns)
        if (p.hasMatch(text)) return true;
    return false;
}

std::vector<std::string> tokens(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char c : text) {
        if (c == ' ') {
            if (!current.empty()) out.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

std::string joined(const std::vector<std::string>& words, size_t begin, size_t end) {
    std::string out;
    for (size_t i = begin; i < end; ++i) out += (i > begin ? " " : "") + words[i];
    return out;
}

// Drops words of `set` from the end while at least one word stays.
std::string withoutTrailing(const std::string& title, const std::set<std::string>& set) {
    auto words = tokens(title);
    size_t end = words.size();
    while (end > 1 && set.count(lowercased(words[end - 1]))) --end;
    return joined(words, 0, end);
}

// Removes the bracket groups that name a web site, before dots turn into spaces.
std::string withoutSites(const std::string& text, const NameRules& rules) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '[' || text[i] == '(') {
            char close = text[i] == '[' ? ']' : ')';
            size_t end = text.find(close, i + 1);
            size_t nested = text.find_first_of("[(", i + 1);
            if (end != std::string::npos && (nested == std::string::npos || nested > end)) {
                std::string content = text.substr(i + 1, end - i - 1);
                if (anyMatch(rules.site, content) || anyMatch(rules.siteWords, content)) {
                    out += ' ';
                    i = end + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    // A bare site name before or after the name ("www.site.com.Title", "Title@site").
    for (const auto& p : rules.site) {
        for (const auto& m : p.matches(out)) {
            auto r = m.range();
            bool atStart = !hasTextBefore(out, r.location);
            bool atEnd = nametext::tidied(out.substr(r.end())).empty();
            if (atStart || atEnd) {
                for (size_t k = r.location; k < r.end(); ++k) out[k] = ' ';
            }
        }
    }
    return nametext::tidied(out);
}

bool isTagWord(const NameRules& rules, const std::string& word) {
    std::string lower = lowercased(word);
    return rules.strongTagWords.count(lower) || rules.weakTagWords.count(lower) || rules.subtitleTagWords.count(lower);
}

bool hasMarker(const NameRules& rules, const std::string& text) {
    for (const auto* list : {&rules.episodeRules, &rules.seasonRules})
        for (const auto& r : *list)
            if (r.expression.hasMatch(text)) return true;
    for (const auto& r : rules.resolutionRules)
        if (r.expression.hasMatch(text)) return true;
    for (const auto& r : rules.idRules)
        if (r.expression.hasMatch(text)) return true;
    return anyMatch(rules.yearPatterns, text);
}

// Brackets that hold markers are opened; a leading square bracket (a group) and brackets of
// release tags go; any other bracket after the title ends it.
std::string openedBrackets(const std::string& text, const NameRules& rules) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c != '[' && c != '(') {
            out += (c == ']' || c == ')') ? ' ' : c;
            ++i;
            continue;
        }
        char close = c == '[' ? ']' : ')';
        size_t end = text.find(close, i + 1);
        size_t nested = text.find_first_of("[(", i + 1);
        if (end == std::string::npos || (nested != std::string::npos && nested < end)) {
            out += ' ';
            ++i;
            continue;
        }
        std::string content = nametext::tidied(text.substr(i + 1, end - i - 1));
        bool before = hasTextBefore(out, out.size());
        auto words = tokens(content);
        bool allTags = !words.empty();
        for (const auto& w : words) allTags = allTags && isTagWord(rules, w);
        if (content.empty()) out += ' ';
        else if (hasMarker(rules, content)) out += ' ' + content + ' ';
        else if (allTags || anyMatch(rules.checksum, content)) out += before ? std::string(1, hardMark) : " ";
        else if (!before && c == '[') out += ' ';
        else if (before) out += hardMark;
        else out += ' ' + content + ' ';
        i = end + 1;
    }
    return out;
}

// Two titles in one: around a slash or bar, or a run of CJK words beside a run of Latin ones.
void splitTitles(Findings& f) {
    if (!f.title) return;
    const std::string& title = *f.title;
    for (std::string_view bar : {" / ", "/", " | ", "|"}) {
        size_t at = title.find(bar);
        if (at == std::string::npos) continue;
        std::string a = nametext::tidied(title.substr(0, at)), b = nametext::tidied(title.substr(at + bar.size()));
        if (a.empty() || b.empty()) continue;
        auto [t, alt] = orderedTitles(a, b);
        f.title = t;
        f.alternativeTitle = alt;
        return;
    }
    using nametext::Script;
    auto words = tokens(title);
    std::vector<Script> kinds;
    for (const auto& w : words) kinds.push_back(nametext::scriptOf(w));
    // Words without letters (numbers) belong to the run before them.
    for (size_t i = 1; i < kinds.size(); ++i)
        if (kinds[i] == Script::none) kinds[i] = kinds[i - 1];
    size_t firstLetters = 0;
    while (firstLetters < kinds.size() && kinds[firstLetters] == Script::none) ++firstLetters;
    for (size_t i = firstLetters; i < kinds.size(); ++i) kinds[i] = kinds[i] == Script::none ? kinds[i - 1] : kinds[i];
    size_t boundary = 0;
    int changes = 0;
    for (size_t i = firstLetters + 1; i < kinds.size(); ++i)
        if (kinds[i] != kinds[i - 1]) {
            ++changes;
            boundary = i;
        }
    if (changes != 1) return;
    Script a = kinds[boundary - 1], b = kinds[boundary];
    bool pair = (a == Script::cjk && b == Script::latin) || (a == Script::latin && b == Script::cjk);
    if (!pair) return;
    // A single Latin letter ("X战警 2") is part of the CJK title.
    size_t latinLetters = 0;
    for (size_t i = 0; i < words.size(); ++i)
        if (kinds[i] == Script::latin) latinLetters += words[i].size();
    if (latinLetters < 3) return;
    auto [t, alt] = orderedTitles(joined(words, 0, boundary), joined(words, boundary, words.size()));
    f.title = nametext::tidied(t);
    f.alternativeTitle = nametext::tidied(alt);
}

// The rules on one name (normalised, separators as spaces, sites gone).
enum class Source { fileName, folder, fansubTitle };

Findings analyseText(const std::string& name, const NameRules& rules, Source source) {
    const bool isFolder = source != Source::fileName;
    Findings f;
    std::string text = openedBrackets(name, rules);

    for (const auto& rule : rules.idRules) {
        auto m = rule.expression.firstMatch(text);
        if (!m) continue;
        auto value = m->text(text, 1);
        if (rule.integer) {
            if (auto n = nametext::number(value); n && *n > 0) f.extras.emplace(rule.key, NamePartValue(*n));
        } else {
            f.extras.emplace(rule.key, NamePartValue(lowercased(value)));
        }
        fill(text, m->range(), softMark);
    }

    // The earliest episode marker of any rule; on a tie the rule listed first.
    std::optional<RegularExpression::Match> episode;
    const NameRule* episodeRule = nullptr;
    for (const auto& rule : rules.episodeRules) {
        auto m = rule.expression.firstMatch(text);
        if (m && (!episode || m->range().location < episode->range().location)) {
            episode = m;
            episodeRule = &rule;
        }
    }
    if (episode) {
        f.season = groupNumber(*episode, text, episodeRule->season);
        f.episode = groupNumber(*episode, text, episodeRule->episode);
        f.episodeEnd = groupNumber(*episode, text, episodeRule->episodeEnd);
        if (f.episodeEnd && f.episode && *f.episodeEnd <= *f.episode) f.episodeEnd.reset();
        fill(text, episode->range(), hardMark);
    }
    if (!f.season) {
        std::optional<RegularExpression::Match> season;
        const NameRule* seasonRule = nullptr;
        for (const auto& rule : rules.seasonRules) {
            auto m = rule.expression.firstMatch(text);
            if (m && (!season || m->range().location < season->range().location)) {
                season = m;
                seasonRule = &rule;
            }
        }
        if (season) {
            f.season = groupNumber(*season, text, seasonRule->season);
            fill(text, season->range(), hardMark);
        }
    }

    bool endedByTag = false;
    size_t tagAt = std::string::npos;
    for (const auto& rule : rules.resolutionRules) {
        for (const auto& m : rule.expression.matches(text, 4)) {
            std::string found = rule.fixed;
            if (found.empty()) {
                auto height = groupNumber(m, text, rule.height);
                if (!height || !rules.resolutionHeights.count(*height)) continue;
                std::string scan = rule.scan ? lowercased(m.text(text, size_t(rule.scan))) : "p";
                found = std::to_string(*height) + scan;
            }
            if (!f.resolution) f.resolution = found;
            tagAt = std::min(tagAt, m.range().location);
            fill(text, m.range(), hardMark);
            break;
        }
    }
    for (const auto& p : rules.strongTags)
        for (const auto& m : p.matches(text, 64)) {
            tagAt = std::min(tagAt, m.range().location);
            fill(text, m.range(), hardMark);
        }

    // The year: a bracketed one after some title first, else the first plausible one after
    // some title that no other year follows directly ("2001 A Space Odyssey 1968", "1917 2019").
    auto plausible = [&](const RegularExpression::Match& m) {
        auto y = groupNumber(m, text, 1);
        return y && *y >= rules.firstYear && *y <= rules.lastYear && hasTextBefore(text, m.range().location);
    };
    std::optional<RegularExpression::Match> year;
    if (!rules.yearPatterns.empty())
        for (const auto& m : rules.yearPatterns.front().matches(text, 8))
            if (plausible(m)) {
                year = m;
                break;
            }
    if (!year && rules.yearPatterns.size() > 1) {
        auto all = rules.yearPatterns[1].matches(text, 16);
        for (size_t i = 0; i < all.size(); ++i) {
            if (!plausible(all[i])) continue;
            if (i + 1 < all.size() && nametext::tidied(text.substr(all[i].range().end(),
                                                                  all[i + 1].range().location - all[i].range().end()))
                                          .empty())
                continue;
            year = all[i];
            break;
        }
    }
    if (year) {
        f.year = groupNumber(*year, text, 1);
        fill(text, year->range(), hardMark);
    }

    // The title: what stands before the first mark.
    size_t begin = 0;
    while (begin < text.size() && (text[begin] == ' ' || text[begin] == softMark)) ++begin;
    size_t end = text.find_first_of(std::string{hardMark, softMark}, begin);
    bool toTheEnd = end == std::string::npos;
    if (toTheEnd) end = text.size();
    endedByTag = !toTheEnd && tagAt != std::string::npos && end == tagAt;
    std::string title = nametext::tidied(text.substr(begin, end - begin));
    // A subtitle's language and forced tags; only file names carry them.
    if (toTheEnd && source == Source::fileName) title = withoutTrailing(title, rules.subtitleTagWords);
    if (endedByTag) title = withoutTrailing(title, rules.weakTagWords);
    // Whatever is left after the marks is an episode title or noise; a lone weak tag is no title.
    if (tokens(title).size() == 1 && rules.weakTagWords.count(lowercased(title)) && !toTheEnd) title.clear();
    title = nametext::tidied(title);

    // A bare number is an episode of the show its folders name ("Show/Season 1/05").
    if (!isFolder && !f.episode && !title.empty() && title.size() <= 4) {
        bool digits = true;
        for (char c : title) digits = digits && c >= '0' && c <= '9';
        if (digits && (title.size() <= 3 || title[0] == '0')) {
            f.episode = nametext::number(title);
            title.clear();
        }
    }
    if (!title.empty()) f.title = title;
    splitTitles(f);
    return f;
}

// A name through the whole pipeline: normalised, sites removed, fansub form or the rules.
Findings analyseName(const std::string& raw, const NameRules& rules, Source source) {
    std::string name = withoutSites(nametext::normalised(raw), rules);
    name = nametext::separated(name);
    if (auto anime = parseAnimeName(name, rules)) {
        Findings f = analyseText(anime->title, rules, Source::fansubTitle);
        Findings rest = analyseText(anime->rest, rules, Source::fansubTitle);
        if (anime->episode) {
            f.episode = anime->episode;
            f.episodeEnd.reset();
        } else if (!f.episode && !anime->batch) {
            f.episode = rest.episode;
        }
        if (anime->season && !f.season) f.season = anime->season;
        if (!f.season && rest.season) f.season = rest.season;
        if (anime->batch && !anime->episode) f.episode.reset();
        if (!f.resolution) f.resolution = rest.resolution;
        if (!f.year) f.year = rest.year;
        for (auto& [k, v] : rest.extras) f.extras.emplace(k, v);
        if (!anime->group.empty()) f.extras.emplace("release_group", NamePartValue(anime->group));
        if (anime->version) f.extras.emplace("version", NamePartValue(*anime->version));
        if (anime->checksum) f.extras.emplace("checksum", NamePartValue(*anime->checksum));
        if (anime->extra) f.extras.emplace("extra", NamePartValue(*anime->extra));
        return f;
    }
    return analyseText(name, rules, source);
}

bool isMeaningless(const std::string& title, const NameRules& rules) {
    std::string lower = lowercased(title);
    if (rules.specialNames.count(lower)) return false;
    for (const auto& p : rules.meaninglessNamePatterns)
        if (auto m = p.firstMatch(title); m && m->range().location == 0 && m->range().length == title.size())
            return true;
    return rules.genericFolders.count(lower) > 0;
}

std::optional<int64_t> seasonOfFolder(const std::string& folder, const NameRules& rules) {
    for (const auto& p : rules.specialsFolderPattern)
        if (p.hasMatch(folder)) return 0;
    for (const auto& p : rules.seasonFolderPatterns)
        if (auto m = p.firstMatch(folder)) return groupNumber(*m, folder, 1);
    return std::nullopt;
}

std::vector<std::string> folders(const std::string& path, const std::string& fileName, const NameRules& rules) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : nametext::capped(path, rules.maxPathBytes)) {
        if (c == '/' || c == '\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    // The path may end in the file itself.
    if (!parts.empty()) {
        const std::string& last = parts.back();
        size_t dot = last.rfind('.');
        std::string stem = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
        if (last == fileName || stem == fileName) parts.pop_back();
    }
    std::vector<std::string> nearestFirst(parts.rbegin(), parts.rend());
    if (nearestFirst.size() > rules.maxFolders) nearestFirst.resize(rules.maxFolders);
    return nearestFirst;
}

} // namespace

ScrapperNameAnalyzer::ScrapperNameAnalyzer() { (void)NameRules::shared(); }

NameParts ScrapperNameAnalyzer::analyze(const std::string& fileName, const std::string& filePath) const {
    NameParts parts;
    std::string cleaned = nametext::trimmed(nametext::repaired(fileName));
    parts.emplace("file_name", NamePartValue(cleaned));
    try {
        const NameRules& rules = NameRules::shared();
        if (!rules.loaded || cleaned.empty()) return parts;
        std::string name = nametext::capped(cleaned, rules.maxNameBytes);
        Findings f = analyseName(name, rules, Source::fileName);
        bool titled = f.title && !isMeaningless(*f.title, rules);
        if (!titled) {
            f.title.reset();
            f.alternativeTitle.reset();
        }

        bool folderTitle = false;
        for (const auto& raw : folders(nametext::repaired(filePath), cleaned, rules)) {
            std::string folder = nametext::tidied(nametext::separated(nametext::normalised(raw)));
            if (folder.empty()) continue;
            if (auto season = seasonOfFolder(folder, rules)) {
                if (!f.season) f.season = season;
                continue;
            }
            if (rules.genericFolders.count(lowercased(folder)) || isMeaningless(folder, rules)) continue;
            Findings inFolder = analyseName(raw, rules, Source::folder);
            for (auto& [k, v] : inFolder.extras)
                if (k == "tmdbid" || k == "tvdbid" || k == "imdbid") f.extras.emplace(k, v);
            if (folderTitle) continue;
            folderTitle = true;
            if (!f.title && inFolder.title && !isMeaningless(*inFolder.title, rules)) {
                f.title = inFolder.title;
                f.alternativeTitle = inFolder.alternativeTitle;
                if (!f.year) f.year = inFolder.year;
            }
            // A season pack's folder gives its episodes their season.
            if (!f.season && inFolder.season && (f.episode || !titled)) f.season = inFolder.season;
        }

        if (f.title && !f.title->empty()) parts.emplace("title", NamePartValue(*f.title));
        if (f.alternativeTitle && !f.alternativeTitle->empty() && f.alternativeTitle != f.title)
            parts.emplace("alternative_title", NamePartValue(*f.alternativeTitle));
        if (f.year) parts.emplace("year", NamePartValue(*f.year));
        if (f.season) parts.emplace("season", NamePartValue(*f.season));
        if (f.episode) parts.emplace("episode", NamePartValue(*f.episode));
        if (f.episodeEnd) parts.emplace("episode_end", NamePartValue(*f.episodeEnd));
        if (f.resolution) parts.emplace("resolution", NamePartValue(*f.resolution));
        for (auto& [k, v] : f.extras) parts.emplace(k, v);
    } catch (...) {
        // Only "file_name" is promised for any text; an allocation failure loses the rest.
    }
    return parts;
}
