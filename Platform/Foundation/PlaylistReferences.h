#pragma once
// What an HLS playlist names, read the way FFmpeg's HLS reader reads it, so that a judgement
// made on this reading holds for what FFmpeg then opens with the engine's headers:
// - a body is a playlist by its content: it begins with "#EXTM3U" (after ID3v2 tags, which
//   FFmpeg skips before any reader looks at the bytes, or a UTF-8 byte-order mark), whatever
//   its name or type;
// - lines end at CR, LF or NUL, each cut at FFmpeg's line buffer, trailing white space dropped;
// - tag attributes are read as FFmpeg reads them: quoted (with backslash escapes) or not.
// Where FFmpeg would go for an address is decided by FFmpeg's own rules for absolute and
// relative addresses and for the host and port, not by URL: the two differ (FFmpeg takes
// "http:host/x" as that host, and the last '@' of an authority).
//
// Pure functions of their text; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlaylistReferences {
    struct Reference {
        std::string text; // as the playlist writes it
        // Read by FFmpeg as a playlist (a variant or a rendition): what it names counts too.
        bool playlist = false;
    };

    // Bytes of the ID3v2 tag a body begins with, 0 when none; needs the first 10 bytes.
    static size_t id3TagLength(std::string_view head);
    // Whether a body (from its first byte, ID3v2 tags already skipped) is read as a playlist.
    static bool beginsPlaylist(std::string_view body);

    // Every address the playlist text names: its URI lines and every URI attribute of its tags.
    static std::vector<Reference> read(std::string_view text);

    // Where a request for `reference`, named by the playlist at `base`, goes.
    struct Target {
        enum class Kind {
            none, // no request leaves the machine (a local file, inline data)
            web,  // http or https to scheme://host:port
            other // anything else: not judged, so not trusted
        } kind = Kind::other;
        std::string scheme, host; // lowercase
        int port = 0;
        bool operator==(const Target&) const = default;
    };
    static Target target(std::string_view base, std::string_view reference);
};
