/*
 * Takes whole clips from MediaFixtures into memory, changes or cuts them at a place found by a
 * byte search or by ffprobe's packet offsets, and hands the result to MediaFixtures::textFile,
 * whose path the caller gets. Overwriting keeps the file's length, so offsets stored elsewhere in
 * the container still hold; cutCopy alone shortens the data. Each change first looks for the
 * structure it needs and throws when it is missing, so that no test runs on an undamaged file by
 * mistake. endShapes combines the cut and the header change on one film and measures the cut
 * copies with videoPackets.
 */
#include "tests/support/DamagedMedia.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace DamagedMedia {

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("damaged media: cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string clip(double seconds, bool withVideo) {
    FixtureSpec fixture;
    fixture.name = withVideo ? "damage-source" : "damage-source-audio";
    fixture.container = "mp4";
    fixture.duration = seconds;
    if (!withVideo) fixture.videoCodec = "none";
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Reads an MPEG-4 descriptor's length (one to four bytes, seven bits each) at `at`.
size_t descriptorLength(const std::string& bytes, size_t& at) {
    // Ends at the first byte without the top bit, leaving `at` just past the length: 0x81 0x05
    // gives (1 << 7) | 5 = 133 and moves `at` by two. The padded form 0x80 0x80 0x80 0x22 gives 34
    // and moves it by four.
    size_t length = 0;
    for (int i = 0; i < 4 && at < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[at++]);
        length = (length << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return length;
    }
    return length;
}

// Enters a descriptor: steps over the tag and the length, so that `at` is on the first byte of the
// content. The length is dropped because the caller walks into nested descriptors and never over a
// whole one.
void expectTag(const std::string& bytes, size_t& at, unsigned char tag) {
    if (at >= bytes.size() || static_cast<unsigned char>(bytes[at]) != tag)
        throw std::runtime_error("damaged media: esds descriptor " + std::to_string(tag) +
                                 " not where expected");
    ++at;
    descriptorLength(bytes, at);
}

} // namespace

std::vector<Packet> videoPackets(const std::string& path) {
    auto probe = Subprocess::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                  "packet=pts_time,pos,size,flags", "-of", "csv=p=0", path});
    if (probe.exitCode != 0) throw std::runtime_error("ffprobe: " + probe.err);
    std::vector<Packet> packets;
    std::istringstream lines(probe.out);
    std::string line;
    // Fields in ffprobe's order of the section: pts_time, size, pos, flags.
    while (std::getline(lines, line)) {
        // A line with fewer than four fields, such as an empty one, is no packet and is passed
        // over.
        std::istringstream fields(line);
        std::string pts, size, pos, flags;
        if (!std::getline(fields, pts, ',') || !std::getline(fields, size, ',') ||
            !std::getline(fields, pos, ',') || !std::getline(fields, flags, ','))
            continue;
        // Filled in the order of Packet's members, not of the line. Text that is no number, such
        // as ffprobe's "N/A", becomes 0.
        packets.push_back({std::strtod(pts.c_str(), nullptr), std::strtoll(pos.c_str(), nullptr, 10),
                           std::strtoll(size.c_str(), nullptr, 10), flags.find('K') != std::string::npos});
    }
    return packets;
}

std::string undecodableAudioMp4(double seconds, bool withVideo) {
    std::string bytes = readAll(clip(seconds, withVideo));
    // The first match of the four letters is taken; expectTag below throws if no descriptor
    // follows it.
    size_t at = bytes.find("esds");
    if (at == std::string::npos) throw std::runtime_error("damaged media: no esds box");
    at += 4 + 4; // type, version and flags
    expectTag(bytes, at, 0x03);
    at += 2; // ES_ID
    // Each flag that is set adds an optional field before the next descriptor. They must be
    // skipped in this order, since the URL's length byte can only be found once the field before
    // it is passed.
    auto flags = static_cast<unsigned char>(bytes.at(at++));
    if (flags & 0x80) at += 2;                                            // dependsOn_ES_ID
    if (flags & 0x40) at += 1 + static_cast<unsigned char>(bytes.at(at)); // URL
    if (flags & 0x20) at += 2;                                            // OCR_ES_ID
    expectTag(bytes, at, 0x04);
    at += 13; // object type, stream type, buffer size, bit rates
    expectTag(bytes, at, 0x05);
    // AudioSpecificConfig: 5 bits object type, then 4 bits sampling-frequency index.
    unsigned config =
        (static_cast<unsigned char>(bytes.at(at)) << 8) | static_cast<unsigned char>(bytes.at(at + 1));
    // The index sits in bits 7 to 10, across both bytes, so the two are handled as one big-endian
    // number. For 0x1190 (object type 2, index 3, two channels) clearing the index gives 0x1010,
    // and 13 << 7 = 0x680 makes it 0x1690: type and channels are unchanged.
    config = (config & ~(0xFu << 7)) | (13u << 7);
    bytes[at] = static_cast<char>(config >> 8);
    bytes[at + 1] = static_cast<char>(config & 0xff);
    return MediaFixtures::textFile(bytes, "mp4", withVideo ? "undecodable-audio" : "undecodable-audio-only");
}

