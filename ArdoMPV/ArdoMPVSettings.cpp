/*
 * Maps the engine's settings onto keys of the user defaults and holds no state of its own. The
 * four macros each expand to a getter and a setter sharing one key literal, so the two cannot
 * drift apart. The equalizer list and the image format are written out by hand, because one needs
 * its elements checked and the other a text default. No range is checked in either direction, so a
 * getter returns whatever number was stored.
 */
#include "ArdoMPV/ArdoMPVSettings.h"

#include "ArdoMPV/ArdoDefaults.h"

// The fallback is used on reading only and is never written to the store. Changing one therefore
// changes the setting for everyone who has not set that key.
#define LUMORA_BOOL_SETTING(getter, setter, key, fallback)                                     \
    bool ArdoMPVSettings::getter() { return ArdoDefaults::getDefaultsBool(key, fallback); }    \
    void ArdoMPVSettings::setter(bool value) { ArdoDefaults::setDefaultsBool(value, key); }
#define LUMORA_INT_SETTING(getter, setter, key, fallback)                                      \
    int64_t ArdoMPVSettings::getter() { return ArdoDefaults::getDefaultsInt(key, fallback); }  \
    void ArdoMPVSettings::setter(int64_t value) { ArdoDefaults::setDefaultsInt(value, key); }
#define LUMORA_DOUBLE_SETTING(getter, setter, key, fallback)                                   \
    double ArdoMPVSettings::getter() { return ArdoDefaults::getDefaultsDouble(key, fallback); } \
    void ArdoMPVSettings::setter(double value) { ArdoDefaults::setDefaultsDouble(value, key); }
// Text settings have no fallback: a missing key reads as no value, and setting no value removes
// the key again.
#define LUMORA_TEXT_SETTING(getter, setter, key)                                               \
    std::optional<std::string> ArdoMPVSettings::getter() { return ArdoDefaults::getDefaultsString(key); } \
    void ArdoMPVSettings::setter(const std::optional<std::string>& value) {                    \
        ArdoDefaults::setDefaultsString(value, key);                                           \
    }

// The key is what finds values already saved, so renaming one loses them. Keys need not match the
// getter: subtitleBorderWidth is kept under "subtitleBorderWidthValueMPV".
LUMORA_BOOL_SETTING(enableHardwareAcceleration, setEnableHardwareAcceleration, "enableHardwareAccelerationMPV", true)
LUMORA_BOOL_SETTING(enableAutoDeinterlance, setEnableAutoDeinterlance, "enableAutoDeinterlanceMPV", false)
LUMORA_INT_SETTING(subtitleAutoloadType, setSubtitleAutoloadType, "subtitleAutoloadTypeMPV", 2)
LUMORA_BOOL_SETTING(enableOverwriteAssStyle, setEnableOverwriteAssStyle, "enableOverwriteAssStyleMPV", false)
LUMORA_BOOL_SETTING(optInSpatialAudio, setOptInSpatialAudio, "optInSpatialAudio", false)
LUMORA_TEXT_SETTING(subtitleFontColor, setSubtitleFontColor, "subtitleFontColorMPV")
LUMORA_TEXT_SETTING(subtitleBorderColor, setSubtitleBorderColor, "subtitleBorderColorMPV")
LUMORA_TEXT_SETTING(subtitleBackgroundColor, setSubtitleBackgroundColor, "subtitleBackgroundColorMPV")
LUMORA_DOUBLE_SETTING(subtitleBorderWidth, setSubtitleBorderWidth, "subtitleBorderWidthValueMPV", 3.0)
LUMORA_DOUBLE_SETTING(subtitleScaleFactor, setSubtitleScaleFactor, "subtitleScaleFactorValueMPV", 1.0)
LUMORA_INT_SETTING(subtitlePosition, setSubtitlePosition, "subtitlePositionMPV", 100)
LUMORA_INT_SETTING(videoColorBrightness, setVideoColorBrightness, "videoColorBrightnessMPV", 0)
LUMORA_INT_SETTING(videoColorSaturation, setVideoColorSaturation, "videoColorSaturationMPV", 0)
LUMORA_INT_SETTING(videoColorContrast, setVideoColorContrast, "videoColorContrastMPV", 0)
LUMORA_INT_SETTING(videoColorHUE, setVideoColorHUE, "videoColorHUEMPV", 0)
LUMORA_INT_SETTING(videoColorGamma, setVideoColorGamma, "videoColorGammaMPV", 0)
LUMORA_BOOL_SETTING(screenShotWithSubtitle, setScreenShotWithSubtitle, "ScreenShotWithSubtitleMPV", true)

std::optional<std::vector<double>> ArdoMPVSettings::audioEQdbList() {
    // Kept in a named local because the array below is a plain pointer obtained from it.
    auto value = ArdoDefaults::getDefaultsObject("audioEQdbListMPV");
    const auto* array = value ? value->arrayValue() : nullptr;
    if (!array) return std::nullopt;
    std::vector<double> gains;
    for (const auto& element : *array) {
        // One unfit element rejects the whole list, since dropping it would shift the later gains
        // to other positions: [1.5, "x", 2] reads as none, not as [1.5, 2]. An empty stored array
        // is still a list, with no gains.
        if (element.isBool() || !element.isNumber()) return std::nullopt;
        gains.push_back(*element.doubleValue());
    }
    return gains;
}

void ArdoMPVSettings::setAudioEQdbList(const std::optional<std::vector<double>>& value) {
    // No value removes the key, while an empty vector is stored as an empty array; the two read
    // back differently.
    if (!value) return ArdoDefaults::setDefaultsObject(std::nullopt, "audioEQdbListMPV");
    PropertyListValue::Array array(value->begin(), value->end());
    ArdoDefaults::setDefaultsObject(PropertyListValue(array), "audioEQdbListMPV");
}

std::string ArdoMPVSettings::imageFormat() {
    // The default stands in for a missing key only; an empty stored text would be returned as it
    // is.
    return ArdoDefaults::getDefaultsString("imageFormatMPV").value_or("jpg");
}

void ArdoMPVSettings::setImageFormat(const std::string& value) {
    ArdoDefaults::setDefaultsString(value, "imageFormatMPV");
}
