#pragma once
// The shared check of an aspect text before the player hands it to the engine: a decimal
// number, a colon and a decimal number ("16:9", "2.39:1"), nothing else. Made once, on first
// use from any thread; matching is thread-safe.

#include <memory>
#include <regex>
#include <string>

class Regex {
public:
    static const Regex& shared();
    // How many times the pattern matches the text: 1 for an aspect text, else 0.
    size_t numberOfMatches(const std::string& text) const;

    std::regex regex;

private:
    Regex();
};
