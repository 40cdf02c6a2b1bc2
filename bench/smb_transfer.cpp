// The SMB provider against the smbclient command, on the loopback smbd, in the same runs:
//  - listing a folder of 5,000 files (`ls`),
//  - downloading a 200 MB file (`get`), and uploading it (`put`) in pairs of runs of their own,
//  - the video walk of a 200-folder tree (`recurse; ls`).
// Each side signs in afresh in every run (a new provider; a new smbclient process); in the
// transfers the sides take turns going first, each after a sync. Needs
// `scripts/peers start`. Prints one summary row per figure; the ratio is Lumora's time over
// smbclient's (for transfers: smbclient's throughput over Lumora's), lower is better.

#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "bench/BenchSummary.h"
#include "tests/support/SmbPeer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 4;         // even: each side goes first as often
constexpr int kUploadPairs = 12; // even, as above
constexpr int64_t kBigFile = 200 * 1000 * 1000;

double seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void smbclient(const std::string& command) {
    auto result = SmbPeer::smbclient("media", command);
    if (result.exitCode != 0) throw std::runtime_error("smbclient " + command + ": " + result.err);
}

std::shared_ptr<SMBFileProvider> connectedProvider() {
    auto provider = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                          URLCredential(SmbPeer::user(), SmbPeer::password()));
    std::promise<std::optional<NSError>> done;
    provider->connectShare("media", [&](bool, std::optional<NSError> e) { done.set_value(e); });
    if (done.get_future().get()) throw std::runtime_error("cannot connect the share");
    return provider;
}

void check(const std::optional<NSError>& error, const char* what) {
    if (error) throw std::runtime_error(std::string(what) + ": " + error->localizedDescription());
}

} // namespace

