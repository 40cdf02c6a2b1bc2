/*
 * Builds the record of one playable version from an Emby-format or a Plex server object, and moves
 * that record to and from its stored JSON form. The two server mappings are separate functions
 * with no shared state: each starts from an empty record and fills what its server supplies. Both
 * hand the nested stream entries to MediaServerMediaStream, so a version arrives with its streams
 * already mapped. The Plex path has two entry points, one per input type, that run the same
 * template. Storage goes through one field table used for both directions, with the download link
 * handled by hand beside it.
 */
#include "ArdoFileProvider/MediaServer/MediaServerMediaSource.h"

#include "ArdoFileProvider/MediaServer/MediaServerEmbyMapping.h"
#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/MediaServer/MediaServerRecordCoding.h"
#include "ArdoFileProvider/MediaServer/PlexRecord.h"

#include <cctype>
#include <cstdio>
#include <sstream>

using namespace MediaServerJSON;
using nlohmann::json;

namespace {
// Both encode and decode take this table, so a member listed here is written and read alike; a new
// stored member needs its entry here.
auto fields() {
    return std::tuple{MEDIA_SERVER_FIELD(MediaServerMediaSource, sourceProtocol),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, id),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, key),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, path),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, type),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, container),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, videoResolution),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, size),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, name),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, isRemote),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, duration),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, supportsTranscoding),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, supportsDirectStream),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, supportsDirectPlay),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, isInfiniteStream),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, requiresOpening),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, requiresClosing),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, requiresLooping),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, supportsProbing),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, bitrate),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, readAtNativeFramerate),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, defaultAudioStreamIndex),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, mediaStreams),
                      MEDIA_SERVER_FIELD(MediaServerMediaSource, studios)};
}
} // namespace

// The download link is its absolute text; it sits outside the table because a URL has no
// empty value to decode into.
void to_json(nlohmann::json& j, const MediaServerMediaSource& value) {
    // The table goes first and the link is then added to the same object; without a link no
    // "downloadURL" key is written by this function.
    MediaServerCoding::encode(j, value, fields());
    if (value.downloadURL) j["downloadURL"] = value.downloadURL->absoluteString();
}

// Decodes into a fresh record and moves it over at the end, so a throw on the way leaves the
// caller's value as it was, and nothing from its earlier content survives a success. A missing or
// null "downloadURL" means no link, while another kind or a text that is no URL is an error.
void from_json(const nlohmann::json& j, MediaServerMediaSource& value) {
    MediaServerMediaSource source;
    MediaServerCoding::decode(j, source, fields());
    if (auto it = j.find("downloadURL"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) JSONCoding::fail(JSONCoding::typeMismatch, "downloadURL: expected a URL text");
        source.downloadURL = URL::string(it->get<std::string>());
        if (!source.downloadURL) JSONCoding::fail(JSONCoding::dataCorrupted, "downloadURL: not a URL");
    }
    value = std::move(source);
}

