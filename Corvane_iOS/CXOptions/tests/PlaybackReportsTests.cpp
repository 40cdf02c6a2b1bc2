// Where the user stopped reaches the library (and Trakt), an Emby-type server and a Plex server
// by the 0.95 rule; the real player core's open fills the library's video facts.

#include "Corvane_iOS/App/Foundation/CXDefaults.h"
#include "Corvane_iOS/CXOptions/CXOptions.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/PlayLauncher/PlayLauncher.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "KZPlayerCore/Player/Engine/KZPlayer.h"
#include "KZPlayerCore/Player/KZPlayerItem.h"
#include "KZPlayerCore/Player/Layer/KZPlayerLayer.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/Subprocess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <fstream>
#include <limits>
#include <mutex>

namespace {

// Upper bound for waits on the player core and on the Emby fake's posts. A wait ends as soon as
// its condition holds, so a passing test does not spend it.
constexpr double kWait = 60;

// Every notification of one name, with its user info.
class Posts {
public:
    explicit Posts(const std::string& name) {
        // The observer captures this, so the object has to outlive the subscription; the mutex
        // member also makes it non-copyable, which keeps the captured pointer right. The lock
        // covers a post delivered on another thread while the test reads count() or last().
        token_ = NotificationCenter::defaultCenter()->addObserver(name, nullptr, nullptr, [this](const Notification& n) {
            std::lock_guard lock(mutex_);
            infos_.push_back(n.userInfo);
        });
    }
    // The destructor body runs before the members are destroyed, so the observer is gone before
    // infos_ and mutex_ are.
    ~Posts() { NotificationCenter::defaultCenter()->removeObserver(token_); }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return infos_.size();
    }
    // Returns a copy, so the caller holds nothing that a later push_back could move. With no post
    // yet the map is empty, and an at() on it throws instead of reading garbage.
    std::map<std::string, std::any> last() const {
        std::lock_guard lock(mutex_);
        return infos_.empty() ? std::map<std::string, std::any>{} : infos_.back();
    }

private:
    NotificationToken token_;
    mutable std::mutex mutex_;
    std::vector<std::map<std::string, std::any>> infos_;
};

// Each test saves an item in the shared library, hands CXOptions a playing item that carries its
// id, reports a stop or runs a real play, and then reads the row back from the library. Trakt is
// answered by the fake, and the view model reached through PlayLauncher carries the loading and
// error flags.
class LibraryReports : public ::testing::Test {
protected:
    TraktFake trakt;
    std::optional<FileSource> source;
    std::vector<std::string> written;

