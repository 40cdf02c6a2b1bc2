#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include "ScrapperNameAnalyzer/AnimeNameParser.h"
#include "ScrapperNameAnalyzer/NameRules.h"
#include "ScrapperNameAnalyzer/NameText.h"
#include "ScrapperNameAnalyzer/TitleLanguage.h"

#include "Platform/Foundation/StringCompare.h"

#include <cctype>
#include <optional>
#include <vector>

namespace {

// Found markers are overwritten in the working text: a hard mark ends the title, a soft one
// (an id tag) ends it too but may also stand before it, and a tag mark (a release tag, a
// resolution, a date) ends it but may also stand before it with the title after it.
constexpr char hardMark = '\x1F';
constexpr char softMark = '\x1E';
constexpr char tagMark = '\x1D';

bool isMark(char c) { return c == hardMark || c == softMark || c == tagMark; }

struct Findings {
    std::optional<std::string> title, alternativeTitle, resolution;
    std::optional<int64_t> year, season, episode, episodeEnd;
    NameParts extras;  // ids and the fansub fields
    bool releaseName = false;  // a release tag, resolution or year was found
    bool numberedInShowFolder = false;  // the episode is a number that only a show's folder makes one
};

// What the folder holding a file says about its numbers. A show's folder is a season folder or a
// plain name (no year, no tags: a film's folder has them); in one, numbers without S/E marks are
// episodes ("Show/Show 112", "Season 2/16 Title", "Show/4-12 - Title").
struct FolderContext {
    bool showFolder = false;
    std::optional<int64_t> season;  // of a season folder holding the file
    std::string showName;           // the show's folder, when there is one
    bool underscoreNumber = false;  // the name ends in "_102": season and episode joined
};

// A folder's reading, kept so that the climb for a name does not read it again.
struct FolderReading {
    size_t index = 0;  // nearest first
    std::optional<Findings> findings;
};

void fill(std::string& text, RegularExpression::Range range, char mark) {
    for (size_t i = range.location; i < range.end() && i < text.size(); ++i) text[i] = mark;
}

bool hasTextBefore(const std::string& text, size_t at) {
    for (size_t i = 0; i < at && i < text.size(); ++i)
        if (text[i] != ' ' && !isMark(text[i])) return true;
    return false;
}

// Only ASCII letters change, so every byte keeps its offset: the rules' matches on the copy
// are ranges of the original.
std::string asciiLowered(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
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
    std::string lower = asciiLowered(out);
    for (const auto& p : rules.siteLowered) {
        for (const auto& m : p.matches(lower)) {
            auto r = m.range();
            bool atStart = !hasTextBefore(out, r.location);
            bool atEnd = nametext::tidied(out.substr(r.end())).empty();
            // Without "www." or "@", a site inside a dotted name is words ("Despicable.Me.2").
            std::string_view found = std::string_view(out).substr(r.location, r.length);
            bool plain = lower.compare(r.location, 4, "www.") != 0 && !found.starts_with("@");
            if (plain && r.end() < out.size() && out[r.end()] == '.') atStart = false;
            if (plain && r.location > 0 && out[r.location - 1] == '.') atEnd = false;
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
        else if (hasMarker(rules, content))
            // After the title, a bracket of markers and other words ("(Alain Cavalier, 1967)")
            // ends it; its markers are still read.
            out += std::string(before && c == '(' ? 1 : 0, hardMark) + ' ' + content + ' ';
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

// Drops trailing languages, editions and countries while a word stays.
std::string withoutTrailingTags(std::string title, const NameRules& rules) {
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& p : rules.trailingTags) {
            auto m = p.firstMatch(title);
            if (!m || m->range().location == 0) continue;
            std::string rest = nametext::tidied(title.substr(0, m->range().location));
            if (rest.empty() || rest == title) continue;
            title = rest;
            changed = true;
        }
    }
    return title;
}

bool onlyTags(const NameRules& rules, const std::string& text) {
    auto words = tokens(text);
    if (words.empty()) return false;
    for (const auto& w : words) {
        bool tail = false;
        for (const auto& p : rules.trailingTags) tail = tail || p.hasMatch(w);
        if (!tail && !isTagWord(rules, w)) return false;
    }
    return true;
}

bool isWordByte(char c) { return c != ' ' && c != '-' && c != ':' && !isMark(c); }

// Of the tags that are also words of titles, those that stand inside the title: before its last
// other word ("Uncut Gems 2019", "The Internal Affair 1999"), or all of them where only such words
// come before a year or an episode ("Directors Cut 2016"). The title ends at the first hard mark,
// the first other tag after some text, or the first plausible year, with these words read as text.
std::vector<RegularExpression::Range> titleWordsAmongTags(const std::string& text, const std::string& untagged,
                                                         const std::vector<RegularExpression::Range>& wordTags,
                                                         const NameRules& rules) {
    std::string asText = text;
    for (auto r : wordTags)
        for (size_t i = r.location; i < r.end(); ++i) asText[i] = untagged[i];
    size_t end = asText.size();
    for (size_t i = 0; i < asText.size(); ++i) {
        char c = asText[i];
        if (c == hardMark || ((c == tagMark || c == softMark) && hasTextBefore(asText, i))) {
            end = i;
            break;
        }
    }
    bool hardEnd = end < asText.size() && asText[end] == hardMark;
    std::string lowered = asciiLowered(asText);
    for (const auto& p : rules.yearPatternsLowered)
        for (const auto& m : p.matches(lowered, 8)) {
            auto y = nametext::number(m, asText, 1);
            if (!y || *y < rules.firstYear || *y > rules.lastYear || !hasTextBefore(asText, m.range().location)) continue;
            if (m.range().location < end) {
                end = m.range().location;
                hardEnd = true;
            }
            break;
        }
    auto inWordTag = [&](size_t i) {
        for (auto r : wordTags)
            if (i >= r.location && i < r.end()) return true;
        return false;
    };
    // Other tags and editions ("UNRATED.Extended.1080p") are no words of the title either.
    size_t lastWord = std::string::npos;
    for (size_t i = 0; i < end;) {
        if (!isWordByte(asText[i]) || inWordTag(i)) {
            ++i;
            continue;
        }
        size_t wordEnd = i;
        while (wordEnd < end && isWordByte(asText[wordEnd]) && !inWordTag(wordEnd)) ++wordEnd;
        if (!onlyTags(rules, asText.substr(i, wordEnd - i))) lastWord = i;
        i = wordEnd;
    }
    std::vector<RegularExpression::Range> inside;
    for (auto r : wordTags)
        if (r.end() <= end && (lastWord != std::string::npos ? r.location < lastWord : hardEnd)) inside.push_back(r);
    return inside;
}

// "Title - Other Title - Episode Title": the first part is the title, the second its
// alternative, unless the first is only a tag ("Fr - Title").
void splitAtDashes(Findings& f, const NameRules& rules, bool& split) {
    if (!f.title) return;
    std::string title = *f.title;
    for (std::string_view dash : {" - ", "--"}) {
        size_t at = title.find(dash);
        if (at == std::string::npos) continue;
        std::string a = nametext::tidied(title.substr(0, at));
        std::string b = nametext::tidied(title.substr(at + dash.size()));
        if (b.empty()) continue;
        if (a.empty() || onlyTags(rules, a)) {
            f.title = b;
            return splitAtDashes(f, rules, split);
        }
        size_t next = b.find(" - ");
        if (next != std::string::npos) b = nametext::tidied(b.substr(0, next));
        f.title = a;
        if (!f.alternativeTitle && !onlyTags(rules, b)) f.alternativeTitle = b;
        split = true;
        return;
    }
}

// "Simpsons, The" is "The Simpsons".
std::string withArticleInFront(const std::string& title) {
    for (std::string_view article : {", The", ", the"})
        if (title.size() > article.size() + 1 && title.compare(title.size() - article.size(), article.size(), article) == 0)
            return std::string(article.substr(2)) + " " + title.substr(0, title.size() - article.size());
    return title;
}

// A season and episode written as one number: "117" (1, 17), "0307", "2401" (24, 1).
bool readJoinedEpisode(std::string_view digits, Findings& f, const NameRules& rules) {
    if (!allDigits(digits) || (digits.size() != 3 && digits.size() != 4)) return false;
    int64_t value = std::stoll(std::string(digits));
    if (digits.size() == 4 && value >= rules.firstYear && value <= rules.lastYear) return false;
    int64_t season = value / 100, episode = value % 100;
    if (season < 1 || season > 40 || (digits.size() == 4 && episode > 40)) return false;
    f.season = season;
    f.episode = episode;
    return true;
}

// The rules on one name (normalised, separators as spaces, sites gone).
enum class Source { fileName, folder, fansubTitle };

Findings analyseText(const std::string& name, const NameRules& rules, Source source,
                     std::optional<int64_t> leadingNumber = std::nullopt, const FolderContext& context = {}) {
    const bool isFolder = source != Source::fileName;
    Findings f;
    std::string text = openedBrackets(name, rules);
    // The rules match a lower-cased copy that every mark goes into as well.
    std::string lower = asciiLowered(text);
    auto mark = [&](RegularExpression::Range r, char kind) {
        fill(text, r, kind);
        fill(lower, r, kind);
    };

    for (const auto& rule : rules.idRules) {
        auto m = rule.lowered.firstMatch(lower);
        if (!m) continue;
        auto value = m->text(text, 1);
        if (rule.integer) {
            if (auto n = nametext::number(value); n && *n > 0) f.extras.emplace(rule.key, NamePartValue(*n));
        } else {
            f.extras.emplace(rule.key, NamePartValue(lowercased(value)));
        }
        mark(m->range(), softMark);
    }
    // A collection's name before a film's number is no title: the title follows the number.
    for (const auto& p : rules.filmNumberLowered)
        if (auto m = p.firstMatch(lower)) mark({0, m->range().end()}, softMark);

    size_t tagAt = std::string::npos;
    std::vector<RegularExpression::Range> tagRanges;
    auto markTag = [&](RegularExpression::Range r) {
        tagAt = std::min(tagAt, r.location);
        tagRanges.push_back(r);
        mark(r, tagMark);
        f.releaseName = true;
    };
    for (const auto& p : rules.marksLowered)
        for (const auto& m : p.matches(lower, 16)) markTag(m.range());

    // The earliest episode marker of any rule; on a tie the rule listed first.
    std::optional<RegularExpression::Match> episode;
    const NameRule* episodeRule = nullptr;
    for (const auto& rule : rules.episodeRules) {
        auto m = rule.lowered.firstMatch(lower);
        if (m && (!episode || m->range().location < episode->range().location)) {
            episode = m;
            episodeRule = &rule;
        }
    }
    if (episode) {
        f.season = nametext::number(*episode, text, episodeRule->season);
        f.episode = nametext::number(*episode, text, episodeRule->episode);
        f.episodeEnd = nametext::number(*episode, text, episodeRule->episodeEnd);
        if (f.episodeEnd && f.episode && *f.episodeEnd <= *f.episode) f.episodeEnd.reset();
        mark(episode->range(), hardMark);
    }
    // A season written beside the episode's marker ("Temporada 2 [Cap 205]") is marked too.
    {
        std::optional<RegularExpression::Match> season;
        const NameRule* seasonRule = nullptr;
        for (const auto& rule : rules.seasonRules) {
            auto m = rule.lowered.firstMatch(lower);
            if (m && (!season || m->range().location < season->range().location)) {
                season = m;
                seasonRule = &rule;
            }
        }
        if (season) {
            if (!f.season) f.season = nametext::number(*season, text, seasonRule->season);
            mark(season->range(), hardMark);
        }
    }
    // A season numbered by its year ("1940x01", "S2014E18") also dates the show.
    if (f.season && *f.season >= rules.firstYear && *f.season <= rules.lastYear) f.year = f.season;

    for (const auto& rule : rules.resolutionRules) {
        for (const auto& m : rule.lowered.matches(lower, 4)) {
            std::string found = rule.fixed;
            if (found.empty()) {
                auto height = nametext::number(m, text, rule.height);
                if (!height || !rules.resolutionHeights.count(*height)) {
                    // A picture size of no standard height still ends the title.
                    if (m.groups.size() > 2 && m.range(2).found()) markTag(m.range());
                    continue;
                }
                std::string scan = rule.scan ? lowercased(m.text(text, size_t(rule.scan))) : "p";
                found = std::to_string(*height) + scan;
            }
            if (!f.resolution) f.resolution = found;
            markTag(m.range());
            break;
        }
    }
    // Tags that may also be words of the title are kept aside, with the text they covered.
    const std::string untagged = text, untaggedLower = lower;
    std::vector<RegularExpression::Range> wordTags;
    // The release tags are matched in lower case against a lower-cased copy: ICU's caseless
    // matching of a long alternation costs several times the plain one.
    for (const auto& p : rules.strongTagsLowered)
        for (const auto& m : p.matches(lower, 64)) {
            auto r = m.range();
            if (rules.titleWordTags.count(untaggedLower.substr(r.location, r.length))) wordTags.push_back(r);
            markTag(r);
        }
    for (const auto& p : rules.exactCaseTags)
        for (const auto& m : p.matches(text, 64)) markTag(m.range());
    if (!wordTags.empty()) {
        std::vector<RegularExpression::Range> titleWords = titleWordsAmongTags(text, untagged, wordTags, rules);
        for (auto r : titleWords)
            for (size_t i = r.location; i < r.end(); ++i) {
                text[i] = untagged[i];
                lower[i] = untaggedLower[i];
            }
        if (!titleWords.empty()) {
            auto restored = [&](RegularExpression::Range r) {
                for (auto t : titleWords)
                    if (t.location == r.location && t.length == r.length) return true;
                return false;
            };
            tagAt = std::string::npos;
            f.releaseName = false;
            for (auto r : tagRanges)
                if (!restored(r)) {
                    tagAt = std::min(tagAt, r.location);
                    f.releaseName = true;
                }
        }
    }

    // The year: a bracketed one after some title first, else the first plausible one after
    // some title that no other year follows directly ("2001 A Space Odyssey 1968", "1917 2019").
    auto plausible = [&](const RegularExpression::Match& m) {
        auto y = nametext::number(m, text, 1);
        return y && *y >= rules.firstYear && *y <= rules.lastYear && hasTextBefore(text, m.range().location);
    };
    std::optional<RegularExpression::Match> year;
    if (!f.year && !rules.yearPatternsLowered.empty())
        for (const auto& m : rules.yearPatternsLowered.front().matches(lower, 8))
            if (plausible(m)) {
                year = m;
                break;
            }
    if (!f.year && !year && rules.yearPatternsLowered.size() > 1) {
        auto all = rules.yearPatternsLowered[1].matches(lower, 16);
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
        f.year = nametext::number(*year, text, 1);
        mark(year->range(), hardMark);
        f.releaseName = true;
    }

    // The title: the first run of words between marks. Release tags before it are passed
    // over ("[h265] Fight Club", "HD 720p: Show"); an episode or year before it is not.
    std::string title;
    bool toTheEnd = false, endedByTag = false;
    size_t end = 0;
    for (size_t pos = 0;;) {
        size_t begin = pos;
        auto skippable = [&](char c) { return c == ' ' || c == softMark || c == tagMark || c == '-' || c == ':'; };
        while (begin < text.size() && skippable(text[begin])) ++begin;
        end = text.find_first_of(std::string{hardMark, softMark, tagMark}, begin);
        toTheEnd = end == std::string::npos;
        if (toTheEnd) end = text.size();
        endedByTag = !toTheEnd && text[end] == tagMark;
        title = nametext::tidied(text.substr(begin, end - begin));
        bool loneTag = tokens(title).size() == 1 && isTagWord(rules, title);
        if (!(title.empty() || loneTag) || toTheEnd || !endedByTag) break;
        // Only tags so far: the title may still follow them.
        bool leadingTags = true;
        for (size_t i = 0; i < end; ++i) leadingTags = leadingTags && text[i] != hardMark;
        if (!leadingTags) break;
        pos = end;
        title.clear();
    }
    if (tagAt != std::string::npos && !toTheEnd && end >= tagAt) endedByTag = true;
    // A subtitle's language and forced tags; only file names carry them.
    if (toTheEnd && source == Source::fileName) title = withoutTrailing(title, rules.subtitleTagWords);
    if (endedByTag) title = withoutTrailing(title, rules.weakTagWords);
    // Whatever is left after the marks is an episode title or noise; a lone weak tag is no title.
    if (tokens(title).size() == 1 && rules.weakTagWords.count(lowercased(title)) && !toTheEnd) title.clear();
    title = nametext::tidied(title);
    if (!title.empty()) f.title = title;
    bool split = false;
    splitAtDashes(f, rules, split);
    if (f.title) f.title = withArticleInFront(withoutTrailingTags(*f.title, rules));

    // A number after the title is its episode where nothing else gave one: "Show 05 Title",
    // "Show 13 HDTV", "Show 117 HDTV" (season 1, episode 17); not in a dated name, where it
    // belongs to the title ("Apollo 13 1995").
    if (!isFolder && !f.episode && !f.year && f.title) {
        auto words = tokens(*f.title);
        bool marked = !toTheEnd || split;
        for (size_t i = words.size(); i-- > 1;) {
            std::string w = words[i];
            // "07v4" (a second version), "13-16" (a run of episodes): the first number counts.
            if (w.size() >= 4 && w[2] == 'v' && allDigits(w.substr(3))) w = w.substr(0, 2);
            if (w.size() == 5 && w[2] == '-' && allDigits(w.substr(3))) w = w.substr(0, 2);
            if (!allDigits(w)) continue;
            bool last = i + 1 == words.size();
            if (w.size() == 2 && (w[0] == '0' || (last && marked))) f.episode = std::stoll(w);
            else if (last && !toTheEnd && readJoinedEpisode(w, f, rules)) {}
            else continue;
            f.title = joined(words, 0, i);
            break;
        }
    }
    // In a show's folder, a number ending the name after the show's name is the episode, whole
    // ("Show Name/Show Name 112", "Season 21/Show 1001"); in a season folder a number that starts
    // with the season is both ("Season 1/Show 112"), and so is one after an underscore.
    if (!isFolder && context.showFolder && !f.episode && !f.year && f.title && toTheEnd) {
        auto words = tokens(*f.title);
        const std::string& last = words.empty() ? std::string() : words.back();
        if (words.size() >= 2 && allDigits(last) && last.size() <= 4) {
            std::string before = joined(words, 0, words.size() - 1);
            bool afterShow = context.season || context.underscoreNumber ||
                             (!context.showName.empty() && foldedForSearch(before) == foldedForSearch(context.showName));
            if (afterShow) {
                std::string seasonDigits = context.season ? std::to_string(*context.season) : std::string();
                bool joinedWithSeason = !seasonDigits.empty() && last.size() == seasonDigits.size() + 2 &&
                                        last.compare(0, seasonDigits.size(), seasonDigits) == 0;
                if ((context.underscoreNumber || joinedWithSeason) && readJoinedEpisode(last, f, rules)) {
                    f.numberedInShowFolder = context.underscoreNumber;
                } else {
                    f.episode = std::stoll(last);
                }
                f.title = before;
            }
        }
    }
    // "Show 2014 208 HDTV": a joined number right after the year.
    if (!isFolder && !f.episode && year) {
        auto rest = tokens(text.substr(year->range().end()));
        if (!rest.empty()) readJoinedEpisode(rest.front(), f, rules);
    }
    // "Show (Minisodes) 01 Title": a numbered episode right after the title's bracket.
    if (!isFolder && !f.episode && !toTheEnd && text[end] == hardMark) {
        size_t after = end;
        while (after < text.size() && text[after] == hardMark) ++after;
        auto rest = tokens(text.substr(after));
        if (!rest.empty() && rest.front().size() == 2 && rest.front()[0] == '0' && allDigits(rest.front()))
            f.episode = std::stoll(rest.front());
    }
    if (!isFolder && !f.episode && !f.year && leadingNumber) f.episode = leadingNumber;
    // "The Office [401] Fun Run": a joined number in brackets after the title.
    if (!isFolder && !f.episode && f.title) {
        size_t open = name.find('[');
        if (open != std::string::npos && open > 0 && open + 5 <= name.size()) {
            size_t close = name.find(']', open);
            if (close != std::string::npos) readJoinedEpisode(std::string_view(name).substr(open + 1, close - open - 1), f, rules);
        }
    }

    // A bare number is an episode of the show its folders name ("Show/Season 1/05").
    // Outside a season's folder, a number with a year, a part or a release tag is a film's title
    // ("300 (2006)", "9.2009", "21 (2008) cd2").
    if (!isFolder && !f.episode && f.title && f.title->size() <= 4) {
        const std::string& t = *f.title;
        bool film = !context.season && t[0] != '0' && (f.year || f.releaseName);
        if (allDigits(t) && (t.size() <= 3 || t[0] == '0') && !film) {
            f.episode = nametext::number(t);
            f.title.reset();
        }
    }
    splitTitles(f);
    return f;
}

// "03-Criminal.Minds", "003. Show - Title", "003-004. Show", "(1)The Girl": a list number
// before the title is taken off it; it is the episode where nothing else gives one. A plain
// dot after it counts only in a name written with spaces ("300.Rise.of.an.Empire" keeps it).
std::optional<int64_t> takeLeadingNumber(std::string& name, bool spacedOnly, bool inShowFolder = false) {
    auto isLetter = [](unsigned char c) { return c >= 0x80 || std::isalpha(c); };
    size_t i = 0;
    bool bracketed = !name.empty() && name[0] == '(';
    if (bracketed) ++i;
    size_t digitsBegin = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    size_t digits = i - digitsBegin;
    if (digits == 0 || digits > 3) return std::nullopt;
    int64_t value = std::stoll(name.substr(digitsBegin, digits));
    size_t after = std::string::npos;
    if (bracketed) {
        if (i < name.size() && name[i] == ')') after = i + 1;
    } else if (digits >= 2) {
        size_t k = i;
        if (k + 1 < name.size() && name[k] == '-' && std::isdigit(static_cast<unsigned char>(name[k + 1]))) {
            ++k;
            while (k < name.size() && std::isdigit(static_cast<unsigned char>(name[k]))) ++k;
        }
        if (name.compare(k, 3, " - ") == 0) after = k + 3;
        else if (name.compare(k, 2, ". ") == 0) after = k + 2;
        else if (k + 1 < name.size() && name[k] == '-' && isLetter(name[k + 1])) after = k + 1;
        else if ((spacedOnly || inShowFolder) && k + 1 < name.size() && name[k] == ' ' && isLetter(name[k + 1]))
            after = k + 1;
        // In a show's folder "02.Episode Name" is numbered too; a dotted name keeps its number
        // ("21.Jump.Street").
        else if (inShowFolder && digits == 2 && k + 1 < name.size() && name[k] == '.' && isLetter(name[k + 1]) &&
                 name.find(' ') != std::string::npos)
            after = k + 1;
        else if (digits == 3 && k + 1 < name.size() && name[k] == '.' && isLetter(name[k + 1]) &&
                 name.find(' ') != std::string::npos)
            after = k + 1;
    }
    if (after == std::string::npos || after >= name.size()) return std::nullopt;
    while (after < name.size() && name[after] == ' ') ++after;
    if (after >= name.size() || !isLetter(name[after])) return std::nullopt;
    name = name.substr(after);
    return bracketed ? std::nullopt : std::optional<int64_t>(value);
}

// "4-12 - Title" in a show's folder: the season and episode before the episode's title.
std::optional<std::pair<int64_t, int64_t>> takeSeasonEpisodePrefix(std::string& name) {
    size_t i = 0;
    while (i < name.size() && i < 2 && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == 0 || i >= name.size() || name[i] != '-') return std::nullopt;
    size_t e = i + 1;
    while (e < name.size() && e - i - 1 < 3 && std::isdigit(static_cast<unsigned char>(name[e]))) ++e;
    if (e - i - 1 != 2 || name.compare(e, 3, " - ") != 0 || e + 3 >= name.size()) return std::nullopt;
    std::pair<int64_t, int64_t> numbers{std::stoll(name.substr(0, i)), std::stoll(name.substr(i + 1, 2))};
    if (numbers.first < 1) return std::nullopt;
    name = name.substr(e + 3);
    return numbers;
}

// A name written backwards ("...70E10S.5102.sregnesseM.ehT") reads forwards again.
std::string forwards(const std::string& name, const NameRules& rules) {
    for (unsigned char c : name)
        if (c >= 0x80) return name;
    std::string reversed(name.rbegin(), name.rend());
    // Only markers no forward name holds by chance: "S01E02" and "1080p".
    auto markers = [&](const std::string& text) {
        std::string spaced = nametext::separated(text);
        return rules.episodeRules.size() > 0 && rules.episodeRules.front().expression.hasMatch(spaced) ||
               (rules.resolutionRules.size() > 0 && rules.resolutionRules.front().expression.hasMatch(spaced));
    };
    return markers(reversed) && !markers(name) ? reversed : name;
}

// A name through the whole pipeline: normalised, sites removed, fansub form or the rules.
Findings analyseName(const std::string& raw, const NameRules& rules, Source source, FolderContext context = {}) {
    std::string name = withoutSites(nametext::normalised(raw), rules);
    std::optional<int64_t> leading;
    std::optional<std::pair<int64_t, int64_t>> seasonEpisode;
    if (context.showFolder && source == Source::fileName) {
        seasonEpisode = takeSeasonEpisodePrefix(name);
        size_t underscore = name.rfind('_');
        context.underscoreNumber = underscore != std::string::npos && underscore > 0 &&
                                   (name.size() - underscore - 1 == 3 || name.size() - underscore - 1 == 4) &&
                                   allDigits(std::string_view(name).substr(underscore + 1));
    }
    if (!seasonEpisode && (name.empty() || name.front() != '['))
        leading = takeLeadingNumber(name, false, context.showFolder && source == Source::fileName);
    name = nametext::separated(name);
    if (auto anime = parseAnimeName(name, rules)) {
        if (auto n = takeLeadingNumber(anime->title, true); n && !anime->episode) anime->episode = n;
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
        f.releaseName = true;
        return f;
    }
    Findings f = analyseText(name, rules, source, leading, context);
    if (seasonEpisode && !f.episode) {
        f.season = seasonEpisode->first;
        f.episode = seasonEpisode->second;
    }
    // What is left of a numbered name in a show's folder is the episode's title, not the show's.
    if (context.showFolder && (seasonEpisode || (leading && f.episode == leading))) f.numberedInShowFolder = true;
    if (f.numberedInShowFolder && !f.season && context.season) f.season = context.season;
    return f;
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
        if (auto m = p.firstMatch(folder)) return nametext::number(*m, folder, 1);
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

std::string tidiedFolder(const std::string& raw) {
    return nametext::tidied(nametext::separated(nametext::normalised(raw)));
}

FolderContext folderContext(const std::vector<std::string>& nearestFirst, const NameRules& rules,
                            FolderReading& reading) {
    FolderContext context;
    if (nearestFirst.empty()) return context;
    std::string parent = tidiedFolder(nearestFirst[0]);
    if (parent.empty()) return context;
    auto plainName = [&](size_t index) -> std::optional<std::string> {
        const std::string& raw = nearestFirst[index];
        std::string folder = tidiedFolder(raw);
        if (folder.empty() || rules.genericFolders.count(lowercased(folder)) || isMeaningless(folder, rules) ||
            seasonOfFolder(folder, rules))
            return std::nullopt;
        reading.index = index;
        reading.findings = analyseName(raw, rules, Source::folder);
        const Findings& named = *reading.findings;
        if (!named.title || named.year || named.releaseName || named.episode || named.season) return std::nullopt;
        return named.title;
    };
    if (auto season = seasonOfFolder(parent, rules)) {
        context.showFolder = true;
        context.season = season;
        if (nearestFirst.size() > 1)
            if (auto show = plainName(1)) context.showName = *show;
        return context;
    }
    if (auto show = plainName(0)) {
        context.showFolder = true;
        context.showName = *show;
    }
    return context;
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
        std::string path = nametext::repaired(filePath);
        // A name written with a Windows path ("D:\TV\Show\Season 1\Show - S01E02").
        if (size_t slash = name.rfind('\\'); slash != std::string::npos && slash + 1 < name.size()) {
            path += "/" + name.substr(0, slash);
            for (auto& c : path)
                if (c == '\\') c = '/';
            name = name.substr(slash + 1);
        }
        const std::vector<std::string> nearestFolders = folders(path, cleaned, rules);
        FolderReading reading;
        const FolderContext context = folderContext(nearestFolders, rules, reading);
        Findings f = analyseName(name, rules, Source::fileName, context);
        if (!f.releaseName && !f.episode && !f.season)
            if (std::string turned = forwards(name, rules); turned != name)
                f = analyseName(turned, rules, Source::fileName, context);
        // The show's folder names the show of a numbered episode; the name's words are its title.
        if (f.numberedInShowFolder && !context.showName.empty()) {
            f.title = context.showName;
            f.alternativeTitle.reset();
        }
        // "VTS_01_1", "00001", "movie": the whole name is a disc's or a tool's, numbers included.
        if (f.title && isMeaningless(nametext::tidied(nametext::separated(nametext::normalised(name))), rules)) {
            NameParts ids = std::move(f.extras);
            f = Findings{};
            f.extras = std::move(ids);
        }
        // A group's short form or a scrambled hash ("dmd-aw", "i-smwhr", "c48db7d2...") names
        // nothing: a release folder above it names the video.
        bool scrambled = false;
        if (!f.releaseName && !filePath.empty()) {
            std::string bare = withoutSites(nametext::normalised(name), rules);
            bool oneWord = bare.find_first_of(" .") == std::string::npos;
            bool lower = true;
            for (char c : bare) lower = lower && !(c >= 'A' && c <= 'Z');
            bool special = rules.specialNames.count(lowercased(bare)) > 0;
            scrambled = oneWord && !special && (lower || anyMatch(rules.scrambledNames, bare));
            if (!scrambled && !special && f.title && lower && tokens(*f.title).size() == 1 &&
                f.title->size() <= 5)
                scrambled = true;
        }
        bool titled = f.title && !isMeaningless(*f.title, rules);
        if (!titled) {
            f.title.reset();
            f.alternativeTitle.reset();
        }

        bool folderTitle = false;
        for (size_t index = 0; index < nearestFolders.size(); ++index) {
            const std::string& raw = nearestFolders[index];
            std::string folder = tidiedFolder(raw);
            if (folder.empty()) continue;
            if (auto season = seasonOfFolder(folder, rules)) {
                if (!f.season) f.season = season;
                continue;
            }
            // A disc's or the extras' folder lies inside the video's own; a library's folder
            // ("Temp", "Downloads", "TV") is above it, and what is above that names nothing.
            const std::string lowerFolder = lowercased(folder);
            if (rules.passThroughFolders.count(lowerFolder)) continue;
            if (rules.genericFolders.count(lowerFolder)) break;
            if (isMeaningless(folder, rules)) continue;
            // Folders above the one that named the video only lend their ids.
            if (folderTitle) {
                std::string lower = asciiLowered(folder);
                for (const auto& rule : rules.idRules)
                    if (auto m = rule.lowered.firstMatch(lower)) {
                        auto value = m->text(folder, 1);
                        if (!rule.integer) f.extras.emplace(rule.key, NamePartValue(lowercased(value)));
                        else if (auto n = nametext::number(value); n && *n > 0) f.extras.emplace(rule.key, NamePartValue(*n));
                    }
                continue;
            }
            Findings inFolder = reading.findings && reading.index == index ? std::move(*reading.findings)
                                                                          : analyseName(raw, rules, Source::folder);
            for (auto& [k, v] : inFolder.extras)
                if (k == "tmdbid" || k == "tvdbid" || k == "imdbid") f.extras.emplace(k, v);
            folderTitle = true;
            bool folderNamed = inFolder.title && !isMeaningless(*inFolder.title, rules);
            if (folderNamed && scrambled && inFolder.releaseName) {
                // Numbers in a scrambled name are no episode ("160725_02").
                NameParts ids = std::move(f.extras);
                f = Findings{};
                f.extras = std::move(ids);
                titled = false;
            }
            if (folderNamed && f.title && inFolder.releaseName) {
                // A file named like its release folder, less the year or the accents, or after
                // a group's prefix ("blow-how.to.be.single"): the folder's reading is fuller.
                std::string file = foldedForSearch(*f.title), dir = foldedForSearch(*inFolder.title);
                bool same = file == dir || (file.size() > dir.size() + 1 && file.ends_with(dir) &&
                                            std::string_view("- ").find(file[file.size() - dir.size() - 1]) != std::string_view::npos);
                if (same) {
                    f.title = inFolder.title;
                    f.alternativeTitle = inFolder.alternativeTitle;
                    if (!f.year) f.year = inFolder.year;
                }
            }
            if (!f.title && folderNamed) {
                f.title = inFolder.title;
                f.alternativeTitle = inFolder.alternativeTitle;
                if (!f.year) f.year = inFolder.year;
                if (scrambled || !titled) {
                    if (!f.episode && inFolder.episode) {
                        f.episode = inFolder.episode;
                        f.episodeEnd = inFolder.episodeEnd;
                    }
                    if (!f.season && f.episode) f.season = inFolder.season;
                }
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
