// FFmpeg's lines about a credentialed item read through the relay: its readers announce every
// address they open ("Opening '...' for reading"), and those lines reach standard error only
// without the relay's prefix: before any engine handle exists, while one lives (libmpv takes the
// log then) and after it is gone (libmpv hands the log back to FFmpeg's own printer).

#include "ArdoMPV/FFmpegController.h"
#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Foundation/Data.h"
#include "tests/support/Peers.h"

#include <cstdio>
#include <optional>
#include <regex>
#include <unistd.h>

namespace {

// Everything written to file descriptor 2 while this lives.
class CapturedError {
public:
    CapturedError() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedError() { stop(); }
    std::string stop() {
        if (!file_) return text_;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        std::rewind(file_);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text_.append(buffer, n);
        std::fclose(file_);
        file_ = nullptr;
        return text_;
    }

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

TEST(FFmpegLogRoute, RelayAddressesReachStandardErrorOnlyWithoutTheirPrefix) {
    Peers::requireNginx();
    const std::string playlist = Peers::publishHlsPlaylist("log-route", 4, 1);
    const std::string guarded = Peers::nginxAuthURL() + playlist.substr(Peers::nginxURL().size());
    const std::string login =
        "Authorization: Basic " + Data(Peers::davUser() + ":" + Peers::davPassword()).base64EncodedString() + "\r\n";
    // A relay item's prefix: 32 bytes of hex as the first path segment on loopback.
    const std::regex prefix("127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{64}|/[0-9a-f]{64}/");
    enum class Phase { noEngine, engineAlive, engineGone };
    for (Phase phase : {Phase::noEngine, Phase::engineAlive, Phase::engineGone}) {
        SCOPED_TRACE(static_cast<int>(phase));
        std::optional<Engine> engine;
        if (phase != Phase::noEngine) engine.emplace();
        if (phase == Phase::engineGone) engine.reset();
        CapturedError captured;
        auto info = FFmpegController::probeVideoInfoForFile(guarded, login);
        const std::string written = captured.stop();
        ASSERT_TRUE(info) << "the playlist behind the login was read through the relay";
        EXPECT_FALSE(std::regex_search(written, prefix)) << written;
        EXPECT_EQ(written.find(Peers::davPassword()), std::string::npos);
        // The lines still come, with the prefix hidden (libmpv keeps them in its own log).
        if (phase != Phase::engineAlive) EXPECT_NE(written.find("Opening"), std::string::npos) << written;
    }
}

} // namespace
