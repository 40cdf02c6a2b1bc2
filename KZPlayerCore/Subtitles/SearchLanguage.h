#pragma once
// A language offered to the online subtitle search: its code and its name in the current
// locale. Languages are ordered by name as a Chinese (Simplified) collator orders them, so that
// the list reads the same for every user.

#include <string>

struct SearchLanguage {
    std::string languageCode;
    std::string localizedName;

    bool operator==(const SearchLanguage&) const = default;
};

bool operator<(const SearchLanguage& a, const SearchLanguage& b);
bool operator<=(const SearchLanguage& a, const SearchLanguage& b);
bool operator>=(const SearchLanguage& a, const SearchLanguage& b);
bool operator>(const SearchLanguage& a, const SearchLanguage& b);
