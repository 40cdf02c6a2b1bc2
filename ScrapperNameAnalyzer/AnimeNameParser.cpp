/*
 * Splits a fansub name into bracketed and plain segments, then sorts them into group, title,
 * episode data and leftover text. The first segment gives the group or, when it holds just tags,
 * joins the leftovers. The title segment is chosen next, and the remaining segments are read
 * before the title is cut, because the cut depends on the episode, batch and extra already found
 * in them. The findings gather in one AnimeName passed by reference, and a name that is not in
 * this form yields nothing.
 */
#include "ScrapperNameAnalyzer/AnimeNameParser.h"

#include "ScrapperNameAnalyzer/NameText.h"

#include <vector>

namespace {

struct Segment {
    bool bracket;
    std::string text;
};

// "[Group] Title - 05 [1080p]" gives a bracket "Group", the plain text " Title - 05 " and a
// bracket "1080p". Blank plain text is dropped, while an empty bracket pair stays as an empty
// segment. A [ inside an open bracket, or a ] outside one, is kept as an ordinary character.
std::vector<Segment> segments(std::string_view name) {
    std::vector<Segment> out;
    std::string current;
    bool inBracket = false;
    for (char c : name) {
        if (c == '[' && !inBracket) {
            if (!nametext::tidied(current).empty()) out.push_back({false, current});
            current.clear();
            inBracket = true;
        } else if (c == ']' && inBracket) {
            out.push_back({true, nametext::tidied(current)});
            current.clear();
            inBracket = false;
        } else {
            current += c;
        }
    }
    // A bracket still open at the end of the name counts as a bracket, so a name cut short keeps
    // its last tag.
    if (!nametext::tidied(current).empty()) out.push_back({inBracket, nametext::tidied(current)});
    return out;
}

// Each pattern gets one try: its first match has to cover the text from the first byte to the
// last.
bool matchesWhole(const std::vector<RegularExpression>& patterns, std::string_view text) {
    for (const auto& p : patterns) {
        auto m = p.firstMatch(text);
        if (m && m->range().location == 0 && m->range().length == text.size()) return true;
    }
    return false;
}

bool isTagOnly(const NameRules& rules, const std::string& text) {
    // Matches are overwritten with spaces rather than erased, so the offsets of the matches still
    // to come stay right and the words around them do not join. Text that is empty to begin with
    // counts as tags only.
    std::string rest = text;
    for (const auto* list : {&rules.strongTags, &rules.weakTags, &rules.subtitleTags})
        for (const auto& p : *list)
            for (const auto& m : p.matches(rest))
                for (size_t i = m.range().location; i < m.range().end(); ++i) rest[i] = ' ';
    for (const auto& rule : rules.resolutionRules)
        for (const auto& m : rule.expression.matches(rest))
            for (size_t i = m.range().location; i < m.range().end(); ++i) rest[i] = ' ';
    return nametext::tidied(rest).empty();
}

// Reads one bracket's episode-like content into the name; false when it is none of them.
bool readMarker(const NameRules& rules, const std::string& text, AnimeName& anime) {
    for (const auto& p : rules.animeBracketEpisode)
        if (auto m = p.firstMatch(text); m && m->range().length == text.size()) {
            // The first episode number wins: a second numeric bracket is still consumed as a
            // marker but changes neither episode nor version.
            if (!anime.episode) {
                anime.episode = nametext::number(*m, text, 1);
                anime.version = nametext::number(*m, text, 2);
            }
            return true;
        }
    for (const auto& p : rules.animeBatch)
        if (auto m = p.firstMatch(text); m && m->range().location == 0) {
            anime.batch = true;
            return true;
        }
    for (const auto& p : rules.animeSpecial)
        if (auto m = p.firstMatch(text); m && m->range().location == 0) {
            // Season 0 marks a special. Its number comes from group 2, and an episode already
            // known is kept.
            anime.season = 0;
            if (!anime.episode) anime.episode = nametext::number(*m, text, 2);
            return true;
        }
    for (const auto& p : rules.animeCreditless)
        if (auto m = p.firstMatch(text); m && m->range().location == 0) {
            anime.extra = std::string(m->text(text));
            return true;
        }
    if (matchesWhole(rules.checksum, text)) {
        anime.checksum = text;
        return true;
    }
    return false;
}

// Cuts the title text at its episode marker (" - 05v2", a trailing number, OVA, NCOP, a
// batch range) and reads the marker.
std::string cutTitle(const NameRules& rules, const std::string& raw, AnimeName& anime, bool numberInBrackets) {
    // Tidied first: a trailing number must end the text, and the bracket after it left a space.
    const std::string text = nametext::tidied(raw);
    // npos is the largest size_t, so the first std::min takes any real position, and npos left at
    // the end means that no marker was found.
    size_t cut = std::string::npos;
    // Several markers may match, and the title ends at the leftmost. Each must start past byte 0,
    // or no title text would remain before it.
    auto earlier = [&](size_t at) { cut = std::min(cut, at); };
    for (const auto& p : rules.animeBatch)
        if (auto m = p.firstMatch(text); m && m->range().location > 0) {
            anime.batch = true;
            earlier(m->range().location);
        }
    for (const auto& p : rules.animeSpecial)
        if (auto m = p.firstMatch(text); m && m->range().location > 0) {
            anime.season = 0;
            if (!anime.episode) anime.episode = nametext::number(*m, text, 2);
            earlier(m->range().location);
        }
    for (const auto& p : rules.animeCreditless)
        if (auto m = p.firstMatch(text); m && m->range().location > 0) {
            anime.extra = std::string(m->text(text, 1));
            earlier(m->range().location);
        }
    // Batch or extra may also come from a bracket, since the brackets were read first; a number in
    // the title is then not taken as an episode.
    if (!anime.batch && !anime.extra) {
        for (size_t i = 0; i < rules.animeEpisodeRules.size(); ++i) {
            // A trailing bare number counts only when no bracket holds the episode: in
            // "Title Season 2 [01]" the 2 is the season's.
            if (i > 0 && (numberInBrackets || anime.episode)) break;
            const auto& rule = rules.animeEpisodeRules[i];
            auto m = rule.expression.firstMatch(text);
            if (!m || m->range().location == 0) continue;
            // Rule 0 runs even when a bracket gave the episode, and its number then replaces that
            // one; the later rules only fill in a missing episode.
            if (!anime.episode || i == 0) {
                anime.episode = nametext::number(*m, text, rule.episode);
                anime.version = nametext::number(*m, text, rule.version);
            }
            earlier(m->range().location);
            break;
        }
    }
    if (cut == std::string::npos) return nametext::tidied(text);
    // What follows the marker ("(1080p)", an episode title) is left for the other rules.
    anime.rest += " " + text.substr(cut);
    // If the marker in "Title - 05v2 (1080p)" matches from byte 5, rest has received " - 05v2
    // (1080p)" and the title is "Title".
    return nametext::tidied(text.substr(0, cut));
}

} // namespace

