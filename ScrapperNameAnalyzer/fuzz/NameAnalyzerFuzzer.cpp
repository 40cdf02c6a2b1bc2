// File and folder names come from servers: any bytes, split at the first NUL into a name and a
// path, give an answer with "file_name" (the trimmed name, as text), with the kinds the record
// reads, and never a crash or a hang.
#include "ScrapperNameAnalyzer/ScrapperNameAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string name = input.substr(0, split);
    std::string path = split == std::string::npos ? std::string() : input.substr(split + 1);
    NameParts parts = ScrapperNameAnalyzer().analyze(name, path);
    auto fileName = parts.find("file_name");
    if (fileName == parts.end() || !fileName->second.isText()) abort();
    for (const char* key : {"title", "alternative_title", "resolution"})
        if (parts.count(key) && (!parts.at(key).isText() || parts.at(key).text().empty())) abort();
    for (const char* key : {"year", "season", "episode", "tmdbid"})
        if (parts.count(key) && !parts.at(key).isInteger()) abort();
    if (parts.count("related_tmdb_tv_id")) abort();
    return 0;
}
