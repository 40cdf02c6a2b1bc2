#include "Corvane_iOS/App/Foundation/MediaFileTypes.h"

// Apart from the file-type tables: the TMDB readers need only this, also in the fuzz build.
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <cstdint>

bool containsHanCharacters(std::string_view text) {
    int32_t at = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    while (at < length) {
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) continue;
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status)) return true;
    }
    return false;
}
