/*
 * Maps one stream entry of an Emby-format or Plex server onto a common record, and stores and
 * restores that record as JSON. Each mapping starts with every member none and copies over what
 * its server sends, so an unset member means the server gave nothing usable or has no such field.
 * Most lines are plain copies; the ones that need care are the Plex bit rate, kind and external
 * flag, which are derived, and the Emby-format file name, which is cut from a path.
 * MediaServerMediaSource calls these mappings for each stream of a version.
 */
#include "ArdoFileProvider/MediaServer/MediaServerMediaStream.h"

#include "ArdoFileProvider/MediaServer/MediaServerListReaders.h"
#include "ArdoFileProvider/MediaServer/MediaServerRecordCoding.h"
#include "ArdoFileProvider/MediaServer/PlexRecord.h"

using namespace MediaServerJSON;
using nlohmann::json;

namespace {
// The single list of stored members, shared by writing and reading. A member missing here would be
// filled by a mapping yet lost once the record is stored and read back.
auto fields() {
    return std::tuple{MEDIA_SERVER_FIELD(MediaServerMediaStream, id),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, key),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, codec),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, codecTag),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, language),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, timeBase),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, videoRange),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, displayTitle),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, title),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, displayLanguage),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, nalLengthSize),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, channelLayout),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, channels),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, sampleRate),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, isInterlaced),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, bitRate),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, bitDepth),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, refFrames),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, isDefault),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, isForced),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, height),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, width),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, averageFrameRate),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, realFrameRate),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, profile),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, type),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, aspectRatio),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, index),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, isExternal),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, isTextSubtitleStream),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, supportsExternalStream),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, streamProtocol),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, pixelFormat),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, level),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, attachmentSize),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, colorPrimaries),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, colorRange),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, colorSpace),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, colorTrc),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, colorTransfer),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, subtitleLocationType),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, fileName),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, chromaSubsampling),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, chromaLocation),
                      MEDIA_SERVER_FIELD(MediaServerMediaStream, scanType)};
}
} // namespace

void to_json(nlohmann::json& j, const MediaServerMediaStream& value) {
    MediaServerCoding::encode(j, value, fields());
}
// Decodes straight into the caller's record, without the temporary that the media source's reader
// uses, so after a throw do not count on the old content being intact.
void from_json(const nlohmann::json& j, MediaServerMediaStream& value) {
    MediaServerCoding::decode(j, value, fields());
}

namespace {

// The part after the last "/", a trailing "/" ignored; backslashes do not separate.
std::optional<std::string> lastPathComponent(const std::optional<std::string>& path) {
    // Absent and empty paths both give none, so the code below can rely on at least one character.
    if (!path || path->empty()) return std::nullopt;
    std::string text = *path;
    // Stops at one character so that a path of slashes alone shrinks to "/" and not to an empty
    // text: "/subs/en.srt/" becomes "/subs/en.srt", and "//" becomes "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // With no slash the whole text is the name. For "/subs/en.srt" the last slash is at position
    // 5, and the text from 6 on is "en.srt".
    auto slash = text.rfind('/');
    std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    // Reached for "/", where nothing follows the slash; the caller gets none, not an empty file
    // name.
    if (last.empty()) return std::nullopt;
    return last;
}

} // namespace

// Every read is independent: an absent or wrongly typed key leaves just that member none. `id`,
// `key`, `colorRange`, `colorTrc`, the two chroma members and `scanType` are not filled on this
// path.
MediaServerMediaStream MediaServerMediaStream::fromEmbyJSON(const json& o) {
    MediaServerMediaStream s;
    s.codec = text(o, "Codec");
    s.codecTag = text(o, "CodecTag");
    s.language = text(o, "Language");
    s.timeBase = text(o, "TimeBase");
    s.videoRange = text(o, "VideoRange");
    s.displayTitle = text(o, "DisplayTitle");
    s.title = text(o, "Title");
    s.displayLanguage = text(o, "DisplayLanguage");
    s.nalLengthSize = text(o, "NalLengthSize");
    s.channelLayout = text(o, "ChannelLayout");
    s.channels = integer(o, "Channels");
    s.sampleRate = integer(o, "SampleRate");
    s.isInterlaced = boolean(o, "IsInterlaced");
    s.bitRate = integer(o, "BitRate");
    s.bitDepth = integer(o, "BitDepth");
    s.refFrames = integer(o, "RefFrames");
    s.isDefault = boolean(o, "IsDefault");
    s.isForced = boolean(o, "IsForced");
    s.height = integer(o, "Height");
    s.width = integer(o, "Width");
    // Frame rates are read as doubles because values such as 23.976 are not whole, and integer()
    // would treat them as absent.
    s.averageFrameRate = number(o, "AverageFrameRate");
    s.realFrameRate = number(o, "RealFrameRate");
    s.colorPrimaries = text(o, "ColorPrimaries");
    s.colorSpace = text(o, "ColorSpace");
    s.colorTransfer = text(o, "ColorTransfer");
    s.profile = text(o, "Profile");
    // The server's word goes through the enum's own conversion; without a "Type" text the member
    // stays none.
    if (auto type = text(o, "Type")) s.type = MediaServerStreamTypeFromRawValue(*type);
    s.aspectRatio = text(o, "AspectRatio");
    s.index = integer(o, "Index");
    s.isExternal = boolean(o, "IsExternal");
    s.isTextSubtitleStream = boolean(o, "IsTextSubtitleStream");
    s.supportsExternalStream = boolean(o, "SupportsExternalStream");
    // The JSON key is plain "Protocol"; the media source reads a key of the same name from its own
    // object into `sourceProtocol`.
    s.streamProtocol = text(o, "Protocol");
    s.pixelFormat = text(o, "PixelFormat");
    s.level = integer(o, "Level");
    s.attachmentSize = integer(o, "AttachmentSize");
    s.subtitleLocationType = text(o, "SubtitleLocationType");
    // Only the last component is kept, so the server's folder layout does not enter the record:
    // "/films/a/en.srt" is held as "en.srt".
    s.fileName = lastPathComponent(text(o, "Path"));
    return s;
}

