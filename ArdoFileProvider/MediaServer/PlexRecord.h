#pragma once
// The members of a Plex metadata object that the item mapping reads, and the flat record a
// page's one-pass reader fills with them instead of a JSON tree. The mapping reads a record
// and a parsed JSON object through the same accessors, so both give the same item: a member
// of another JSON kind than the one asked for counts as absent, a repeated member's last value
// counts, and the record keeps of the other members only what the tag lists look at.

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// clang-format off
// Members with a value of their own.
#define MEDIA_SERVER_PLEX_VALUE_KEYS(X) \
    X(ratingKey, "ratingKey") X(id, "id") X(key, "key") X(title, "title") X(tag, "tag") \
    X(guid, "guid") X(parentGuid, "parentGuid") X(playlistItemID, "playlistItemID") \
    X(originalTitle, "originalTitle") X(parentKey, "parentKey") \
    X(librarySectionKey, "librarySectionKey") X(librarySectionTitle, "librarySectionTitle") \
    X(year, "year") X(duration, "duration") X(type, "type") X(tagType, "tagType") \
    X(viewCount, "viewCount") X(leafCount, "leafCount") X(viewedLeafCount, "viewedLeafCount") \
    X(grandparentTitle, "grandparentTitle") X(parentTitle, "parentTitle") \
    X(grandparentRatingKey, "grandparentRatingKey") X(parentRatingKey, "parentRatingKey") \
    X(index, "index") X(parentIndex, "parentIndex") X(childCount, "childCount") \
    X(minYear, "minYear") X(maxYear, "maxYear") X(addedAt, "addedAt") X(updatedAt, "updatedAt") \
    X(lastViewedAt, "lastViewedAt") X(tagline, "tagline") X(contentRating, "contentRating") \
    X(rating, "rating") X(audienceRating, "audienceRating") X(art, "art") \
    X(grandparentThumb, "grandparentThumb") X(thumb, "thumb") X(composite, "composite") \
    X(summary, "summary") X(viewOffset, "viewOffset") X(librarySectionID, "librarySectionID") \
    X(role, "role") X(tagKey, "tagKey") X(endTimeOffset, "endTimeOffset") \
    X(startTimeOffset, "startTimeOffset") X(videoResolution, "videoResolution") \
    X(bitrate, "bitrate") X(container, "container") X(file, "file") X(size, "size") \
    X(codec, "codec") X(languageCode, "languageCode") X(displayTitle, "displayTitle") \
    X(language, "language") X(audioChannelLayout, "audioChannelLayout") X(channels, "channels") \
    X(samplingRate, "samplingRate") X(bitDepth, "bitDepth") X(refFrames, "refFrames") \
    X(default_, "default") X(forced, "forced") X(height, "height") X(width, "width") \
    X(frameRate, "frameRate") X(colorPrimaries, "colorPrimaries") X(colorRange, "colorRange") \
    X(colorSpace, "colorSpace") X(colorTrc, "colorTrc") X(profile, "profile") X(level, "level") \
    X(streamType, "streamType") X(chromaSubsampling, "chromaSubsampling") \
    X(chromaLocation, "chromaLocation") X(scanType, "scanType")
// Members holding a list of objects.
#define MEDIA_SERVER_PLEX_LIST_KEYS(X) \
    X(Country, "Country") X(Genre, "Genre") X(Director, "Director") X(Role, "Role") \
    X(Media, "Media") X(Marker, "Marker") X(Part, "Part") X(Stream, "Stream")
// clang-format on

enum class PlexKey : uint8_t {
#define MEDIA_SERVER_PLEX_KEY(name, text) name,
    MEDIA_SERVER_PLEX_VALUE_KEYS(MEDIA_SERVER_PLEX_KEY) MEDIA_SERVER_PLEX_LIST_KEYS(MEDIA_SERVER_PLEX_KEY)
#undef MEDIA_SERVER_PLEX_KEY
        count
};
inline constexpr PlexKey firstPlexListKey = PlexKey::Country;
inline constexpr std::size_t plexKeyCount = static_cast<std::size_t>(PlexKey::count);

inline constexpr const char* plexKeyNames[plexKeyCount] = {
#define MEDIA_SERVER_PLEX_KEY(name, text) text,
    MEDIA_SERVER_PLEX_VALUE_KEYS(MEDIA_SERVER_PLEX_KEY) MEDIA_SERVER_PLEX_LIST_KEYS(MEDIA_SERVER_PLEX_KEY)
#undef MEDIA_SERVER_PLEX_KEY
};

inline const char* plexKeyName(PlexKey key) {
    return plexKeyNames[static_cast<std::size_t>(key)];
}
inline bool isPlexListKey(PlexKey key) {
    return key >= firstPlexListKey;
}
// None for a member the mapping does not read.
std::optional<PlexKey> plexKeyNamed(std::string_view name);

