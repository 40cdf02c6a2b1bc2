#pragma once
// Subtitle files the classic engine reads in place of others: a styled script given the header
// the engine needs (the user's own file is never written), and a media server's subtitle fetched
// with the app's session (the engine never holds the server's token). Each copy lives in a folder
// of its own under Library/Caches for as long as the play it was made for; the owner clears them
// when the play ends, and what a crash left behind goes at the next start of a player.
//
// The engine names a track by the file it read; shownAs() gives the name the app knows the track
// by (the user's file, or the server's link without its token). Main queue.

#include "Platform/Foundation/Data.h"

#include <map>
#include <optional>
#include <string>

class SubtitleCopies {
public:
    SubtitleCopies() = default;
    ~SubtitleCopies(); // clear()
    SubtitleCopies(const SubtitleCopies&) = delete;
    SubtitleCopies& operator=(const SubtitleCopies&) = delete;

    // Writes `bytes` as a new copy named after `fileName` (its last component, for the engine's
    // format guess by extension) and returns the copy's path; none when it cannot be written.
    std::optional<std::string> store(const Data& bytes, const std::string& fileName, const std::string& shownAs);
    // The name the app knows the engine's file by: the original for a copy, else `engineName`.
    std::string shownAs(const std::string& engineName) const;
    // The copy made for `shownAs`, if one was made in this play.
    std::optional<std::string> copyOf(const std::string& shownAs) const;
    // Removes every copy of the play.
    void clear();

    // Library/Caches/<folder> holding one folder per player's copies.
    static std::string rootFolder();

private:
    std::optional<std::string> folder_;
    std::map<std::string, std::string> shownAs_; // copy path -> original name
    unsigned next_ = 0;
};
