#pragma once
// One timed cue, an image or a text. Entries are shared objects: the overlay tells them apart
// by identity, while equality compares only their times.
//
// `toTime` is +infinity for a cue that lasts until the next change. An empty text cue is the
// signal that the screen is to be cleared.

#include "KZPlayerCore/Core/Either.h"
#include "KZPlayerCore/Subtitles/SubtitleImageInfo.h"
#include "KZPlayerCore/Subtitles/SubtitleTextInfo.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class SubtitleEntry {
public:
    using Render = Either<SubtitleImageInfo, SubtitleTextInfo>;

    // The text is trimmed of spaces and tabs at both ends and every carriage return is
    // removed; no alignment.
    SubtitleEntry(double from, double to, std::string_view text);
    SubtitleEntry(double from, double to, std::string attributedText,
                  std::optional<TextAlignment> textAlignment);
    SubtitleEntry(double from, double to, SubtitleImageInfo image);
    SubtitleEntry(double fromTime, double toTime, Render render);

    static std::shared_ptr<SubtitleEntry> text(double from, double to, std::string_view text) {
        return std::make_shared<SubtitleEntry>(from, to, text);
    }
    static std::shared_ptr<SubtitleEntry> image(double from, double to, SubtitleImageInfo image) {
        return std::make_shared<SubtitleEntry>(from, to, std::move(image));
    }

    double fromTime = 0;
    double toTime = 0;
    Render render;

    // A text cue with an empty string; an image cue never is.
    bool isEmpty() const;
    // fromTime <= time <= toTime.
    bool isEqual(double time) const;
    // The cue itself (render(size:)); the size plays no part.
    const SubtitleEntry& rendered(CGSize) const { return *this; }
    // The text of a text cue, empty for an image cue.
    std::string plainText() const;
    // Same times and same content (text and alignment, or the same image at the same place).
    bool sameContent(const SubtitleEntry& other) const;
};

// Equality of two cues: equal start and end; the content is not compared.
bool operator==(const SubtitleEntry& a, const SubtitleEntry& b);
// Ordering of two cues: by start.
bool operator<(const SubtitleEntry& a, const SubtitleEntry& b);
// A cue "equals" a time strictly inside it: fromTime < time < toTime.
bool operator==(const SubtitleEntry& entry, double time);
// A cue is "less" than a time it starts before.
bool operator<(const SubtitleEntry& entry, double time);

using SubtitleEntries = std::vector<std::shared_ptr<SubtitleEntry>>;

// The cues ordered by `fromTime`; cues with equal start times keep their order (stable).
SubtitleEntries sortSubtitleEntries(SubtitleEntries entries);

// The cues of a list sorted by start that show at `time` (fromTime < time < toTime), in list
// order; the walk stops at the first cue that starts after the time.
SubtitleEntries searchSubtitleEntries(const SubtitleEntries& sorted, double time);
