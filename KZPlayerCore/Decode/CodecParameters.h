#pragma once
// Facts the pipeline reads from a demuxed stream's codec parameters: the Dolby Vision
// configuration, a display text of the codec, and the display rotation. The side data lives
// with the codec parameters on newer FFmpeg and with the stream on older ones; these take the
// stream so that both work.

#include "KZPlayerCore/Decode/DOVIRecord.h"

#include <optional>
#include <string>

struct AVStream;
struct AVCodecParameters;

// The first Dolby Vision configuration entry decides: its first 8 bytes, or none without data.
std::optional<DOVIRecord> doviRecord(const AVStream* stream);

// The codec descriptor's name in upper case, with the stream's own profile name in
// parentheses when FFmpeg names it ("H264 (High)"); empty without a descriptor.
std::string codecDescription(const AVCodecParameters* parameters);

// Clockwise display rotation in degrees from the first display matrix: 360 minus FFmpeg's
// counter-clockwise angle, truncated, modulo 360. 0 without a matrix, or when its angle is
// not finite.
int rotation(const AVStream* stream);