int main() {
    try {
        SmbPeer::require();
        SmbPeer::isolateHome();
        auto folder = SmbPeer::makeFolder();
        std::string rel = folder.path.substr(1);

        fs::create_directories(folder.local + "/many");
        for (int i = 0; i < 5000; ++i)
            std::ofstream(folder.local + "/many/file" + std::to_string(i) + ".mkv") << i;
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 9; ++j) {
                std::string dir = folder.local + "/tree/s" + std::to_string(i) + "/e" + std::to_string(j);
                fs::create_directories(dir);
                std::ofstream(dir + "/v.mkv") << "v";
            }
        {
            std::ofstream big(folder.local + "/big.bin", std::ios::binary);
            std::string block(1 << 20, 'x');
            for (int64_t left = kBigFile; left > 0; left -= block.size())
                big.write(block.data(), std::min<int64_t>(left, block.size()));
        }
        std::string local = folder.local + "-local.bin";
        std::string peerLocal = folder.local + "-smbclient.bin";

        std::vector<double> listL, listP, downL, downP, upL, upP, walkL, walkP;
        for (int run = 0; run < kRuns; ++run) {
            auto t = Clock::now();
            {
                auto provider = connectedProvider();
                std::promise<std::pair<size_t, std::optional<NSError>>> done;
                provider->contentsOfDirectory(folder.path + "/many", [&](auto files, auto error) {
                    done.set_value({files.size(), error});
                });
                auto [count, error] = done.get_future().get();
                check(error, "listing");
                if (count != 5000) throw std::runtime_error("listing gave " + std::to_string(count));
            }
            listL.push_back(seconds(t));
            t = Clock::now();
            smbclient("ls " + rel + "/many/*");
            listP.push_back(seconds(t));

            // Each transfer starts with nothing of the earlier ones left to write back: the
            // writeback of the files made for the runs, or of the other side's download,
            // otherwise lands on whichever side goes first. Each side downloads into a file of
            // its own, and neither is removed before both ran: the 200 MB of pages a removal
            // frees are at hand for the next writer, while free pages left a while go back to
            // the host of this machine (a VM), and taking those back costs the kernel four times
            // as much per page written (2.5 against 10 ms per 8 MiB). A removal between the two
            // made the second side up to half faster. The two still take turns.
            auto settled = [&] { ::sync(); };
            auto inTurn = [&](const std::function<void()>& ours, const std::function<void()>& theirs) {
                if (run % 2)
                    theirs(), ours();
                else
                    ours(), theirs();
            };
            inTurn(
                [&] {
                    settled();
                    auto t = Clock::now();
                    {
                        auto provider = connectedProvider();
                        std::promise<std::optional<NSError>> done;
                        provider->copyItem(folder.path + "/big.bin", URL::fileURLWithPath(local),
                                           [&](std::optional<NSError> e) { done.set_value(e); });
                        check(done.get_future().get(), "download");
                    }
                    downL.push_back(kBigFile / seconds(t));
                },
                [&] {
                    settled();
                    auto t = Clock::now();
                    smbclient("get " + rel + "/big.bin " + peerLocal);
                    downP.push_back(kBigFile / seconds(t));
                });
            std::printf("download run %d (%s first): Lumora %.0f MB/s, smbclient %.0f MB/s\n", run + 1,
                        run % 2 ? "smbclient" : "Lumora", downL.back() / 1e6, downP.back() / 1e6);

            fs::remove(local);
            fs::remove(peerLocal);

            t = Clock::now();
            {
                auto provider = connectedProvider();
                std::promise<std::optional<NSError>> done;
                std::atomic<int> found{0};
                // The walk prints each folder it enters; that is part of what it costs.
                provider->searchVideos(
                    folder.path + "/tree", std::nullopt, [&](auto) { ++found; },
                    [&](std::optional<NSError> e) { done.set_value(e); });
                check(done.get_future().get(), "walk");
                if (found != 180) throw std::runtime_error("walk found " + std::to_string(found.load()));
            }
            walkL.push_back(seconds(t));
            t = Clock::now();
            smbclient("recurse; ls " + rel + "/tree/*");
            walkP.push_back(seconds(t));
        }
        // The uploads, in pairs of their own, each side onto its own earlier upload. The
        // server's writes take 200 MB of pages: pages freed seconds before have gone back to the
        // host of this machine (a VM), and an upload into those ran at a quarter of the rate of
        // one into pages freed just then (smbclient: 350 against 1 300-1 600 MB/s). A target
        // holding the last upload is truncated as the server opens it, which hands either side
        // 200 MB of the latter. Onto no file (the first run, where Lumora always went first)
        // both were mostly slow, Lumora the more in 6 of 8 runs; so a first pair, not counted,
        // makes the targets. One upload in five to ten is slow still, on either side, hence
        // the number of pairs; the order turns with every pair.
        std::string source = folder.local + "/big.bin";
        for (int pair = -1; pair < kUploadPairs; ++pair) {
            double ourRate = 0, theirRate = 0;
            auto ours = [&] {
                ::sync();
                auto t = Clock::now();
                {
                    auto provider = connectedProvider();
                    std::promise<std::optional<NSError>> done;
                    provider->copyItem(URL::fileURLWithPath(source), folder.path + "/up.bin", false,
                                       [&](std::optional<NSError> e) { done.set_value(e); });
                    check(done.get_future().get(), "upload");
                }
                ourRate = kBigFile / seconds(t);
            };
            auto theirs = [&] {
                ::sync();
                auto t = Clock::now();
                smbclient("put " + source + " " + rel + "/up2.bin");
                theirRate = kBigFile / seconds(t);
            };
            bool theirsFirst = pair % 2 != 0;
            if (theirsFirst)
                theirs(), ours();
            else
                ours(), theirs();
            if (fs::file_size(folder.local + "/up.bin") != kBigFile ||
                fs::file_size(folder.local + "/up2.bin") != kBigFile)
                throw std::runtime_error("an upload left a file of another size");
            if (pair < 0) continue;
            upL.push_back(ourRate);
            upP.push_back(theirRate);
            std::printf("upload pair %d (%s first): Lumora %.0f MB/s, smbclient %.0f MB/s\n", pair + 1,
                        theirsFirst ? "smbclient" : "Lumora", ourRate / 1e6, theirRate / 1e6);
        }

        bench::summaryRow("smb_list_5000", listL, listP, "s");
        bench::summaryRow("smb_download_200mb", downL, downP, "B/s", bench::Better::higher);
        bench::summaryRow("smb_upload_200mb", upL, upP, "B/s", bench::Better::higher);
        bench::summaryRow("smb_walk_200_folders", walkL, walkP, "s");
        fs::remove_all(folder.local);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "smb_transfer: %s\n", e.what());
        return 1;
    }
}
