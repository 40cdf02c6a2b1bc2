/*
 * Judges from a container's own size fields whether a file is whole, and from play times whether a
 * play stopped early. The first twelve bytes choose a walker for Matroska, ISO boxes or RIFF, and
 * each walker reads through the same offset-and-count function. A stated size that runs past the
 * end of the file gives `cut`; a format or size that tells nothing gives `unknown`. earlyEnd()
 * takes that verdict: `complete` rules out an early end whatever the times say, the other two
 * leave it to the times.
 */
#include "Platform/CoreMedia/MediaEnd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

using Reader = std::function<std::string(int64_t, size_t)>;

// Boxes and chunks walked at most: a file of more top-level pieces says nothing we trust.
constexpr int maxTopLevelPieces = 512;

// The caller has checked that `at + count` lies within `bytes`; at most 8 bytes fit the result.
// Bytes 00 00 01 00 give 256.
uint64_t bigEndian(const std::string& bytes, size_t at, size_t count) {
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint64_t littleEndian32(const std::string& bytes, size_t at) {
    uint64_t value = 0;
    // The highest byte comes last, so the loop runs from 3 down to 0; the test before the
    // decrement keeps the unsigned index from wrapping inside the body. Bytes 24 08 00 00 give
    // 0x0824, 2084.
    for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// An EBML variable-length number at `at`: its value and length, none when malformed. `allOnes`
// tells the reserved "unknown size".
struct VarInt {
    uint64_t value = 0;
    size_t length = 0;
    bool allOnes = false;
};
std::optional<VarInt> varInt(const std::string& bytes, size_t at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto first = static_cast<unsigned char>(bytes[at]);
    if (first == 0) return std::nullopt;
    // The position of the first set bit is the length in bytes; `first` is not zero, so this stops
    // at 8 at the latest. For 40 02 the length is 2, the mask 0x3F and the value 2.
    size_t length = 1;
    while (!(first & (0x80 >> (length - 1)))) ++length;
    if (at + length > bytes.size()) return std::nullopt;
    const unsigned mask = 0xFFu >> length;
    VarInt out;
    out.length = length;
    out.value = first & mask;
    // With a length of 8 the mask is 0, so the first byte has no value bits and the seven after it
    // decide alone.
    bool ones = (first & mask) == mask;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + i]);
        out.value = out.value << 8 | byte;
        ones = ones && byte == 0xFF;
    }
    out.allOnes = ones;
    return out;
}

// Matroska: the EBML header, then the segment, whose size is its content's.
MediaBytes matroska(const Reader& read, int64_t size) {
    const std::string head = read(0, 64);
    auto headerSize = varInt(head, 4);
    if (!headerSize || headerSize->allOnes) return MediaBytes::unknown;
    // Four ID bytes, the size field, then the header's content: a size byte of 0x9F means 31,
    // which puts the segment at 4 + 1 + 31 = 36.
    const uint64_t segmentAt = 4 + headerSize->length + headerSize->value;
    if (segmentAt >= static_cast<uint64_t>(size)) return MediaBytes::cut;
    // Room for the four-byte ID and the longest size field, eight bytes.
    const std::string segment = read(static_cast<int64_t>(segmentAt), 12);
    if (segment.size() < 5 || bigEndian(segment, 0, 4) != 0x18538067) return MediaBytes::unknown;
    auto segmentSize = varInt(segment, 4);
    if (!segmentSize) return MediaBytes::cut; // the file ends inside the size itself
    // A live recording's segment states no size.
    if (segmentSize->allOnes) return MediaBytes::unknown;
    const uint64_t start = segmentAt + 4 + segmentSize->length;
    // Tested alone first, which keeps the sum below small. With a start of 48 and a size of 1000,
    // a file of 1000 bytes is cut and one of 1048 is complete.
    if (segmentSize->value > static_cast<uint64_t>(size)) return MediaBytes::cut;
    return start + segmentSize->value > static_cast<uint64_t>(size) ? MediaBytes::cut : MediaBytes::complete;
}