    void SetUp() override {
        ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
        // A lookup of TMDB id 949 finds a movie with Trakt id 16. The finished-movie test expects
        // that 16 in the history request, which shows the id was translated.
        trakt.addSearchResults(949, {TraktFake::movie(16, 949)});
        // Requests made while signing in are dropped from the log, so what a test finds there came
        // from its own playback.
        trakt.http().clearLog();
        auto& store = LocalDBManager::shared();
        std::string documents = FileManager::defaultManager().documentsDirectory();
        // The library is a shared instance that outlives the fixture, so a fresh UUID keeps this
        // test's provider apart from those of earlier tests.
        auto account = store.addFileSourceProvider(FileSourceProviderType::Local, "local-" + UUID().uuidString(),
                                                   documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        // The source is rooted at the documents directory, and that is why stored() can give an
        // item the path "/" plus its file name.
        auto added = store.addFileSource("Documents", documents, *account, std::nullopt);
        ASSERT_TRUE(added.ok());
        source = *added;
    }
    void TearDown() override {
        // The Trakt client and the launcher are shared by all tests in the process. Without this a
        // sign-in, or a view model with its error flag set, would carry over into the next test.
        TraktClient::shared().signOut();
        PlayLauncher::shared().playViewModel.reset();
        for (auto& path : written)
            std::remove(path.c_str());
    }
    // Creates a small text file, saves an item for it and returns the row as the library reads it
    // back, so the caller's id is the stored one. The text cannot be played: tests that run the
    // core put a real media URL into the options and keep this row as the place where results
    // land.
    MediaItem stored(const std::string& fileName) {
        // The UUID prefix keeps items apart when a loop calls this several times with the same
        // file name.
        std::string name = UUID().uuidString() + "-" + fileName;
        std::string path = FileManager::defaultManager().documentsDirectory() + "/" + name;
        std::ofstream(path) << "video";
        written.push_back(path);
        MediaItem item;
        item.type = MediaType::Video;
        item.path = "/" + name;
        item.realPath = item.path;
        item.fileName = name;
        item.fileSourceID = source->id;
        item.fileSourceProviderID = source->providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.localInfo = MediaItemLocalInfo{};
        auto tile = LocalDBManager::shared().saveNewMediaItem(item, std::nullopt, std::nullopt, true);
        // ASSERT macros return from the function without a value, so a helper that returns an item
        // has to use EXPECT.
        EXPECT_TRUE(tile.ok() && *tile);
        auto back = LocalDBManager::shared().fetchMediaItem((*tile)->mediaItemID, false);
        EXPECT_TRUE(back.ok() && *back);
        return **back;
    }
    // Reads the library anew on each call. The -1 for a failed or empty fetch lies outside the
    // range of fractions, so a missing row fails a comparison and keeps a polling loop waiting
    // instead of passing as 0.
    static double progressOf(const UUID& id) {
        auto item = LocalDBManager::shared().fetchMediaItem(id, false);
        return item.ok() && *item ? (*item)->progress : -1;
    }
    // Empty both when the row cannot be read and when it has no local info, so callers cannot tell
    // the two apart.
    static std::optional<MediaItemLocalInfo> infoOf(const UUID& id) {
        auto item = LocalDBManager::shared().fetchMediaItem(id, false);
        return item.ok() && *item ? (*item)->localInfo : std::nullopt;
    }
    // Builds the playing side of a library item, tied to its row by mediaItemId. The address uses
    // the reserved .invalid domain and resolves nowhere, so tests that open media replace the URL
    // first.
    static std::shared_ptr<CXOptions> optionsFor(const MediaItem& item, std::optional<double> duration) {
        auto options = std::make_shared<CXOptions>();
        PlayableMediaItem playing(*URL::string("https://host.invalid/" + item.fileName.value_or("v.mkv")));
        playing.mediaItemId = item.id;
        playing.duration = duration;
        // Differs from the 0.6 the stop test writes to the library, so the result shows whether a
        // value came from the playing item or from the row.
        playing.progress = 0.25;
        options->playableMediaItem = playing;
        return options;
    }
};

TEST_F(LibraryReports, StopsStoreTheWatchedFractionByThe095Rule) {
    struct Case {
        const char* name;
        double time;
        std::optional<double> duration;
        double stored;    // -1: unchanged from 0.6
        bool recentlyPlayed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The stored value is time over duration: 1800 / 3600 is 0.5, and 3420 / 3600 is 0.95 and
    // stays as it is because the limit itself is not above it. 3500 / 3600 is about 0.972 and
    // becomes 1.0. A zero length and an absent one are separate cases, since neither can be
    // divided by.
    const Case cases[] = {
        {"half way", 1800, 3600, 0.5, true},
        {"exactly 95 %", 3420, 3600, 0.95, true},
        {"above 95 % counts as watched", 3500, 3600, 1.0, true},
        {"at the start", 0, 3600, 0.0, false},
        {"a time that is no number keeps the item's progress", nan, 3600, 0.25, true},
        {"an unknown length records nothing", 100, 0.0, -1, false},
        {"no length at all records nothing", 100, std::nullopt, -1, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = stored("stop.mkv");
        // None of the expected results is 0.6, so finding it afterwards proves that nothing was
        // written. A fresh item's own progress could be mistaken for the 0.0 of the start case.
        ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({item.id}, 0.6));
        // Created anew for each case and after the row is prepared, so posts from earlier cases or
        // from the preparation are not counted.
        Posts recently("kRecentlyPlayedUpdated");
        auto options = optionsFor(item, c.duration);
        // The library and the notification count are read right after this call without running
        // the main loop, so the cases also require both effects to be complete when it returns.
        options->recordPlayProgress(c.time);
        if (c.stored < 0)
            EXPECT_DOUBLE_EQ(progressOf(item.id), 0.6);
        else
            EXPECT_NEAR(progressOf(item.id), c.stored, 1e-9);
        // At least one post is enough, since how many a stop sends is not part of the rule; where
        // nothing counts as played the number must be exactly zero.
        if (c.recentlyPlayed)
            EXPECT_GE(recently.count(), 1u);
        else
            EXPECT_EQ(recently.count(), 0u);
    }
    // Nothing can be waited for when no request is expected, so the main loop runs for a while and
    // lets a wrongly sent one reach the fake. One wait serves all the cases.
    MainLoop::runFor(1);
    EXPECT_TRUE(trakt.historyBodies("/sync/history").empty()) << "items without a TMDB id tell Trakt nothing";
}

TEST_F(LibraryReports, AFinishedMovieIsMarkedWatchedOnTraktAndAnErrorRecordsNothing) {
    auto item = stored("movie.mkv");
    auto options = optionsFor(item, 3600);
    // The media type and the TMDB id are what the items of the previous test lack, and there the
    // same kind of stop told Trakt nothing.
    options->playableMediaItem->mediaType = MediaType::Movie;
    options->playableMediaItem->tmdbID = 949;
    options->recordPlayProgress(1800);
    MainLoop::runFor(1);
    EXPECT_TRUE(trakt.historyBodies("/sync/history").empty()) << "half watched is not watched";
    // 3500 of 3600 is above the limit, so the row goes to 1.0 and the history request follows. The
    // row can be checked at once, while the request is sent asynchronously and has to be waited
    // for.
    options->playerDidFinished(3500);
    EXPECT_DOUBLE_EQ(progressOf(item.id), 1.0);
    ASSERT_TRUE(trakt.http().waitForRequests("/sync/history", 1, std::chrono::seconds(30)));
    EXPECT_EQ(trakt.historyBodies("/sync/history").back()["movies"][0]["ids"]["trakt"], 16);

    // A playback that ended in an error leaves the library as it was.
    auto model = std::make_shared<KZPlayerViewModel>();
    model->occurErrorWhenPlayCurrentItem = true;
    PlayLauncher::shared().playViewModel = model;
    // 1800 of 3600 would store 0.5, so a row still at 0.3 shows that the stop was ignored.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({item.id}, 0.3));
    options->playerDidFinished(1800);
    EXPECT_DOUBLE_EQ(progressOf(item.id), 0.3);
    model->occurErrorWhenPlayCurrentItem = false;
    // The same options and the same time as before, with just the flag cleared. The 0.5 stored now
    // shows that the flag alone held the earlier report back.
    options->playerDidFinished(1800);
    EXPECT_DOUBLE_EQ(progressOf(item.id), 0.5);
}

// The real core opens a generated file: its length and picture size reach the library, the
// HDR flags the item carries are kept, and the screen's flags are cleared on the main queue.
TEST_F(LibraryReports, OpeningFillsTheLibrarysVideoFactsFromTheCore) {
    struct Case {
        const char* name;
        std::string videoCodec;
        std::optional<int64_t> width;
    };
    // Without a picture there is no width to wait for, so an empty width selects the branch that
    // checks that nothing was written.
    const Case cases[] = {{"a video", "h264", 320}, {"audio only: no picture size, nothing written", "none", std::nullopt}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureSpec fixture;
        fixture.name = "reports-open";
        fixture.duration = 3;
        fixture.videoCodec = c.videoCodec;
        fixture.audio = {AudioTrackSpec()};
        auto item = stored("open.mkv");
        auto model = std::make_shared<KZPlayerViewModel>();
        // Both flags start as true, the opposite of what a good open leaves behind, so the checks
        // below can only pass if opening cleared them.
        model->isLoadingPlayItem = true;
        model->occurErrorWhenPlayCurrentItem = true;
        PlayLauncher::shared().playViewModel = model;
        // No duration is given, so the one found later on the playing item must have come from the
        // opened file.
        auto options = optionsFor(item, std::nullopt);
        options->playableMediaItem->url = URL::fileURLWithPath(MediaFixtures::path(fixture));
        options->playableMediaItem->isHDR = true;
        // In the plays here setupOptions() runs after the item is complete and before the layer is
        // made from the same options.
        options->setupOptions();
        auto layer = KZPlayerLayer::make(options->playableMediaItem->url, options);
        ASSERT_TRUE(MainLoop::runUntil([&] { return !model->isLoadingPlayItem; }, kWait));
        EXPECT_FALSE(model->occurErrorWhenPlayCurrentItem);
        // Waited for separately, because the loading flag may clear before the length has reached
        // the item.
        ASSERT_TRUE(MainLoop::runUntil([&] { return options->playableMediaItem->duration.has_value(); }, kWait));
        EXPECT_NEAR(*options->playableMediaItem->duration, 3.0, 0.2);
        if (c.width) {
            // The row is polled as well, since the library is written apart from the item in
            // memory. Its info exists from the start but is empty, so the condition is a width
            // above 0 and not mere presence.
            ASSERT_TRUE(MainLoop::runUntil(
                [&] { return infoOf(item.id) && infoOf(item.id)->width.value_or(0) > 0; }, kWait));
            auto info = *infoOf(item.id);
            EXPECT_EQ(info.width, c.width);
            // The fixture spec sets no picture size, so 320 by 240 is what the generator uses by
            // default. A change of that default has to be followed here and in the case table.
            EXPECT_EQ(info.height, std::optional<int64_t>(240));
            EXPECT_NEAR(info.duration.value_or(0), 3.0, 0.2);
            EXPECT_EQ(info.isHDR, std::optional<bool>(true)) << "the item's own flags are kept";
        } else {
            // Gives a late write time to arrive before its absence is checked. Missing info passes
            // as well as info without a size or length.
            MainLoop::runFor(1);
            auto info = infoOf(item.id);
            EXPECT_FALSE(info && info->width.value_or(0) > 0);
            EXPECT_FALSE(info && info->duration.value_or(0) > 0);
        }
        layer->stop();
        // Work of the engine's item may go on after stop(), so the test waits for it before the
        // next case replaces the shared view model and before results are taken as final. The cast
        // is needed because the layer hands out its player by a more general type; another engine
        // is simply skipped.
        if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player())) engine->item()->waitUntilIdle();
    }
}

