// The player core's SMB reading on the loopback smbd, in the same runs as its peers:
//  - reading a 200 MB file from start to end through the smb IO, against `smbclient -c get`;
//  - 20 seeks to random places, each reading 64 KiB, against the same file from nginx over
//    HTTP through FFmpeg's own http protocol (both opened before the clock starts).
// Needs `scripts/peers start`. Prints one summary row per figure: throughput ratio is
// smbclient's over ours, the seek ratio ours over HTTP's; lower is better.

#include "KZPlayerCore/IO/SMBIOContext.h"
#include "bench/BenchSummary.h"
#include "tests/support/Peers.h"
#include "tests/support/SmbPeer.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 3;
constexpr int64_t kBigFile = 200 * 1000 * 1000;
constexpr int kSeeks = 20;
constexpr int kPiece = 64 << 10;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::vector<int64_t> seekPlaces(unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<int64_t> places;
    for (int i = 0; i < kSeeks; ++i)
        places.push_back(std::uniform_int_distribution<int64_t>(0, kBigFile - kPiece)(random));
    return places;
}

} // namespace

int main() {
    try {
        SmbPeer::require();
        SmbPeer::isolateHome();
        Peers::requireNginx();
        auto folder = SmbPeer::makeFolder();
        std::string rel = folder.path.substr(1);
        {
            std::ofstream big(folder.local + "/big.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (int64_t left = kBigFile; left > 0; left -= block.size())
                big.write(block.data(), std::min<int64_t>(left, block.size()));
        }
        std::string smbURL = SmbPeer::accountURL(folder.path + "/big.bin");
        std::string httpURL = Peers::publish(folder.local + "/big.bin");
        std::string local = folder.local + "-local.bin";

        std::vector<double> readL, readP, seekL, seekP;
        std::vector<uint8_t> buffer(kPiece);
        for (int run = 0; run < kRuns; ++run) {
            auto t = Clock::now();
            {
                SMBIOContext io(*URL::string(smbURL));
                if (io.openError()) throw std::runtime_error("cannot open the file over smb");
                int64_t total = 0;
                for (;;) {
                    int n = io.custom_read(buffer.data(), kPiece);
                    if (n == AVERROR_EOF) break;
                    if (n < 0) throw std::runtime_error("smb read failed");
                    total += n;
                }
                if (total != kBigFile) throw std::runtime_error("smb read " + std::to_string(total));
            }
            readL.push_back(kBigFile / seconds(t));
            t = Clock::now();
            auto got = SmbPeer::smbclient("media", "get " + rel + "/big.bin " + local);
            if (got.exitCode != 0) throw std::runtime_error("smbclient get: " + got.err);
            readP.push_back(kBigFile / seconds(t));
            fs::remove(local);

            auto places = seekPlaces(static_cast<unsigned>(run + 1));
            {
                // Opening (signing in, for SMB) is not part of a seek: both sides open first.
                SMBIOContext io(*URL::string(smbURL));
                t = Clock::now();
                for (int64_t at : places) {
                    if (io.custom_seek(at, SEEK_SET) != at) throw std::runtime_error("smb seek failed");
                    for (int done = 0; done < kPiece;) {
                        int n = io.custom_read(buffer.data(), kPiece - done);
                        if (n < 0) throw std::runtime_error("smb read after a seek failed");
                        done += n;
                    }
                }
                seekL.push_back(seconds(t));
            }
            {
                AVIOContext* http = nullptr;
                if (avio_open2(&http, httpURL.c_str(), AVIO_FLAG_READ, nullptr, nullptr) < 0)
                    throw std::runtime_error("cannot open " + httpURL);
                t = Clock::now();
                for (int64_t at : places) {
                    if (avio_seek(http, at, SEEK_SET) != at) throw std::runtime_error("http seek failed");
                    if (avio_read(http, buffer.data(), kPiece) != kPiece)
                        throw std::runtime_error("http read failed");
                }
                seekP.push_back(seconds(t));
                avio_closep(&http);
            }
        }
        bench::summaryRow("smb_read_200mb", readL, readP, "B/s", bench::Better::higher);
        bench::summaryRow("smb_seek_read_64k_x20", seekL, seekP, "s");
        fs::remove_all(folder.local);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "smb_playback: %s\n", e.what());
        return 1;
    }
}