bool isBoxType(const std::string& bytes, size_t at) {
    for (size_t i = at; i < at + 4; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// MP4/MOV: top-level boxes follow each other to the end of the file.
MediaBytes isoBoxes(const Reader& read, int64_t size) {
    const auto total = static_cast<uint64_t>(size);
    uint64_t at = 0;
    for (int piece = 0; piece < maxTopLevelPieces; ++piece) {
        if (at == total) return MediaBytes::complete;
        const std::string box = read(static_cast<int64_t>(at), 16);
        if (box.size() < 8) return MediaBytes::cut;
        // Comes before the length is looked at: a zero-filled stretch would otherwise read as
        // length 0, a box that runs to the end.
        if (!isBoxType(box, 4)) return MediaBytes::unknown;
        uint64_t length = bigEndian(box, 0, 4);
        if (length == 0) return MediaBytes::complete; // the last box runs to the end of the file
        // Length 1 means the real one follows the type as 64 bits. It counts its own 16-byte
        // header, as the short form counts its 8, so anything smaller is malformed.
        if (length == 1) {
            if (box.size() < 16) return MediaBytes::cut;
            length = bigEndian(box, 8, 8);
            if (length < 16) return MediaBytes::unknown;
        } else if (length < 8) {
            return MediaBytes::unknown;
        }
        // Written as a subtraction because `at + length` could overflow with a 64-bit length; `at`
        // never exceeds `total`. In a file of 1000 bytes, a box at 32 may be 968 long, not 969.
        if (length > total - at) return MediaBytes::cut;
        at += length;
    }
    return MediaBytes::unknown;
}

// AVI and WAV: RIFF chunks (an OpenDML AVI goes on in "RIFF AVIX" chunks).
MediaBytes riffChunks(const Reader& read, int64_t size) {
    const auto total = static_cast<uint64_t>(size);
    uint64_t at = 0;
    for (int piece = 0; piece < maxTopLevelPieces; ++piece) {
        if (at >= total) return MediaBytes::complete;
        const std::string chunk = read(static_cast<int64_t>(at), 8);
        if (chunk.size() < 8) return MediaBytes::cut;
        // After a first whole RIFF chunk, other data behind it is taken as an appendix, not as a
        // sign of loss.
        if (chunk.compare(0, 4, "RIFF") != 0) return piece == 0 ? MediaBytes::unknown : MediaBytes::complete;
        const uint64_t length = littleEndian32(chunk, 4);
        // Written by a program that could not go back to fill the size in.
        if (length == 0 || length == 0xFFFFFFFFu) return MediaBytes::unknown;
        // The length leaves out the 8 header bytes, and odd chunks are padded to even: 2085 at
        // offset 0 leads to 8 + 2085 + 1 = 2094, and a file of 2093 still passes.
        const uint64_t next = at + 8 + length + (length & 1);
        // A missing pad byte at the very end is not a missing picture.
        if (next > total + 1) return MediaBytes::cut;
        at = next;
    }
    return MediaBytes::unknown;
}

} // namespace

MediaBytes mediaBytes(const Reader& read, int64_t size) {
    if (size <= 0) return MediaBytes::unknown;
    const std::string head = read(0, 12);
    if (head.size() < 12) return MediaBytes::unknown;
    if (bigEndian(head, 0, 4) == 0x1A45DFA3) return matroska(read, size);
    if (head.compare(0, 4, "RIFF") == 0) return riffChunks(read, size);
    // The type stands behind the four size bytes, hence the comparison at 4.
    static const char* const firstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot", "styp"};
    for (const char* type : firstBoxes)
        if (head.compare(4, 4, type) == 0) return isoBoxes(read, size);
    return MediaBytes::unknown;
}

MediaBytes mediaBytesOfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return MediaBytes::unknown;
    in.seekg(0, std::ios::end);
    const int64_t size = static_cast<int64_t>(in.tellg());
    // Also catches the -1 that tellg() gives on failure.
    if (size <= 0) return MediaBytes::unknown;
    return mediaBytes(
        [&in](int64_t offset, size_t count) {
            std::string bytes(count, '\0');
            // A read that came up short leaves the stream failed, and every later seek would fail
            // with it.
            in.clear();
            in.seekg(offset);
            in.read(bytes.data(), static_cast<std::streamsize>(count));
            // Cut to what was really read: the walkers recognise the end of the file by a short
            // string.
            bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
            return bytes;
        },
        size);
}

std::optional<EarlyEnd> earlyEnd(double reached, double length, MediaBytes bytes) {
    if (bytes == MediaBytes::complete) return std::nullopt;
    if (!std::isfinite(length) || !(length > 0) || !std::isfinite(reached)) return std::nullopt;
    const double played = std::max(reached, 0.0);
    const double missing = length - played;
    // Both bounds must be passed. Of 7200 s the share is 144 s, so stopping 120 s short is still
    // the end. Of 60 s it is only 1.2 s, but 4 s missing is within the 5 s.
    if (missing <= earlyEndSeconds || missing <= earlyEndShare * length) return std::nullopt;
    return EarlyEnd{played, length};
}

std::string playTimeText(double seconds) {
    // Clamped before the cast, since converting a non-finite or huge double to an integer is
    // undefined. 3723 s gives 1:02:03.
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e9) : 0.0;
    const auto whole = static_cast<int64_t>(std::floor(clamped));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(whole / 3600),
                      static_cast<long long>(whole / 60 % 60), static_cast<long long>(whole % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                      static_cast<long long>(whole % 60));
    return text;
}
