// The playlist strip of the core player screen with 2 000 entries against 20, in the same
// runs: the time from the playlist button to the strip shown with the current entry centred,
// the memory the open strip takes, and the thumbnail requests it makes (cards are made
// lazily, so only those near the view load). The ratios (2 000 over 20) are the figures; the
// aim is nearly flat.

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerUI/ControlBarView.h"
#include "KZPlayerUI/KZPlayerViewModel.h"
#include "KZPlayerUI/StatusBarView.h"
#include "Platform/Declarative/HostingView.h"
#include "Platform/Declarative/Views.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIScrollView.h"
#include "Platform/UIKit/UIWindow.h"
#include "bench/BenchSummary.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <unistd.h>

namespace {

constexpr int kRuns = 7;

class Entry : public KZPlayerListItemConvertible {
public:
    Entry(std::string title, std::optional<URL> thumbnail) : title_(std::move(title)), thumbnail_(std::move(thumbnail)) {}
    std::string listItemIdentifier() const override { return title_; }
    std::string listItemTitle() const override { return title_; }
    KZPlayerListItemType listItemType() const override { return KZPlayerListItemType::fileObject; }
    double listItemProgress() const override { return 0; }
    std::optional<URL> listItemThumbnail() const override { return thumbnail_; }
    std::optional<SeasonEpisodeInfo> listItemSeasonEpisode() const override { return SeasonEpisodeInfo{1, 1}; }

private:
    std::string title_;
    std::optional<URL> thumbnail_;
};

// The bytes the program holds on its heap. The open strip's megabyte or so mostly lands in
// pages the runs before freed, so the growth of the resident set is a page or two, or none,
// whatever the strip takes; the heap in use counts what it keeps.
double heapBytes() {
    const struct mallinfo2 heap = mallinfo2();
    return double(heap.uordblks) + double(heap.hblkhd);
}

struct Sample {
    double seconds = 0, bytes = 0, requests = 0;
};

Sample openStrip(HttpFake& fake, int count) {
    using Coordinator = PlayerLayerCoordinatorView::Coordinator;
    auto coordinator = std::make_shared<Coordinator>();
    auto model = std::make_shared<KZPlayerViewModel>();
    coordinator->playerViewModel = model;
    model->coordinator = coordinator;
    KZPlayerViewModel::ListItems items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        items.push_back(std::make_shared<Entry>("Entry " + std::to_string(i),
                                                URL::string(fake.url("/thumb/" + std::to_string(i) + ".jpg"))));
    model->playlistItems.set(std::move(items));
    int current = count / 2;
    model->currentPlayListItemIndex.set(current);
    fake.clearLog();

    Sample sample;
    {
        HeadlessHost host({852, 393}, 2, UIEdgeInsets{});
        std::optional<FocusableView> focus;
        Binding<std::optional<FocusableView>> binding([&] { return focus; }, [&](std::optional<FocusableView> v) { focus = v; });
        auto view = HostingView::make(VStack({Spacer(), AnyView(ControlBarView(binding, coordinator, model))})
                                          .environment(deviceTypeKey, UIUserInterfaceIdiom::phone));
        view->setFrame(host.window()->bounds());
        host.window()->addSubview(view);
        view->layoutIfNeeded();
        MainLoop::drain();
        auto button = view->viewWithIdentifier("playlistButton");
        double before = heapBytes();
        auto start = std::chrono::steady_clock::now();
        host.tap(*button);
        std::string cardId = "playlistCard:" + std::to_string(current);
        for (;;) {
            MainLoop::drain();
            view->layoutIfNeeded();
            auto card = view->viewWithIdentifier(cardId);
            auto strip = view->viewWithIdentifier("playlistStrip");
            if (card && strip) {
                double cardMid = card->convert(CGPoint{card->bounds().midX(), 0}, nullptr).x;
                double stripMid = strip->convert(CGPoint{strip->bounds().midX(), 0}, nullptr).x;
                if (std::abs(cardMid - stripMid) < 0.5) break;
            }
        }
        sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        sample.bytes = std::max(heapBytes() - before, 1.0);
        // The loads the shown cards started reach the server.
        MainLoop::runFor(1.0);
        sample.requests = double(fake.requests().size());
        view->removeFromSuperview();
    }
    coordinator->teardown();
    MainLoop::runFor(0.2);
    return sample;
}

} // namespace

int main() {
    char home[] = "/tmp/lumora-bench-strip-XXXXXX";
    if (!mkdtemp(home)) return 1;
    setenv("LUMORA_HOME", home, 1);
    MainLoop::adoptCurrentThreadAsMain();
    std::string jpeg = MediaFixtures::fromArguments({"-f", "lavfi", "-i", "color=c=teal:s=160x100", "-frames:v", "1"},
                                                    "jpg", "bench-strip-thumb");
    std::ifstream in(jpeg, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    HttpFake fake;
    auto picture = HttpFake::Response::bytes(bytes.str(), "image/jpeg");
    for (int i = 0; i < 2000; ++i)
        fake.route("/thumb/" + std::to_string(i) + ".jpg", picture);

    openStrip(fake, 20); // untimed: caches warm up
    std::vector<double> time2000, time20, memory2000, memory20, requests2000, requests20;
    for (int run = 0; run < kRuns; ++run) {
        Sample large = openStrip(fake, 2000), small = openStrip(fake, 20);
        time2000.push_back(large.seconds);
        time20.push_back(small.seconds);
        memory2000.push_back(large.bytes);
        memory20.push_back(small.bytes);
        requests2000.push_back(large.requests);
        requests20.push_back(small.requests);
    }
    bench::summaryRow("playlist_strip_open_2000_vs_20", time2000, time20, "s");
    bench::summaryRow("playlist_strip_memory_2000_vs_20", memory2000, memory20, "bytes");
    bench::summaryRow("playlist_strip_image_requests_2000_vs_20", requests2000, requests20, "requests");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return 0;
}
