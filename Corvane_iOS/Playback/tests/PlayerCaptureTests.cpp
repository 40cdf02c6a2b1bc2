// Screenshots and GIFs taken from a real engine: the files in the capture folder and the photo
// album as ffprobe sees them, the reports the screen gets (once per capture, with the album's
// outcome), failed and refused captures that block nothing, and the file names.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/Playback/GifResolution.h"
#include "Corvane_iOS/Playback/PlayerCapture.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Photos/PHPhotoLibrary.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIImage.h"
#include "tests/support/MediaFixtures.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <future>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;

// Keeps each report as a line of text in the order of arrival, so a test can compare the whole
// sequence at once. Reports may arrive on another thread than the one reading them, hence the
// lock.
class RecordingCaptureScreen : public PlayerCaptureDelegate {
public:
    void captureDidFinish(const URL& url, CaptureType type, bool saved) override {
        // One lock covers both lists, so a finish and its path appear together. Only finishes add
        // a path: the second entry of the files is the second finished capture, not the second
        // call.
        std::lock_guard lock(mutex_);
        calls_.push_back("finish " + rawValue(type) + (saved ? " saved" : " not saved"));
        files_.push_back(url.path());
    }
    void captureDidFail(CaptureType type) override { record("fail " + rawValue(type)); }
    void gifRecordingDidStart() override { record("gif start"); }
    void gifRecordingDidCaptureFrame(const std::shared_ptr<UIImage>& frame) override {
        // A frame without a picture gets a different text, so waiting for a number of "frame"
        // entries counts only frames that carry one.
        record(frame ? "frame" : "frame without picture");
    }
    void gifGenerationDidStart() override { record("gif generating"); }

    // Returns a copy made under the lock, so the caller can compare it while further reports come
    // in.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> files() const {
        std::lock_guard lock(mutex_);
        return files_;
    }
    size_t count(const std::string& call) const {
        // The lock is taken inside calls(). Taking it here as well would deadlock, as a std::mutex
        // cannot be locked twice by one thread. Whole texts are compared, so "frame" does not
        // match a longer entry.
        auto all = calls();
        return static_cast<size_t>(std::count(all.begin(), all.end(), call));
    }

private:
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> files_;
};

std::string captureFolder() { return FileManager::defaultManager().documentsDirectory() + "/Capture"; }
std::string albumFolder() { return PHPhotoLibrary::rootPath() + "/Albums/Lumora"; }

// Counts the entries whose names start with the prefix; the empty default matches every name. A
// folder that does not exist sets the error code and counts as 0, so no test has to create it
// first.
size_t entries(const std::string& folder, const std::string& prefix = "") {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); ++it)
        if (it->path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

// A missing file reads as an empty string, so comparing the result with "" covers both a file that
// is absent and one that is empty.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PlayerCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests count what is in these folders, so leftovers from an earlier run would spoil the
        // numbers. The error codes let the removal pass when there is nothing to remove.
        std::error_code ec;
        fs::remove_all(captureFolder(), ec);
        fs::remove_all(PHPhotoLibrary::rootPath(), ec);
        fs::remove_all(FileManager::defaultManager().documentsDirectory() + "/gifTmp", ec);
        previous_ = UIApplication::shared().delegate;
        app_ = std::make_shared<AppDelegate>();
        UIApplication::shared().delegate = app_;
        // The small size is what the GIF test later measures as a width of 144. With the other two
        // settings removed the defaults apply, which the tests see as 10 frames a second and .jpg.
        settings_.set("GifRES", int64_t(144)).remove("GifFPS").remove("imageFormatMPV");
    }
    void TearDown() override {
        // The player is stopped and destroyed while the test's app delegate is still in place, and
        // only then does the old delegate return. The pointer is null if a test ended before it
        // called play().
        if (player_) player_->manager->stop(false);
        player_.reset();
        UIApplication::shared().delegate = previous_;
    }
    // The player of `fixture`, paused on a shown frame, as the capture finds it.
    Player& play(const std::string& fixture, const std::string& title = "Fixture") {
        player_ = std::make_unique<Player>();
        auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(fixture));
        item.title = title;
        player_->manager->load(item);
        // A time above zero shows that playback is under way, so pausing now leaves a frame to
        // capture. Pausing straight after the load could stop at nothing.
        EXPECT_TRUE(Player::waitFor([&] { return player_->mpv().getDouble("time-pos") > 0; }));
        player_->mpv().setFlag("pause", true);
        // Set by hand for every fixture, the audio-only one too, so the capture meets a manager
        // that counts as loaded and has to find out for itself that there is no video track.
        player_->manager->isVideoLoaded = true;
        player_->manager->currentPlayableMediaItem = item;
        player_->manager->capture->delegate = screen_;
        return *player_;
    }
    PlayerCapture& capture() { return *player_->manager->capture; }
    void makeAlbum() {
        std::promise<bool> done;
        PHPhotoLibrary::shared().performChanges([](auto& c) { c.creationRequestForAssetCollection("Lumora"); },
                                                [&](bool ok, auto) { done.set_value(ok); });
        // This blocks without running the main loop, so it relies on the completion being called
        // at once or from another thread. A failed ASSERT leaves only this helper; the calling
        // test goes on.
        ASSERT_TRUE(done.get_future().get());
    }

    SettingsScope settings_;
    std::shared_ptr<UIApplicationDelegate> previous_;
    std::shared_ptr<AppDelegate> app_;
    std::unique_ptr<Player> player_;
    // Declared after the player and so destroyed before it. TearDown has reset the player by then,
    // so no report can reach a screen that is gone.
    std::shared_ptr<RecordingCaptureScreen> screen_ = std::make_shared<RecordingCaptureScreen>();
};

