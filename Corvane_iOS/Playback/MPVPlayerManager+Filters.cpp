// Flips, the picture equaliser, the ten-band audio equaliser and the screenshot command.

#include "ArdoMPV/ArdoMPVSettings.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"

#include <cstdio>

namespace {

// Band centres in hertz. The position here is also the index into the caller's gains and the
// number in the filter's label.
constexpr double audioEQBands[MPVPlayerManager::audioEQBandCount] = {32,   64,   125,  250,  500,
                                                                     1000, 2000, 4000, 8000, 16000};

void storeVideoEqualizer(VideoEqualizerType type, int64_t value) {
    switch (type) {
    case VideoEqualizerType::brightness:
        return ArdoMPVSettings::setVideoColorBrightness(value);
    case VideoEqualizerType::contrast:
        return ArdoMPVSettings::setVideoColorContrast(value);
    case VideoEqualizerType::saturation:
        return ArdoMPVSettings::setVideoColorSaturation(value);
    case VideoEqualizerType::hue:
        return ArdoMPVSettings::setVideoColorHUE(value);
    case VideoEqualizerType::gamma:
        return ArdoMPVSettings::setVideoColorGamma(value);
    }
}

} // namespace

// Returns false when no video track is selected. True means only that the command was handed to
// the engine, since it runs asynchronously and its outcome comes later.
bool MPVPlayerManager::takeScreenshot(const std::string& directory, int64_t jpegQuality, double jxlDistance) {
    auto& mpv = *mpvManager;
    if (mpv.getInt("vid") <= 0) return false;
    const bool withSubtitles = ArdoMPVSettings::screenShotWithSubtitle();
    // The folder and quality options are set ahead of the command because the engine reads them
    // when it takes the picture.
    mpv.setString("screenshot-directory", directory);
    mpv.setInt("screenshot-jpeg-quality", jpegQuality);
    mpv.setDouble("screenshot-jxl-distance", jxlDistance);
    mpv.asyncCommand("screenshot", {withSubtitles ? "subtitles" : "video"}, true,
                     MPVManager::UserData::screenshot);
    return true;
}

// Holds at most one flip: the earlier one is removed first, vertical wins when both are asked for,
// and neither just clears it.
void MPVPlayerManager::setFlip(bool vertical, bool horizontal) {
    if (flipFilter) {
        removeVideoFilter(*flipFilter);
        flipFilter.reset();
    }
    std::optional<MPVFilter> filter;
    if (vertical)
        filter = MPVFilter("vflip", std::string("pot_vflip"), std::nullopt);
    else if (horizontal)
        filter = MPVFilter("hflip", std::string("pot_hflip"), std::nullopt);
    else
        return;
    // Remembered only when the engine accepted it, so a later call does not try to remove a filter
    // that was never added.
    if (addVideoFilter(*filter)) flipFilter = filter;
}

bool MPVPlayerManager::addVideoFilter(const MPVFilter& filter) {
    // Hardware frames cannot go through software filters.
    mpvManager->setString("hwdec", "no");
    // Starts as a failure, so a command whose callback does not run counts as refused. The result
    // is read straight after the call, which relies on the callback having run by then.
    int status = -1;
    mpvManager->command("vf", {"add", filter.stringFormat()}, false, [&](int code) { status = code; });
    return status >= 0;
}

void MPVPlayerManager::removeVideoFilter(const MPVFilter& filter) {
    // A labelled filter is addressed by its label, as in "@pot_vflip"; one without a label has to
    // be named by its full text.
    std::string target = filter.label ? "@" + *filter.label : filter.stringFormat();
    mpvManager->command("vf", {"remove", target}, false, [](int) {});
    // Undoes the switch to software decoding made by addVideoFilter, going back to the user's
    // setting.
    mpvManager->setString("hwdec", ArdoMPVSettings::enableHardwareAcceleration() ? "auto" : "no");
}

// A temporary value reaches the engine but is not stored, so the saved setting stays as it was.
void MPVPlayerManager::setVideoEqualizer(VideoEqualizerType type, int64_t value, bool temporary) {
    const std::string property(stringValue(type));
    mpvManager->command("set", {property, std::to_string(value)}, true);
    std::printf("%s: %lld\n", property.c_str(), static_cast<long long>(value));
    std::fflush(stdout);
    if (!temporary) storeVideoEqualizer(type, value);
}

// Adds one labelled filter per band, then keeps the list for removeAudioEqualizer and stores the
// gains. A list of the wrong size changes neither the chain nor the stored gains.
void MPVPlayerManager::applyAudioEqualizer(const std::vector<double>& gains) {
    // One gain per band: a shorter or longer list is a caller's mistake, and a partial
    // equaliser would leave bands of an earlier one in the chain.
    if (gains.size() != audioEQBandCount) {
        CXLogger::warning("[MPVPlayerManager] audio equaliser needs " + std::to_string(audioEQBandCount) +
                          " gains, got " + std::to_string(gains.size()));
        return;
    }
    std::vector<MPVFilter> filters;
    for (size_t i = 0; i < audioEQBandCount; ++i) {
        const double frequency = audioEQBands[i];
        auto filter =
            MPVFilter::withParamString("lavfi", "pot_aeq" + std::to_string(i),
                                       "[equalizer=f=" + commandNumber(frequency) +
                                           ":width_type=h:w=" + commandNumber(frequency / 1.224744871) +
                                           ":g=" + commandNumber(gains[i]) + "]");
        mpvManager->command("af", {"add", filter.stringFormat()}, false, [](int) {});
        filters.push_back(std::move(filter));
    }
    audioEQFilters = std::move(filters);
    ArdoMPVSettings::setAudioEQdbList(gains);
}

// Takes the bands out of the chain; the stored gains survive unless clearStored is set, which
// replaces them with an empty list. With no equaliser applied, no command is sent but the stored
// gains can still be cleared.
void MPVPlayerManager::removeAudioEqualizer(bool clearStored) {
    if (audioEQFilters) {
        // Each filter is removed by the same text it was added with, which is why the applied
        // filters are kept.
        for (const auto& filter : *audioEQFilters)
            mpvManager->command("af", {"remove", filter.stringFormat()}, false, [](int) {});
    }
    audioEQFilters.reset();
    if (clearStored) ArdoMPVSettings::setAudioEQdbList(std::vector<double>{});
}
