#pragma once
// The player screen's preferences in the user defaults, under the plain keys the app's own
// settings screens use. Reads never fail: a missing key, or a value of another type, gives the
// caller's default. Every write is followed by a synchronize, so the value is on disk when the
// call returns. Main thread (the store itself is thread-safe).

#include "KZPlayerCore/Subtitles/SearchLanguage.h"
#include "Platform/Foundation/PropertyList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class UserDefaults;

struct SettingKeysLumora {
    static constexpr const char* defaultJumpInterval = "DefaultJumpInterval";
    static constexpr const char* defaultRewindJumpInterval = "DefaultRewindJumpInterval";
    static constexpr const char* searchLanguageFirstly = "searchLanguageFirstly";
    static constexpr const char* enablePlayerBrightness = "enablePlayerBrightness";
    static constexpr const char* playerBrightness = "playerBrightness";
    static constexpr const char* userInterfaceBrightness = "userInterfaceBrightness";
    static constexpr const char* enableRememberPlaybackSpeed = "enableRememberPlaybackSpeed";
    static constexpr const char* playbackSpeed = "playbackSpeed";
    static constexpr const char* enablePlayContinuously = "enablePlayContinuously";
    static constexpr const char* longPressSpeed = "LongPressSpeed";
    static constexpr const char* progressBarTimeType = "progressBarTimeType";
    static constexpr const char* playbackControlBG = "playbackControlBG";
    static constexpr const char* enableAutoSkipIntroCreditTime = "enableAutoSkipIntroCreditTime";
    static constexpr const char* enableCustomIntroCreditTime = "enableCustomIntroCreditTime";
    static constexpr const char* customIntroCreditTime = "customIntroCreditTime";
    static constexpr const char* enableCustomEndCreditTime = "enableCustomEndCreditTime";
    static constexpr const char* customEndCreditTime = "customEndCreditTime";
    static constexpr const char* doubleTapJump = "doubleTapJump";
    static constexpr const char* subtitleScale = "subScale2_0";
    static constexpr const char* subtitlePosition = "subPosition2_0";
};

// The preferred language of the online subtitle search, as the app's settings store it
// (property-list data under "searchLanguageFirstly").
struct SearchSubtitleLanguage {
    std::string id;
    std::string localizedName;
    // "en", "zh-hans", "zh-hant", ...
    std::string iso639Language;

    // The stored name is not compared: it follows the locale that wrote it.
    bool operator==(const SearchSubtitleLanguage& other) const {
        return id == other.id && iso639Language == other.iso639Language;
    }
    // The current locale's name for the language, else the stored name.
    std::string displayName() const;

    // Keys "id", "localizedName", "iso639Language"; all three are required.
    PropertyListValue encoded() const;
    static std::optional<SearchSubtitleLanguage> decode(const PropertyListValue& value);
};

class KZDefaults {
public:
    KZDefaults() = delete;

    // The standard store, taken on first use; tests may replace it.
    static std::shared_ptr<UserDefaults> defaults();
    static void setDefaults(std::shared_ptr<UserDefaults> store);

    static bool boolForKey(const std::string& key, bool defaultValue);
    static int64_t integer(const std::string& key, int64_t defaultValue);
    static float floatForKey(const std::string& key, float defaultValue);
    static double doubleForKey(const std::string& key, double defaultValue);
    static std::optional<std::string> string(const std::string& key);
    static std::optional<PropertyListValue> object(const std::string& key);

    static void set(bool value, const std::string& key);
    static void set(int64_t value, const std::string& key);
    static void set(int value, const std::string& key) { set(static_cast<int64_t>(value), key); }
    static void set(float value, const std::string& key);
    static void set(double value, const std::string& key);
    // No value removes the key.
    static void set(const std::optional<std::string>& value, const std::string& key);
    static void set(const std::optional<PropertyListValue>& value, const std::string& key);

    // The named settings, each with its key's default.
    static int64_t defaultJumpInterval();
    static void setDefaultJumpInterval(int64_t value);
    static int64_t defaultRewindJumpInterval();
    static void setDefaultRewindJumpInterval(int64_t value);
    static bool enablePlayerBrightness();
    static void setEnablePlayerBrightness(bool value);
    // These three read a stored 0 as 1.0.
    static double playerBrightness();
    static void setPlayerBrightness(double value);
    static double userInterfaceBrightness();
    static void setUserInterfaceBrightness(double value);
    static double playbackSpeed();
    static void setPlaybackSpeed(double value);
    static bool enableRememberPlaybackSpeed();
    static void setEnableRememberPlaybackSpeed(bool value);
    static bool enablePlayContinuously();
    static int64_t longPressSpeed();
    static void setLongPressSpeed(int64_t value);
    // 0: total duration, 1: remaining time.
    static int64_t progressBarTimeType();
    static void setProgressBarTimeType(int64_t value);
    static bool playbackControlBG();
    static void setPlaybackControlBG(bool value);
    static bool enableAutoSkipIntroCreditTime();
    static void setEnableAutoSkipIntroCreditTime(bool value);
    static bool enableCustomIntroCreditTime();
    static void setEnableCustomIntroCreditTime(bool value);
    static double customIntroCreditTime();
    static void setCustomIntroCreditTime(double value);
    static bool enableCustomEndCreditTime();
    static void setEnableCustomEndCreditTime(bool value);
    static double customEndCreditTime();
    static void setCustomEndCreditTime(double value);
    static bool doubleTapJump();
    static void setDoubleTapJump(bool value);
    static double subtitleScale();
    static void setSubtitleScale(double value);
    static double subtitlePosition();
    static void setSubtitlePosition(double value);

    // The stored search language, with the code the subtitle sources expect ("zh-hans" is
    // "zh-cn", "zh-hant" "zh-tw") and the current locale's name for it; nothing when the record
    // is missing, undecodable or the locale has no name for the code.
    static std::optional<SearchLanguage> searchLanguageFirstly();
};