TEST_F(PlayerCaptureTest, AScreenshotIsFiledOnceWithTheAlbumOutcomeAndIgnoresOlderFiles) {
    auto& player = play(MediaFixtures::h264AacMkv());
    makeAlbum();
    // A picture mpv wrote for an earlier request must never be taken for this one.
    fs::create_directories(captureFolder());
    const std::string stale = captureFolder() + "/ardo_shot_0001.jpg";
    // The write returns an error when it fails, so a false result means success. The content is
    // PNG under a .jpg name, which does no harm because only the bytes are compared later.
    ASSERT_FALSE(UIImage::transparent({2, 2})->writePNG(stale));
    const std::string staleBytes = bytesOf(stale);

    capture().takeScreenshot();
    // The state changes before takeScreenshot returns, without any wait; that is what lets a
    // second request be refused.
    EXPECT_EQ(capture().captureType, CaptureType::screenshot);
    ASSERT_TRUE(Player::waitFor([&] { return !screen_->calls().empty(); }));
    // The whole list is compared, so a second report for the same capture would fail the test as
    // well.
    EXPECT_EQ(screen_->calls(), std::vector<std::string>{"finish screenshot saved"});
    EXPECT_EQ(capture().captureType, CaptureType::none);

    auto file = screen_->files().at(0);
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(captureFolder()));
    EXPECT_EQ(fs::path(file).filename().string().rfind("Screenshot_Fixture_", 0), 0u) << file;
    EXPECT_EQ(fs::path(file).extension(), ".jpg");
    auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(file));
    EXPECT_EQ(probe["streams"][0]["codec_name"], "mjpeg");
    EXPECT_EQ(probe["streams"][0]["width"], player.mpv().getInt("width"));
    EXPECT_EQ(probe["streams"][0]["height"], player.mpv().getInt("height"));
    EXPECT_EQ(bytesOf(stale), staleBytes) << "the older file is neither filed nor deleted";
    EXPECT_EQ(entries(captureFolder(), ".shot"), 0u) << "the engine's own file is gone";
    EXPECT_EQ(entries(albumFolder()), 1u);

    // PNG when the setting asks for it.
    settings_.set("imageFormatMPV", std::string("png"));
    capture().takeScreenshot();
    ASSERT_TRUE(Player::waitFor([&] { return screen_->calls().size() == 2; }));
    EXPECT_EQ(fs::path(screen_->files().at(1)).extension(), ".png");
    EXPECT_EQ(nlohmann::json::parse(MediaFixtures::ffprobeJson(screen_->files().at(1)))["streams"][0]["codec_name"],
              "png");
}

