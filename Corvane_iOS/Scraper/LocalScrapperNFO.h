#pragma once
// NFO side files: reading one from its local copy, and the four readers that turn a parsed
// document into a show, season, episode or movie record.
//
// NFOs come from shares and drives, so they are outside input: a file above kMaxNFOBytes is not
// read, no DTD or external entity is ever loaded, and only the predefined entities and
// character references expand. The text is read as UTF-8 (a byte-order mark honoured, UTF-16
// too), or in the encoding its XML declaration names, converted through iconv.
//
// Pure functions of their input and the clock; any thread.

#include "ArdoFileProvider/Core/XMLDocument.h"
#include "Corvane_iOS/Model/LocalMovieInfo.h"
#include "Corvane_iOS/Model/LocalTVEpisodeInfo.h"
#include "Corvane_iOS/Model/LocalTVInfo.h"
#include "Corvane_iOS/Model/LocalTVSeasonInfo.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

inline constexpr size_t kMaxNFOBytes = 4 * 1024 * 1024;

// A parsed NFO: its top-level elements (those read before an error, for a cut-short file).
struct NFODocument {
    std::vector<XMLElement> topLevel;
    // The first top-level element, which names the document's kind.
    std::optional<XMLElement> root() const;
};

// The NFO's bytes converted to UTF-8; none when the encoding is unknown or the bytes do not
// fit it.
std::optional<std::string> nfoTextAsUTF8(const std::string& bytes);
// Parses a UTF-8 NFO text.
NFODocument parseNFO(const std::string& utf8Text);
// Reads and parses the file at `path`; none when it cannot be read, is too large or its
// encoding cannot be read.
std::optional<NFODocument> readNFODocument(const std::string& path);

// The readers; each looks up its own root element ("tvshow", "season", "episodedetails",
// "movie") among the top-level elements and gives a record with a new id, or none when the
// document lacks what the record needs.
std::optional<LocalTVInfo> localTVInfoFromXML(const NFODocument& xml);
std::optional<LocalTVSeasonInfo> localTVSeasonInfoFromXML(const NFODocument& xml);
std::optional<LocalTVEpisodeInfo> localTVEpisodeInfoFromXML(const NFODocument& xml);
std::optional<LocalMovieInfo> localMovieInfoFromXML(const NFODocument& xml);
