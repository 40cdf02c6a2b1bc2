// HLS and DASH streams whose every file (playlists, manifest, segments, key) answers only with
// a Basic login, for reads that must carry it through whatever the engines open relative to the
// item: segments, keys, byte ranges of one file; also playlists and a manifest that name them
// from the server's root or by the server's own address.
#pragma once

#include "tests/support/HttpFake.h"

#include <string>
#include <vector>

struct GuardedStream {
    const char* what;
    std::string path;       // the item on the origin
    std::string rangedFile; // a file read by byte ranges, empty when none
    std::string keyFile;    // the key's path, empty when none
    double duration = 0;
};

// Made by ffmpeg on first use (6 s, 320x240 with a tone) and cached beside the media fixtures.
std::vector<GuardedStream> routeGuardedStreams(HttpFake& origin, const std::string& user,
                                               const std::string& password);
