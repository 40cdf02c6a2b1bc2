#pragma once
// List differences the stores use to add only what is not stored yet. Pure; any thread.

#include <algorithm>
#include <vector>

// The candidates that equal no saved element and no earlier kept candidate, in candidate order
// (a legacy list may carry one record twice).
template <class Record>
std::vector<Record> unsavedRecords(const std::vector<Record>& candidates, const std::vector<Record>& saved) {
    std::vector<Record> kept;
    for (const auto& candidate : candidates) {
        if (std::find(saved.begin(), saved.end(), candidate) != saved.end()) continue;
        if (std::find(kept.begin(), kept.end(), candidate) != kept.end()) continue;
        kept.push_back(candidate);
    }
    return kept;
}

struct FileSource;
std::vector<FileSource> unsavedFileSources(const std::vector<FileSource>& candidates,
                                           const std::vector<FileSource>& saved);
