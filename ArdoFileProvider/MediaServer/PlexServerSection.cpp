/*
 * Converts scanner kinds to their names and back with one linear scan of a shared table, so a new
 * row serves both directions at once.
 */
#include "ArdoFileProvider/MediaServer/PlexServerSection.h"

#include <utility>

namespace {

constexpr std::pair<PlexServerScanerType, std::string_view> scannerNames[] = {
    {PlexServerScanerType::TVShow, "Plex TV Series"},
    {PlexServerScanerType::TVSeries, "Plex Series Scanner"},
    {PlexServerScanerType::Movie, "Plex Movie"},
    {PlexServerScanerType::MovieScanner, "Plex Movie Scanner"},
    {PlexServerScanerType::Video, "Plex Video Files Scanner"},
    {PlexServerScanerType::Photo, "Plex Photo Scanner"},
    {PlexServerScanerType::Music, "Plex Music"},
    {PlexServerScanerType::MusicScanner, "Plex Music Scanner"},
};

} // namespace

std::string rawValue(PlexServerScanerType type) {
    for (auto [t, name] : scannerNames)
        if (t == type) return std::string(name);
    // Reached only by a value that has no row in the table.
    return {};
}

std::optional<PlexServerScanerType> PlexServerScanerTypeFromRawValue(std::string_view raw) {
    for (auto [t, name] : scannerNames)
        if (name == raw) return t;
    // The match is exact, letter case included; "plex movie" gives none.
    return std::nullopt;
}
