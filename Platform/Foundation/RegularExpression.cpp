/*
 * Runs ICU regular expressions over UTF-8 text. The constructor compiles the pattern once, and the
 * matching methods then create a fresh ICU matcher per call, so match position is not carried from
 * one call to the next. Searches read the UTF-8 bytes in place and report byte ranges, while
 * replacement converts to UTF-16 and back. If compilation fails, compiled_ stays unset and these
 * methods return an empty result.
 */
#include "Platform/Foundation/RegularExpression.h"

#include "Platform/Foundation/ICUSupport.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Counted in ICU match-engine steps, so the real time varies with the processor; zero means no
    // limit.
    int32_t timeLimit = 0;
};

namespace {

// utext_openUTF8 allocates the UText when passed null, and only utext_close releases it properly.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// A matcher of its own over the UTF-8 text itself, so that native indexes are byte offsets.
struct Matching {
    std::unique_ptr<UText, UTextCloser> text;
    std::unique_ptr<icu::RegexMatcher> matcher;

    // The bytes of subject are not copied, so they and the pattern must outlive this object. A
    // failure leaves matcher null, which callers check before use.
    Matching(const icu::RegexPattern& pattern, int32_t timeLimit, std::string_view subject) {
        UErrorCode status = U_ZERO_ERROR;
        static const char empty[] = "";
        text.reset(utext_openUTF8(nullptr, subject.empty() ? empty : subject.data(), int64_t(subject.size()), &status));
        if (U_FAILURE(status)) return;
        matcher.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher) {
            matcher.reset();
            return;
        }
        matcher->reset(text.get());
        matcher->setTimeLimit(timeLimit, status);
        // Deep backtracking stops at a bounded stack instead of growing the heap.
        matcher->setStackLimit(1 << 20, status);
    }

    RegularExpression::Match current() const {
        RegularExpression::Match match;
        UErrorCode status = U_ZERO_ERROR;
        int32_t count = matcher->groupCount();
        // Group 0 is the whole match, hence the extra slot. For (a)(b)? on "xa", groups 0 and 1
        // are both {1, 1}; group 2 took no part, its start is -1, and its entry keeps the default
        // Range.
        match.groups.resize(size_t(count) + 1);
        for (int32_t g = 0; g <= count; ++g) {
            int64_t start = matcher->start64(g, status);
            int64_t end = matcher->end64(g, status);
            if (U_SUCCESS(status) && start >= 0 && end >= start)
                match.groups[size_t(g)] = {size_t(start), size_t(end - start)};
            // ICU calls do nothing once status holds an error, so a leftover failure would blank
            // the later groups.
            status = U_ZERO_ERROR;
        }
        return match;
    }
};

} // namespace

std::string_view RegularExpression::Match::text(std::string_view subject, size_t group) const {
    Range r = range(group);
    // substr throws when the location is past the end, but merely shortens a length that overruns
    // it.
    if (!r.found() || r.location > subject.size()) return {};
    return subject.substr(r.location, r.length);
}

RegularExpression::RegularExpression(std::string_view pattern, unsigned options, int32_t timeLimit)
    : pattern_(pattern) {
    uint32_t flags = 0;
    if (options & caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & anchorsMatchLines) flags |= UREGEX_MULTILINE;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parse{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icusupport::fromUTF8(pattern), flags, parse, status));
    if (U_FAILURE(status) || !compiled) {
        error_ = std::string(u_errorName(status)) + " at offset " + std::to_string(parse.offset);
        return;
    }
    auto shared = std::make_shared<Compiled>();
    shared->pattern = std::move(compiled);
    shared->timeLimit = timeLimit;
    compiled_ = std::move(shared);
}

std::optional<RegularExpression::Match> RegularExpression::firstMatch(std::string_view text, size_t from,
                                                                      bool* timedOut) const {
    if (timedOut) *timedOut = false;
    // An offset equal to the size is allowed, since a pattern can match empty at the end.
    if (!compiled_ || from > text.size()) return std::nullopt;
    Matching m(*compiled_->pattern, compiled_->timeLimit, text);
    if (!m.matcher) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The search starts at from, but the text before it stays visible: without anchorsMatchLines,
    // ^a does not match "ba" from 1.
    bool found = m.matcher->find(int64_t(from), status);
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
        if (timedOut) *timedOut = true;
        return std::nullopt;
    }
    if (U_FAILURE(status) || !found) return std::nullopt;
    return m.current();
}

std::vector<RegularExpression::Match> RegularExpression::matches(std::string_view text, size_t maximum,
                                                                 bool* timedOut) const {
    if (timedOut) *timedOut = false;
    std::vector<Match> found;
    if (!compiled_) return found;
    Matching m(*compiled_->pattern, compiled_->timeLimit, text);
    if (!m.matcher) return found;
    // ICU steps forward after an empty match, so the loop ends: x* on "ab" matches at 0, 1 and 2.
    while (found.size() < maximum) {
        UErrorCode status = U_ZERO_ERROR;
        bool more = m.matcher->find(status);
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW) {
            if (timedOut) *timedOut = true;
            // Matches found before the limit was hit are still returned.
            break;
        }
        if (U_FAILURE(status) || !more) break;
        found.push_back(m.current());
    }
    return found;
}

std::optional<std::string> RegularExpression::replacingMatches(std::string_view text,
                                                               std::string_view replacement) const {
    if (!compiled_) return std::nullopt;
    // Replacement builds UTF-16 output; the subject goes in as UTF-16 too.
    icu::UnicodeString subject = icusupport::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to subject without copying it, so subject must stay alive and unchanged
    // throughout.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return std::nullopt;
    matcher->setTimeLimit(compiled_->timeLimit, status);
    matcher->setStackLimit(1 << 20, status);
    // find() with a status, unlike replaceAll, reports a match that ran out of time.
    icu::UnicodeString replaced;
    icu::UnicodeString tmpl = icusupport::fromUTF8(replacement);
    while (matcher->find(status) && U_SUCCESS(status)) {
        // Appends the text since the previous match, then the expanded template. With (a)b, "xabz"
        // and "$1!", this gives "xa!", and appendTail adds "z". A reference to a group the pattern
        // lacks ends in nullopt.
        matcher->appendReplacement(replaced, tmpl, status);
        if (U_FAILURE(status)) return std::nullopt;
    }
    // find() returns false both on failure and when matches run out; status tells them apart. With
    // no match at all, the tail is the whole text.
    if (U_FAILURE(status)) return std::nullopt;
    matcher->appendTail(replaced);
    return icusupport::toUTF8(replaced);
}