// A short clip played by the real core to its end and closed: the library marks it watched.
TEST_F(LibraryReports, AClipPlayedToItsEndIsMarkedWatched) {
    FixtureSpec fixture;
    fixture.name = "reports-to-the-end";
    fixture.duration = 2;
    fixture.audio = {AudioTrackSpec()};
    auto item = stored("end.mkv");
    auto model = std::make_shared<KZPlayerViewModel>();
    PlayLauncher::shared().playViewModel = model;
    // The length is left empty, so reaching 1.0 also depends on the core having supplied the
    // duration that the position is divided by.
    auto options = optionsFor(item, std::nullopt);
    options->playableMediaItem->url = URL::fileURLWithPath(MediaFixtures::path(fixture));
    options->setupOptions();
    auto layer = KZPlayerLayer::make(options->playableMediaItem->url, options);
    ASSERT_TRUE(
        MainLoop::runUntil([&] { return layer->state().get() == KZPlayerState::playFinished; }, kWait));
    layer->stop();
    if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player())) engine->item()->waitUntilIdle();
    EXPECT_DOUBLE_EQ(progressOf(item.id), 1.0);
}

// The real core over the shapes a file's end takes: a copy cut at 1 MB or at half stores the
// position it got to, not watched; a whole file whose header states another length is watched
// by the end it played to.
TEST_F(LibraryReports, WatchedComesFromThePositionAFileGotToNotFromItsEnd) {
    for (const auto& shape : DamagedMedia::endShapes()) {
        SCOPED_TRACE(shape.name);
        auto item = stored("shape.mkv");
        auto model = std::make_shared<KZPlayerViewModel>();
        PlayLauncher::shared().playViewModel = model;
        auto options = optionsFor(item, std::nullopt);
        options->playableMediaItem->url = URL::fileURLWithPath(shape.path);
        options->setupOptions();
        // A whole file starts 7 s before its end: only the end is to be seen.
        options->startAtTime = shape.cut ? 0.0 : shape.content - 7;
        auto layer = KZPlayerLayer::make(options->playableMediaItem->url, options);
        // Waits for either final state, so a shape that ends in the wrong one fails at the
        // comparison below at once and does not run into the time limit.
        ASSERT_TRUE(MainLoop::runUntil(
            [&] {
                auto state = layer->state().get();
                return state == KZPlayerState::playFinished || state == KZPlayerState::error;
            },
            kWait));
        EXPECT_EQ(layer->state().get(), shape.cut ? KZPlayerState::error : KZPlayerState::playFinished);
        layer->stop();
        if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player())) engine->item()->waitUntilIdle();
        if (shape.cut) {
            // The length that the fraction refers to is 30 s, so multiplying by 30 turns it back
            // into seconds. A copy with 15 s of content should store about 0.5, which gives 15
            // again; one second either way is allowed.
            EXPECT_NEAR(progressOf(item.id) * 30, shape.content, 1.0) << "the position reached is not kept";
        } else {
            EXPECT_DOUBLE_EQ(progressOf(item.id), 1.0) << "played to its end, not watched";
        }
    }
}

