#pragma once
// An ICU regular expression, compiled once and then read-only: every use makes its own matcher,
// so one instance can be shared by any number of threads. Texts are UTF-8 and ranges are byte
// offsets into them. A match that runs past the time limit ends as no match and says so.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class RegularExpression {
public:
    enum Options : unsigned {
        caseInsensitive = 1u << 0,
        dotMatchesLineSeparators = 1u << 1,
        anchorsMatchLines = 1u << 2,
    };
    // ICU's time limit is in steps of its match engine, each of the order of a millisecond.
    static constexpr int32_t defaultTimeLimit = 50;

    struct Range {
        static constexpr size_t notFound = SIZE_MAX;
        size_t location = notFound;
        size_t length = 0;
        bool found() const { return location != notFound; }
        size_t end() const { return location + length; }
    };
    struct Match {
        std::vector<Range> groups;  // [0] is the whole match
        Range range(size_t group = 0) const { return group < groups.size() ? groups[group] : Range{}; }
        // The text of a group in the subject it was found in; empty when the group took no part.
        std::string_view text(std::string_view subject, size_t group = 0) const;
    };

    // An invalid pattern gives an expression that matches nothing; error() says why.
    explicit RegularExpression(std::string_view pattern, unsigned options = 0,
                               int32_t timeLimit = defaultTimeLimit);

    bool isValid() const { return compiled_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& pattern() const { return pattern_; }

    // The first match starting at or after byte `from`.
    std::optional<Match> firstMatch(std::string_view text, size_t from = 0, bool* timedOut = nullptr) const;
    std::vector<Match> matches(std::string_view text, size_t maximum = SIZE_MAX, bool* timedOut = nullptr) const;
    bool hasMatch(std::string_view text) const { return firstMatch(text).has_value(); }
    // Every match replaced by the ICU template ("$1"); nullopt when the template is invalid or a
    // match ran out of time, so the caller keeps its text.
    std::optional<std::string> replacingMatches(std::string_view text, std::string_view replacement) const;

private:
    struct Compiled;
    std::shared_ptr<const Compiled> compiled_;
    std::string pattern_;
    std::string error_;
};
