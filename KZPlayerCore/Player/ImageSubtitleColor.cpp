/*
 * Picks the subtitle colours from the setting alone when it is on or off, and from the video's
 * Dolby Vision data or transfer function when automatic.
 */
#include "KZPlayerCore/Player/ImageSubtitleColor.h"

#include "Platform/CoreMedia/CVImageBuffer.h"

bool isHDRVideo(const StreamType& video) {
    if (video.dovi()) return true;
    auto transfer = video.transferFunction();
    return transfer == std::string(kCVImageBufferTransferFunction_SMPTE_ST_2084_PQ) ||
           transfer == std::string(kCVImageBufferTransferFunction_ITU_R_2100_HLG);
}

ImageSubtitleColor imageSubtitleColor(const StreamType* video, KZOptions::HDRSubtitle setting) {
    switch (setting) {
    case KZOptions::HDRSubtitle::on:
        return {ColorRange::hdr10, "bt2020"};
    case KZOptions::HDRSubtitle::off:
        return {ColorRange::sdr, "bt709"};
    case KZOptions::HDRSubtitle::autoMode:
        break;
    }
    // Bit depth alone says nothing: 10-bit SDR video is common and its subtitles are SDR.
    if (video && isHDRVideo(*video)) return {ColorRange::hdr10, "bt2020"};
    // A null video lands here too; unlike the off setting, which forces bt709, this leaves the
    // decoder option unset.
    return {ColorRange::sdr, std::nullopt};
}
