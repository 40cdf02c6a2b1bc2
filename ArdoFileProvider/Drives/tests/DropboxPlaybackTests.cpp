// A Dropbox file played by the player core from its temporary link: the real layer and engine
// (FFmpeg over TLS, checked against the fake's certificate authority) read the drive fake's link
// with byte ranges, play to the end, and seek.

#include "ArdoFileProvider/Drives/tests/DropboxFixture.h"

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using namespace dropbox_test;

// Keeps what the layer reports, in order of arrival. It has no lock, so it counts on the reports
// and the test's reads, made inside MainLoop::runUntil, taking turns on one thread.
class Reports : public KZPlayerLayerDelegate {
public:
    std::vector<KZPlayerState> states;
    std::vector<double> positions;
    std::vector<std::optional<NSError>> finishes;

    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override { states.push_back(state); }
    void player(const std::shared_ptr<KZPlayerLayer>&, double current, double, double) override {
        positions.push_back(current);
    }
    // An empty optional is stored too, so a finish without error still counts as one entry.
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>& finish) override {
        finishes.push_back(finish);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
    bool heard(KZPlayerState state) const { return std::count(states.begin(), states.end(), state) > 0; }
};

// A file that cannot be opened yields an empty string, which the size check in the test turns into
// a failure.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Dropbox, TheTemporaryLinkPlaysInThePlayerCoreWithRanges) {
    auto media = fileBytes(MediaFixtures::h264AacMkv());
    ASSERT_GT(media.size(), 1000u);
    drive->addFile("/Films/clip.mkv", media);

    std::promise<std::optional<URL>> linked;
    provider->temporaryLink("/Films/clip.mkv", [&](auto link, auto, auto, auto) { linked.set_value(link); });
    auto link = linked.get_future().get();
    ASSERT_TRUE(link);

    auto options = std::make_shared<KZOptions>();
    options->isAutoPlay = true;
    // This is a copy of the option map, so the two entries take effect only through the set call
    // below, and the options already there are kept.
    auto format = options->avFmtCtxOptions.get();
    // FFmpeg makes its own TLS connection, so it gets the fake's authority as an option of its
    // own. With tls_verify on, a certificate that does not lead to this file is refused.
    format["ca_file"] = DriveFake::caCertificateFile();
    format["tls_verify"] = 1;
    options->avFmtCtxOptions.set(format);
    auto reports = std::make_shared<Reports>();
    auto layer = KZPlayerLayer::make(*link, options, reports);

    // Passing 0.5 s shows that time really moves, and it makes the seek to 0.2 s below a step
    // backwards.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !reports->positions.empty() && reports->positions.back() > 0.5; }, 60))
        << "playing from the link";
    std::vector<bool> seeks;
    layer->seek(0.2, true, [&](bool landed) { seeks.push_back(landed); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return !seeks.empty(); }, 60)) << "the seek came back";
    EXPECT_EQ(seeks, std::vector<bool>{true});
    // The finish and the state arrive through separate callbacks, so the wait ends only when both
    // are in.
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !reports->finishes.empty() && reports->heard(KZPlayerState::playFinished); }, 60))
        << "played to the end";
    EXPECT_EQ(reports->finishes.size(), 1u);
    EXPECT_FALSE(reports->finishes.front());
    EXPECT_FALSE(reports->heard(KZPlayerState::error));
    // The layer is stopped and released before the loop is drained, so callbacks still queued run
    // while the vectors they write to exist.
    layer->stop();
    layer.reset();
    MainLoop::drain();

    // The engine read the link itself, in ranges, with no token: the link is the credential.
    auto reads = api->requests("/media");
    // Without this check the loop over the reads below would pass on an empty log.
    ASSERT_FALSE(reads.empty());
    // Calling rfind with position 0 tests for a prefix. One read with a byte range is enough; the
    // others may come without one.
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(),
                            [](const auto& r) { return r.header("Range").rfind("bytes=", 0) == 0; }));
    for (const auto& read : reads)
        EXPECT_EQ(read.header("Authorization"), "");
}

} // namespace