namespace {

// One body for both input types, a JSON object and a PlexRecord, so the two cannot drift apart.
// The readers and keys come from PlexFields and PlexKey, and a change here affects both
// fromPlexStream overloads.
template <class O> MediaServerMediaStream plexStream(const O& o) {
    using namespace PlexFields;
    using K = PlexKey;
    MediaServerMediaStream s;
    s.id = integer(o, K::id);
    s.key = text(o, K::key);
    s.codec = text(o, K::codec);
    // Mind the crossing names: Plex's languageCode fills `language`, while its own language field
    // fills `displayLanguage` further down.
    s.language = text(o, K::languageCode);
    s.displayTitle = text(o, K::displayTitle);
    s.title = text(o, K::title);
    s.displayLanguage = text(o, K::language);
    s.channelLayout = text(o, K::audioChannelLayout);
    s.channels = integer(o, K::channels);
    s.sampleRate = integer(o, K::samplingRate);
    // Kilobits to bits per second: 640 gives 640,000. Zero or a negative number leaves the member
    // none, so a reader of the record does not see it as a real rate.
    if (auto kbits = integer(o, K::bitrate); kbits && *kbits > 0) s.bitRate = *kbits * 1000;
    s.bitDepth = integer(o, K::bitDepth);
    s.refFrames = integer(o, K::refFrames);
    s.isDefault = boolean(o, K::default_);
    s.isForced = boolean(o, K::forced);
    s.height = integer(o, K::height);
    s.width = integer(o, K::width);
    s.averageFrameRate = number(o, K::frameRate);
    s.colorPrimaries = text(o, K::colorPrimaries);
    s.colorRange = text(o, K::colorRange);
    s.colorSpace = text(o, K::colorSpace);
    s.colorTrc = text(o, K::colorTrc);
    s.profile = text(o, K::profile);
    s.level = integer(o, K::level);
    // Plex sends the kind as a number, and 1, 2 and 3 are mapped. Any other number, like a missing
    // one, leaves `type` none, so such a stream never counts as video, audio or subtitle.
    if (auto kind = integer(o, K::streamType)) {
        if (*kind == 1) s.type = MediaServerStreamType::Video;
        if (*kind == 2) s.type = MediaServerStreamType::Audio;
        if (*kind == 3) s.type = MediaServerStreamType::Subtitle;
    }
    s.index = integer(o, K::index);
    // Must run after `key` and `index` are set. An index places the stream inside the part's file,
    // so it is not external even if it has a key; without an index, having a key decides. No index
    // and a key gives true; neither gives false. The flag is therefore always set for Plex, and
    // together with the subtitle kind it is what externalSubtitleStreams is documented to select
    // on.
    s.isExternal = s.index ? false : s.key.has_value();
    s.chromaSubsampling = text(o, K::chromaSubsampling);
    s.chromaLocation = text(o, K::chromaLocation);
    s.scanType = text(o, K::scanType);
    return s;
}

} // namespace

// Both overloads forward to the template, which is local to this file; the header can thus offer
// the two input types without exposing it.
MediaServerMediaStream MediaServerMediaStream::fromPlexStream(const json& object) {
    return plexStream(object);
}
MediaServerMediaStream MediaServerMediaStream::fromPlexStream(const PlexRecord& object) {
    return plexStream(object);
}
