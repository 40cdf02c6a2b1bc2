// Media files with a few bytes changed after ffmpeg made them, for the player's handling of
// damaged input. Each is made on first use from a MediaFixtures file and cached by content.
// Throws std::runtime_error when a file does not have the structure a change needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DamagedMedia {

// One packet of a stream as ffprobe lists it, in file order.
struct Packet {
    double pts = 0;       // seconds
    int64_t position = 0; // byte offset in the file
    int64_t size = 0;
    bool key = false;
};
std::vector<Packet> videoPackets(const std::string& path);

// An MP4 (H.264 + AAC stereo, 320x240, 25 fps; `withVideo` false: the AAC alone) whose AAC
// configuration carries the reserved sampling-rate index 13: no AAC decoder opens it.
std::string undecodableAudioMp4(double seconds, bool withVideo = true);

// The 10 s H.264 + AAC MP4 (250 pictures) with the first NAL length of the first non-key video
// packet at or after 9.6 s overwritten with 0x7fffffff: that one picture cannot be decoded.
std::string damagedTailMp4();

// A 30 s H.264 + AAC MP4 whose video packets from 29.5 s on go through what FFmpeg's noise
// bitstream filter does with amount=2000 (about one byte in 2000 overwritten).
std::string noisyTailMp4();

// The first `bytes` bytes of `source`, as an interrupted copy leaves it (`head -c`).
std::string cutCopy(const std::string& source, int64_t bytes);

// A copy of the Matroska file `source` whose segment header states `seconds` as its length:
// its content is whole, only the stated length is wrong.
std::string matroskaStatingLength(const std::string& source, double seconds);

// The shapes an end of input takes: 30 s of H.264 + AAC Matroska (about 1.6 Mbit/s, a key
// frame a second) whole, cut at 1 MB and at half by an interrupted copy, and whole with a
// header stating 45 s or 24 s.
struct EndShape {
    const char* name;
    std::string path;
    double content = 0; // seconds the file holds
    double stated = 0;  // seconds its header gives
    bool cut = false;
};
std::string thirtySecondMatroska();
std::vector<EndShape> endShapes();

} // namespace DamagedMedia
