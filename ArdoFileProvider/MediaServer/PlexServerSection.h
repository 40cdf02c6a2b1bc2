#pragma once
// One library section of a Plex server, as the Plex client lists it.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scanner of a section; the raw value is the scanner's name.
enum class PlexServerScanerType { TVShow, TVSeries, Movie, MovieScanner, Video, Photo, Music, MusicScanner };

std::string rawValue(PlexServerScanerType type);
std::optional<PlexServerScanerType> PlexServerScanerTypeFromRawValue(std::string_view raw);

struct PlexServerSection {
    std::string key;
    std::string uuid;
    std::optional<PlexServerScanerType> scannerType; // absent for a scanner of no known kind
    std::string title;
    std::optional<std::string> type;
    std::optional<std::string> agent;
    std::optional<std::string> language;
    std::optional<bool> allowSync;
    std::optional<bool> filters;
    std::optional<bool> refreshing;
    std::optional<bool> content;
    std::optional<bool> directory;
    std::optional<int64_t> hidden;

    // One object of a section list; none without a text "key", "uuid" or "scanner".
    static std::optional<PlexServerSection> fromDictionary(const nlohmann::json& dictionary);
    bool operator==(const PlexServerSection&) const = default;
};
