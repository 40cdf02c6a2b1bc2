/*
 * Orders, folds and searches UTF-8 text by two separate routes. Given a locale, text goes to an
 * ICU collator cached per thread, either to compare two texts or to make a sort key; if no
 * collator can be had, both fall back to the raw bytes. Without a locale, both texts are folded as
 * the options ask and then compared byte by byte. The search functions share that folding and look
 * for one folded text inside the other. Case mapping and normalization stand apart and use no
 * current locale.
 */
#include "Platform/Foundation/StringCompare.h"

#include "Platform/Foundation/ICUSupport.h"
#include "Platform/Foundation/Locale.h"
#include "Platform/Foundation/UTF8.h"

#include <map>
#include <memory>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace {

// Takes a result of any size, not just -1, 0 or 1, because string_view::compare promises only the
// sign.
ComparisonResult fromInt(int v) {
    return v < 0 ? ComparisonResult::orderedAscending
                 : (v > 0 ? ComparisonResult::orderedDescending : ComparisonResult::orderedSame);
}

// Collators are costly to make and not thread-safe to configure: one cache per thread.
icu::Collator* collator(const std::string& localeId, unsigned options) {
    // The key holds the options as well as the locale, since a collator is configured once and
    // then shared. The cache keeps ownership and drops nothing, so the returned pointer is good
    // for the life of this thread and must not be passed to another.
    thread_local std::map<std::pair<std::string, unsigned>, std::unique_ptr<icu::Collator>> cache;
    auto key = std::make_pair(localeId, options);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icusupport::locale(localeId), status));
    // A failure is not cached, so the next call with this key tries again.
    if (U_FAILURE(status) || !c) return nullptr;
    if (options & diacriticInsensitive) {
        // Primary strength looks at base letters only, which drops accents but case too. The case
        // level brings case back when only accents are to be ignored: "é" equals "e", while "E"
        // and "e" still differ.
        c->setStrength(icu::Collator::PRIMARY);
        if (!(options & caseInsensitive)) c->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    } else if (options & caseInsensitive) {
        // Secondary strength keeps accents and drops case: "E" equals "e", "é" does not.
        c->setStrength(icu::Collator::SECONDARY);
    } else {
        c->setStrength(icu::Collator::TERTIARY);
    }
    if (options & numeric) c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return cache.emplace(key, std::move(c)).first->second.get();
}

ComparisonResult collate(std::string_view a, std::string_view b, const std::string& localeId, unsigned options) {
    icu::Collator* c = collator(localeId, options);
    if (!c) return fromInt(a.compare(b));
    UErrorCode status = U_ZERO_ERROR;
    // Compares the UTF-8 directly, with no conversion to UTF-16 first.
    UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                        icu::StringPiece(b.data(), int32_t(b.size())), status);
    if (U_FAILURE(status)) return fromInt(a.compare(b));
    return fromInt(r);
}

std::string sortKey(std::string_view text, const std::string& localeId, unsigned options) {
    icu::Collator* c = collator(localeId, options);
    // Without a collator, collate compares the bytes: so do the keys.
    if (!c) return std::string(text);
    icu::UnicodeString s = icusupport::fromUTF8(text);
    // A first guess that spares short texts a second call. getSortKey returns the full length
    // needed even when the buffer is too small, so a longer key is resized to exactly that and
    // made again.
    std::string key(64, '\0');
    int32_t length = c->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length > int32_t(key.size())) {
        key.resize(size_t(length));
        length = c->getSortKey(s, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // The key ends in a zero byte that orders nothing.
    key.resize(length > 0 ? size_t(length - 1) : 0);
    return key;
}

std::string fold(std::string_view text, bool caseFold, bool diacritics, bool width) {
    // With nothing to fold the text is not even normalized, so a plain comparison tells a
    // precomposed "é" from "e" followed by a combining accent.
    if (!caseFold && !diacritics && !width) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString s = icusupport::fromUTF8(text);
    // Decomposing comes first because it splits "é" into "e" and a mark that can be dropped on its
    // own. The compatibility form also turns a full-width "Ａ" into "A".
    const icu::Normalizer2* decompose =
        width ? icu::Normalizer2::getNFKDInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    s = decompose->normalize(s, status);
    if (diacritics) {
        icu::UnicodeString stripped;
        // Walks by code point: U16_LENGTH is 2 for a character stored as a surrogate pair, so a
        // pair is neither split nor read twice.
        for (int32_t i = 0; i < s.length();) {
            UChar32 c = s.char32At(i);
            if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
            i += U16_LENGTH(c);
        }
        s = stripped;
    }
    // Full case folding may lengthen the text: "ß" becomes "ss".
    if (caseFold) s.foldCase();
    // Recomposing matters to the substring searches: were "é" left as "e" plus a mark, a search
    // for "e" that respects accents would match inside it.
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) s = compose->normalize(s, status);
    return icusupport::toUTF8(s);
}

