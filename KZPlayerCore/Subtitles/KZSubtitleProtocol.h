#pragma once
// Something that yields the cues to show at a media time: a libass renderer, a parsed file, an
// embedded stream, a list of cues.

#include "KZPlayerCore/Subtitles/SubtitleEntry.h"
#include "Platform/UIKit/CGGeometry.h"

#include <functional>

class KZSubtitleProtocol {
public:
    using SearchCompletion = std::function<void(SubtitleEntries)>;

    virtual ~KZSubtitleProtocol() = default;
    // Completes exactly once, possibly on another thread, with the cues for `time` seconds laid
    // out for a view of `size` points; never fails (nothing to show is an empty list).
    virtual void search(double time, CGSize size, SearchCompletion completion) = 0;
};

// A list of cues sorted by start, searched as searchSubtitleEntries does; the size is ignored.
// Immutable after creation, so any thread may search it.
class SubtitleEntryList : public KZSubtitleProtocol {
public:
    explicit SubtitleEntryList(SubtitleEntries sorted) : entries_(std::move(sorted)) {}

    const SubtitleEntries& entries() const { return entries_; }
    SubtitleEntries search(double time) const { return searchSubtitleEntries(entries_, time); }
    void search(double time, CGSize, SearchCompletion completion) override { completion(search(time)); }

private:
    SubtitleEntries entries_;
};
