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

} // namespace DamagedMedia
