#pragma once

#include "NamePartValue.h"

#include <string>

// Finds what a video's file and folder names say: title, alternative title, year, season,
// episode, resolution and id tags. Safe to use from any thread.
class ScrapperNameAnalyzer {
public:
    ScrapperNameAnalyzer();  // cheap: shares the compiled rules read-only
    NameParts analyze(const std::string& fileName, const std::string& filePath) const;  // never throws
};
