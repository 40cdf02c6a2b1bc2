#pragma once
// Typed reads and writes of the standard user defaults for the engine and the app. A missing
// key, or a value that does not convert to the asked kind without loss, gives the caller's
// default. Every write is synchronized at once. Any thread: the store serialises itself.

#include "Platform/Foundation/PropertyList.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class UserDefaults;

class ArdoDefaults {
public:
    ArdoDefaults() = delete;

    // UserDefaults::standard(), taken on first use.
    static const std::shared_ptr<UserDefaults>& userDefaults();

    static bool getDefaultsBool(const std::string& key, bool defaultValue);
    static int64_t getDefaultsInt(const std::string& key, int64_t defaultValue);
    static double getDefaultsDouble(const std::string& key, double defaultValue);
    static float getDefaultsFloat(const std::string& key, float defaultValue);
    // A stored text (a stored number reads as its text, as the store's text read does).
    static std::optional<std::string> getDefaultsString(const std::string& key);
    static std::optional<PropertyListValue> getDefaultsObject(const std::string& key);

    static void setDefaultsBool(bool value, const std::string& key);
    static void setDefaultsInt(int64_t value, const std::string& key);
    static void setDefaultsDouble(double value, const std::string& key);
    static void setDefaultsFloat(float value, const std::string& key);
    // No value removes the key.
    static void setDefaultsString(const std::optional<std::string>& value, const std::string& key);
    static void setDefaultsObject(const std::optional<PropertyListValue>& value, const std::string& key);
};

// `length` characters drawn uniformly from the first min(maxIndex, 61) + 1 characters of
// "0-9A-Za-z" (the system's random source, unbiased).
std::string randomAlphanumericString(int maxIndex, int length);
