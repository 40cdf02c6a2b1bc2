#pragma once
// The values of the text-keyed option dictionaries (format options, decoder options). They
// keep their kind so that the FFmpeg dictionary conversion can treat integers, texts, text
// lists and nested dictionaries differently; other kinds are carried but not passed to FFmpeg.

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct OptionValue;
using OptionDictionary = std::map<std::string, OptionValue>;

struct OptionValue {
    using Storage = std::variant<int64_t, std::string, std::vector<std::string>, OptionDictionary, double, bool>;
    Storage value;

    OptionValue() : value(int64_t{0}) {}
    OptionValue(int v) : value(int64_t{v}) {}
    OptionValue(int64_t v) : value(v) {}
    OptionValue(const char* v) : value(std::string(v)) {}
    OptionValue(std::string v) : value(std::move(v)) {}
    OptionValue(std::vector<std::string> v) : value(std::move(v)) {}
    OptionValue(OptionDictionary v) : value(std::move(v)) {}
    OptionValue(double v) : value(v) {}
    OptionValue(bool v) : value(v) {}

    template <class T>
    const T* get() const { return std::get_if<T>(&value); }
    // The value's default text form, as a nested dictionary entry shows it.
    std::string text() const;
    bool operator==(const OptionValue& other) const { return value == other.value; }
};