// A 12-hour stamp gives 03:04:05 and 15:04:05 one name: the later capture must not replace the
// earlier one.
TEST_F(PlayerCaptureTest, ACaptureWhoseNameIsTakenKeepsBothFiles) {
    play(MediaFixtures::h264AacMkv());
    makeAlbum();
    DateFormatter parse;
    parse.setDateFormat("yyyy-MM-dd HH:mm:ss");
    auto night = parse.date("2024-05-01 03:04:05"), afternoon = parse.date("2024-05-01 15:04:05");
    ASSERT_TRUE(night && afternoon);
    // Restores the real clock from a destructor, because a failed ASSERT leaves the test early and
    // later tests would otherwise run in 2024.
    struct RestoreClock {
        ~RestoreClock() { Date::setNowProvider({}); }
    } restore;

    for (auto when : {*night, *afternoon}) {
        const size_t before = screen_->calls().size();
        // Holds the clock still for one capture. The time is captured by value, since the provider
        // stays installed after this round's variable is gone.
        Date::setNowProvider([when] { return when.timeIntervalSince1970(); });
        capture().takeScreenshot();
        // Each capture has to finish before the next begins: the first file must exist for the
        // second name to be taken, and a request made during a capture is refused.
        ASSERT_TRUE(Player::waitFor([&] { return screen_->calls().size() == before + 1; }));
    }
    EXPECT_EQ(screen_->calls(), (std::vector<std::string>{"finish screenshot saved", "finish screenshot saved"}));
    const std::string first = captureFolder() + "/Screenshot_Fixture_2024_05_01_03_04_05.jpg";
    // Both times are written as 03_04_05, so the second file gets " (1)" before its extension and
    // the first keeps its name.
    const std::string second = captureFolder() + "/Screenshot_Fixture_2024_05_01_03_04_05 (1).jpg";
    EXPECT_EQ(screen_->files(), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_NE(bytesOf(first), "");
}

TEST_F(PlayerCaptureTest, AFailedOrImpossibleScreenshotIsReportedOnceAndBlocksNothing) {
    play(MediaFixtures::h264AacMkv());
    // A name the file system refuses: mpv writes nothing and says so in its reply.
    const std::string usual = player_->mpv().getString("screenshot-template").value_or("");
    // Three hundred letters exceed the 255 bytes that common file systems allow for a name, so the
    // engine cannot create its picture.
    player_->mpv().setString("screenshot-template", std::string(300, 'y') + "%n");
    capture().takeScreenshot();
    ASSERT_TRUE(Player::waitFor([&] { return !screen_->calls().empty(); }));
    EXPECT_EQ(screen_->calls(), std::vector<std::string>{"fail screenshot"});
    // The failed capture has to release the state; otherwise the next screenshot in this test
    // would be refused.
    EXPECT_EQ(capture().captureType, CaptureType::none);
    EXPECT_EQ(entries(captureFolder(), "Screenshot_"), 0u);

    // The photo library cannot take the copy (its folder is a file): the screenshot is still
    // filed, and the report says the album copy failed.
    player_->mpv().setString("screenshot-template", usual);
    // SetUp removed the library's folder and this test makes no album, so the path is free for a
    // plain file. No folder can be created there until it is removed.
    FileManager::defaultManager().writeAtomically(PHPhotoLibrary::rootPath(), Data(std::string_view("in the way")));
    capture().takeScreenshot();
    ASSERT_TRUE(Player::waitFor([&] { return screen_->calls().size() == 2; }));
    EXPECT_EQ(screen_->calls().back(), "finish screenshot not saved");
    EXPECT_EQ(entries(captureFolder(), "Screenshot_"), 1u);
    fs::remove(PHPhotoLibrary::rootPath());
}

TEST_F(PlayerCaptureTest, WithoutAVideoTrackNeitherCaptureStaysUnderWay) {
    play(MediaFixtures::audioOnlyFlacMka());
    capture().takeScreenshot();
    // Checked without waiting: with no video track the screenshot is refused, and reported, before
    // the call returns.
    EXPECT_EQ(capture().captureType, CaptureType::none);
    EXPECT_EQ(screen_->calls(), std::vector<std::string>{"fail screenshot"});

    // The clock stands still at 100, so no timer tick falls between start and stop. The GIF ends
    // without a frame, which has to be reported as a failure and leave no file.
    ScopedManualClock clock(100);
    capture().startMakingGif();
    capture().stopMakingGif();
    ASSERT_TRUE(Player::waitFor([&] { return screen_->count("fail gif") == 1; }));
    EXPECT_EQ(capture().captureType, CaptureType::none);
    EXPECT_FALSE(capture().generatingGif);
    EXPECT_EQ(entries(captureFolder(), "Gif_"), 0u);
}

TEST_F(PlayerCaptureTest, AGifHasAFramePerTickLoopsForeverAndIsReportedOnce) {
    play(MediaFixtures::h264AacMkv());
    makeAlbum();
    // Time moves only through advance(), so the number of frames is decided by the test and not by
    // how fast the machine is.
    ScopedManualClock clock(100);
    capture().startMakingGif();
    EXPECT_EQ(capture().captureType, CaptureType::gif);
    ASSERT_TRUE(Player::waitFor([&] { return screen_->count("frame") == 1; })) << "the first frame at once";
    // A screenshot asked meanwhile is refused and changes nothing.
    capture().takeScreenshot();
    EXPECT_EQ(capture().captureType, CaptureType::gif);
    for (size_t frames = 2; frames <= 3; ++frames) {
        // One step of 0.1 s is one tick at 10 frames a second. Each frame is awaited before the
        // next step, so two ticks cannot run into each other.
        clock.advance(0.1);
        ASSERT_TRUE(Player::waitFor([&] { return screen_->count("frame") == frames; }));
    }
    capture().stopMakingGif();
    EXPECT_TRUE(capture().generatingGif);
    ASSERT_TRUE(Player::waitFor([&] { return capture().captureType == CaptureType::none; }));
    // The exact list also shows that the refused screenshot made no report, since a "fail
    // screenshot" entry would stand among the frames.
    EXPECT_EQ(screen_->calls(), (std::vector<std::string>{"gif start", "frame", "frame", "frame", "gif generating",
                                                          "finish gif saved"}));
    auto file = screen_->files().at(0);
    EXPECT_EQ(fs::path(file).filename().string().rfind("Gif_10fps_Fixture_", 0), 0u) << file;

    auto probe = nlohmann::json::parse(MediaFixtures::ffprobeJson(file));
    ASSERT_EQ(probe["streams"].size(), 1u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "gif");
    EXPECT_EQ(probe["streams"][0]["width"], 144) << "GifRES";
    const std::string bytes = bytesOf(file);
    auto netscape = bytes.find("NETSCAPE2.0");
    ASSERT_NE(netscape, std::string::npos);
    // The name is 11 characters long, and the five bytes after it hold a length of 3, an
    // identifier of 1, the repeat count in two bytes and an end marker. A count of 0 means no end.
    // The length is given to keep the zero bytes.
    EXPECT_EQ(bytes.substr(netscape + 11, 5), std::string("\x03\x01\x00\x00\x00", 5)) << "loops forever";
    // Three graphic control blocks, each holding 10 hundredths of a second.
    size_t frames = 0;
    for (size_t at = bytes.find("\x21\xF9\x04"); at != std::string::npos; at = bytes.find("\x21\xF9\x04", at + 1)) {
        ++frames;
        // After the three marker bytes comes one byte of flags, so the delay starts at offset 4,
        // low byte first: 0A 00 is 10 hundredths, the same 0.1 s as a tick.
        EXPECT_EQ(uint8_t(bytes[at + 4]) | uint8_t(bytes[at + 5]) << 8, 10);
    }
    EXPECT_EQ(frames, 3u);
    EXPECT_FALSE(fs::exists(FileManager::defaultManager().documentsDirectory() + "/gifTmp"));
    EXPECT_EQ(entries(albumFolder()), 1u);
}

TEST_F(PlayerCaptureTest, AGifStopsItselfAfterTheTimeLeftAtMostTwentySeconds) {
    play(MediaFixtures::h264AacMkv());
    ScopedManualClock clock(100);
    // Read while the player is paused, so the value cannot shrink before the recording computes
    // its own limit from it.
    const double remaining = player_->mpv().getDouble("time-remaining");
    const int expected = capture().gifDuration(remaining);
    ASSERT_GT(expected, 0);
    capture().startMakingGif();
    // Stops just short of the limit: with 3 s expected the clock moves by 2.95 s, and the later
    // step of 0.1 s takes it to 3.05 s.
    clock.advance(expected - 0.05);
    // The condition is never true, so the main loop runs for the full 0.05 s. A stop that came too
    // early gets the chance to show itself before the count is checked.
    MainLoop::runUntil([] { return false; }, 0.05);
    EXPECT_EQ(screen_->count("gif generating"), 0u);
    clock.advance(0.1);
    ASSERT_TRUE(Player::waitFor([&] { return screen_->count("gif generating") == 1; }));
    ASSERT_TRUE(Player::waitFor([&] { return capture().captureType == CaptureType::none; }));

    // Fractions are cut, not rounded (7.6 gives 7), a negative time counts by its size (-3.2 gives
    // 3), and 20 is the ceiling. Not-a-number and 1e300 also give 20; they have to be caught
    // before the conversion, because turning such a double into an int is undefined.
    struct Case {
        double remaining;
        int seconds;
    } cases[] = {{7.6, 7}, {100, 20}, {-3.2, 3}, {0, 0}, {20.5, 20},
                 {std::numeric_limits<double>::quiet_NaN(), 20}, {1e300, 20}};
    for (const auto& c : cases) EXPECT_EQ(capture().gifDuration(c.remaining), c.seconds) << c.remaining;
}

TEST_F(PlayerCaptureTest, FileNamesKeepTheTitleInsideTheFolder) {
    play(MediaFixtures::h264AacMkv());
    DateFormatter parse;
    parse.setDateFormat("yyyy-MM-dd HH:mm:ss");
    auto night = parse.date("2024-05-01 01:04:05"), afternoon = parse.date("2024-05-01 13:04:05");
    ASSERT_TRUE(night && afternoon);
    // Slashes, backslashes and control characters become "_", while a title that is empty or only
    // "." or ".." becomes "unknown". The limit is 120 bytes and never splits a character: 119
    // letters and a two-byte letter make 121, so that last letter is dropped whole.
    struct Case {
        std::string title;
        std::string component;
    } cases[] = {{"Fixture", "Fixture"},
                 {"../../etc/passwd", ".._.._etc_passwd"},
                 {"..", "unknown"},
                 {".", "unknown"},
                 {"", "unknown"},
                 {"a\\b\nc\x7f", "a_b_c_"},
                 {std::string(150, 'x'), std::string(120, 'x')},
                 {std::string(119, 'x') + "\xC3\xA9", std::string(119, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        player_->manager->currentPlayableMediaItem->title = c.title;
        auto url = capture().captureFileURL(CaptureType::screenshot, *night);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path(), captureFolder() + "/Screenshot_" + c.component + "_2024_05_01_01_04_05.jpg");
    }
    // Without a current item the name falls back to "unknown", just as for an unusable title.
    player_->manager->currentPlayableMediaItem.reset();
    EXPECT_EQ(capture().captureFileURL(CaptureType::screenshot, *afternoon)->path(),
              captureFolder() + "/Screenshot_unknown_2024_05_01_01_04_05.jpg")
        << "a 12-hour clock";
    EXPECT_EQ(capture().captureFileURL(CaptureType::gif, *night)->path(),
              captureFolder() + "/Gif_10fps_unknown_2024_05_01_01_04_05.gif");
    EXPECT_EQ(capture().captureFileURL(CaptureType::record, *night)->path(),
              captureFolder() + "/REC_unknown_2024_05_01_01_04_05.mp4");
    // No capture type means no file name, so the result is empty and must be tested before use.
    EXPECT_FALSE(capture().captureFileURL(CaptureType::none, *night));

    for (auto type : {CaptureType::none, CaptureType::screenshot, CaptureType::gif, CaptureType::record})
        EXPECT_EQ(captureTypeFromRawValue(rawValue(type)), type);
    // Raw values are matched by exact case: "gif" is the known one, "GIF" is not.
    EXPECT_FALSE(captureTypeFromRawValue("GIF"));

    // The folder itself goes, not only its contents, so code that writes a capture afterwards has
    // to create it again.
    PlayerCapture::clearCaptureFolder();
    EXPECT_FALSE(fs::exists(captureFolder()));
}

TEST_F(PlayerCaptureTest, NothingToSaveIsAMediaSaveError) {
    play(MediaFixtures::h264AacMkv());
    std::optional<NSError> error;
    // The error is checked straight after the call, with no wait, so the completion has to run
    // before saveToPhotos returns when there is nothing to save.
    capture().saveToPhotos(nullptr, std::nullopt, std::nullopt, [&](std::optional<NSError> e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "mediaSaveError");
    EXPECT_EQ(error->code, 0);
}

TEST(GifResolution, SizesDescriptionsAndRawValues) {
    std::vector<std::string> descriptions;
    // Walks the cases in their listed order, so the comparison below fixes that order along with
    // the texts, and each raw value has to lead back to its own case.
    for (auto resolution : GifResolutions::allCases) {
        descriptions.push_back(GifResolutions::description(resolution));
        EXPECT_EQ(GifResolutions::fromRawValue(static_cast<int>(resolution)), resolution);
    }
    EXPECT_EQ(descriptions, (std::vector<std::string>{"144p", "240p", "360p", "480p"}));
    // A number that belongs to no resolution gives an empty result, not the nearest size.
    EXPECT_FALSE(GifResolutions::fromRawValue(4));
    EXPECT_FALSE(GifResolutions::fromRawValue(-1));
}

} // namespace
