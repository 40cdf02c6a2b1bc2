// Files on smbd played by libmpv through our smb reader: they load, play and seek, and an open
// that cannot succeed fails the load instead of hanging.

#include "ArdoMPV/tests/EngineTestSupport.h"
#include "Platform/Dispatch/MainLoop.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/SmbPeer.h"

#include <algorithm>
#include <filesystem>

namespace {

class SMBStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        SmbPeer::require();
        SmbPeer::isolateHome();
        folder = SmbPeer::makeFolder();
    }
    // The fixture copied into the share, and its address with `password`.
    std::string put(const std::string& fixture, const std::string& name, const std::string& password) {
        return SmbPeer::copyIn(folder, fixture, name, password);
    }
    SmbPeer::Folder folder;
};

TEST_F(SMBStreamTest, FilesOnAShareLoadPlayAndSeek) {
    for (const auto& [fixture, name] : {std::pair{MediaFixtures::h264AacMkv(), "a b.mkv"},
                                        std::pair{MediaFixtures::hevcAacMp4(), "hevc.mp4"}}) {
        Engine engine;
        engine.manager->setFlag("pause", true);
        engine.load(put(fixture, name, SmbPeer::password()));
        ASSERT_TRUE(engine.delegate->waitFor("loaded")) << name;
        ASSERT_TRUE(engine.delegate->waitFor("restart")) << name;
        EXPECT_GT(engine.manager->getDouble("duration"), 1.0) << name;
        engine.manager->command("seek", {"2.0", "absolute"});
        ASSERT_TRUE(engine.delegate->waitFor("restart", 2)) << name;
        EXPECT_NEAR(engine.manager->getDouble("time-pos"), 2.0, 1.0) << name;
    }
}

// Three-minute files: a seek far ahead and one back each land near their target, read from
// where they jump to without a reopen.
TEST_F(SMBStreamTest, LongFilesPlayAndSeekFarAheadAndBack) {
    for (const auto& [fixture, name] : {std::pair{MediaFixtures::longH264Mkv(), "long.mkv"},
                                        std::pair{MediaFixtures::longHevcMp4(), "long hevc.mp4"}}) {
        Engine engine;
        engine.load(put(fixture, name, SmbPeer::password()));
        ASSERT_TRUE(engine.delegate->waitFor("loaded")) << name;
        ASSERT_TRUE(engine.delegate->waitFor("restart")) << name;
        EXPECT_NEAR(engine.manager->getDouble("duration"), 180.0, 1.0) << name;
        for (double target : {150.0, 20.0}) {
            auto events = engine.delegate->events();
            int seen = static_cast<int>(std::count(events.begin(), events.end(), "restart"));
            engine.manager->command("seek", {std::to_string(target), "absolute"});
            ASSERT_TRUE(engine.delegate->waitFor("restart", seen + 1)) << name << " " << target;
            // Plays on from there.
            EXPECT_TRUE(MainLoop::runUntil(
                [&] {
                    double at = engine.manager->getDouble("time-pos");
                    return at > target + 0.5 && at < target + 10;
                },
                60))
                << name << " " << target << ": " << engine.manager->getDouble("time-pos");
        }
        EXPECT_EQ(engine.delegate->indexOf("failed"), SIZE_MAX) << name;
    }
}

TEST_F(SMBStreamTest, AnOpenThatCannotSucceedFailsTheLoad) {
    std::string good = put(MediaFixtures::h264AacMkv(), "a.mkv", SmbPeer::password());
    const std::string cases[] = {
        put(MediaFixtures::h264AacMkv(), "a.mkv", "wrong-password"),
        good.substr(0, good.rfind('/')) + "/missing.mkv",
        "smb://u:p@127.0.0.1:1/media/a.mkv",
    };
    for (const auto& url : cases) {
        Engine engine;
        engine.manager->isLoadingMedia = true;
        engine.load(url);
        EXPECT_TRUE(engine.delegate->waitFor("failed")) << url.substr(url.find('@'));
        EXPECT_EQ(engine.delegate->indexOf("loaded"), SIZE_MAX) << url.substr(url.find('@'));
    }
}

// libmpv shows the address it plays in its properties and writes it to its log: it holds the
// login only as a key of this process's reader.
TEST_F(SMBStreamTest, TheEngineNeverHoldsTheSharesPassword) {
    const std::string url = put(MediaFixtures::h264AacMkv(), "a.mkv", SmbPeer::password());
    Engine engine;
    engine.manager->setFlag("pause", true);
    engine.load(url);
    ASSERT_TRUE(engine.delegate->waitFor("loaded"));
    ASSERT_TRUE(engine.delegate->waitFor("restart"));
    std::string held;
    for (const char* property : {"path", "stream-open-filename", "playlist/0/filename"})
        held += engine.manager->getString(property).value_or("") + "\n";
    EXPECT_EQ(held.find(SmbPeer::password()), std::string::npos) << "the password reached libmpv";
    EXPECT_NE(held.find("127.0.0.1"), std::string::npos) << held;
}

} // namespace
