// NFO side files come from shares and drives: the text conversion, the tolerant parse and the
// four readers must take any bytes, and every record they give must write its keyed form
// (a rating that could not be written back would be lost on the way to the store).
#include "Corvane_iOS/Model/ModelJSON.h"
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
template <class T> void mustEncode(const std::optional<T>& record) {
    if (record && !ModelJSON::encode(*record)) abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto text = nfoTextAsUTF8(bytes);
    if (!text) return 0;
    auto document = parseNFO(*text);
    (void)document.root();
    mustEncode(localTVInfoFromXML(document));
    mustEncode(localTVSeasonInfoFromXML(document));
    mustEncode(localTVEpisodeInfoFromXML(document));
    mustEncode(localMovieInfoFromXML(document));
    return 0;
}
