#pragma once
// Whether a subtitle file belongs to a video, by their names (both without extension).

#include <string>

// True when the names are equal ignoring case; when the subtitle's name is the video's name
// followed by a tag after a boundary (show.s01e02 + ".en"; "Episode 1" does not own
// "Episode 10.en"); or when the name analyser finds the same title (ignoring case), season and
// episode in both. A name in which it finds no title matches only by its text.
bool fileNamesMatch(const std::string& videoName, const std::string& subtitleName);
