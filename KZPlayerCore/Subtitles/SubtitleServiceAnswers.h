#pragma once
// What the online subtitle services answer, read into plain values. Any shape other than the
// one described reads as "nothing found", never as an error of the app.

#include "Platform/Foundation/URL.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// OpenSubtitles, REST version 1.
struct OpenSubtitlesFile {
    int64_t fileID = 0;
    int16_t voteScore = 0;
};
struct OpenSubtitlesSearch {
    size_t hitCount = 0; // every hit of the answer, examined or not
    std::vector<OpenSubtitlesFile> files;
};
// The files of the first `examined` hits; none unless the answer is an object whose "data" is
// an array of objects.
std::optional<OpenSubtitlesSearch> openSubtitlesSearch(const nlohmann::json& answer, size_t examined);
// A hit's "ratings" as a vote score: ×10, rounded, limited to the 16-bit range; 0 when absent
// or not a number.
int16_t openSubtitlesVoteScore(const nlohmann::json& ratings);
struct OpenSubtitlesLink {
    std::string fileName;
    URL link;
};
// The "link" and "file_name" of a download answer.
std::optional<OpenSubtitlesLink> openSubtitlesLink(const nlohmann::json& answer);

// assrt.
struct AssrtHit {
    std::string id;
    int16_t voteScore = 0;
    std::string releaseSite;
};
// The status of an answer that refuses (a status other than 0).
std::optional<long> assrtRefusal(const nlohmann::json& answer);
// Of the `examined` best-voted hits of a search answer, those with an id and a whole score.
std::vector<AssrtHit> assrtSearchHits(const nlohmann::json& answer, size_t examined);
struct AssrtFile {
    std::string link;
    std::string name;
    URL url;
    std::string size;
};
// The files of a detail answer's first release whose name `supported` takes.
std::vector<AssrtFile> assrtDetailFiles(const nlohmann::json& answer,
                                        const std::function<bool(const std::string&)>& supported);
