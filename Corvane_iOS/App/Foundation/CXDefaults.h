#pragma once
// Typed access to the standard user defaults. Getters never fail: a missing key, or a value
// that does not convert exactly to the asked type, gives the caller's default. Every setter
// synchronizes before it returns, so the value is on disk then. Any thread; the store is
// thread-safe and nothing is added here.

#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CXDefaults {
public:
    CXDefaults() = delete;

    // The standard store, taken on first use.
    static std::shared_ptr<UserDefaults> defaults();

    // A stored Boolean, or a stored 0 or 1.
    static bool boolForKey(const std::string& key, bool defaultValue);
    // A stored integer, a Boolean as 0/1, or a real with no fraction (3.0, not 3.5).
    static int64_t integer(const std::string& key, int64_t defaultValue);
    static double doubleForKey(const std::string& key, double defaultValue);
    // Only values a float holds exactly (0.5, not 0.1).
    static float floatForKey(const std::string& key, float defaultValue);
    // Tells a stored 0 from a missing key.
    static std::optional<int64_t> optionalInteger(const std::string& key);
    // A stored string, or a stored number in its text form.
    static std::optional<std::string> string(const std::string& key);
    static std::optional<PropertyListValue> object(const std::string& key);

    static void set(bool value, const std::string& key);
    template <std::integral T>
    requires(!std::same_as<T, bool>) static void set(T value, const std::string& key) {
        setValue(PropertyListValue(static_cast<int64_t>(value)), key);
    }
    static void set(double value, const std::string& key);
    static void set(float value, const std::string& key);
    // No value removes the key.
    static void set(const std::optional<int64_t>& value, const std::string& key);
    static void set(const std::optional<std::string>& value, const std::string& key);
    static void set(const char* value, const std::string& key);
    static void set(const std::optional<PropertyListValue>& value, const std::string& key);
    static void set(std::nullopt_t, const std::string& key);

private:
    static void setValue(const std::optional<PropertyListValue>& value, const std::string& key);
};