namespace {

double lastWrittenPosition(const std::string& file) {
    std::ifstream in(file);
    double position = -1;
    in >> position;
    // The stream is tested after the read, because a failed extraction sets the number to 0, which
    // would look like a real position. A missing, empty or unreadable file therefore gives -1.
    return in ? position : -1;
}

} // namespace

// Not run on its own: the crash test starts it in a child process, in the parent's container,
// and kills it mid-play. The core plays the parent's library item; the play writes down where
// it is.
TEST(CoreCrashChild, DISABLED_PlaysUntilKilled) {
    const char* home = std::getenv("LUMORA_CRASH_HOME");
    const char* id = std::getenv("LUMORA_CRASH_ITEM");
    const char* file = std::getenv("LUMORA_CRASH_FILE");
    const char* positions = std::getenv("LUMORA_CRASH_POSITIONS");
    // Checked before use: building a std::string from a null pointer is undefined, so a start
    // without these variables fails here.
    ASSERT_TRUE(home && id && file && positions);
    // Before anything opens the library.
    ::setenv("LUMORA_HOME", home, 1);
    auto options = std::make_shared<CXOptions>();
    PlayableMediaItem playing(URL::fileURLWithPath(file));
    // The id of the row the parent created, so the saves made during this play land where the
    // parent is polling.
    playing.mediaItemId = UUID::fromString(id);
    ASSERT_TRUE(playing.mediaItemId);
    options->playableMediaItem = playing;
    options->setupOptions();
    auto layer = KZPlayerLayer::make(playing.url, options);
    double written = -1;
    MainLoop::runUntil(
        [&] {
            // The condition does the work on each turn of the loop and returns false, so the loop
            // runs until the kill or its own limit of 120. That limit is longer than the 90 the
            // parent waits, so the child does not leave first.
            const double position = layer->player()->playheadTime();
            // Starting from -1, a first position of 0 already differs by 1 and is written. After
            // that a step of 0.1 s keeps the file from being rewritten on each turn.
            if (std::fabs(position - written) >= 0.1) {
                // The temporary stream is closed at the end of the statement, so the number is on
                // file before the rename. The rename replaces the old file in one step, and the
                // parent never reads a half-written number, even if the kill falls in between.
                std::ofstream(std::string(positions) + ".part") << position;
                std::filesystem::rename(std::string(positions) + ".part", positions);
                written = position;
            }
            return false;
        },
        120);
}

