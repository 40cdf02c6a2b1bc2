#include "Platform/CoreData/TextFolding.h"

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace {

std::u16string toUTF16(std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, s.data(), static_cast<int32_t>(s.size()), &status);
    std::u16string out(static_cast<size_t>(length), u'\0');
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
    return U_SUCCESS(status) ? out : s;
}

void foldFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    auto text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    int bytes = sqlite3_value_bytes(argv[0]);
    int options = argc > 1 ? sqlite3_value_int(argv[1]) : kFoldCase;
    std::string folded = foldText(std::string_view(text ? text : "", static_cast<size_t>(bytes)), options);
    sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

}  // namespace

std::string foldText(std::string_view utf8, int options) {
    // Plain ASCII has no marks and folds to lower case: searches fold every name they scan, and
    // most names are ASCII, so they skip the round trip through UTF-16 and the normalizers.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(utf8);
        if (options & kFoldCase)
            for (char& c : out)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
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
                U16_NEXT(decomposed.data(), i, decomposed.size(), c);
                if (u_charType(c) != U_NON_SPACING_MARK) kept.append(decomposed, start, i - start);
            }
            s = normalize(nfc, kept);
        }
    }
    if (options & kFoldCase) {
        status = U_ZERO_ERROR;
        int32_t length = u_strFoldCase(nullptr, 0, s.data(), static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &status);
        std::u16string out(static_cast<size_t>(length), u'\0');
        status = U_ZERO_ERROR;
        u_strFoldCase(out.data(), length, s.data(), static_cast<int32_t>(s.size()), U_FOLD_CASE_DEFAULT, &status);
        if (U_SUCCESS(status)) s = out;
    }
    return toUTF8(s);
}

int registerTextFolding(sqlite3* db) {
    return sqlite3_create_function_v2(db, "lumora_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      foldFunction, nullptr, nullptr, nullptr);
}
