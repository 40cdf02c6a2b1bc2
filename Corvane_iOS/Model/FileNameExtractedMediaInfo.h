#pragma once
// What the name analyser found in one video's file name and path, as a typed record, and
// whether it is good enough to look the file up by name. A value, in memory only.

#include "Corvane_iOS/Model/MediaType.h"
#include "ScrapperNameAnalyzer/NamePartValue.h"

#include <cstdint>
#include <optional>
#include <string>

struct FileNameExtractedMediaInfo {
    std::optional<std::string> fileName; // the analyser's trimmed name ("file_name")
    std::optional<std::string> filePath; // as the caller passed it
    std::optional<std::string> title;
    std::optional<std::string> alternativeTitle;
    std::optional<int64_t> year;
    std::optional<std::string> resolution;
    std::optional<int64_t> season;
    std::optional<int64_t> episode;
    // Never found in a name: the scrape-answer handling sets it on its own copy.
    std::optional<int64_t> relatedTmdbTVID;
    // TV when both season and episode are present, else Movie.
    MediaType mediaType = MediaType::Movie;
    std::optional<int64_t> tmdbid;

    FileNameExtractedMediaInfo() = default;
    // Reads each field from its key, exactly: a value of another kind (the text "2019" as a
    // year, a number as a title) is an absent field, never converted. Other keys are ignored.
    FileNameExtractedMediaInfo(const NameParts& parts, const std::optional<std::string>& filePath);

    // Analyses the name with an analyser of its own (any thread may call this). None when
    // the name is blank (white space and line breaks only).
    static std::optional<FileNameExtractedMediaInfo> fromFileName(const std::string& fileName,
                                                                  const std::string& filePath);

    // Whether the name may be used to look the file up: a TMDB id in the name always may;
    // otherwise it needs a file name and a title that is not one of the special names (demo,
    // screen, sample; whole text, ignoring case), which is logged as an error on every read.
    bool isAllowed() const;

    // One line for logs: the present fields, in declared order.
    std::string description() const;
};