// A core play killed outright (SIGKILL, as a crash) keeps the position it reached, but for the
// seconds since the last save; opened again, the file resumes there.
TEST_F(LibraryReports, AKilledPlayKeepsItsPositionBarTheLastSecondsAndResumesThere) {
    const std::string film = DamagedMedia::thirtySecondMatroska();
    auto item = stored("crash.mkv");
    const std::string positions =
        std::filesystem::temp_directory_path().string() + "/core-crash-positions-" + UUID().uuidString();
    // The child is this same test binary, limited to the one disabled test, which needs the extra
    // flag to run at all. LUMORA_HOME must be set in this process, because its value is what makes
    // both processes use the same library.
    const pid_t child = Subprocess::start(
        {"/proc/self/exe", "--gtest_filter=CoreCrashChild.DISABLED_PlaysUntilKilled", "--gtest_also_run_disabled_tests"},
        {"LUMORA_CRASH_HOME=" + std::string(std::getenv("LUMORA_HOME")), "LUMORA_CRASH_ITEM=" + item.id.uuidString(),
         "LUMORA_CRASH_FILE=" + film, "LUMORA_CRASH_POSITIONS=" + positions});
    // A pid of 0 or below must not get as far as the kill: kill() takes 0 as the caller's own
    // process group and -1 as every process it may signal.
    ASSERT_GT(child, 0);
    // With a save every 5 s of play, the first one at about 5 s is too small and the next at about
    // 10 s passes, stored as roughly 0.33. The kill thus comes after more than one save.
    const bool saved = MainLoop::runUntil([&] { return progressOf(item.id) * 30 >= 8; }, 90);
    // Read before the kill, while the child still plays, so a last save may lie slightly ahead of
    // this number. The upper limit below allows one second for that.
    const double reached = lastWrittenPosition(positions);
    ::kill(child, SIGKILL);
    // Once waitpid returns, the child is gone and can write nothing more, so the row read below is
    // final. The assertion on the save waits until after this, so a failure leaves no child
    // running.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove(positions);
    ASSERT_TRUE(saved) << "nothing was saved while playing";
    // True only if a signal ended the child. A child that failed its own assertions or ran to its
    // limit would have exited normally.
    EXPECT_TRUE(WIFSIGNALED(status));
    // Back to seconds of the 30 s film. With a last written position of 12.3 the kept one has to
    // lie between 5.8 and 13.3.
    const double kept = progressOf(item.id) * 30;
    // Every 5 s of play, and the position file trails the play by a main-loop turn.
    EXPECT_GE(kept, reached - 5.0 - 1.5) << "more than the last seconds lost";
    EXPECT_LE(kept, reached + 1.0);
    auto back = LocalDBManager::shared().fetchMediaItem(item.id, false);
    ASSERT_TRUE(back.ok() && *back);
    EXPECT_FALSE((*back)->watched);

    auto model = std::make_shared<KZPlayerViewModel>();
    PlayLauncher::shared().playViewModel = model;
    auto options = optionsFor(item, 30.0);
    options->playableMediaItem->url = URL::fileURLWithPath(film);
    // The start place can only come from this fraction and the length of 30 given above, since the
    // test sets no start time itself: 0.34 would mean 10.2 s.
    options->playableMediaItem->progress = (*back)->progress;
    options->setupOptions();
    auto layer = KZPlayerLayer::make(options->playableMediaItem->url, options);
    // Resumed, the play starts at the kept place; from the start, it passes every second between.
    bool playedFromTheStart = false;
    EXPECT_TRUE(MainLoop::runUntil(
        [&] {
            const double position = layer->player()->playheadTime();
            // Reaching the kept place proves nothing alone, as a play from the start gets there
            // too. For a kept 10 s, a position between 2 and 8 gives such a play away; the first 2
            // s are left out because the playhead may still read near 0 before the resume takes
            // effect.
            if (position > 2 && position < kept - 2) playedFromTheStart = true;
            return std::fabs(position - kept) < 1.5 && isPlaying(layer->state().get());
        },
        kWait));
    EXPECT_FALSE(playedFromTheStart) << "did not resume where it was kept";
    layer->stop();
    if (auto engine = std::dynamic_pointer_cast<KZPlayer>(layer->player())) engine->item()->waitUntilIdle();
}

