/*
 * Copies the fonts attached to an opened container into a list that does not depend on the
 * container afterwards. It walks the streams once, picks attachments by codec or MIME type, and
 * stops at the first font that would break the bounds on count or total size.
 */
#include "KZPlayerCore/Subtitles/AttachedFonts.h"

#include "KZPlayerCore/Core/KZLogger.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

// The names muxers have used for fonts; Matroska files carry all of them in the wild.
constexpr std::array<std::string_view, 10> kFontMimeTypes = {
    "application/x-truetype-font", "application/vnd.ms-opentype", "application/x-font-ttf",
    "application/x-font-otf",      "application/x-font",          "application/font-sfnt",
    "font/ttf",                    "font/otf",                    "font/sfnt",
    "font/collection"};

std::string tag(const AVDictionary* metadata, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    // A missing entry becomes an empty string, since a std::string must not be built from a null
    // pointer.
    return entry && entry->value ? entry->value : "";
}

} // namespace

bool isFontMimeType(const std::string& mimeType) {
    std::string lower = mimeType;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The whole type has to match: "Font/TTF" is found, a type followed by parameters is not.
    return std::find(kFontMimeTypes.begin(), kFontMimeTypes.end(), lower) != kFontMimeTypes.end();
}

std::shared_ptr<const AttachedFonts> attachedFonts(const AVFormatContext* context) {
    auto fonts = std::make_shared<AttachedFonts>();
    if (!context) return fonts;
    size_t total = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if (!stream || !stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_ATTACHMENT) continue;
        const AVCodecParameters* p = stream->codecpar;
        bool font = p->codec_id == AV_CODEC_ID_TTF || p->codec_id == AV_CODEC_ID_OTF ||
                    isFontMimeType(tag(stream->metadata, "mimetype"));
        // Fonts without data are passed over and do not count towards the bounds.
        if (!font || !p->extradata || p->extradata_size <= 0) continue;
        size_t size = size_t(p->extradata_size);
        if (fonts->size() >= kMaxAttachedFonts || total + size > kMaxAttachedFontBytes) {
            KZLogger::warning("Attached fonts past the first " + std::to_string(fonts->size()) + " (" +
                              std::to_string(total) + " bytes) are not used");
            // The walk ends here instead of trying smaller fonts: with 40, 30 and 1 MiB attached,
            // only the first is kept.
            break;
        }
        total += size;
        const char* data = reinterpret_cast<const char*>(p->extradata);
        fonts->push_back({tag(stream->metadata, "filename"), std::vector<char>(data, data + size)});
    }
    return fonts;
}
