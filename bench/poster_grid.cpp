// Decoding a grid's posters: 200 server posters of 2000 × 3000 (JPEG) for tiles of 100 × 150
// points at scale 2, as the image views decode them (scaled while decoding), against
// gdk-pixbuf's loader decoding each at its full size, as a viewer that scales afterwards does.
// The two take turns, the order changing every run; the figure is the per-run ratios' median.

#include "bench/BenchSummary.h"

#include "Platform/UIKit/UIImage.h"
#include "tests/support/pictures/PictureBombs.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPosters = 200, kRuns = 5;

double lumoraRun(const Data& poster) {
    const auto start = Clock::now();
    for (int i = 0; i < kPosters; ++i) {
        auto image = UIImage::decode(poster, CGSize{100, 150}, 2);
        if (!image.ok() || image.value()->pixelWidth() != 200) {
            std::fprintf(stderr, "poster_grid: the poster did not decode at its tile's size\n");
            std::exit(1);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peerRun(const std::string& poster) {
    const auto start = Clock::now();
    for (int i = 0; i < kPosters; ++i) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
        const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(poster.data()),
                                                     poster.size(), nullptr);
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
        if (!pixbuf || gdk_pixbuf_get_width(pixbuf) != 2000) {
            std::fprintf(stderr, "poster_grid: gdk-pixbuf did not decode the poster\n");
            std::exit(1);
        }
        g_object_unref(loader);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    const std::string poster = PictureBombs::poster(2000, 3000);
    const Data bytes{std::string_view(poster)};
    std::printf("poster: 2000 x 3000 JPEG, %zu bytes; %d posters a run\n", poster.size(), kPosters);
    std::vector<double> lumora, peer;
    for (int run = 0; run < kRuns; ++run) {
        if (run % 2) {
            peer.push_back(peerRun(poster));
            lumora.push_back(lumoraRun(bytes));
        } else {
            lumora.push_back(lumoraRun(bytes));
            peer.push_back(peerRun(poster));
        }
        std::printf("run %d: lumora %.0f ms, gdk-pixbuf full size %.0f ms\n", run, lumora.back(),
                    peer.back());
    }
    bench::summaryRow("poster_grid_200_decode", lumora, peer, "ms");
    return 0;
}
