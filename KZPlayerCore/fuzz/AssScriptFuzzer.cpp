// SubRip and WebVTT files written as ASS scripts. Whatever a cue holds, it stays one dialogue
// line: libass splits lines at both line feeds and carriage returns, and a cue that broke its
// line would give libass lines of its own choosing.
#include "KZPlayerCore/Subtitles/AssScript.h"
#include "KZPlayerCore/Subtitles/TextScanner.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TextScanner scanner(std::string(reinterpret_cast<const char*>(data), size));
    AssCueStyle style{18, UIColor(1, 1, 1, 1), UIColor(0, 0, 0, 0.5), false, false};
    std::string script = assScriptFromCues(scanner, style);

    const std::string events =
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
    size_t at = script.find(events);
    if (at == std::string::npos) std::abort();
    at += events.size();
    while (at < script.size()) {
        size_t end = script.find_first_of("\r\n", at);
        if (end == std::string::npos || script[end] != '\n') std::abort(); // every line ends in "\n"
        if (script.compare(at, 12, "Dialogue: 0,") != 0) std::abort();
        at = end + 1;
    }
    return 0;
}
