#pragma once
// Where a play that ran out of input stopped, set against the media's length: at its end, or
// well before it (a copy interrupted half-way, a server that went away). Both engines judge
// the end of their input by this one rule, so that neither takes a cut file for a film played
// to its end. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Whether a file holds every byte its container says it has.
enum class MediaBytes {
    complete, // the container's own size is there: its content is whole, whatever its header's length says
    cut,      // the container says it goes on past the end of the file
    unknown,  // the format states no size (MPEG-TS, FLV, ...), or the file cannot be read
};

// Reads the sizes the container states about itself: the Matroska/WebM segment, the chain of
// top-level MP4/MOV boxes, the RIFF chunk of AVI/WAV. `read(offset, count)` gives at most
// `count` bytes from `offset` (fewer at the end). At most a few hundred small reads.
MediaBytes mediaBytes(const std::function<std::string(int64_t offset, size_t count)>& read, int64_t size);
// The same for a local file.
MediaBytes mediaBytesOfFile(const std::string& path);

struct EarlyEnd {
    double reached = 0; // seconds played
    double length = 0;  // what the media's header gives
};

// How far from its length an end of input may come and still be the end: seconds, and a share
// of the length. An end earlier by more than both is early.
inline constexpr double earlyEndSeconds = 5.0;
inline constexpr double earlyEndShare = 0.02;

// The early end, or none when the play got to the end of the media: within the bounds above,
// of unknown length, or of a file that holds all its bytes (its header's length is wrong then,
// not its content).
std::optional<EarlyEnd> earlyEnd(double reached, double length, MediaBytes bytes);

// A play time as a player shows it: "0:10", "12:05", "1:02:03". Whole seconds, rounded down.
std::string playTimeText(double seconds);
