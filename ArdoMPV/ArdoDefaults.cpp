/*
 * Reads and writes typed settings in the standard UserDefaults store, and makes random
 * alphanumeric strings. The Boolean and numeric getters fetch the raw value through
 * getDefaultsObject and return the caller's default when the key is absent or the value does not
 * fit the asked type. The setters wrap their value as a PropertyListValue and share one write
 * path, which synchronizes after every write.
 */
#include "ArdoMPV/ArdoDefaults.h"

#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// The number a stored value holds, when it is one (a Boolean counts as 0 or 1).
std::optional<double> number(const PropertyListValue& value) {
    if (auto b = value.boolValue()) return *b ? 1.0 : 0.0;
    // Rounds integers beyond 2^53, so a caller that must notice the loss has to test the integer
    // first, as getDefaultsDouble does.
    if (auto i = value.integerValue()) return static_cast<double>(*i);
    if (auto d = value.doubleValue()) return *d;
    return std::nullopt;
}

void store(const std::optional<PropertyListValue>& value, const std::string& key) {
    const auto& defaults = ArdoDefaults::userDefaults();
    defaults->set(value, key);
    defaults->synchronize();
}

} // namespace

const std::shared_ptr<UserDefaults>& ArdoDefaults::userDefaults() {
    // Never destroyed, like the standard store: work on other threads may read it at exit.
    static const auto* defaults = new std::shared_ptr<UserDefaults>(UserDefaults::standard());
    return *defaults;
}

bool ArdoDefaults::getDefaultsBool(const std::string& key, bool defaultValue) {
    auto value = getDefaultsObject(key);
    if (!value) return defaultValue;
    auto n = number(*value);
    // A stored 1 or 1.0 reads as true, while 2 or 0.5 is no Boolean and gives the default.
    if (n && (*n == 0 || *n == 1)) return *n == 1;
    return defaultValue;
}

int64_t ArdoDefaults::getDefaultsInt(const std::string& key, int64_t defaultValue) {
    auto value = getDefaultsObject(key);
    if (!value) return defaultValue;
    if (auto b = value->boolValue()) return *b ? 1 : 0;
    if (auto i = value->integerValue()) return *i;
    // A double counts just when it is whole and in range: 3.0 gives 3, 3.5 gives the default. The
    // range test must precede the cast, which is undefined for values an int64 can't hold.
    if (auto d = value->doubleValue()) {
        // 2^63 itself is not an int64.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0)
            return static_cast<int64_t>(*d);
    }
    return defaultValue;
}

double ArdoDefaults::getDefaultsDouble(const std::string& key, double defaultValue) {
    auto value = getDefaultsObject(key);
    if (!value) return defaultValue;
    if (auto i = value->integerValue()) {
        // The largest int64 rounds up to 2^63 here, so the range is tested before casting back.
        // 2^53 + 1 comes back as 2^53, differs from the stored integer and gives the default.
        double d = static_cast<double>(*i);
        // Integers beyond 2^53 may not survive the conversion.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == *i)
            return d;
        return defaultValue;
    }
    return number(*value).value_or(defaultValue);
}

float ArdoDefaults::getDefaultsFloat(const std::string& key, float defaultValue) {
    auto value = getDefaultsObject(key);
    if (!value) return defaultValue;
    auto n = number(*value);
    if (!n) return defaultValue;
    // NaN never equals itself, so the comparison below would turn a stored NaN into the default.
    if (std::isnan(*n)) return std::numeric_limits<float>::quiet_NaN();
    float f = static_cast<float>(*n);
    // A double of 0.5 survives the narrowing and is returned; a double of 0.1 has no exact float
    // and gives the default.
    return static_cast<double>(f) == *n ? f : defaultValue;
}

std::optional<std::string> ArdoDefaults::getDefaultsString(const std::string& key) {
    return userDefaults()->string(key);
}

std::optional<PropertyListValue> ArdoDefaults::getDefaultsObject(const std::string& key) {
    return userDefaults()->object(key);
}

void ArdoDefaults::setDefaultsBool(bool value, const std::string& key) { store(PropertyListValue(value), key); }
void ArdoDefaults::setDefaultsInt(int64_t value, const std::string& key) { store(PropertyListValue(value), key); }
void ArdoDefaults::setDefaultsDouble(double value, const std::string& key) {
    store(PropertyListValue(value), key);
}
void ArdoDefaults::setDefaultsFloat(float value, const std::string& key) { store(PropertyListValue(value), key); }
// An empty string is stored as a value; only nullopt is passed on as no value.
void ArdoDefaults::setDefaultsString(const std::optional<std::string>& value, const std::string& key) {
    store(value ? std::optional<PropertyListValue>(*value) : std::nullopt, key);
}
void ArdoDefaults::setDefaultsObject(const std::optional<PropertyListValue>& value, const std::string& key) {
    store(value, key);
}

// maxIndex is the highest alphabet index allowed, inclusive: 9 gives digits, 35 adds capitals, 61
// or more uses the whole alphabet. Negative values clamp to 0, so the text is all "0".
std::string randomAlphanumericString(int maxIndex, int length) {
    static constexpr std::string_view randomStringAlphabet =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Must come before reserve, where a negative length cast to size_t would become a huge
    // request.
    if (length <= 0) return {};
    const int highest = std::clamp(maxIndex, 0, static_cast<int>(randomStringAlphabet.size()) - 1);
    std::random_device source;
    // uniform_int_distribution rejects the biased tail of the source's range.
    std::uniform_int_distribution<int> pick(0, highest);
    std::string text;
    text.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) text += randomStringAlphabet[static_cast<size_t>(pick(source))];
    return text;
}
