/*
 * Folds UTF-8 text for comparison and offers the same folding to SQL. Both entry points try
 * foldASCII first; a byte beyond ASCII sends the text through ICU instead, as UTF-16, with marks
 * removed before case is folded. The SQL function hands such text to foldText, so both sides of a
 * comparison get the same bytes.
 */
#include "Platform/CoreData/TextFolding.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace {

std::u16string toUTF16(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
    std::u16string out(static_cast<size_t>(length), u'\0');
    // The measuring call above reports a buffer overflow by design. ICU functions do nothing when
    // entered with a failure status, so it is cleared before the real call.
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, s.data(), static_cast<int32_t>(s.size()), &status);
    return U_SUCCESS(status) ? out : std::u16string();
}

std::string toUTF8(const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
    std::string out(static_cast<size_t>(length), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, s.data(), static_cast<int32_t>(s.size()), &status);
    return U_SUCCESS(status) ? out : std::string();
}

std::u16string normalize(const UNormalizer2* n, const std::u16string& s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), nullptr, 0, &status);
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    unorm2_normalize(n, s.data(), static_cast<int32_t>(s.size()), out.data(), length, &status);
    // A failed normalization keeps the text as it was, where the two conversions above give an
    // empty string.
    return U_SUCCESS(status) ? out : s;
}

// Copies `size` bytes of `in` to `out`, upper-case letters lowered when `lower`; false, with
// `out` partly written, at the first byte beyond ASCII. ASCII has no marks and no other case
// pairs, so what it writes is the whole fold of an ASCII text.
bool foldASCII(const char* in, size_t size, char* out, bool lower) {
    for (size_t i = 0; i < size; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and slip past the test below
        // without this cast.
        const auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x80) return false;
        out[i] = static_cast<char>(lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return true;
}

void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // NULL stays NULL, so an absent value does not turn into an empty text.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before its length: this call may convert a number to text, and the byte
    // count must be that of the result.
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto bytes = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    if (!text) text = "";
    int options = argc > 1 ? sqlite3_value_int(argv[1]) : kFoldCase;
    // A search folds every name it scans, and most names are ASCII: those are folded straight
    // into the result's own buffer, handed to SQLite without a copy, as its lower() does.
    auto out = static_cast<char*>(sqlite3_malloc64(bytes + 1));
    if (!out) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (foldASCII(text, bytes, out, options & kFoldCase)) {
        // SQLite takes over the buffer here and releases it with sqlite3_free.
        sqlite3_result_text64(ctx, out, bytes, sqlite3_free, SQLITE_UTF8);
        return;
    }
    sqlite3_free(out);
    std::string folded = foldText(std::string_view(text, bytes), options);
    // folded ends with this function, so SQLite is told to make its own copy.
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string foldText(std::string_view utf8, int options) {
    std::string ascii(utf8.size(), '\0');
    if (foldASCII(utf8.data(), utf8.size(), ascii.data(), options & kFoldCase)) return ascii;
    std::u16string s = toUTF16(utf8);
    UErrorCode status = U_ZERO_ERROR;
    if (options & kFoldDiacritics) {
        const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        if (U_SUCCESS(status)) {
            std::u16string decomposed = normalize(nfd, s);
            std::u16string kept;
            kept.reserve(decomposed.size());
            for (size_t i = 0; i < decomposed.size();) {
                UChar32 c;
                size_t start = i;
                // Moves i past one whole code point, so a surrogate pair is kept or dropped as a
                // unit.
                U16_NEXT(decomposed.data(), i, decomposed.size(), c);
                // "é" decomposes to "e" and U+0301, and only the "e" is kept. A letter without a
                // decomposition, such as "ø", stays.
                if (u_charType(c) != U_NON_SPACING_MARK) kept.append(decomposed, start, i - start);
            }
            // Decomposition also splits Hangul syllables into their parts; composing joins them
            // again.
            s = normalize(nfc, kept);
        }
    }
    if (options & kFoldCase) {
        status = U_ZERO_ERROR;
        // Folding can change the length, so it is measured first: "Straße" has 6 units and becomes
        // "strasse" with 7.
        int32_t length = u_strFoldCase(nullptr, 0, s.data(), static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &status);
        std::u16string out(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        u_strFoldCase(out.data(), length, s.data(), static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) s = out;
    }
    return toUTF8(s);
}

int registerTextFolding(sqlite3* db) {
    // The deterministic flag lets SQLite compute a call with constant arguments once instead of
    // for every row; it requires that the result depend on the arguments alone.
    return sqlite3_create_function_v2(db, "lumora_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      foldFunction, nullptr, nullptr, nullptr);
}