// One JSON value as the mapping reads it: a scalar, or "other" for a container.
struct PlexValue {
    enum class Kind : uint8_t { null, boolean, integer, natural, real, text, other };
    Kind kind = Kind::null;
    bool flag = false;
    int64_t whole = 0;
    uint64_t natural = 0;
    double real = 0;
    std::string text;
};

struct PlexRecord;

// A list member: whether it was an array, whether every entry was an object, and the object
// entries in order.
struct PlexRecordList {
    bool isArray = false;
    bool onlyObjects = true;
    std::span<const PlexRecord> entries() const;
    PlexRecord& addEntry();
    void clear();

private:
    std::vector<PlexRecord> entries_; // the first count_ are in use; the rest keep their storage
    std::size_t count_ = 0;
};

struct PlexRecord {
    PlexRecord() { slot_.fill(0); }
    // Empties the record for another object; its storage stays for the next one.
    void clear();
    const PlexValue* value(PlexKey key) const;
    const PlexRecordList* list(PlexKey key) const;
    // The slot of a member just read, emptied: a repeated member replaces the earlier value.
    PlexValue& setValue(PlexKey key);
    PlexRecordList& setList(PlexKey key);

    // Every member read, whether the mapping reads it or not ({} is an empty entry).
    std::size_t members = 0;
    // Entries of a list whose values must all be text keep the kind of each member, by name.
    bool keepsMemberKinds = false;
    void noteMember(std::string_view name, bool isText);
    bool onlyTextMembers() const;

private:
    std::array<uint8_t, plexKeyCount> slot_; // 0 when absent, else index + 1 into values_ or lists_
    std::vector<PlexValue> values_;
    std::size_t valueCount_ = 0;
    std::vector<PlexRecordList> lists_;
    std::size_t listCount_ = 0;
    std::vector<std::pair<std::string, bool>> memberKinds_;
};

inline const PlexValue* PlexRecord::value(PlexKey key) const {
    auto at = slot_[static_cast<std::size_t>(key)];
    return at && !isPlexListKey(key) ? &values_[at - 1] : nullptr;
}

inline const PlexRecordList* PlexRecord::list(PlexKey key) const {
    auto at = slot_[static_cast<std::size_t>(key)];
    return at && isPlexListKey(key) ? &lists_[at - 1] : nullptr;
}

inline std::span<const PlexRecord> PlexRecordList::entries() const {
    return std::span<const PlexRecord>(entries_.data(), count_);
}

// The accessors the mapping is written with, for a record and for a parsed object.
namespace PlexFields {

std::optional<std::string> text(const PlexRecord& o, PlexKey key);
// The same text without a copy, for a value that is only compared or encoded; it lives as long
// as the record (or object) and its member.
std::optional<std::string_view> textView(const PlexRecord& o, PlexKey key);
std::optional<int64_t> integer(const PlexRecord& o, PlexKey key);
std::optional<double> number(const PlexRecord& o, PlexKey key);
std::optional<bool> boolean(const PlexRecord& o, PlexKey key);
bool isArray(const PlexRecord& o, PlexKey key);
std::span<const PlexRecord> objects(const PlexRecord& o, PlexKey key);
// None when the member is absent; as readPlexTags otherwise.
std::optional<std::vector<std::string>> tags(const PlexRecord& o, PlexKey key);
// As readPlexTextTags; none when absent.
std::optional<std::vector<std::string>> textTags(const PlexRecord& o, PlexKey key);
inline const PlexRecord& entry(const PlexRecord& o) {
    return o;
}

inline std::optional<std::string> text(const nlohmann::json& o, PlexKey key) {
    return MediaServerJSON::text(o, plexKeyName(key));
}
std::optional<std::string_view> textView(const nlohmann::json& o, PlexKey key);
inline std::optional<int64_t> integer(const nlohmann::json& o, PlexKey key) {
    return MediaServerJSON::integer(o, plexKeyName(key));
}
inline std::optional<double> number(const nlohmann::json& o, PlexKey key) {
    return MediaServerJSON::number(o, plexKeyName(key));
}
inline std::optional<bool> boolean(const nlohmann::json& o, PlexKey key) {
    return MediaServerJSON::boolean(o, plexKeyName(key));
}
bool isArray(const nlohmann::json& o, PlexKey key);
inline std::vector<const nlohmann::json*> objects(const nlohmann::json& o, PlexKey key) {
    return MediaServerJSON::objectList(o, plexKeyName(key));
}
std::optional<std::vector<std::string>> tags(const nlohmann::json& o, PlexKey key);
std::optional<std::vector<std::string>> textTags(const nlohmann::json& o, PlexKey key);
inline const nlohmann::json& entry(const nlohmann::json* o) {
    return *o;
}

} // namespace PlexFields
