#include "KZPlayerCore/Subtitles/SubtitleEntry.h"

#include <algorithm>
#include <cmath>

std::vector<SubtitleEntry> sortSubtitleEntries(std::vector<SubtitleEntry> entries) {
    // Stable: cues that start together keep the order the file gives them (a merge sort that
    // took the right run first on ties reversed them). A cue without a start time goes last.
    std::stable_sort(entries.begin(), entries.end(), [](const SubtitleEntry& a, const SubtitleEntry& b) {
        if (std::isnan(a.fromTime)) return false;
        if (std::isnan(b.fromTime)) return true;
        return a.fromTime < b.fromTime;
    });
    return entries;
}