namespace {
// Emby-format run times count in these units: 72,000,000,000 ticks / 10,000,000 = 7200 seconds.
constexpr int64_t ticksPerSecond = 10'000'000;

// Works on its own copy, byte by byte. The cast to unsigned char is needed because std::toupper is
// undefined for negative char values, which non-ASCII bytes can be.
std::string upper(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

// A key that is missing or of the wrong JSON kind leaves its member none and does not stop the
// rest. `key`, `videoResolution` and `downloadURL` are not set here.
MediaServerMediaSource MediaServerMediaSource::fromEmbyJSON(const json& o) {
    MediaServerMediaSource s;
    s.sourceProtocol = text(o, "Protocol");
    s.id = text(o, "Id");
    s.path = text(o, "Path");
    s.type = text(o, "Type");
    s.container = text(o, "Container");
    s.size = integer(o, "Size");
    s.name = text(o, "Name");
    s.isRemote = boolean(o, "IsRemote");
    // Integer division drops the fraction, so 15,000,000 ticks become 1 second.
    if (auto ticks = integer(o, "RunTimeTicks")) s.duration = *ticks / ticksPerSecond;
    s.supportsTranscoding = boolean(o, "SupportsTranscoding");
    s.supportsDirectStream = boolean(o, "SupportsDirectStream");
    s.supportsDirectPlay = boolean(o, "SupportsDirectPlay");
    s.isInfiniteStream = boolean(o, "IsInfiniteStream");
    s.requiresOpening = boolean(o, "RequiresOpening");
    s.requiresClosing = boolean(o, "RequiresClosing");
    s.requiresLooping = boolean(o, "RequiresLooping");
    s.supportsProbing = boolean(o, "SupportsProbing");
    s.bitrate = integer(o, "Bitrate");
    s.readAtNativeFramerate = boolean(o, "ReadAtNativeFramerate");
    s.defaultAudioStreamIndex = integer(o, "DefaultAudioStreamIndex");
    // The reader expects an optional from its mapping; here it always holds a stream, so each
    // object entry of the list is kept, in order.
    s.mediaStreams = readMediaServerRecords<MediaServerMediaStream>(o, "MediaStreams", [](const json& e) {
        return std::optional(MediaServerMediaStream::fromEmbyJSON(e));
    });
    s.studios = readMediaServerRecords<MediaServerStudio>(o, "Studios", studioFromEmbyJSON);
    return s;
}

namespace {

template <class O> MediaServerMediaSource plexMedia(const O& o) {
    MediaServerMediaSource s;
    using namespace PlexFields;
    using K = PlexKey;
    auto parts = objects(o, K::Part);
    // Null when the version has no parts; both blocks below that read from the part test it first.
    // Key, path, size and streams come from this first part only.
    const auto* firstPart = parts.empty() ? nullptr : &entry(*parts.begin());

    // The label: resolution ("1080" → "1080P", "4k" → "4K") and bit rate ("8.5 Mbps").
    std::string label;
    if (auto resolution = text(o, K::videoResolution)) {
        label = *resolution;
        // The empty test must come first, since back() on an empty string is undefined. Only a
        // final digit earns the "P", so "4k" does not turn into "4kP".
        if (!label.empty() && std::isdigit(static_cast<unsigned char>(label.back()))) label += "P";
        label = upper(label);
    }
    // Taken before the bit rate is appended, because afterwards the label could be non-empty
    // without any resolution.
    const bool hasResolution = !label.empty();
    auto kbits = integer(o, K::bitrate);
    if (kbits) {
        if (!label.empty()) label += " ";
        char buffer[64];
        // Plex gives kilobits: 8500 / 1000 prints "8.5 Mbps", and 12345 prints "12.3 Mbps".
        std::snprintf(buffer, sizeof buffer, "%.1f Mbps",
                      static_cast<double>(static_cast<float>(*kbits) / 1000.0f));
        label += buffer;
    }
    // Set even when resolution and bit rate are both absent; the name is then an empty text, not
    // none.
    s.name = label;
    if (auto id = integer(o, K::id)) s.id = std::to_string(*id);
    if (firstPart) {
        s.key = text(*firstPart, K::key);
        s.path = text(*firstPart, K::file);
        s.size = integer(*firstPart, K::size);
    }
    s.container = text(o, K::container);
    // Milliseconds to whole seconds, fraction dropped: 5,400,999 gives 5400.
    if (auto ms = integer(o, K::duration)) s.duration = *ms / 1000;
    // Computed from the raw number, not from the rounded label: 8500 gives 8,500,000 bits per
    // second.
    if (kbits) s.bitrate = *kbits * 1000;
    if (firstPart) {
        for (const auto& stream : objects(*firstPart, K::Stream))
            s.mediaStreams.push_back(MediaServerMediaStream::fromPlexStream(entry(stream)));
        // The resolution word comes from the media's own "videoResolution" only: a label made
        // of the bit rate alone has no resolution in it.
        if (isArray(*firstPart, K::Stream) && hasResolution) {
            // Extraction stops at the space before the bit rate, so "1080P 8.5 Mbps" yields
            // "1080P".
            std::istringstream words(label);
            std::string first;
            words >> first;
            if (!first.empty()) s.videoResolution = upper(first);
        }
    }
    return s;
}

} // namespace

MediaServerMediaSource MediaServerMediaSource::fromPlexMedia(const json& object) {
    return plexMedia(object);
}
MediaServerMediaSource MediaServerMediaSource::fromPlexMedia(const PlexRecord& object) {
    return plexMedia(object);
}
