#pragma once
// Property-list values and their XML file form (the "plist 1.0" document that
// preference files and bundles use). A PropertyListValue is a plain value:
// copies are deep, equality compares contents.

#include "Platform/Foundation/CocoaError.h"
#include "Platform/Foundation/Data.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/NSError.h"

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class PropertyListValue {
public:
    using Array = std::vector<PropertyListValue>;
    using Dictionary = std::map<std::string, PropertyListValue>;
    enum class Type { boolean, integer, real, string, data, date, array, dictionary };

    // An empty dictionary: the usual top level of a property list.
    PropertyListValue() : value_(Dictionary{}) {}
    PropertyListValue(bool v) : value_(v) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PropertyListValue(T v) : value_(static_cast<int64_t>(v)) {}
    PropertyListValue(double v) : value_(v) {}
    PropertyListValue(float v) : value_(static_cast<double>(v)) {}
    PropertyListValue(std::string v) : value_(std::move(v)) {}
    PropertyListValue(const char* v) : value_(std::string(v)) {}
    PropertyListValue(Data v) : value_(std::move(v)) {}
    PropertyListValue(Date v) : value_(std::move(v)) {}
    PropertyListValue(Array v) : value_(std::move(v)) {}
    PropertyListValue(Dictionary v) : value_(std::move(v)) {}
    PropertyListValue(const std::vector<std::string>& strings);

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isBool() const { return type() == Type::boolean; }
    bool isInteger() const { return type() == Type::integer; }
    bool isReal() const { return type() == Type::real; }
    // Integer or real: what the platform keeps as a number object.
    bool isNumber() const { return isInteger() || isReal(); }
    bool isString() const { return type() == Type::string; }
    bool isData() const { return type() == Type::data; }
    bool isDate() const { return type() == Type::date; }
    bool isArray() const { return type() == Type::array; }
    bool isDictionary() const { return type() == Type::dictionary; }

    // Typed reads: nullopt / nullptr when the value has another type. No
    // conversion between types, except that doubleValue() also reads an integer.
    std::optional<bool> boolValue() const;
    std::optional<int64_t> integerValue() const;
    std::optional<double> doubleValue() const;
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    const Data* dataValue() const { return std::get_if<Data>(&value_); }
    const Date* dateValue() const { return std::get_if<Date>(&value_); }
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    Array* arrayValue() { return std::get_if<Array>(&value_); }
    const Dictionary* dictionaryValue() const { return std::get_if<Dictionary>(&value_); }
    Dictionary* dictionaryValue() { return std::get_if<Dictionary>(&value_); }

    // The entry of a dictionary value; nullptr when absent or not a dictionary.
    const PropertyListValue* find(const std::string& key) const;

    bool operator==(const PropertyListValue& other) const;

    // JSON has no data or date, and no integer beyond int64: those make
    // toJSON() fail (nullopt) instead of changing the value. JSON null has no
    // property-list form, nor do integers above INT64_MAX.
    std::optional<nlohmann::json> toJSON() const;
    static std::optional<PropertyListValue> fromJSON(const nlohmann::json& json);

private:
    std::variant<bool, int64_t, double, std::string, Data, Date, Array, Dictionary> value_;
};

struct PropertyListSerialization {
    // The XML document for the value (UTF-8, with the usual XML declaration
    // and DOCTYPE). Never fails: every PropertyListValue has an XML form.
    static Data data(const PropertyListValue& value);

    // Reads an XML property list, or a binary one ("bplist00"). A malformed
    // document is an NSCocoaErrorDomain error 3840 whose description says
    // what and where; nothing is guessed.
    static Result<PropertyListValue> propertyList(const Data& data);
};
