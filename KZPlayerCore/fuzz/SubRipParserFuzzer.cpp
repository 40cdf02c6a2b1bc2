// Whole SubRip and WebVTT files, read cue by cue as the player reads an external file.
#include "KZPlayerCore/Subtitles/SubRipParser.h"
#include "KZPlayerCore/Subtitles/TextScanner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextScanner scanner(std::string(reinterpret_cast<const char*>(data), size));
    SubRipParser parser;
    if (parser.canParse(scanner))
        parser.parseAll(scanner);
    return 0;
}
