#include "tests/support/DamagedMedia.h"

#include "tests/support/MediaFixtures.h"
#include "tests/support/Subprocess.h"

#include <cstdlib>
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
    size_t length = 0;
    for (int i = 0; i < 4 && at < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[at++]);
        length = (length << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return length;
    }
    return length;
}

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
        std::istringstream fields(line);
        std::string pts, size, pos, flags;
        if (!std::getline(fields, pts, ',') || !std::getline(fields, size, ',') ||
            !std::getline(fields, pos, ',') || !std::getline(fields, flags, ','))
            continue;
        packets.push_back({std::strtod(pts.c_str(), nullptr), std::strtoll(pos.c_str(), nullptr, 10),
                           std::strtoll(size.c_str(), nullptr, 10), flags.find('K') != std::string::npos});
    }
    return packets;
}

std::string undecodableAudioMp4(double seconds, bool withVideo) {
    std::string bytes = readAll(clip(seconds, withVideo));
    size_t at = bytes.find("esds");
    if (at == std::string::npos) throw std::runtime_error("damaged media: no esds box");
    at += 4 + 4; // type, version and flags
    expectTag(bytes, at, 0x03);
    at += 2; // ES_ID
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
    config = (config & ~(0xFu << 7)) | (13u << 7);
    bytes[at] = static_cast<char>(config >> 8);
    bytes[at + 1] = static_cast<char>(config & 0xff);
    return MediaFixtures::textFile(bytes, "mp4", withVideo ? "undecodable-audio" : "undecodable-audio-only");
}

std::string damagedTailMp4() {
    std::string source = clip(10, true);
    std::string bytes = readAll(source);
    for (const auto& packet : videoPackets(source)) {
        if (packet.key || packet.pts < 9.6) continue;
        if (packet.position < 0 || packet.size < 4 || static_cast<size_t>(packet.position) + 4 > bytes.size())
            throw std::runtime_error("damaged media: packet outside the file");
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
        if (packet.pts < 29.5) continue;
        if (packet.position < 0 || static_cast<size_t>(packet.position + packet.size) > bytes.size())
            throw std::runtime_error("damaged media: packet outside the file");
        for (int64_t i = 0; i < packet.size; ++i) {
            auto& byte = bytes[static_cast<size_t>(packet.position + i)];
            state += static_cast<unsigned char>(byte) + 1;
            if (state % amount == 0) byte = static_cast<char>(state & 0xff);
        }
    }
    return MediaFixtures::textFile(bytes, "mp4", "noisy-tail");
}

} // namespace DamagedMedia
