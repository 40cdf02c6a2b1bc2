#pragma once
// One library section of a Plex server, as the Plex client lists it. The client fills more;
// the records read only these.

#include <optional>
#include <string>
#include <string_view>

// The scanner of a section; the raw value is the scanner's name.
enum class PlexServerScanerType { TVShow, TVSeries, Movie, MovieScanner, Video, Photo, Music, MusicScanner };

std::string rawValue(PlexServerScanerType type);
std::optional<PlexServerScanerType> PlexServerScanerTypeFromRawValue(std::string_view raw);

struct PlexServerSection {
    std::string key;
    std::string title;
    std::optional<PlexServerScanerType> scannerType;
};
