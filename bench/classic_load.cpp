// Load time of the classic player's controller against mpv itself, in one run.
//
// From `load(playableMediaItem:)` to the first frame (the engine's playback restart, as the
// screen hears it) and to the end of the file-loaded sequence (the screen's `videoDidLoad`:
// tracks, subtitles with two same-folder files, speed, resume point, credit times), on a file
// with 8 audio and 20 subtitle tracks read locally and from the loopback nginx. The peer is
// `mpv --no-config --vo=null --ao=null` (bench/PlayerDriver.h) from `loadfile` with the same
// two subtitle files to `playback-restart`. Medians of 8 loads each; the ratios are the figures.
// Continuous play: the gap from the end of one 3 s file to the first frame of the next, the
// controller playing a list of two (the bench stands in for the screen and loads the file it is
// handed, as the player screen does) against mpv with the same two files in its playlist. The
// end of the first file is its first frame plus its duration, for both players alike.
// The controller's property reads of the file-loaded sequence are synchronous calls into
// libmpv on the main thread: the gap between the two controller rows is what they cost.
// Needs `scripts/peers start` for the remote rows (bench/run starts the peers) and mpv.

#include "bench/BenchSummary.h"
#include "bench/PlayerDriver.h"
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoMPV/MPVManager.h"
#include "Corvane_iOS/Playback/MPVPlayerManager.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/ProcessMemory.h"
#include "Platform/UIKit/MetalRenderView.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <cstdio>
#include <optional>

namespace {

using namespace bench;

constexpr int loads = 8;

std::string movie() {
    FixtureSpec fixture;
    fixture.name = "bench-classic-load-tracks";
    fixture.width = 1280;
    fixture.height = 720;
    fixture.duration = 20;
    const char* languages[] = {"eng", "fra", "deu", "spa", "ita", "jpn", "chi", "kor"};
    for (const char* language : languages) fixture.audio.push_back(AudioTrackSpec("aac", "stereo", language));
    for (int i = 0; i < 20; ++i) fixture.subtitles.push_back(SubtitleTrackSpec("srt", languages[i % 8], "Subtitle " + std::to_string(i)));
    fixture.extraOutputArgs = {"-preset", "veryfast"};
    return MediaFixtures::path(fixture);
}

std::vector<std::string> sideSubtitles() {
    return {MediaFixtures::textFile("1\n00:00:00,500 --> 00:00:02,000\nSide one\n", "srt"),
            MediaFixtures::textFile("1\n00:00:00,500 --> 00:00:02,000\nSide two\n", "srt")};
}

std::string clip(const char* source) {
    FixtureSpec fixture;
    fixture.name = std::string("bench-classic-next-") + source;
    fixture.videoSource = source;
    fixture.duration = 3;
    fixture.audio = {AudioTrackSpec()};
    return MediaFixtures::path(fixture);
}

// Stamps what the controller tells the screen (on the main thread). As the screen does, it
// loads the file that continuous play hands it.
// A local file as the list names it (continuous play finds the current file by its path).
PlayableMediaItem listItem(const std::string& path) {
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(path));
    item.path = path;
    item.fileName = path.substr(path.rfind('/') + 1);
    return item;
}

class LoadProbe : public MPVPlayerVideoDelegate {
public:
    std::optional<double> firstFrame, loaded;
    std::vector<double> fileFirstFrames;
    std::weak_ptr<MPVPlayerManager> manager;
    void hideLoadingOnMain() override {
        if (!firstFrame) firstFrame = now();
        if (awaitingFrame_) fileFirstFrames.push_back(now());
        awaitingFrame_ = false;
    }
    void fileDidStart() override { awaitingFrame_ = true; }
    void videoDidLoad() override {
        if (!loaded) loaded = now();
    }
    void playMediaItemOnMain(const MediaItem&, const std::optional<CloudDriveMediaSource>&) override {}
    void playFileObjectOnMain(const std::shared_ptr<FileObject>& file,
                              const std::vector<std::shared_ptr<FileObject>>&) override {
        DispatchQueue::main()->async([weak = manager, path = file->path()] {
            if (auto m = weak.lock()) m->load(listItem(path));
        });
    }
    void playMediaServerItemOnMain(const MediaServerItem&, const std::optional<MediaServerMediaSource>&,
                                   const std::shared_ptr<MediaServerFileProvider>&,
                                   const std::shared_ptr<PlexServerFileProvider>&,
                                   const std::vector<MediaServerItem>&) override {}
    void updateVideoLayout() override {}
    void closePlayerOnMain() override {}
    void playbackStateDidChange(bool) override {}
    void showLoadingOnMain() override {}
    void playbackSpeedDidChange(double) override {}
    void playbackDidFail() override {}
    void subtitleTracksDidChange() override {}
    void playTimeDidUpdate(const MediaTime&, const MediaTime&, float) override {}

private:
    bool awaitingFrame_ = false;
};

struct Times {
    std::vector<double> firstFrame, loaded;
};

