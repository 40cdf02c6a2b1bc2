#pragma once
// One libass library, renderer and track: renders an ASS script (or SubRip/WebVTT converted to
// one, or an embedded text stream's events) into one positioned image per change.
//
// Every operation runs on the parser's own serial queue, in the order it was called: a
// stream's header, its events and its flushes reach libass in decoding order, and libass
// handles are only touched there. Calls return at once; search() completes on that queue.

#include "KZPlayerCore/Output/ColorRange.h"
#include "KZPlayerCore/Subtitles/AttachedFonts.h"
#include "KZPlayerCore/Subtitles/KZSubtitleProtocol.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DispatchQueue;

class LibASSParser : public KZSubtitleProtocol, public std::enable_shared_from_this<LibASSParser> {
public:
    // `content`: a whole script (an external file); none starts an empty track that a stream
    // fills with subtitle(header:) and add(). `colorRange` is kept for callers and not used.
    // `languageCode` "unk" (external files) registers the fonts folder first. `attachedFonts`:
    // the container's fonts, which the script may name.
    static std::shared_ptr<LibASSParser> make(const std::optional<std::string>& content,
                                              ColorRange colorRange,
                                              const std::optional<std::string>& languageCode,
                                              const std::shared_ptr<const AttachedFonts>& attachedFonts = nullptr);
    ~LibASSParser() override;

    // The codec private data of a text stream (its script header).
    void subtitle(const std::string& header);
    // One event line with its start and duration in milliseconds.
    void add(const std::string& subtitle, int64_t start, int64_t duration);
    // Drops every event of the track.
    void flush();

    // The image of `time` laid out for a view of `size` points: one image cue from `time` to
    // +infinity when libass drew something new, one empty text cue when the screen went blank,
    // nothing when nothing changed (the caller keeps what it shows).
    void search(double time, CGSize size, SearchCompletion completion) override;

    // False when libass could not read the script given at creation.
    bool hasTrack() const;
    // How many pictures the parser has composited so far: one for each search at which libass
    // said the picture changed (or after a jump), none for the others.
    uint64_t composedImages() const;
    // Returns after everything queued so far has run (tests and shutdown).
    void waitUntilIdle() const;

    // The font files of `directory` (recursively, hidden ones included) whose lower-cased
    // extension is ttc, ttf or otf.
    static std::vector<std::string> fontFiles(const std::string& directory);

private:
    LibASSParser();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<DispatchQueue> queue_;
};
