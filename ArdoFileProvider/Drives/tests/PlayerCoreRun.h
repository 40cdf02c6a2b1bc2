// A drive's link played to the end by the player core: the real layer and engine (FFmpeg over
// TLS, checked against the drive fakes' certificate authority), with the request headers the
// app's options would send.
#pragma once

#include "KZPlayerCore/Player/KZOptions.h"
#include "KZPlayerCore/Player/KZPlayerLayerDelegate.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/DriveFake.h"
#include "tests/support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace player_core_run {

class Reports : public KZPlayerLayerDelegate {
public:
    std::vector<KZPlayerState> states;
    std::vector<double> positions;
    std::vector<std::optional<NSError>> finishes;

    void player(const std::shared_ptr<KZPlayerLayer>&, KZPlayerState state) override {
        states.push_back(state);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, double current, double, double) override {
        positions.push_back(current);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, const std::optional<NSError>& finish) override {
        finishes.push_back(finish);
    }
    void player(const std::shared_ptr<KZPlayerLayer>&, MediaPlaybackState) override {}
    void player(const std::shared_ptr<KZPlayerLayer>&, int, double) override {}
    bool heard(KZPlayerState state) const { return std::count(states.begin(), states.end(), state) > 0; }
};

inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Plays `link` to the end; the header lines go with every read, as the app's options send them.
inline void playToTheEnd(const URL& link, const std::optional<std::string>& headerLines) {
    auto options = std::make_shared<KZOptions>();
    options->isAutoPlay = true;
    auto format = options->avFmtCtxOptions.get();
    format["ca_file"] = DriveFake::caCertificateFile();
    format["tls_verify"] = 1;
    if (headerLines) format["headers"] = *headerLines;
    options->avFmtCtxOptions.set(format);
    auto reports = std::make_shared<Reports>();
    auto layer = KZPlayerLayer::make(link, options, reports);
    ASSERT_TRUE(MainLoop::runUntil(
        [&] { return !reports->finishes.empty() && reports->heard(KZPlayerState::playFinished); }, 90))
        << "played to the end";
    EXPECT_EQ(reports->finishes.size(), 1u);
    EXPECT_FALSE(reports->finishes.front());
    EXPECT_FALSE(reports->heard(KZPlayerState::error));
    EXPECT_FALSE(reports->positions.empty());
    layer->stop();
    layer.reset();
    MainLoop::drain();
}

} // namespace player_core_run
