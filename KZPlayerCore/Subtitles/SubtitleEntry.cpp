/*
 * Builds timed cues, compares them and finds those due at a given time. The other constructors all
 * end in the one that takes a Render, with an image on its left side or a text on its right. A
 * list must pass through the sort before it is searched, because the search relies on ascending
 * start times to stop early.
 */
#include "KZPlayerCore/Subtitles/SubtitleEntry.h"

#include <algorithm>
#include <cmath>

namespace {

// Line feeds at the ends survive the trim. A text of nothing but spaces and tabs gives an empty
// string, so its cue counts as empty and clears the screen.
std::string cleanedText(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return {};
    size_t end = text.find_last_not_of(" \t");
    std::string out;
    out.reserve(end - begin + 1);
    for (char c : text.substr(begin, end - begin + 1))
        if (c != '\r') out += c;
    return out;
}

} // namespace

SubtitleEntry::SubtitleEntry(double from, double to, std::string_view text)
    : SubtitleEntry(from, to, Render::makeRight(SubtitleTextInfo{cleanedText(text), std::nullopt})) {}

SubtitleEntry::SubtitleEntry(double from, double to, std::string attributedText,
                             std::optional<TextAlignment> textAlignment)
    : SubtitleEntry(from, to, Render::makeRight(SubtitleTextInfo{std::move(attributedText), textAlignment})) {
}

SubtitleEntry::SubtitleEntry(double from, double to, SubtitleImageInfo image)
    : SubtitleEntry(from, to, Render::makeLeft(std::move(image))) {}

SubtitleEntry::SubtitleEntry(double fromTime, double toTime, Render render)
    : fromTime(fromTime), toTime(toTime), render(std::move(render)) {}

bool SubtitleEntry::isEmpty() const {
    auto text = render.right();
    return text && text->text.empty();
}

// Both ends count here, unlike in the comparison operator that takes a time: a cue from 1 to 3
// matches at exactly 1 and 3 here, but not there.
bool SubtitleEntry::isEqual(double time) const {
    return fromTime <= time && time <= toTime;
}

std::string SubtitleEntry::plainText() const {
    auto text = render.right();
    return text ? text->text : std::string();
}

bool SubtitleEntry::sameContent(const SubtitleEntry& other) const {
    return fromTime == other.fromTime && toTime == other.toTime && render == other.render;
}

bool operator==(const SubtitleEntry& a, const SubtitleEntry& b) {
    return a.fromTime == b.fromTime && a.toTime == b.toTime;
}

bool operator<(const SubtitleEntry& a, const SubtitleEntry& b) {
    return a.fromTime < b.fromTime;
}

bool operator==(const SubtitleEntry& entry, double time) {
    return entry.fromTime < time && time < entry.toTime;
}

bool operator<(const SubtitleEntry& entry, double time) {
    return entry.fromTime < time;
}

SubtitleEntries sortSubtitleEntries(SubtitleEntries entries) {
    // Stable: cues that start together keep the order the file gives them. A cue without a
    // start time goes last.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // A plain < is false both ways for NaN, which would make such a cue equivalent to every
        // other and break the strict weak ordering std::stable_sort requires.
        if (std::isnan(a->fromTime)) return false;
        if (std::isnan(b->fromTime)) return true;
        return a->fromTime < b->fromTime;
    });
    return entries;
}

SubtitleEntries searchSubtitleEntries(const SubtitleEntries& sorted, double time) {
    SubtitleEntries found;
    for (const auto& entry : sorted) {
        // With cues 1–4, 2–3 and 5–6 and time 2.5, the first two are found and the third ends the
        // walk. Entries must not be null.
        if (entry->fromTime > time) break;
        if (*entry == time) found.push_back(entry);
    }
    return found;
}
