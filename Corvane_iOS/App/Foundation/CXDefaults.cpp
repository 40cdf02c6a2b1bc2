#include "Corvane_iOS/App/Foundation/CXDefaults.h"

#include <cmath>
#include <limits>

namespace {

// The number a stored value holds, when it is one (a Boolean counts as 0 or 1).
std::optional<double> number(const PropertyListValue& value) {
    if (auto b = value.boolValue()) return *b ? 1.0 : 0.0;
    if (auto i = value.integerValue()) return static_cast<double>(*i);
    if (auto d = value.doubleValue()) return *d;
    return std::nullopt;
}

std::optional<int64_t> exactInteger(const PropertyListValue& value) {
    if (auto b = value.boolValue()) return *b ? 1 : 0;
    if (auto i = value.integerValue()) return *i;
    if (auto d = value.doubleValue()) {
        // 2^63 itself is not an int64.
        if (std::isfinite(*d) && std::trunc(*d) == *d && *d >= -9223372036854775808.0 &&
            *d < 9223372036854775808.0) {
            return static_cast<int64_t>(*d);
        }
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<UserDefaults> CXDefaults::defaults() {
    // Never destroyed, like the standard store: work on other threads may read it at exit.
    static const auto* store = new std::shared_ptr<UserDefaults>(UserDefaults::standard());
    return *store;
}

bool CXDefaults::boolForKey(const std::string& key, bool defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    if (auto b = value->boolValue()) return *b;
    auto n = number(*value);
    if (n && (*n == 0 || *n == 1)) return *n == 1;
    return defaultValue;
}

int64_t CXDefaults::integer(const std::string& key, int64_t defaultValue) {
    return optionalInteger(key).value_or(defaultValue);
}

double CXDefaults::doubleForKey(const std::string& key, double defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    if (auto i = value->integerValue()) {
        double d = static_cast<double>(*i);
        // Integers beyond 2^53 may not survive the conversion.
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && static_cast<int64_t>(d) == *i)
            return d;
        return defaultValue;
    }
    return number(*value).value_or(defaultValue);
}

float CXDefaults::floatForKey(const std::string& key, float defaultValue) {
    auto value = object(key);
    if (!value) return defaultValue;
    auto n = number(*value);
    if (!n) return defaultValue;
    if (std::isnan(*n)) return std::numeric_limits<float>::quiet_NaN();
    float f = static_cast<float>(*n);
    return static_cast<double>(f) == *n ? f : defaultValue;
}

std::optional<int64_t> CXDefaults::optionalInteger(const std::string& key) {
    auto value = object(key);
    if (!value) return std::nullopt;
    return exactInteger(*value);
}

std::optional<std::string> CXDefaults::string(const std::string& key) {
    return defaults()->string(key);
}

std::optional<PropertyListValue> CXDefaults::object(const std::string& key) {
    return defaults()->object(key);
}

void CXDefaults::set(bool value, const std::string& key) {
    setValue(PropertyListValue(value), key);
}
void CXDefaults::set(double value, const std::string& key) {
    setValue(PropertyListValue(value), key);
}
void CXDefaults::set(float value, const std::string& key) {
    setValue(PropertyListValue(value), key);
}

void CXDefaults::set(const std::optional<int64_t>& value, const std::string& key) {
    setValue(value ? std::optional<PropertyListValue>(PropertyListValue(*value)) : std::nullopt, key);
}

void CXDefaults::set(const std::optional<std::string>& value, const std::string& key) {
    setValue(value ? std::optional<PropertyListValue>(PropertyListValue(*value)) : std::nullopt, key);
}

void CXDefaults::set(const char* value, const std::string& key) {
    setValue(value ? std::optional<PropertyListValue>(PropertyListValue(std::string(value))) : std::nullopt,
             key);
}

void CXDefaults::set(const std::optional<PropertyListValue>& value, const std::string& key) {
    setValue(value, key);
}

void CXDefaults::set(std::nullopt_t, const std::string& key) {
    setValue(std::nullopt, key);
}

void CXDefaults::setValue(const std::optional<PropertyListValue>& value, const std::string& key) {
    auto store = defaults();
    if (value) {
        store->set(*value, key);
    } else {
        store->removeObject(key);
    }
    store->synchronize();
}