std::optional<AnimeName> parseAnimeName(std::string_view name, const NameRules& rules) {
    if (name.empty() || name.front() != '[') return std::nullopt;
    auto parts = segments(name);
    if (parts.size() < 2 || !parts.front().bracket) return std::nullopt;
    AnimeName anime;
    // "[1080p] Title (2020)": a first bracket of tags is no group.
    if (isTagOnly(rules, parts.front().text)) anime.rest = parts.front().text;
    else anime.group = parts.front().text;

    // Which bracket holds a plain episode number, before the title is cut.
    bool numberInBrackets = false;
    for (size_t i = 1; i < parts.size(); ++i)
        if (parts[i].bracket)
            for (const auto& p : rules.animeBracketEpisode)
                if (auto m = p.firstMatch(parts[i].text); m && m->range().length == parts[i].text.size())
                    numberInBrackets = true;

    // Index 0 is the group's segment, so 0 can stand for "no title found".
    size_t titleAt = 0;
    for (size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].bracket) {
            titleAt = i;
            break;
        }
    if (titleAt == 0) {
        // The all-bracket form: the title is the first bracket that is no marker and no tag.
        for (size_t i = 1; i < parts.size(); ++i) {
            // A throwaway object takes what readMarker writes, so testing a candidate leaves the
            // real result untouched.
            AnimeName probe;
            if (readMarker(rules, parts[i].text, probe) || isTagOnly(rules, parts[i].text)) continue;
            titleAt = i;
            break;
        }
    }
    if (titleAt == 0) return std::nullopt;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (i == titleAt) continue;
        if (!readMarker(rules, parts[i].text, anime)) anime.rest += " " + parts[i].text;
    }
    anime.title = cutTitle(rules, parts[titleAt].text, anime, numberInBrackets);
    // A title made of nothing but separators is empty after tidying, and the whole name is then
    // refused.
    if (anime.title.empty()) return std::nullopt;
    anime.rest = nametext::tidied(anime.rest);
    return anime;
}