// ---- Media servers ---------------------------------------------------------------------------

class ServerReports : public ::testing::Test {
protected:
    // The Emby tests compare the JSON bodies of posts, the Plex ones the query strings of
    // requests. In both, a helper builds fresh options for a 1200 s item, the test reports one
    // stop, and the fake's log shows what was sent.
    MediaServerFake emby;
    HttpFake plex;
    size_t cleared = 0; // requests of the fake before the last clearLog()

    void SetUp() override {
        // The user id and token here are the ones embyOptions() gives its client, so the two have
        // to be changed together.
        emby.addUser({"ann", "pw", "u1", "emby-token"});
        plex.route("/:/timeline", HttpFake::Response::text("", "application/json"));
        plex.route("/:/scrobble", HttpFake::Response::text("", "application/json"));
    }
    void TearDown() override { emby.reportProtocolFailures(); }
    // Moves a mark and erases nothing, so the fake's log stays whole and waitForPosts() can go on
    // counting from the start of the test.
    void clearLog() { cleared = emby.requests().size(); }
    // The reports and marks since the last clearLog(): path below the base and body, in arrival order.
    std::vector<std::pair<std::string, nlohmann::json>> posts() {
        std::vector<std::pair<std::string, nlohmann::json>> out;
        auto all = emby.requests();
        // The prefix is cut by length, so a path shorter than "/emby" would throw. Parsing is told
        // not to throw: a body that is no JSON becomes a discarded value and fails in the test's
        // own comparison.
        for (size_t i = cleared; i < all.size(); ++i)
            out.emplace_back(all[i].rawPath.substr(std::string("/emby").size()),
                             nlohmann::json::parse(all[i].body, nullptr, false));
        return out;
    }
    size_t count(const std::string& path) {
        auto all = posts();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](auto& p) { return p.first == path; }));
    }
    // Counts every post of the test, clearLog() or not.
    bool waitForPosts(const std::string& path, size_t wanted) {
        return MainLoop::runUntil(
            [&] {
                // Counted anew on each turn. Since earlier posts stay in the count, a test asks
                // for the total so far: 1 after the first stop, 2 after the second.
                size_t seen = 0;
                for (const auto& request : emby.requests())
                    if (request.rawPath == "/emby" + path) ++seen;
                return seen >= wanted;
            },
            kWait);
    }
    std::shared_ptr<CXOptions> embyOptions(std::optional<std::string> session = "sess-1") {
        auto client = MediaServerFileProvider::make(*URL::string(emby.baseURL()), std::nullopt, "Lumora_iOS", "iPhone", "device-1", "1.0", "emby-token", "u1");
        auto options = std::make_shared<CXOptions>();
        options->mediaServerFileProvider = client;
        PlayableMediaItem item(*URL::string(emby.baseURL() + "/videos/ep1/stream.mkv"));
        item.isFromMediaServer = true;
        item.mediaServerItemId = "ep1";
        item.mediaServerMediaSourceId = "src1";
        item.mediaServerPlaySessionId = session;
        // Makes the limit easy to place: 95 % of 1200 s is 1140 s.
        item.duration = 1200;
        options->playableMediaItem = item;
        return options;
    }
    std::shared_ptr<CXOptions> plexOptions() {
        auto client = PlexServerFileProvider::make(*URL::string(plex.baseURL()), "server-1", "account-token",
                                                   "plex-token", "Lumora_iOS", "iPad", "client-uuid", "1.0");
        auto options = std::make_shared<CXOptions>();
        options->plexServerFileProvider = client;
        PlayableMediaItem item(*URL::string(plex.url("/library/parts/1/file.mkv")));
        item.isFromMediaServer = true;
        item.mediaServerItemId = "101";
        item.duration = 1200;
        options->playableMediaItem = item;
        return options;
    }
    // Splits at "&" and then at the first "=", without percent-decoding, which the plain values
    // here do not need. "a=1&b" gives a as "1" and b as empty; a repeated key keeps its last
    // value.
    static std::map<std::string, std::string> query(const std::string& text) {
        std::map<std::string, std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('&', start);
            std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            size_t eq = pair.find('=');
            out[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return out;
    }
};

