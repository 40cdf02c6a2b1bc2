#pragma once
// Whether a subtitle file belongs to a video, by their names (both without extension).

#include "Corvane_iOS/Model/TMDBRecords.h"

#include <functional>
#include <string>

// True when the names are equal ignoring case; when the subtitle's name is the video's name
// followed by a tag after a boundary (show.s01e02 + ".en"; "Episode 1" does not own
// "Episode 10.en"); or when the analysed titles (ignoring case), seasons and episodes agree.
bool fileNamesMatch(const std::string& videoName, const std::string& subtitleName);

// Turns a file name into its title, season and episode.
using FileNameAnalysis = std::function<FileNameExtractedMediaInfo(const std::string& fileName)>;
// The analysis fileNamesMatch uses; an empty function restores the built-in one.
void setFileNameAnalysis(FileNameAnalysis analysis);

// Stand-in for the file-name analyser until it lands: the title is the text before an
// "SxxEyy" mark (or the whole name), separators turned into spaces; season and episode come
// from the mark.
FileNameExtractedMediaInfo basicFileNameAnalysis(const std::string& fileName);
