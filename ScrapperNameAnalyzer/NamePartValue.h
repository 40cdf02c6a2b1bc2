#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

// One value of the analyser's parts: its kind is kept exactly.
class NamePartValue {
public:
    NamePartValue(std::string text);
    NamePartValue(const char* text);
    NamePartValue(int64_t integer);
    // Plain int literals would otherwise be ambiguous between int64_t, double and bool.
    NamePartValue(int integer) : NamePartValue(static_cast<int64_t>(integer)) {}
    NamePartValue(double number);
    NamePartValue(bool flag);
    NamePartValue(std::vector<std::string> texts);

    bool isText() const;
    bool isInteger() const;
    bool isNumber() const;
    bool isFlag() const;
    bool isTextList() const;

    // Each accessor expects its kind; asked for another it answers an empty value of the kind
    // asked, so a misread key never throws.
    const std::string& text() const;
    int64_t integer() const;
    double number() const;
    bool flag() const;
    const std::vector<std::string>& textList() const;

    bool operator==(const NamePartValue&) const;

private:
    std::variant<std::string, int64_t, double, bool, std::vector<std::string>> value_;
};

using NameParts = std::map<std::string, NamePartValue>;
