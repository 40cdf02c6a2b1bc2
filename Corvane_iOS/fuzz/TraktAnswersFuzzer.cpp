// What Trakt answers: search results, history entries and token answers must take any bytes.
#include "Corvane_iOS/Trakt/TraktRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    TraktRecords::readSearchResults(text);
    TraktRecords::readHistory(text);
    // A token read back from its stored form is the same token.
    if (auto token = TraktRecords::readToken(text)) {
        auto again = TraktRecords::readToken(TraktRecords::tokenJSON(*token));
        if (!again || again->accessToken != token->accessToken ||
            again->refreshToken != token->refreshToken || again->createdAt != token->createdAt ||
            again->expiresIn != token->expiresIn)
            abort();
    }
    return 0;
}