std::string damagedTailMp4() {
    std::string source = clip(10, true);
    std::string bytes = readAll(source);
    for (const auto& packet : videoPackets(source)) {
        // Key packets are passed over because later pictures depend on them, and the damage is to
        // stay with one picture.
        if (packet.key || packet.pts < 9.6) continue;
        if (packet.position < 0 || packet.size < 4 || static_cast<size_t>(packet.position) + 4 > bytes.size())
            throw std::runtime_error("damaged media: packet outside the file");
        // Four bytes replace four, so nothing after them moves. As a big-endian length they claim
        // 2147483647 bytes, far more than the packet holds.
        bytes.replace(static_cast<size_t>(packet.position), 4, std::string("\x7f\xff\xff\xff", 4));
        return MediaFixtures::textFile(bytes, "mp4", "damaged-tail");
    }
    throw std::runtime_error("damaged media: no non-key packet after 9.6 s");
}

std::string noisyTailMp4() {
    std::string source = clip(30, true);
    std::string bytes = readAll(source);
    // The filter's running state, as in FFmpeg's noise_bsf.c.
    uint32_t state = 0;
    constexpr uint32_t amount = 2000;
    for (const auto& packet : videoPackets(source)) {
        // Key and non-key packets are both taken from here on, unlike in damagedTailMp4.
        if (packet.pts < 29.5) continue;
        if (packet.position < 0 || static_cast<size_t>(packet.position + packet.size) > bytes.size())
            throw std::runtime_error("damaged media: packet outside the file");
        for (int64_t i = 0; i < packet.size; ++i) {
            auto& byte = bytes[static_cast<size_t>(packet.position + i)];
            // The state runs on from packet to packet, so the same clip is damaged at the same
            // places each time. The + 1 lets zero bytes move it too. With state 1990 and a byte of
            // 9 it becomes 2000, a multiple of `amount`, and the byte is overwritten with 2000 &
            // 0xff = 208.
            state += static_cast<unsigned char>(byte) + 1;
            if (state % amount == 0) byte = static_cast<char>(state & 0xff);
        }
    }
    return MediaFixtures::textFile(bytes, "mp4", "noisy-tail");
}

std::string cutCopy(const std::string& source, int64_t bytes) {
    const std::string data = readAll(source);
    // A cut at the full size is refused as well, since it would leave a whole file.
    if (bytes <= 0 || static_cast<size_t>(bytes) >= data.size())
        throw std::runtime_error("damaged media: a cut at " + std::to_string(bytes) + " is not inside " + source);
    return MediaFixtures::textFile(data.substr(0, static_cast<size_t>(bytes)), "mkv", "cut");
}

std::string matroskaStatingLength(const std::string& source, double seconds) {
    std::string data = readAll(source);
    // Segment Info's Duration: ID 0x4489, an eight-byte float, in ticks of the default 1 ms scale.
    const auto info = data.find("\x15\x49\xA9\x66");
    // The search starts at Segment Info, so that the same bytes earlier in the file are not taken
    // for the duration. The third byte, 0x88, is the element's size field for eight bytes; a
    // four-byte float does not match and ends in the throw.
    const auto at = info == std::string::npos ? info : data.find("\x44\x89\x88", info);
    if (at == std::string::npos) throw std::runtime_error("damaged media: no eight-byte duration in " + source);
    double milliseconds = seconds * 1000;
    uint64_t raw = 0;
    std::memcpy(&raw, &milliseconds, sizeof raw);
    // Matroska stores floats with the highest byte first; shifting the integer gives that order on
    // any host. 45 s is 45000.0, or 0x40E5F90000000000, so 0x40 goes first, at `at` + 3, just past
    // the ID and size byte.
    for (int i = 0; i < 8; ++i) data[at + 3 + i] = static_cast<char>(raw >> (56 - 8 * i));
    return MediaFixtures::textFile(data, "mkv", "stated-" + std::to_string(static_cast<int>(seconds)) + "s");
}

std::string thirtySecondMatroska() {
    FixtureSpec fixture;
    fixture.name = "thirty-seconds";
    fixture.duration = 30;
    // 30 s at this rate come to about 5.6 MB, which puts endShapes' cut at 1,000,000 bytes well
    // inside the file; cutCopy would throw on a shorter one.
    fixture.videoBitrate = "1500k";
    fixture.audio = {AudioTrackSpec()};
    fixture.extraOutputArgs = {"-preset", "ultrafast"};
    return MediaFixtures::path(fixture);
}

std::vector<EndShape> endShapes() {
    const std::string film = thirtySecondMatroska();
    const auto size = static_cast<int64_t>(readAll(film).size());
    // The content of a cut copy ends at its last whole packet: ffprobe says where that is.
    auto lastPacket = [](const std::string& path) {
        // The time at which the last listed video packet starts, so one picture's length short of
        // the end; 0 when ffprobe lists none.
        auto packets = videoPackets(path);
        return packets.empty() ? 0.0 : packets.back().pts;
    };
    const std::string atOneMegabyte = cutCopy(film, 1'000'000);
    const std::string atHalf = cutCopy(film, size / 2);
    return {
        {"cut at 1 MB", atOneMegabyte, lastPacket(atOneMegabyte), 30, true},
        {"cut at half", atHalf, lastPacket(atHalf), 30, true},
        {"whole, header states 45 s", matroskaStatingLength(film, 45), 30, 45, false},
        {"whole, header states 24 s", matroskaStatingLength(film, 24), 30, 24, false},
    };
}

} // namespace DamagedMedia