std::optional<Times> controllerLoads(const std::string& location, const std::vector<std::string>& side) {
    auto url = location.front() == '/' ? std::optional<URL>(URL::fileURLWithPath(location)) : URL::string(location);
    if (!url) return std::nullopt;
    Times times;
    for (int i = 0; i < loads; ++i) {
        auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
        auto player = MPVPlayerManager::make(view);
        player->mpvManager->setString("ao", "null");
        auto probe = std::make_shared<LoadProbe>();
        player->videoDelegate = probe;
        player->sameFolderSubtitleList = side;
        const double requested = now();
        player->load(PlayableMediaItem::fromURL(*url));
        if (!MainLoop::runUntil([&] { return probe->firstFrame && probe->loaded; }, 60)) return std::nullopt;
        times.firstFrame.push_back(*probe->firstFrame - requested);
        times.loaded.push_back(*probe->loaded - requested);
        player->stop(false);
        MainLoop::runUntil([] { return false; }, 0.2);
    }
    return times;
}

std::optional<std::vector<double>> mpvLoads(const std::string& location, const std::vector<std::string>& side) {
    std::vector<double> times;
    for (int i = 0; i < loads; ++i) {
        Mpv mpv;
        if (!mpv.ok()) return std::nullopt;
        std::string files;
        for (const auto& file : side) files += (files.empty() ? "" : ":") + file;
        mpv.drain();
        const double requested = now();
        mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(location) + R"(,"replace",)" +
                 Mpv::quoted("sub-files=" + files) + "]}");
        auto shown = mpv.waitEvent("playback-restart", 60);
        if (!shown) return std::nullopt;
        times.push_back(*shown - requested);
    }
    return times;
}

std::optional<std::vector<double>> controllerGaps(const std::vector<std::string>& files) {
    std::vector<double> gaps;
    for (int i = 0; i < loads; ++i) {
        auto view = MetalRenderView::make({{0, 0}, {1280, 720}});
        auto player = MPVPlayerManager::make(view);
        player->mpvManager->setString("ao", "null");
        auto probe = std::make_shared<LoadProbe>();
        probe->manager = player;
        player->videoDelegate = probe;
        for (const auto& path : files)
            player->playableFileObjectList.push_back(
                std::make_shared<FileObject>(URL::fileURLWithPath(path), path.substr(path.rfind('/') + 1), path));
        player->load(listItem(files[0]));
        if (!MainLoop::runUntil([&] { return probe->fileFirstFrames.size() >= 2; }, 60)) return std::nullopt;
        gaps.push_back(probe->fileFirstFrames[1] - (probe->fileFirstFrames[0] + 3.0));
        player->stop(false);
        MainLoop::runUntil([] { return false; }, 0.2);
    }
    return gaps;
}

std::optional<std::vector<double>> mpvGaps(const std::vector<std::string>& files) {
    std::vector<double> gaps;
    for (int i = 0; i < loads; ++i) {
        Mpv mpv;
        if (!mpv.ok()) return std::nullopt;
        mpv.drain();
        mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(files[0]) + "]}");
        mpv.send(R"({"command":["loadfile",)" + Mpv::quoted(files[1]) + R"(,"append"]})");
        auto first = mpv.waitEvent("playback-restart", 60);
        auto second = first ? mpv.waitEvent("playback-restart", 60) : std::nullopt;
        if (!second) return std::nullopt;
        gaps.push_back(*second - (*first + 3.0));
    }
    return gaps;
}

} // namespace

int main() {
    // The app's heap policy, set first as the app's main sets it: the engine timed is the app's.
    retainFreedHeapMemory();
    const bool remote = Peers::available();
    if (!remote) std::fprintf(stderr, "classic_load: no loopback nginx (scripts/peers start): remote rows left out\n");
    const std::string path = movie();
    const auto side = sideSubtitles();
    std::vector<std::pair<std::string, std::string>> places{{"local", path}};
    if (remote) places.push_back({"http", Peers::publish(path)});
    int failures = 0;
    for (const auto& [where, location] : places) {
        auto ours = controllerLoads(location, side);
        auto theirs = mpvLoads(location, side);
        if (!ours || !theirs) {
            std::fprintf(stderr, "classic_load: %s loads did not finish (%s)\n", where.c_str(), ours ? "mpv" : "controller");
            ++failures;
            continue;
        }
        summaryRow("classic_load_first_frame_" + where, ours->firstFrame, *theirs, "s");
        summaryRow("classic_load_sequence_end_" + where, ours->loaded, *theirs, "s");
    }
    const std::vector<std::string> list{clip("testsrc2"), clip("smptebars")};
    auto ours = controllerGaps(list);
    auto theirs = mpvGaps(list);
    if (ours && theirs)
        summaryRow("classic_next_item_gap_local", *ours, *theirs, "s");
    else {
        std::fprintf(stderr, "classic_load: continuous play did not reach the second file (%s)\n", ours ? "mpv" : "controller");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
