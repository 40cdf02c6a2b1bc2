/*
 * Holds one value in a variant: the constructor chosen fixes its kind, the tests report that kind,
 * and the accessors read it without converting between kinds.
 */
#include "NamePartValue.h"

NamePartValue::NamePartValue(std::string text) : value_(std::move(text)) {}
// A null pointer becomes empty text. Without this overload a string literal would pick the bool
// constructor, since pointer to bool is a built-in conversion and beats the one to std::string.
NamePartValue::NamePartValue(const char* text) : value_(std::string(text ? text : "")) {}
NamePartValue::NamePartValue(int64_t integer) : value_(integer) {}
NamePartValue::NamePartValue(double number) : value_(number) {}
NamePartValue::NamePartValue(bool flag) : value_(flag) {}
NamePartValue::NamePartValue(std::vector<std::string> texts) : value_(std::move(texts)) {}

bool NamePartValue::isText() const { return std::holds_alternative<std::string>(value_); }
bool NamePartValue::isInteger() const { return std::holds_alternative<int64_t>(value_); }
bool NamePartValue::isNumber() const { return std::holds_alternative<double>(value_); }
bool NamePartValue::isFlag() const { return std::holds_alternative<bool>(value_); }
bool NamePartValue::isTextList() const { return std::holds_alternative<std::vector<std::string>>(value_); }

const std::string& NamePartValue::text() const {
    // Static, so that the returned reference stays valid after the call.
    static const std::string empty;
    const auto* text = std::get_if<std::string>(&value_);
    return text ? *text : empty;
}

int64_t NamePartValue::integer() const {
    const auto* integer = std::get_if<int64_t>(&value_);
    return integer ? *integer : 0;
}

double NamePartValue::number() const {
    const auto* number = std::get_if<double>(&value_);
    return number ? *number : 0.0;
}

bool NamePartValue::flag() const {
    const auto* flag = std::get_if<bool>(&value_);
    return flag ? *flag : false;
}

const std::vector<std::string>& NamePartValue::textList() const {
    static const std::vector<std::string> empty;
    const auto* texts = std::get_if<std::vector<std::string>>(&value_);
    return texts ? *texts : empty;
}

// The kind counts as well as the content: integer 1 differs from number 1.0 and from flag true.
bool NamePartValue::operator==(const NamePartValue& other) const { return value_ == other.value_; }
