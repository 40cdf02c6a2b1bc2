// The playlist check's reader, on any bytes a server sends as a playlist: it never crashes, no
// reference holds a line end or outgrows FFmpeg's line, and a relative address never leaves the
// playlist's own host.
#include "Platform/Foundation/PlaylistReferences.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string base = "http://origin.invalid:8080/media/play.m3u8";
    const auto origin = PlaylistReferences::target(base, base);
    PlaylistReferences::id3TagLength(text);
    PlaylistReferences::beginsPlaylist(text);
    for (const auto& reference : PlaylistReferences::read(text)) {
        if (reference.text.size() > 4095) abort();
        // Attribute values may hold any byte but the ends of their line.
        if (reference.text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) abort();
        auto target = PlaylistReferences::target(base, reference.text);
        if (target.kind == PlaylistReferences::Target::Kind::web &&
            target.host.find_first_of("/?#@") != std::string::npos)
            abort();
        size_t delimiter = reference.text.find_first_of(":/?#");
        bool relative = (delimiter == std::string::npos || reference.text[delimiter] != ':') &&
                        reference.text.rfind("//", 0) != 0;
        if (relative && !(target == origin)) abort();
    }
    return 0;
}
