/*
 * Gives listed records without an id a repeatable one and tells when two playlist entries are the
 * same.
 */
#include "Corvane_iOS/Database/ListedMediaItemFill.h"

#include <openssl/sha.h>

#include <algorithm>
#include <string>

UUID storedIdOf(const ListedMediaItem& r) {
    if (r.id) return *r.id;
    // An absent value writes a dash, so each field keeps its own line.
    auto optional = [](const auto& value, auto text) { return value ? text(*value) : std::string("-"); };
    auto number = [](int64_t v) { return std::to_string(v); };
    auto url = [](const URL& u) { return u.absoluteString(); };
    auto date = [](const Date& d) { return std::to_string(d.timeIntervalSinceReferenceDate()); };
    auto same = [](const std::string& s) { return s; };
    // Field order, separators and number formatting all feed the id; changing any of them gives
    // the same record a different id.
    const std::string content =
        r.mediaItemId.uuidString() + '\n' + rawValue(r.type) + '\n' + optional(r.tvTmdbId, number) + '\n' +
        optional(r.movieCollectionTmdbId, number) + '\n' + optional(r.backdropImage, url) + '\n' +
        optional(r.mediaItemPath, same) + '\n' + optional(r.cloudDriveFileID, same) + '\n' +
        optional(r.thumbnailImage, url) + '\n' + optional(r.createDate, date) + '\n' +
        optional(r.updateDate, date);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
    // SHA-1 yields 20 bytes, of which the first 16 are used.
    std::array<uint8_t, 16> bytes{};
    std::copy_n(digest, bytes.size(), bytes.begin());
    // Keeps the low four bits: 0xAB becomes 0x5B.
    bytes[6] = (bytes[6] & 0x0f) | 0x50; // name-based (version 5)
    bytes[8] = (bytes[8] & 0x3f) | 0x80;
    return UUID(bytes);
}

bool isSamePlaylistEntry(const PlaylistMediaItem& stored, const PlaylistMediaItem& other) {
    if (stored.id && other.id && *stored.id == *other.id) return true;
    // Differing ids don't rule out a match.
    return stored.type == other.type && stored.mediaItemId == other.mediaItemId;
}