TEST_F(ServerReports, AnEmbyStopReportsProgressThenStoppedOrPlayedThenStoppedAtZero) {
    Posts progress("kNotificationMediaServerProgressChanged");
    Posts resumeChanged("kNotificationMediaServerResumeItemChanged");

    // Half way: progress (not paused, ticks), then stopped at the same position.
    embyOptions()->recordPlayProgress(600);
    ASSERT_TRUE(waitForPosts("/Sessions/Playing/Stopped", 1));
    // The notification is not tied to the arrival of the post, so it gets its own wait.
    ASSERT_TRUE(MainLoop::runUntil([&] { return resumeChanged.count() == 1; }, kWait));
    auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].first, "/Sessions/Playing/Progress");
    EXPECT_EQ(sent[0].second["ItemId"], "ep1");
    EXPECT_EQ(sent[0].second["MediaSourceId"], "src1");
    EXPECT_EQ(sent[0].second["PlaySessionId"], "sess-1");
    EXPECT_EQ(sent[0].second["IsPaused"], false);
    // A tick is 100 ns, so a second has 10,000,000 of them: 600 s become 6,000,000,000 and the
    // length of 1200 s twice that.
    EXPECT_EQ(sent[0].second["PositionTicks"], 6'000'000'000LL);
    EXPECT_EQ(sent[0].second["RunTimeTicks"], 12'000'000'000LL);
    EXPECT_EQ(sent[1].first, "/Sessions/Playing/Stopped");
    EXPECT_EQ(sent[1].second["PositionTicks"], 6'000'000'000LL);
    ASSERT_EQ(progress.count(), 1u);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(progress.last().at("progress")), 0.5);
    EXPECT_EQ(std::any_cast<std::string>(progress.last().at("mediaServerItemId")), "ep1");
    EXPECT_EQ(emby.requests("Sessions/Playing/Progress").at(0).header("X-Emby-Token"), "emby-token");

    // Exactly 95 % is progress, not played.
    clearLog();
    embyOptions()->recordPlayProgress(1140);
    ASSERT_TRUE(waitForPosts("/Sessions/Playing/Stopped", 2));
    // The wait above ended with the stopped report, which is the last post of a stop, so a mark
    // sent before it would already be in the log.
    EXPECT_EQ(count("/Users/u1/PlayedItems/ep1"), 0u);

    // Above 95 %: marked played, then stopped at 0; the notification says 1.0.
    clearLog();
    embyOptions()->recordPlayProgress(1170);
    ASSERT_TRUE(waitForPosts("/Sessions/Playing/Stopped", 3));
    EXPECT_EQ(count("/Users/u1/PlayedItems/ep1"), 1u);
    // The played mark takes the place of the progress report at 1170 / 1200 = 0.975; the two are
    // not sent together.
    EXPECT_EQ(count("/Sessions/Playing/Progress"), 0u);
    EXPECT_EQ(posts().back().second["PositionTicks"], 0);
    EXPECT_DOUBLE_EQ(std::any_cast<double>(progress.last().at("progress")), 1.0);

    // Nothing without a play session, at 0, or for an item of unknown length.
    clearLog();
    embyOptions(std::nullopt)->recordPlayProgress(600);
    embyOptions()->recordPlayProgress(0);
    // This server takes 0 for a length that is not known; the session and the position are valid,
    // so the length alone has to hold the report back.
    auto unknownLength = embyOptions();
    unknownLength->playableMediaItem->duration = 0;
    unknownLength->recordPlayProgress(600);
    MainLoop::runFor(1);
    EXPECT_TRUE(posts().empty());
}

TEST_F(ServerReports, APlexStopSendsAStoppedTimelineOrAScrobble) {
    plexOptions()->recordPlayProgress(600);
    ASSERT_TRUE(plex.waitForRequests("/:/timeline", 1, std::chrono::seconds(30)));
    auto q = query(plex.requests("/:/timeline")[0].query);
    EXPECT_EQ(q["ratingKey"], "101");
    EXPECT_EQ(q["state"], "stopped");
    // Plex takes milliseconds, where the Emby report takes ticks: 600 s are 600000 and the length
    // of 1200 s is 1200000.
    EXPECT_EQ(q["time"], "600000");
    EXPECT_EQ(q["duration"], "1200000");
    EXPECT_EQ(plex.requests("/:/timeline")[0].header("X-Plex-Token"), "plex-token");

    plexOptions()->recordPlayProgress(1199.5);
    ASSERT_TRUE(plex.waitForRequests("/:/scrobble", 1, std::chrono::seconds(30)));
    EXPECT_EQ(query(plex.requests("/:/scrobble")[0].query)["key"], "101");
    // Still the one from the first stop. At 1199.5 / 1200 the scrobble is sent in place of a
    // timeline, not beside it.
    EXPECT_EQ(plex.requestCount("/:/timeline"), 1u);
}

} // namespace
