/*
 * Reads stream metadata so that missing or short input gives an empty or zero result instead of an
 * error. doviRecord and rotation both go through firstSideData, which hides where the FFmpeg
 * version in use keeps side data, and check the size themselves before reading bytes.
 */
#include "KZPlayerCore/Decode/CodecParameters.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// The first side-data entry of a type: its bytes and size (null when it has no data).
struct SideData {
    bool found = false;
    // Borrowed from FFmpeg's side data: not freed here, and valid only as long as that entry is.
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Stops at the first entry of the type even if it is unusable; a later one is not tried.
SideData firstSideData(const AVStream* stream, AVPacketSideDataType type) {
    SideData result;
    if (!stream) return result;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 29, 100)
    const AVCodecParameters* p = stream->codecpar;
    for (int i = 0; p && i < p->nb_coded_side_data; ++i) {
        if (p->coded_side_data[i].type != type) continue;
        result.found = true;
        result.data = p->coded_side_data[i].data;
        result.size = p->coded_side_data[i].size;
        return result;
    }
#else
    for (int i = 0; i < stream->nb_side_data; ++i) {
        if (stream->side_data[i].type != type) continue;
        result.found = true;
        result.data = stream->side_data[i].data;
        result.size = stream->side_data[i].size;
        return result;
    }
#endif
    return result;
}

} // namespace

std::optional<DOVIRecord> doviRecord(const AVStream* stream) {
    SideData entry = firstSideData(stream, AV_PKT_DATA_DOVI_CONF);
    if (!entry.found || !entry.data || entry.size < 8) return std::nullopt;
    // FFmpeg's record keeps these eight fields as its first eight bytes.
    DOVIRecord record;
    record.dv_version_major = entry.data[0];
    record.dv_version_minor = entry.data[1];
    record.dv_profile = entry.data[2];
    record.dv_level = entry.data[3];
    record.rpu_present_flag = entry.data[4];
    record.el_present_flag = entry.data[5];
    record.bl_present_flag = entry.data[6];
    record.dv_bl_signal_compatibility_id = entry.data[7];
    return record;
}

std::string codecDescription(const AVCodecParameters* parameters) {
    if (!parameters) return {};
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
    if (!descriptor || !descriptor->name) return {};
    std::string text = descriptor->name;
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The stream's own profile, not the first one the codec lists.
    if (descriptor->profiles && parameters->profile != FF_PROFILE_UNKNOWN) {
        // Null when FFmpeg has no name for the profile; the codec name then stands alone. Added
        // after the upper-casing, so the profile keeps its case.
        if (const char* profile = avcodec_profile_name(parameters->codec_id, parameters->profile))
            text += std::string(" (") + profile + ")";
    }
    return text;
}

int rotation(const AVStream* stream) {
    SideData entry = firstSideData(stream, AV_PKT_DATA_DISPLAYMATRIX);
    if (!entry.found || !entry.data || entry.size < 9 * sizeof(int32_t)) return 0;
    int32_t matrix[9];
    std::memcpy(matrix, entry.data, sizeof(matrix));
    double angle = av_display_rotation_get(matrix);
    // A matrix with a zero scale yields NaN, and converting that to int would be undefined.
    if (!std::isfinite(angle)) return 0;
    // FFmpeg's angle lies between -180 and 180: -90 gives 450, then 90; 0 gives 360, then 0; 90
    // gives 270.
    return static_cast<int>(360.0 - angle) % 360;
}