// ASCII digits only. Full-width digits count as digits once width folding has turned them into
// these.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Code-point order (UTF-8 byte order is the same), digit runs by value.
int literalCompare(std::string_view a, std::string_view b, bool numericRuns) {
    // Two indexes, because equal digit runs may differ in length: after "007" and "7" one has
    // moved three bytes and the other one.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (numericRuns && isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            // Leading zeros are dropped below, but the last digit stays so that "0" is not
            // emptied. "a007" and "a7" therefore compare as the same.
            std::string_view da = a.substr(i, ei - i), db = b.substr(j, ej - j);
            while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // order as text. No number is parsed, so a run of any length cannot overflow. For
            // "file2" and "file10" the lengths 1 and 2 give -1.
            if (da.size() != db.size()) return da.size() < db.size() ? -1 : 1;
            if (int r = da.compare(db)) return r;
            i = ei;
            j = ej;
            continue;
        }
        // As a signed char, a byte from 0x80 up would be negative and sort before ASCII.
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other here, and the shorter sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

std::string mapCase(std::string_view text, bool upper) {
    // The root locale keeps the result the same for every user: "I" becomes "i" even where the
    // language is Turkish.
    icu::UnicodeString s = icusupport::fromUTF8(text);
    if (upper) s.toUpper(icu::Locale::getRoot());
    else s.toLower(icu::Locale::getRoot());
    return icusupport::toUTF8(s);
}

enum class Form { nfc, nfd, nfkc };

std::string normalize(std::string_view text, Form form) {
    if (!utf8::valid(text)) return std::string(text);
    // ICU makes each normalizer once behind atomics of its own, which ThreadSanitizer cannot see:
    // a thread that used one another thread had just made was reported. Taken once here, the
    // hand-over is this static's guard.
    struct Normalizers {
        // ICU owns these objects, so they are not deleted. Null marks a form ICU could not supply,
        // for which the text is returned unchanged.
        const icu::Normalizer2 *nfc = nullptr, *nfd = nullptr, *nfkc = nullptr;
    };
    static const Normalizers normalizers = [] {
        Normalizers made;
        // One status each, since an ICU call given a failed status does nothing: a shared one
        // would let the first failure take the later forms with it.
        UErrorCode nfc = U_ZERO_ERROR, nfd = U_ZERO_ERROR, nfkc = U_ZERO_ERROR;
        made.nfc = icu::Normalizer2::getNFCInstance(nfc);
        made.nfd = icu::Normalizer2::getNFDInstance(nfd);
        made.nfkc = icu::Normalizer2::getNFKCInstance(nfkc);
        if (U_FAILURE(nfc)) made.nfc = nullptr;
        if (U_FAILURE(nfd)) made.nfd = nullptr;
        if (U_FAILURE(nfkc)) made.nfkc = nullptr;
        return made;
    }();
    const icu::Normalizer2* n = form == Form::nfc   ? normalizers.nfc
                                : form == Form::nfd ? normalizers.nfd
                                                    : normalizers.nfkc;
    if (!n) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(icusupport::fromUTF8(text), status);
    return U_SUCCESS(status) ? icusupport::toUTF8(out) : std::string(text);
}

} // namespace

ComparisonResult compare(std::string_view a, std::string_view b, unsigned options, const Locale* locale) {
    if (locale) return collate(a, b, locale->identifier(), options);
    // Both sides must be folded with the same options, or equal texts would differ.
    std::string fa = fold(a, options & caseInsensitive, options & diacriticInsensitive, options & widthInsensitive);
    std::string fb = fold(b, options & caseInsensitive, options & diacriticInsensitive, options & widthInsensitive);
    return fromInt(literalCompare(fa, fb, options & numeric));
}

ComparisonResult localizedCompare(std::string_view a, std::string_view b) {
    return collate(a, b, Locale::current().identifier(), 0);
}

ComparisonResult localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
    return collate(a, b, Locale::current().identifier(), caseInsensitive);
}

ComparisonResult localizedStandardCompare(std::string_view a, std::string_view b) {
    return collate(a, b, Locale::current().identifier(), numeric);
}

std::string localizedStandardSortKey(std::string_view text) {
    // The options must stay those of localizedStandardCompare for the two orders to agree. Keys
    // made under different locales cannot be compared with each other, so stored keys need
    // remaking when the current locale changes.
    return sortKey(text, Locale::current().identifier(), numeric);
}

std::string localizedCaseInsensitiveSortKey(std::string_view text) {
    return sortKey(text, Locale::current().identifier(), caseInsensitive);
}

std::string foldedForSearch(std::string_view text) { return fold(text, true, true, true); }

bool localizedStandardContains(std::string_view text, std::string_view other) {
    // An empty search text is found at position 0, so the answer is true.
    return foldedForSearch(text).find(foldedForSearch(other)) != std::string::npos;
}

bool localizedCaseInsensitiveContains(std::string_view text, std::string_view other) {
    // Accents still count here: "É" finds "é" but not "e".
    return fold(text, true, false, false).find(fold(other, true, false, false)) != std::string::npos;
}

std::string lowercased(std::string_view text) { return mapCase(text, false); }
std::string uppercased(std::string_view text) { return mapCase(text, true); }
std::string precomposedStringWithCanonicalMapping(std::string_view text) { return normalize(text, Form::nfc); }
std::string decomposedStringWithCanonicalMapping(std::string_view text) { return normalize(text, Form::nfd); }
std::string precomposedStringWithCompatibilityMapping(std::string_view text) { return normalize(text, Form::nfkc); }
