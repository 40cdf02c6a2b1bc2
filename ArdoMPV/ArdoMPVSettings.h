#pragma once
// The engine's settings in the standard user defaults: one getter and setter per setting, with
// its key and default. Nothing is cached, so a value written anywhere in the app is read next
// time; every setter synchronizes. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class AutoLoadSub : int64_t { NO = 0, EXACT = 1, ALL = 2 };

class ArdoMPVSettings {
public:
    ArdoMPVSettings() = delete;

    static bool enableHardwareAcceleration();            // "enableHardwareAccelerationMPV", true
    static void setEnableHardwareAcceleration(bool value);
    static bool enableAutoDeinterlance();                // "enableAutoDeinterlanceMPV", false
    static void setEnableAutoDeinterlance(bool value);
    static int64_t subtitleAutoloadType();               // "subtitleAutoloadTypeMPV", 2 (AutoLoadSub)
    static void setSubtitleAutoloadType(int64_t value);
    static bool enableOverwriteAssStyle();               // "enableOverwriteAssStyleMPV", false
    static void setEnableOverwriteAssStyle(bool value);
    static bool optInSpatialAudio();                     // "optInSpatialAudio", false
    static void setOptInSpatialAudio(bool value);
    // Colour texts as mpv takes them; none removes the key (mpv's default applies).
    static std::optional<std::string> subtitleFontColor();       // "subtitleFontColorMPV"
    static void setSubtitleFontColor(const std::optional<std::string>& value);
    static std::optional<std::string> subtitleBorderColor();     // "subtitleBorderColorMPV"
    static void setSubtitleBorderColor(const std::optional<std::string>& value);
    static std::optional<std::string> subtitleBackgroundColor(); // "subtitleBackgroundColorMPV"
    static void setSubtitleBackgroundColor(const std::optional<std::string>& value);
    static double subtitleBorderWidth();                 // "subtitleBorderWidthValueMPV", 3.0
    static void setSubtitleBorderWidth(double value);
    static double subtitleScaleFactor();                 // "subtitleScaleFactorValueMPV", 1.0
    static void setSubtitleScaleFactor(double value);
    static int64_t subtitlePosition();                   // "subtitlePositionMPV", 100
    static void setSubtitlePosition(int64_t value);
    static int64_t videoColorBrightness();               // "videoColorBrightnessMPV", 0
    static void setVideoColorBrightness(int64_t value);
    static int64_t videoColorSaturation();               // "videoColorSaturationMPV", 0
    static void setVideoColorSaturation(int64_t value);
    static int64_t videoColorContrast();                 // "videoColorContrastMPV", 0
    static void setVideoColorContrast(int64_t value);
    static int64_t videoColorHUE();                      // "videoColorHUEMPV", 0
    static void setVideoColorHUE(int64_t value);
    static int64_t videoColorGamma();                    // "videoColorGammaMPV", 0
    static void setVideoColorGamma(int64_t value);
    // Only an array of numbers reads back; anything else is none.
    static std::optional<std::vector<double>> audioEQdbList(); // "audioEQdbListMPV"
    static void setAudioEQdbList(const std::optional<std::vector<double>>& value);
    static bool screenShotWithSubtitle();                // "ScreenShotWithSubtitleMPV", true
    static void setScreenShotWithSubtitle(bool value);
    static std::string imageFormat();                    // "imageFormatMPV", "jpg"
    static void setImageFormat(const std::string& value);
};
