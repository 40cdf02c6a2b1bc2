// NFO side files come from shares and drives: the text conversion, the tolerant parse and the
// four readers must take any bytes.
#include "Corvane_iOS/Scraper/LocalScrapperNFO.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto text = nfoTextAsUTF8(bytes);
    if (!text) return 0;
    auto document = parseNFO(*text);
    (void)document.root();
    (void)localTVInfoFromXML(document);
    (void)localTVSeasonInfoFromXML(document);
    (void)localTVEpisodeInfoFromXML(document);
    (void)localMovieInfoFromXML(document);
    return 0;
}
