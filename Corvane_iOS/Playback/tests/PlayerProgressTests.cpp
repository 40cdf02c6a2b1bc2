// Saving how far an item got: the fraction rules, the real library store, the media-server and
// Plex reports in their order, and the skip-to-end flag.

#include "ArdoFileProvider/Core/FileObject.h"
#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/App/Launch/AppDelegate.h"
#include "Corvane_iOS/App/Launch/SceneDelegate.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Corvane_iOS/Trakt/tests/TraktTestSupport.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/CoreMedia/MediaEnd.h"
#include "tests/support/DamagedMedia.h"
#include "tests/support/HttpFake.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/MediaServerFake.h"
#include "tests/support/SmbPeer.h"
#include "tests/support/Subprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Plays real files through the player and reads back what a save left behind: a fraction in the
// library store, a report to a media server, or a watched mark on Trakt. The fraction rule is
// checked alone first; the store tests then copy a film into the documents folder, register it,
// play it, and compare the record with the engine's position. Other tests take the input away
// mid-play, by killing a server, cutting a file or killing the whole process, and check that the
// place reached survives. Work finishes on other threads and on the main queue, so the tests wait
// for a condition, or for a block queued on the main queue, before they read a result.
TEST(PlayerProgress, FractionRules) {
    const auto none = std::optional<double>();
    struct Case {
        // Printed with a failing check, since the cases share one loop and a line number alone
        // would not tell them apart.
        const char* what;
        std::optional<double> pos, rem;
        // The length known beforehand, 0 when there is none. Position and remainder then supply
        // it: 600 and 900 make 1500, and 600 / 1500 is 0.4. With the remainder unreadable the
        // known length serves instead: 300 / 1500 is 0.2.
        double duration;
        bool isEnd, skip;
        std::optional<double> expected;
    } cases[] = {
        {"middle", 600, 900, 1500, false, false, 0.4},
        {"near the end stays a fraction here", 1450, 50, 1500, false, false, 1450.0 / 1500},
        {"nothing remaining is the end", 10, 0, 1500, false, false, 1.0},
        {"at the start", 0, 1500, 1500, false, false, 0.0},
        {"both zero and not the end", 0, 0, 1500, false, false, none},
        {"end of file", 0, 0, 1500, true, false, 1.0},
        {"skipped credits", 600, 900, 1500, false, true, 1.0},
        {"no duration stored yet: the reads give it", 600, 900, 0, false, false, 0.4},
        // An unavailable remainder is unknown, never the end.
        {"live stream stopped", 42, none, 0, false, false, none},
        {"live stream ended", 42, none, 0, true, false, none},
        {"nothing readable", none, none, 1500, false, false, none},
        {"remainder unreadable, length known", 300, none, 1500, false, false, 0.2},
        {"remainder unreadable, length known, ended", 300, none, 1500, true, false, 1.0},
    };
    for (const auto& c : cases) {
        auto got = MPVPlayerManager::progressToSave(c.pos, c.rem, c.duration, c.isEnd, c.skip);
        // Presence is compared first and ends the test on a mismatch, so the dereferences below
        // happen when both sides hold a value.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got) EXPECT_NEAR(*got, *c.expected, 1e-9) << c.what;
    }
}

// Gives each test a library source of its own over the documents folder and a file name of its
// own. The tests share one store, and the fresh source and name keep a record left by one test
// from being found by another.
class PlayerProgressStore : public ::testing::Test {
protected:
    std::optional<FileSource> source;
    // Starts with a slash because it is appended straight to the documents folder; stored() cuts
    // that first character off to get the file name.
    std::string path = "/progress-" + UUID().uuidString() + ".mkv";

    void SetUp() override {
        auto& store = LocalDBManager::shared();
        std::string documents = FileManager::defaultManager().documentsDirectory();
        auto account = store.addFileSourceProvider(FileSourceProviderType::Local,
                                                   "local-" + UUID().uuidString(), documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        auto added = store.addFileSource("Documents", documents, *account, std::nullopt);
        ASSERT_TRUE(added.ok());
        // stored() reads the ids of the source and its provider from here, so it can be called
        // once SetUp has succeeded.
        source = *added;
    }
    // Removes the copied film but leaves the library record. The error code swallows the case
    // where no file was stored, which also lets a test call this by hand between two rounds.
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove(FileManager::defaultManager().documentsDirectory() + path, ignored);
    }
    // Copies the film under this test's name, saves a record for it and returns the record as the
    // store gives it back, so that its id is the one later lookups need. The copy throws if the
    // target already exists, so a second call in one test needs TearDown first.
    MediaItem stored(const std::string& file = MediaFixtures::h264AacMkv()) {
        std::filesystem::copy_file(file, FileManager::defaultManager().documentsDirectory() + path);
        MediaItem item;
        item.path = path;
        item.realPath = path;
        item.fileName = path.substr(1);
        item.fileSourceID = source->id;
        item.fileSourceProviderID = source->providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.type = MediaType::Video;
        auto& store = LocalDBManager::shared();
        EXPECT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
        auto back = store.fetchMediaItemAtPath(source->id, path);
        // EXPECT and not ASSERT: a googletest ASSERT returns without a value, which this function
        // cannot do. After a failure the unsaved item is returned and the test goes on, already
        // marked failed.
        EXPECT_TRUE(back.ok() && *back);
        return back.ok() && *back ? **back : item;
    }
    // The stored file as the player opens it, for its library item.
    PlayableMediaItem playable(const MediaItem& media) const {
        auto item = PlayableMediaItem::fromURL(
            URL::fileURLWithPath(FileManager::defaultManager().documentsDirectory() + path));
        // The link between the play and its record. Tests that later point the item's url at a
        // server keep this id, so the bytes come from there while the progress lands in the
        // library.
        item.mediaItemId = media.id;
        return item;
    }
    // Pauses the playing file at its middle, exactly; its duration, 0 when it did not get there.
    static double pauseAtMiddle(Player& player) {
        // Needs a loaded file; the length and the target of the seek both come from this one
        // reading.
        const double duration = player.mpv().getDouble("duration");
        // Paused before the seek, so the position stays where the seek puts it and can be compared
        // with a stored value afterwards.
        player.mpv().setFlag("pause", true);
        // "exact" asks the engine for the time itself instead of a nearby keyframe, which could
        // lie further off than the 0.2 s accepted below.
        player.mpv().command("seek", {std::to_string(duration / 2), "absolute+exact"});
        const bool there =
            Player::waitFor([&] { return std::fabs(player.mpv().getDouble("time-pos") - duration / 2) < 0.2; });
        // Callers assert that the result is above 0, which catches both a missing length and a
        // seek that did not arrive.
        return there ? duration : 0;
    }
    // Reads the store and not the player's own state. A missing record gives -1, so it cannot be
    // mistaken for a stored 0, and waits for a value above 0 keep waiting.
    static double storedProgress(const UUID& id) {
        auto item = LocalDBManager::shared().fetchMediaItem(id, false);
        return item.ok() && *item ? (*item)->progress : -1;
    }
};

// Saves by direct call, first as a plain save and then as an end of file, and counts the notices.
// The count runs on through the test: 1 after the first save, 2 after the second.
TEST_F(PlayerProgressStore, APausedPositionIsStoredAndAnnounced) {
    auto media = stored();
    // Atomic because the observer may run on another thread than the one reading the count.
    std::atomic<int> announced{0};
    auto token = NotificationCenter::defaultCenter()->addObserver("kRecentlyPlayedUpdated", nullptr, nullptr,
                                                                  [&](const Notification&) { ++announced; });
    Player player;
    auto item = playable(media);
    player.manager->load(item);
    ASSERT_TRUE(player.waitPlaying());
    const double duration = pauseAtMiddle(player);
    ASSERT_GT(duration, 0);
    // Set by hand to the engine's length, so the fraction saved and the fraction expected are
    // divided by the same number.
    player.manager->currentDuration = duration;

    player.manager->savePlayProgress(false, false);
    const double pos = player.mpv().getDouble("time-pos");
    EXPECT_NEAR(storedProgress(media.id), pos / duration, 0.01);
    EXPECT_EQ(announced.load(), 1);

    // Ended: watched.
    player.manager->savePlayProgress(true, false);
    // Exactly 1, though the engine still stands at the middle: the end flag outweighs the
    // position.
    EXPECT_EQ(storedProgress(media.id), 1.0);
    EXPECT_EQ(announced.load(), 2);
    // The observer refers to a local counter, so it is taken off before that counter goes away.
    NotificationCenter::defaultCenter()->removeObserver(token);
}

// The place a pause or a seek reaches is stored at once, and a resumed play never stores its
// start over the place it resumes from.
TEST_F(PlayerProgressStore, APauseAndASeekStoreTheirPlaceAndAResumeNeverStoresItsStart) {
    FixtureSpec fixture;
    fixture.name = "progress-ten-seconds";
    // Ten seconds make a stored fraction times 10 the position in seconds, which is how the checks
    // below read it.
    fixture.duration = 10;
    fixture.audio = {AudioTrackSpec()};
    auto media = stored(MediaFixtures::path(fixture));
    {
        Player player;
        player.manager->load(playable(media));
        // Past the first second, so the stored place is clearly different from the 0 a new record
        // starts with.
        ASSERT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") > 1; }));
        player.manager->pause(true);
        // The pause goes through the manager and no save is called here, so the value can come
        // from the pause alone. It arrives later than the call returns, hence the wait.
        ASSERT_TRUE(Player::waitFor([&] { return storedProgress(media.id) > 0; })) << "the pause stored nothing";
        EXPECT_NEAR(storedProgress(media.id) * 10, player.mpv().getDouble("time-pos"), 0.6);
        player.manager->seekTo(6, true);
        // A landing at 6 s is stored as about 0.6, and 0.6 * 10 - 6 is 0; up to 0.6 s either way
        // is accepted. The paused position was near 1 s, so it cannot satisfy this.
        ASSERT_TRUE(Player::waitFor([&] { return std::fabs(storedProgress(media.id) * 10 - 6) < 0.6; }))
            << "the seek's landing was not stored: " << storedProgress(media.id) * 10;
    }
    Player player;
    auto item = playable(media);
    // Hands the stored fraction, about 0.6, to the new play as its resume point. The first player
    // is already gone, so from here on a change in the record comes from the second.
    item.progress = storedProgress(media.id);
    player.manager->load(item);
    // Begins at the largest fraction there is, so the first poll replaces it. The wait doubles as
    // a sampler: each poll notes the stored value, which would show a start saved over the resume
    // point even if later saves corrected it.
    double lowest = 1;
    ASSERT_TRUE(Player::waitFor([&] {
        lowest = std::min(lowest, storedProgress(media.id));
        return player.mpv().getDouble("time-pos") > 7;
    }));
    // The resume point of 6 s less the 0.6 s allowed above. The wait ended past 7 s, so the play
    // had run on beyond the resume point by then.
    EXPECT_GT(lowest * 10, 5.4) << "the start was stored over the resume point";
}

// The engine's end-of-file reasons, reported from its own queue: an error mid-play keeps the
// progress reached, a normal end marks the item watched, a stop saves nothing.
TEST_F(PlayerProgressStore, EndOfFileReasonsDecideWhatIsSaved) {
    struct Case {
        FileEndReason reason;
        const char* what;
    };
    // The order matters because the record carries over from case to case: stop must still find
    // the 0 set below, error then raises it to about 0.5, and eof to 1. With eof first, the stop
    // case would read 1.
    const Case cases[] = {
        {FileEndReason::stop, "stop"}, {FileEndReason::error, "error"}, {FileEndReason::eof, "eof"}};
    auto media = stored();
    Player player;
    auto item = playable(media);
    player.manager->load(item);
    ASSERT_TRUE(player.waitPlaying());
    const double duration = pauseAtMiddle(player);
    ASSERT_GT(duration, 0);
    // The seek's landing has saved its place: what each end saves is read against nothing stored.
    ASSERT_TRUE(Player::waitFor([&] { return std::fabs(storedProgress(media.id) - 0.5) < 0.1; }));
    // Back to 0, or the half already stored by the seek would look like something the stop had
    // saved.
    ASSERT_TRUE(LocalDBManager::shared().updateMediaItemsProgress({media.id}, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Called from a thread of its own, as the engine would, and joined so that the call itself
        // is over before the main queue is looked at.
        std::thread([&] { player.manager->mpvFileDidEnd(c.reason); }).join();
        bool turned = false;
        // The main queue runs blocks in the order they were added, so once this one has run,
        // whatever the call above put there before it has run too.
        DispatchQueue::main()->async([&] { turned = true; });
        ASSERT_TRUE(Player::waitFor([&] { return turned; }));
        const double progress = storedProgress(media.id);
        if (c.reason == FileEndReason::stop) {
            EXPECT_EQ(progress, 0.0);
        } else if (c.reason == FileEndReason::error) {
            // The play is paused at its middle, so the position reached is about half the film.
            EXPECT_NEAR(progress, 0.5, 0.1) << "the progress reached, not finished";
        } else {
            EXPECT_EQ(progress, 1.0);
        }
    }
}

// The Matroska file `source` cut where its first cluster begins: the header whole, no frame.
std::string headerOnlyCopy(const std::string& source) {
    std::ifstream in(source, std::ios::binary);
    // The empty braces are the end-of-stream iterator. The parentheses round the first argument
    // keep the line from being parsed as a function declaration.
    std::string data((std::istreambuf_iterator<char>(in)), {});
    const auto cluster = data.find("\x1F\x43\xB6\x75");
    // Without this check substr would take npos as "up to the end" and return the whole film, and
    // the test would run on a file that plays normally.
    if (cluster == std::string::npos) throw std::runtime_error("no cluster in " + source);
    return MediaFixtures::textFile(data.substr(0, cluster), "mkv", "header-only");
}

// Played to the end by the engine itself, the item is watched, as a skip to its end would make it.
TEST_F(PlayerProgressStore, AFilmPlayedToItsEndIsMarkedWatched) {
    SettingsScope settings;
    // With no next file to go to, the end of the film closes the screen, and that call is what the
    // test waits for.
    settings.set("enablePlayContinuously", false);
    auto media = stored();
    Player player;
    player.manager->load(playable(media));
    // The film runs in real time up to its own end, hence the limit of 120 seconds.
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("closePlayerOnMain") == 1; }, 120));
    EXPECT_EQ(storedProgress(media.id), 1.0);
}

// A file that opens but holds no frame fails with its reason: the next file of the folder does
// not start in its place, and nothing is stored for it.
TEST_F(PlayerProgressStore, AFileEndingBeforeItsFirstPictureFailsAndThePlayStopsThere) {
    SettingsScope settings;
    // Switched on so that going to the next file is a real possibility; with it off, the check
    // that none started would prove nothing.
    settings.set("enablePlayContinuously", true);
    auto media = stored(headerOnlyCopy(MediaFixtures::h264AacMkv()));
    Player player;
    auto item = playable(media);
    // Path and name are made the same as those of the first list entry below, so the item can be
    // recognised as that entry and the second one is its successor.
    item.path = item.url.path();
    item.fileName = path.substr(1);
    const std::string next = MediaFixtures::h264AacMp4();
    player.manager->playableFileObjectList = {
        std::make_shared<FileObject>(item.url, item.fileName, item.path),
        std::make_shared<FileObject>(URL::fileURLWithPath(next), "next.mp4", next)};
    player.manager->load(item);
    ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("playbackDidFail") == 1; }));
    bool turned = false;
    // One turn of the main queue after the failure, so that a start or a close already queued
    // there is recorded before the counts are read.
    DispatchQueue::main()->async([&] { turned = true; });
    ASSERT_TRUE(Player::waitFor([&] { return turned; }));
    // The text is an entry of the recording screen's log: the call, the path it was given and the
    // size of the list.
    EXPECT_EQ(player.screen->count("playFileObject " + next + " list 2"), 0u) << "the next file started";
    EXPECT_EQ(player.screen->count("closePlayerOnMain"), 0u) << "the screen stays with its alert";
    EXPECT_EQ(player.manager->playbackFailureReason, localized("Player.Playback.Failed.NothingPlayed"));
    // 0 and not -1: the record is there and was left untouched.
    EXPECT_EQ(storedProgress(media.id), 0.0);
}

// On a machine where no sound output opens (here: the sound server named is not there), a file
// of sound alone fails and says why; a film with sound still plays, silent.
TEST_F(PlayerProgressStore, WithoutASoundOutputAFileOfSoundAloneSaysSoAndAFilmPlaysSilent) {
    FixtureSpec tone;
    tone.name = "sound-alone";
    tone.container = "mp4";
    // No picture track at all, so sound is the one thing this file could play.
    tone.videoCodec = "none";
    tone.duration = 4;
    tone.audio = {AudioTrackSpec()};
    const char* before = std::getenv("PULSE_SERVER");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    const std::optional<std::string> previous = before ? std::optional<std::string>(before) : std::nullopt;
    // A socket path with a fresh UUID in it, so no sound server can be listening there.
    setenv("PULSE_SERVER", ("unix:" + (std::filesystem::temp_directory_path() / ("no-sound-" + UUID().uuidString())).string()).c_str(), 1);
    struct Case {
        std::string file;
        bool fails;
    };
    const Case cases[] = {{MediaFixtures::path(tone), true}, {MediaFixtures::h264AacMp4(), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Player player;
        // Names the output driver before the load, so the engine does not fall back on another
        // that might open on this machine.
        player.manager->mpvManager->setString("ao", "pulse");
        player.manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(c.file)));
        if (c.fails) {
            ASSERT_TRUE(Player::waitFor([&] { return player.screen->count("playbackDidFail") == 1; }));
            EXPECT_EQ(player.manager->playbackFailureReason, localized("Player.Playback.Failed.NoSoundOutput"))
                << "the alert says only that the file cannot be played";
        } else {
            // A position past half a second shows that the film's clock runs without a sound
            // device to drive it.
            EXPECT_TRUE(Player::waitFor([&] { return player.mpv().getDouble("time-pos") > 0.5; }))
                << "the film did not play without sound";
            EXPECT_EQ(player.screen->count("playbackDidFail"), 0u);
        }
    }
    // The environment belongs to the whole process, so later tests get back what was set, or no
    // variable if there was none.
    if (previous) setenv("PULSE_SERVER", previous->c_str(), 1);
    else unsetenv("PULSE_SERVER");
}

// An smbd of this test's own with one guest share, so that stopping it mid-play leaves the
// shared peer to the other tests. Stopped by its process group (its connection children too).
class OwnSmbd {
public:
    // Builds a complete private server: a folder, a free port, a configuration, then the daemon.
    // It returns when the port accepts connections and the pid is known, so a test can use the
    // share and stop the server straight away.
    OwnSmbd() {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
        // X characters.
        char folder[] = "/var/tmp/lumora-own-smbd-XXXXXX";
        if (!::mkdtemp(folder)) throw std::runtime_error("no folder for smbd");
        dir_ = folder;
        for (const char* sub : {"run", "lock", "state", "cache", "private", "log", "ncalrpc", "public"})
            std::filesystem::create_directories(dir_ + "/" + sub);
        port_ = freePort();
        // The state, lock, pid and log folders all lie under dir_, which keeps this server apart
        // from another smbd on the machine. The stream is a temporary, closed at the end of the
        // statement, so the file is complete before the daemon reads it.
        std::ofstream(dir_ + "/smb.conf") << "[global]\n  server role = standalone server\n"
                                          << "  interfaces = 127.0.0.1\n  bind interfaces only = yes\n"
                                          << "  smb ports = " << port_ << "\n  disable netbios = yes\n"
                                          << "  server min protocol = SMB2_02\n  map to guest = Bad User\n"
                                          << "  passdb backend = tdbsam:" << dir_ << "/private/passdb.tdb\n"
                                          << "  pid directory = " << dir_ << "/run\n"
                                          << "  lock directory = " << dir_ << "/lock\n"
                                          << "  state directory = " << dir_ << "/state\n"
                                          << "  cache directory = " << dir_ << "/cache\n"
                                          << "  private dir = " << dir_ << "/private\n"
                                          << "  ncalrpc dir = " << dir_ << "/ncalrpc\n"
                                          << "  log file = " << dir_ << "/log/smbd.log\n"
                                          << "  load printers = no\n  disable spoolss = yes\n"
                                          << "[public]\n  path = " << dir_ << "/public\n"
                                          << "  read only = yes\n  guest ok = yes\n  force user = root\n";
        // With -D the daemon detaches and the started command returns. Its exit code tells of a
        // failed start but not of readiness, and the daemon's pid has to come from its pid file.
        auto started = Subprocess::run({"smbd", "-D", "-s", dir_ + "/smb.conf"});
        if (started.exitCode != 0) throw std::runtime_error("smbd did not start: " + started.err);
        // Both conditions are needed: an open port lets the tests connect, and without the pid
        // stop() would do nothing.
        if (!MainLoop::runUntil([&] { return answers() && pidOf("smbd") > 0; }, 30))
            throw std::runtime_error("smbd does not answer on port " + std::to_string(port_));
        pid_ = pidOf("smbd");
    }
    // Stops the processes first, so that none of them still writes into the folder while it is
    // removed. After an earlier stop() only the removal is left to do.
    ~OwnSmbd() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // Kills the daemon and its descendants and returns once they are gone or 30 seconds have
    // passed. SIGKILL gives them no chance to say goodbye to their clients, which is the sudden
    // loss the test wants.
    void stop() {
        // Makes a second call harmless, and keeps 0 from reaching kill, where it would mean the
        // caller's own process group.
        if (pid_ <= 0) return;
        // The daemon, and every process it forked (one per connection, renamed after its client).
        auto all = processesOfThisServer();
        // The list is complete before the first signal: once a parent dies its children get a new
        // parent, and they could no longer be traced to this server.
        for (pid_t pid : all)
            ::kill(pid, SIGKILL);
        MainLoop::runUntil(
            [&] {
                // Signal 0 sends nothing and only asks whether the process exists. A zombie still
                // answers it though it has ended and its sockets are closed, so it counts as gone.
                for (pid_t pid : all)
                    if (::kill(pid, 0) == 0 && !isZombie(pid)) return false;
                return true;
            },
            30);
        pid_ = 0;
    }
    std::string share() const { return dir_ + "/public"; }
    // The name goes into the address as it is, so it must hold no characters that would need
    // escaping.
    std::string address(const std::string& name) const {
        return "smb://127.0.0.1:" + std::to_string(port_) + "/public/" + name;
    }
    // Host and port in the form the player's failure message uses.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    // Binds to port 0, the value addr is zeroed to, which makes the system choose a free port.
    // getsockname then tells which one, in network byte order, and the socket is closed so that
    // smbd can take the port.
    static int freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        ::close(fd);
        return ntohs(addr.sin_port);
    }
    // One connection attempt on a new socket. A refusal is the normal answer while the daemon
    // starts, and the constructor's wait simply asks again.
    bool answers() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }
    // Reads the parent from /proc. For "812 (smbd) S 700 ..." the text after the bracket and its
    // space is "S 700 ...", so the state goes to `state` and 700 is returned. A process that has
    // ended meanwhile gives an empty text and 0, which matches no process of this server.
    static pid_t parentOf(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        // The last bracket, because the process name between the brackets may hold spaces and
        // brackets of its own.
        auto close = stat.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    }
    // The state letter is the first field after the name. A process whose entry has vanished is
    // reported as a zombie as well, since for the caller both mean that it no longer runs.
    static bool isZombie(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), {});
        auto close = stat.rfind(')');
        return close == std::string::npos || stat.substr(close + 2, 1) == "Z";
    }
    // The daemon this test started and its descendants.
    std::vector<pid_t> processesOfThisServer() const {
        std::vector<pid_t> found{pid_};
        std::error_code ignored;
        // Passes over /proc until one adds nothing, since a grandchild may be listed before its
        // parent. If 900 is a child of 850, and 850 of the daemon, a pass that meets 900 first
        // adds 850 alone; the next adds 900 and a third ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
                const std::string name = entry.path().filename().string();
                // /proc also has entries such as "self", on which stoi would throw.
                if (name.find_first_not_of("0123456789") != std::string::npos) continue;
                const pid_t pid = std::stoi(name);
                // A pid already found is skipped; without this each pass would add it again and
                // the loop would not end.
                if (std::find(found.begin(), found.end(), pid) != found.end()) continue;
                if (std::find(found.begin(), found.end(), parentOf(pid)) == found.end()) continue;
                found.push_back(pid);
                grew = true;
            }
        }
        return found;
    }
    // Looks in the run folder for a .pid file whose name begins with the program's. A file not
    // there yet, or still empty, gives 0, and the constructor's wait tries again.
    pid_t pidOf(const std::string& program) const {
        for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/run")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(program, 0) != 0 || entry.path().extension() != ".pid") continue;
            pid_t pid = 0;
            std::ifstream(entry.path()) >> pid;
            return pid;
        }
        return 0;
    }
    std::string dir_;
    int port_ = 0;
    // 0 means that no daemon is running, before the start as well as after stop().
    pid_t pid_ = 0;
};

// A share whose server goes away mid-play: the play fails naming the server, never ends, and
// the position it got to is kept, so that opening the file again resumes there.
TEST_F(PlayerProgressStore, AShareThatGoesAwayMidPlayFailsNamingItsServerAndKeepsThePosition) {
    SmbPeer::isolateHome();
    SettingsScope settings;
    // A small cache (1 MiB, a second ahead), so that the play keeps reading from the share.
    settings.set("enablePlayContinuously", true)
        .set("MpvCacheMiB", int64_t{1})
        .set("MpvCacheSeconds", int64_t{1000});
    OwnSmbd smbd;
    // 90 s at 4 Mbit/s, about 45 MB: more than the reader holds ahead. Noise keeps the encoder
    // at the bit rate.
    FixtureSpec fixture;
    fixture.name = "smb-45mb";
    fixture.container = "mp4";
    fixture.duration = 90;
    fixture.videoBitrate = "4M";
    // "+faststart" puts the MP4 index at the front of the file, so the play can begin without
    // first fetching the end of the film from the share.
    fixture.extraOutputArgs = {"-vf",       "noise=alls=80:allf=t+u", "-preset", "ultrafast", "-movflags",
                               "+faststart"};
    std::filesystem::copy_file(MediaFixtures::path(fixture), smbd.share() + "/film.mp4");
    // A small stored film supplies the library record; the address set below makes the play read
    // the large one from the share instead.
    auto media = stored();
    Player player;
    auto item = playable(media);
    item.url = *URL::string(smbd.address("film.mp4"));
    player.manager->load(item);
    // The position kept on a broken read is the one the half-second ticks last saw, which
    // trails the engine's: wait on that one.
    ASSERT_TRUE(Player::waitFor([&] { return player.manager->lastPlayedPosition.value_or(0) >= 3; }));
    smbd.stop();
    // Three jumps ahead, past what the reader holds (it reads 8 MB blocks ahead).
    for (int jump = 0; jump < 3; ++jump)
        player.manager->seekBy(15);

    // Waits for either outcome, so that a broken read wrongly taken for the end shows at once in
    // the checks below and not as a timeout.
    ASSERT_TRUE(Player::waitFor([&] {
        return player.screen->count("playbackDidFail") > 0 || player.screen->count("closePlayerOnMain") > 0;
    }));
    bool turned = false;
    DispatchQueue::main()->async([&] { turned = true; });
    ASSERT_TRUE(Player::waitFor([&] { return turned; }));
    EXPECT_EQ(player.screen->count("closePlayerOnMain"), 0u) << "the broken read was taken for the end";
    ASSERT_TRUE(player.manager->playbackFailureReason);
    EXPECT_EQ(*player.manager->playbackFailureReason, "The server " + smbd.server() + " cannot be reached.");
    const double kept = storedProgress(media.id);
    // The play had been seen at 3 s, so about 3 / 90 or more should be stored; half a second is
    // allowed for the save lagging behind.
    EXPECT_GT(kept, 2.5 / 90) << "the position was not kept";
    EXPECT_LT(kept, 1.0) << "marked watched";
}

// A WebDAV server behind a login that goes away mid-play. The engine reads through the app's
// relay, which stays reachable: the relay breaks the answer off as the origin did, and the play
// fails naming the origin, with the position it got to kept.
TEST_F(PlayerProgressStore, AServerBehindALoginThatGoesAwayMidPlayFailsNamingItAndKeepsThePosition) {
    SettingsScope settings;
    settings.set("enablePlayContinuously", true)
        .set("MpvCacheMiB", int64_t{1})
        .set("MpvCacheSeconds", int64_t{1000});
    FixtureSpec fixture;
    fixture.name = "smb-45mb";
    fixture.container = "mp4";
    fixture.duration = 90;
    fixture.videoBitrate = "4M";
    fixture.extraOutputArgs = {"-vf",       "noise=alls=80:allf=t+u", "-preset", "ultrafast", "-movflags",
                               "+faststart"};
    // Held by pointer so that the test can destroy the server in the middle of the play.
    auto server = std::make_unique<HttpFake>();
    auto file = HttpFake::Response::file(MediaFixtures::path(fixture), "video/mp4");
    file.basicUser = "ann";
    file.basicPassword = "pw";
    server->route("/dav/film.mp4", file);
    // Noted now, because the port is needed for the expected message after the server object is
    // gone.
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    auto media = stored();
    Player player;
    auto item = playable(media);
    item.url = *URL::string(server->url("/dav/film.mp4"));
    // The login travels beside the address and not inside it, so the url above stays free of it.
    item.basicAccessToken = "YW5uOnB3";
    player.manager->load(item);
    // Waits on the manager's own last position, the one kept when a read breaks, and not on the
    // engine's.
    ASSERT_TRUE(Player::waitFor([&] { return player.manager->lastPlayedPosition.value_or(0) >= 3; }));
    server.reset(); // the connection is cut and new ones are refused
    for (int jump = 0; jump < 3; ++jump)
        player.manager->seekBy(15);

    // The three jumps add up to 45 s, which at 4 Mbit/s is about 22 MB of film: far past the small
    // cache, so the play must ask the server that is gone.
    ASSERT_TRUE(Player::waitFor([&] {
        return player.screen->count("playbackDidFail") > 0 || player.screen->count("closePlayerOnMain") > 0;
    }));
    bool turned = false;
    DispatchQueue::main()->async([&] { turned = true; });
    ASSERT_TRUE(Player::waitFor([&] { return turned; }));
    EXPECT_EQ(player.screen->count("closePlayerOnMain"), 0u) << "the broken read was taken for the end";
    ASSERT_TRUE(player.manager->playbackFailureReason);
    // Names the origin's host and port, although the engine's own connection goes to the relay.
    EXPECT_EQ(*player.manager->playbackFailureReason, "The server " + host + " cannot be reached.");
    const double kept = storedProgress(media.id);
    EXPECT_GT(kept, 2.5 / 90) << "the position was not kept";
    EXPECT_LT(kept, 1.0) << "marked watched";
}

// Covers two moments around a skip: a save asked for after the player has stopped, and the load of
// the following file. In both the first film's record must stay at 0, while the skip flag is set
// by the one and cleared by the other.
TEST_F(PlayerProgressStore, AStoppedPlayerSavesNothingButKeepsTheSkipAndTheNextLoadClearsIt) {
    auto media = stored();
    Player player;
    auto item = playable(media);
    player.manager->load(item);
    ASSERT_TRUE(player.waitPlaying());
    player.manager->isVideoStopped = true;
    player.manager->savePlayProgress(false, true);
    EXPECT_TRUE(player.manager->isSkipToEnd);
    EXPECT_EQ(storedProgress(media.id), 0.0);

    // The load after a skip saves nothing again, and clears the flag.
    player.manager->isVideoStopped = false;
    // A valid length and a running state are put back, so the flag is what is left to keep the
    // load from saving the old film's place.
    player.manager->currentDuration = player.mpv().getDouble("duration");
    auto next = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::h264AacMkv()));
    player.manager->load(next);
    EXPECT_EQ(storedProgress(media.id), 0.0);
    EXPECT_FALSE(player.manager->isSkipToEnd);
}

// A choice is stored in one of two forms: an embedded track by its index with no path, an external
// file by its path with index -1. Main and second subtitle have separate fields, and changing one
// must leave the other alone.
TEST_F(PlayerProgressStore, ALibraryItemsSubtitleChoicesLandInItsRecord) {
    auto media = stored();
    Player player;
    auto item = playable(media);
    // Set directly and not loaded: remembering a choice needs the current item, not a running
    // play.
    player.manager->currentPlayableMediaItem = item;
    // Fetches the record anew at each call, so the waits below see a write that lands after the
    // choice was made.
    auto record = [&] { return *LocalDBManager::shared().fetchMediaItem(media.id, false); };

    LastLoadSubtitle internal;
    internal.internalId = 3;
    player.manager->rememberSubtitleChoice(internal);
    ASSERT_TRUE(Player::waitFor([&] { return record()->lastMainSubtitleIndex == 3; }));
    EXPECT_FALSE(record()->lastMainSubtitlePath);

    LastLoadSubtitle external;
    external.url = "/Subs/a.srt";
    external.isExternal = true;
    player.manager->rememberSecondSubtitleChoice(external);
    ASSERT_TRUE(Player::waitFor([&] { return record()->lastSecondSubtitlePath == "/Subs/a.srt"; }));
    EXPECT_EQ(record()->lastSecondSubtitleIndex, -1);

    // No choice means subtitles off: index -1 and no path in the record, and nothing left on the
    // current item either. The second subtitle chosen before must survive this.
    player.manager->rememberSubtitleChoice(std::nullopt);
    ASSERT_TRUE(Player::waitFor([&] { return record()->lastMainSubtitleIndex == -1; }));
    EXPECT_FALSE(record()->lastMainSubtitlePath);
    EXPECT_FALSE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle);
    EXPECT_EQ(player.manager->currentPlayableMediaItem->lastLoadSecondSubtitle->url, "/Subs/a.srt");
}

TEST_F(PlayerProgressStore, LeavingTheForegroundSavesThePlayingControllersProgress) {
    auto media = stored();
    auto app = std::make_shared<AppDelegate>();
    // The delegate is global to the process, so the one found here is put back at the end.
    auto previous = UIApplication::shared().delegate;
    UIApplication::shared().delegate = app;
    {
        Player player;
        auto item = playable(media);
        player.manager->load(item);
        ASSERT_TRUE(player.waitPlaying());
        // Paused, so the position compared below is still the one that was saved.
        player.mpv().setFlag("pause", true);
        player.manager->seekTo(1, false);
        ASSERT_TRUE(Player::waitFor([&] { return std::fabs(player.mpv().getDouble("time-pos") - 1) < 0.1; }));
        player.manager->currentDuration = player.mpv().getDouble("duration");
        auto scene = std::make_shared<SceneDelegate>();
        // Called directly, as the system would on leaving the foreground. The test itself asks for
        // no save and gives the scene no player; the scene has to find the playing one.
        scene->sceneDidEnterBackground();
        EXPECT_NEAR(storedProgress(media.id),
                    player.mpv().getDouble("time-pos") / player.manager->currentDuration, 0.02);
    }
    UIApplication::shared().delegate = previous;
}

TEST_F(PlayerProgressStore, AWatchedMovieIsMarkedOnTraktAndAnUnfinishedOneIsNot) {
    TraktFake trakt;
    ASSERT_TRUE(signInTrakt(TraktClient::shared(), trakt));
    // The search for 949 answers with a movie whose Trakt id is 16. The history request must carry
    // 16, which shows that the id was looked up and not passed through.
    trakt.addSearchResults(949, {TraktFake::movie(16, 949)});
    // Drops the requests made by signing in, so that the log holds what the saves cause.
    trakt.http().clearLog();
    auto media = stored();
    Player player;
    auto item = playable(media);
    item.mediaType = MediaType::Movie;
    item.tmdbID = 949;
    player.manager->load(item);
    ASSERT_TRUE(player.waitPlaying());
    player.mpv().setFlag("pause", true);
    player.manager->currentDuration = player.mpv().getDouble("duration");
    // The unfinished save comes first and the finished one second, with the same item and
    // position. One request in the log at the end therefore belongs to the end flag alone.
    player.manager->savePlayProgress(false, false);
    player.manager->savePlayProgress(true, false);
    ASSERT_TRUE(trakt.http().waitForRequests("/sync/history", 1, std::chrono::seconds(30)));
    auto bodies = trakt.historyBodies("/sync/history");
    ASSERT_EQ(bodies.size(), 1u) << "only the watched save reaches Trakt";
    EXPECT_EQ(bodies[0]["movies"][0]["ids"]["trakt"], 16);
    // The client is shared across the process; left signed in, it would carry this account into
    // later tests.
    TraktClient::shared().signOut();
}

// Goes through the three ways a switch can turn out, on one player: a replay by library record, a
// replay by folder file, and no replay when the record is missing. The recording screen's last
// call tells which was taken.
TEST_F(PlayerProgressStore, ADriveSourceSwitchReplaysTheLibraryItemOrItsFolderFile) {
    auto media = stored();
    Player player;
    auto& m = *player.manager;
    auto item = playable(media);
    m.load(item);
    ASSERT_TRUE(player.waitPlaying());
    m.currentDuration = player.mpv().getDouble("duration");
    CloudDriveMediaSource source("M3U8_AUTO_720", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 CloudDriveStatus::finished, CloudDriveMediaSourceDrive::aliyun, std::nullopt,
                                 false);

    // Not in the folder list: the library record, with the fraction reached.
    m.switchCloudDriveMediaSource(source);
    // The old play is held and marked as on its way to the next item while the screen is asked to
    // open the new source.
    EXPECT_TRUE(player.mpv().getFlag("pause"));
    EXPECT_TRUE(m.isLoadingNextMediaItem);
    EXPECT_EQ(player.screen->calls().back(), "playMediaItem " + path + " source M3U8_AUTO_720");

    // In the folder list by file name: that file, after a progress save.
    m.playableFileObjectList = {
        std::make_shared<FileObject>(std::nullopt, media.fileName.value_or(""), path)};
    m.switchCloudDriveMediaSource(source);
    EXPECT_EQ(player.screen->calls().back(), "playFileObject " + path + " list 1");
    EXPECT_GT(storedProgress(media.id), 0.0);

    // An item the library no longer has: nothing happens.
    player.screen->clear();
    // A new UUID matches no record. The folder list still holds the file, so this also shows that
    // the record is needed before the list is consulted.
    m.currentPlayableMediaItem->mediaItemId = UUID();
    m.switchCloudDriveMediaSource(source);
    EXPECT_TRUE(player.screen->calls().empty());
}

// The server reports, with the notifications they cause, in order.
class PlayerServerReports : public ::testing::Test {
protected:
    Player player;
    std::shared_ptr<RecordingMediaServer> emby = std::make_shared<RecordingMediaServer>();
    std::shared_ptr<RecordingPlexServer> plex = std::make_shared<RecordingPlexServer>();
    // Filled by the observers and guarded by the mutex below, since a notice may be posted from
    // another thread. Tests read it through noticesSoFar().
    std::vector<std::string> notices;
    std::mutex mutex;
    std::vector<NotificationToken> tokens;

    // Registers one observer for both notices, writing each as a line of text so that their order
    // can be compared. A progress notice of 0.4 for item 42 becomes its name followed by " 0.4000
    // 42".
    void SetUp() override {
        for (auto name :
             {"kNotificationMediaServerProgressChanged", "kNotificationMediaServerResumeItemChanged"})
            tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
                name, nullptr, nullptr, [this](const Notification& n) {
                    std::string line = n.name;
                    // The resume notice carries no progress, so its line is the name alone.
                    auto found = n.userInfo.find("progress");
                    if (found != n.userInfo.end()) {
                        char text[32];
                        std::snprintf(text, sizeof text, " %.4f %s", std::any_cast<double>(found->second),
                                      std::any_cast<std::string>(n.userInfo.at("mediaServerItemId")).c_str());
                        line += text;
                    }
                    std::lock_guard lock(mutex);
                    notices.push_back(line);
                }));
    }
    // The observers hold a pointer to this fixture, so they are removed before it is destroyed.
    void TearDown() override {
        for (auto& token : tokens)
            NotificationCenter::defaultCenter()->removeObserver(token);
    }
    // Returns a copy made under the lock, so the caller can compare it while further notices
    // arrive.
    std::vector<std::string> noticesSoFar() {
        std::lock_guard lock(mutex);
        return notices;
    }
    // An item with the ids a report needs: item, media source and play session. Its address is not
    // meant to be played; a test that loads the item replaces it.
    static PlayableMediaItem serverItem() {
        auto item = PlayableMediaItem::fromURL(*URL::string("http://127.0.0.1:1/Videos/42/stream"));
        item.isFromMediaServer = true;
        item.mediaServerItemId = "42";
        item.mediaServerMediaSourceId = "src";
        item.mediaServerPlaySessionId = "sess";
        return item;
    }
};

TEST_F(PlayerServerReports, EmbyProgressThenStopOrPlayedThenStop) {
    player.manager->mediaServerFileProvider = emby;
    player.manager->saveMediaServerProgress(serverItem(), 0.4, 600, 1500);
    // The resume notice follows the stop report, so two notices mean that both requests are
    // through and the calls can be compared.
    ASSERT_TRUE(Player::waitFor([&] { return noticesSoFar().size() == 2; }));
    EXPECT_EQ(emby->calls(), (std::vector<std::string>{"progress 42 src sess paused=0 pos=600 duration=1500",
                                                       "stopped 42 src sess pos=600"}));
    EXPECT_EQ(noticesSoFar(), (std::vector<std::string>{"kNotificationMediaServerProgressChanged 0.4000 42",
                                                        "kNotificationMediaServerResumeItemChanged"}));

    // Past 95 % the item is marked played on the server itself, then the stop is reported.
    auto watched = std::make_shared<RecordingMediaServer>();
    // The item must exist on the fake server, since the test checks the server's own state and not
    // only the call that was made.
    watched->server().edit([](MediaServerFake::State& state) { state.items.push_back({{"Id", "42"}, {"Name", "Film"}}); });
    player.manager->mediaServerFileProvider = watched;
    // 1450 / 1500 is about 0.967 and so above the mark. The notice then says 1.0000 and the stop
    // is sent with position 0, so the server keeps no resume point for a watched film.
    player.manager->saveMediaServerProgress(serverItem(), 1450.0 / 1500, 1450, 1500);
    // Four in all: the notices of the first report are still in the list, which is why index 2 is
    // checked below.
    ASSERT_TRUE(Player::waitFor([&] { return noticesSoFar().size() == 4; }));
    EXPECT_TRUE(watched->server().read<bool>(
        [](const MediaServerFake::State& state) { return state.played.count("u1/42") == 1; }));
    EXPECT_EQ(watched->calls(), (std::vector<std::string>{"played 42", "stopped 42 src sess pos=0"}));
    EXPECT_EQ(noticesSoFar()[2], "kNotificationMediaServerProgressChanged 1.0000 42");

    // A failed progress report still leads to the stop report; a failed stop posts nothing more.
    auto failing = std::make_shared<RecordingMediaServer>();
    failing->setSucceeds(false);
    player.manager->mediaServerFileProvider = failing;
    player.manager->saveMediaServerProgress(serverItem(), 0.5, 750, 1500);
    ASSERT_TRUE(Player::waitFor([&] { return failing->calls().size() == 2; }));
    EXPECT_EQ(failing->calls()[1], "stopped 42 src sess pos=750");

    // Nothing at all for no progress or a missing id.
    auto idle = std::make_shared<RecordingMediaServer>();
    player.manager->mediaServerFileProvider = idle;
    // The two calls lack different things: this one has every id but a fraction of 0, the next has
    // a fraction but no session id.
    player.manager->saveMediaServerProgress(serverItem(), 0, 0, 1500);
    auto noSession = serverItem();
    noSession.mediaServerPlaySessionId.reset();
    player.manager->saveMediaServerProgress(noSession, 0.5, 750, 1500);
    EXPECT_TRUE(idle->calls().empty());
}

TEST_F(PlayerServerReports, PlexTimelineInMillisecondsOrScrobble) {
    player.manager->plexServerFileProvider = plex->client;
    // Seconds go out as whole milliseconds: 1350.1234 s becomes 1350123, with the rest dropped,
    // and 1500.5 s becomes 1500500. At 0.9 the item is not yet watched, so a timeline report is
    // sent.
    player.manager->saveMediaServerProgress(serverItem(), 0.9, 1350.1234, 1500.5);
    ASSERT_TRUE(Player::waitFor([&] { return noticesSoFar().size() == 2; }));
    // At 0.99 a scrobble takes the place of the timeline report, where Emby gets a played mark and
    // a stop.
    player.manager->saveMediaServerProgress(serverItem(), 0.99, 1485, 1500);
    ASSERT_TRUE(Player::waitFor([&] { return noticesSoFar().size() == 4; }));
    EXPECT_EQ(plex->calls(),
              (std::vector<std::string>{"timeline 42 stopped time=1350123 duration=1500500", "scrobble 42"}));

    auto failing = std::make_shared<RecordingPlexServer>();
    failing->setSucceeds(false);
    player.manager->plexServerFileProvider = failing->client;
    player.manager->saveMediaServerProgress(serverItem(), 0.5, 750, 1500);
    ASSERT_TRUE(Player::waitFor([&] { return failing->calls().size() == 1; }));
    // Emby's provider, when both are set, takes the report.
    player.manager->mediaServerFileProvider = emby;
    player.manager->saveMediaServerProgress(serverItem(), 0.5, 750, 1500);
    ASSERT_TRUE(Player::waitFor([&] { return emby->calls().size() == 2; }));
    // Still the one call from before, so the second report did not go to Plex as well.
    EXPECT_EQ(failing->calls().size(), 1u);
}

TEST_F(PlayerServerReports, AServerItemsSaveGoesToItsServerNotTheLibrary) {
    player.manager->mediaServerFileProvider = emby;
    auto item = serverItem();
    // A local film in place of the server's address: the engine has something to play while the
    // item keeps its server ids.
    item.url = URL::fileURLWithPath(MediaFixtures::h264AacMkv());
    player.manager->load(item);
    ASSERT_TRUE(Player::waitFor(
        [&] { return player.manager->isVideoLoaded && player.mpv().getDouble("time-pos") > 0.3; }));
    player.mpv().setFlag("pause", true);
    // The file-loaded sequence's start report.
    ASSERT_TRUE(Player::waitFor([&] { return emby->calls().size() == 1; }));
    // Clears the start report, so that the two calls awaited next are the progress and the stop of
    // the save.
    emby->clearCalls();
    player.manager->currentDuration = player.mpv().getDouble("duration");
    player.manager->savePlayProgress(false, false);
    ASSERT_TRUE(Player::waitFor([&] { return emby->calls().size() == 2; }));
    // Compares the beginning of the text only, since the position after it depends on when the
    // play was paused.
    EXPECT_EQ(emby->calls()[0].rfind("progress 42 src sess paused=0 pos=", 0), 0u);
}

} // namespace

namespace {

// How a play's input runs out, in the shapes real files and servers take: a test's own server
// killed mid-play, a copy cut at 1 MB and at half, and whole files whose header states a wrong
// length. An early end fails saying where the file ended or naming the server, keeps the
// position reached, marks nothing watched and starts no next file; a whole file plays to its
// end, is watched by the position it got to, and the next file starts.
TEST_F(PlayerProgressStore, AnInputThatRunsOutEarlyFailsWhereAWholeFilePlaysToItsEnd) {
    SettingsScope settings;
    settings.set("enablePlayContinuously", true);
    struct Case {
        std::string name;
        std::string path;
        // Seconds of film the input really holds, and the length its header gives. The stored
        // progress is a fraction of the stated length: with 30 s of film and 60 stated, a start 7
        // s before the end is 23 / 60, about 0.38.
        double content = 0, stated = 0;
        bool early = false, server = false;
    };
    std::vector<Case> cases{{"a server killed mid-play", DamagedMedia::thirtySecondMatroska(), 30, 30, true, true}};
    for (const auto& shape : DamagedMedia::endShapes())
        cases.push_back({shape.name, shape.path, shape.content, shape.stated, shape.cut, false});
    const std::string next = MediaFixtures::h264AacMp4();
    // The app that asked for the play hears of success only when the film played to its end.
    std::vector<std::string> opened;
    // Stands in for the system opening an address and notes it, which makes the success callback
    // visible to the test.
    UIApplication::shared().openURLHandler = [&](const URL& url) {
        opened.push_back(url.absoluteString());
        return true;
    };
    // Takes the handler off however the test ends, a failed ASSERT included. It is declared after
    // `opened`, so it runs before the list the handler writes to is destroyed.
    struct Restore {
        ~Restore() { UIApplication::shared().openURLHandler = nullptr; }
    } restore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy left by the case before. The cases share one path, and the copy in
        // stored() fails if the file is still there.
        TearDown();
        opened.clear();
        auto media = stored(c.path);
        auto item = playable(media);
        item.path = item.url.path();
        item.fileName = path.substr(1);
        OpenWithParams request;
        request.urlString = item.url.absoluteString();
        // The address to be opened once the film has played to its end; the early cases must leave
        // it unopened.
        request.onSuccess = "https://example.com/played";
        item.openWithInfo = request;
        std::unique_ptr<HttpFake> server;
        if (c.server) {
            server = std::make_unique<HttpFake>();
            auto answer = HttpFake::Response::file(c.path, "video/x-matroska");
            // Twice the film's rate: the engine reads ahead of the play, never to the end.
            answer.bytesPerSecond = answer.body.size() / 15;
            server->route("/film.mkv", answer);
            item.url = *URL::string(server->url("/film.mkv"));
        }
        // A whole file resumes 7 s before its end: only the end is to be seen.
        if (!c.early) item.progress = (c.content - 7) / c.stated;
        Player player;
        player.manager->playableFileObjectList = {
            std::make_shared<FileObject>(item.url, item.fileName, item.path),
            std::make_shared<FileObject>(URL::fileURLWithPath(next), "next.mp4", next)};
        player.manager->load(item);
        if (server) {
            ASSERT_TRUE(Player::waitFor([&] { return player.manager->lastPlayedPosition.value_or(0) >= 2; }));
            server.reset(); // its connections cut, new ones refused
        }
        const std::string nextStarted = "playFileObject " + next + " list 2";
        // Ends on a failure or on the start of the next file, whichever comes, so that the wrong
        // outcome is seen in the checks and not as a timeout.
        ASSERT_TRUE(Player::waitFor(
            [&] { return player.screen->count("playbackDidFail") > 0 || player.screen->count(nextStarted) > 0; },
            120));
        bool turned = false;
        DispatchQueue::main()->async([&] { turned = true; });
        ASSERT_TRUE(Player::waitFor([&] { return turned; }));
        const double kept = storedProgress(media.id);
        if (!c.early) {
            EXPECT_EQ(player.screen->count("playbackDidFail"), 0u);
            EXPECT_EQ(player.screen->count(nextStarted), 1u);
            // Exactly 1 whatever length the header states: a whole file counts as watched even
            // when its position divided by the stated length is not 1.
            EXPECT_EQ(kept, 1.0) << "not watched though played to its end";
            EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/played"});
            continue;
        }
        EXPECT_EQ(player.screen->count(nextStarted), 0u) << "the next file started";
        EXPECT_EQ(player.screen->count("closePlayerOnMain"), 0u) << "the screen stays with its alert";
        ASSERT_TRUE(player.manager->playbackFailureReason);
        if (c.server) {
            // The port is read from the item's address, because the server object no longer
            // exists.
            EXPECT_EQ(*player.manager->playbackFailureReason,
                      "The server 127.0.0.1:" + std::to_string(item.url.port().value_or(0)) + " cannot be reached.");
            EXPECT_GT(kept, 2.0 / 30) << "the position was not kept";
        } else {
            const std::string& reason = *player.manager->playbackFailureReason;
            int minutes = -1, seconds = -1;
            // The place is read out of the message, since the exact second varies a little. The
            // result 2 means that both numbers were found; it says nothing about the words after
            // them, which the next line compares in full.
            ASSERT_EQ(std::sscanf(reason.c_str(), "The file ends at %d:%d of 0:30.", &minutes, &seconds), 2) << reason;
            EXPECT_EQ(reason, "The file ends at " + playTimeText(minutes * 60 + seconds) + " of 0:30.");
            // For a message of 0:15 this is 0 * 60 + 15, compared with the seconds the cut file
            // holds.
            EXPECT_NEAR(minutes * 60 + seconds, c.content, 1.5) << reason;
            // The cut files still state 30 s, so the stored fraction times 30 is the position in
            // seconds.
            EXPECT_NEAR(kept * 30, c.content, 1.0) << "the position was not kept";
        }
        EXPECT_LT(kept, 0.95) << "marked watched";
        EXPECT_TRUE(opened.empty()) << "the requesting app was told of success";
    }
}

} // namespace

namespace {

// The last position a child play wrote down, -1 before the first.
double lastWrittenPosition(const std::string& file) {
    std::ifstream in(file);
    double position = -1;
    in >> position;
    // The stream's state decides and not the number: a failed read may have set the number to 0,
    // which would look like a real position.
    return in ? position : -1;
}

// Not run on its own: the crash test starts it in a child process, in the parent's container,
// and kills it mid-play. It plays the parent's library item and writes down where it is.
TEST(PlayerCrashChild, DISABLED_PlaysUntilKilled) {
    const char* home = std::getenv("LUMORA_CRASH_HOME");
    const char* id = std::getenv("LUMORA_CRASH_ITEM");
    const char* file = std::getenv("LUMORA_CRASH_FILE");
    const char* positions = std::getenv("LUMORA_CRASH_POSITIONS");
    // The four variables come from the parent test; without them there is nothing to play.
    ASSERT_TRUE(home && id && file && positions);
    // Before anything opens the library.
    ::setenv("LUMORA_HOME", home, 1);
    auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(file));
    item.mediaItemId = UUID::fromString(id);
    ASSERT_TRUE(item.mediaItemId);
    Player player;
    player.manager->load(item);
    // Below any real position, so the first reading is written down at once. After that a line is
    // written when the play has moved by a tenth of a second.
    double written = -1;
    MainLoop::runUntil(
        [&] {
            const double position = player.mpv().getDouble("time-pos");
            if (std::fabs(position - written) >= 0.1) {
                // Written beside the target and then renamed over it. The rename replaces the file
                // in one step, so the parent, or the kill, never meets a half-written number.
                std::ofstream(std::string(positions) + ".part") << position;
                std::filesystem::rename(std::string(positions) + ".part", positions);
                written = position;
            }
            // Never satisfied, so the play goes on until the parent's kill; the 120 seconds end
            // the child if the parent is gone.
            return false;
        },
        120);
}

// A play killed outright (SIGKILL, as a crash) keeps the position it reached, but for the
// seconds since the last save; opened again, the file resumes there.
TEST_F(PlayerProgressStore, AKilledPlayKeepsItsPositionBarTheLastSecondsAndResumesThere) {
    const std::string film = DamagedMedia::thirtySecondMatroska();
    auto media = stored(film);
    const std::string positions =
        std::filesystem::temp_directory_path().string() + "/crash-positions-" + UUID().uuidString();
    // Starts this same test program again, limited to the child test. A separate process is needed
    // because SIGKILL cannot be aimed at a single play within this one.
    const pid_t child = Subprocess::start(
        {"/proc/self/exe", "--gtest_filter=PlayerCrashChild.DISABLED_PlaysUntilKilled",
         "--gtest_also_run_disabled_tests"},
        {"LUMORA_CRASH_HOME=" + std::string(std::getenv("LUMORA_HOME")), "LUMORA_CRASH_ITEM=" + media.id.uuidString(),
         "LUMORA_CRASH_FILE=" + FileManager::defaultManager().documentsDirectory() + path,
         "LUMORA_CRASH_POSITIONS=" + positions});
    ASSERT_GT(child, 0);
    // The parent watches the same store the child writes to; a fraction times 30 is seconds. The
    // outcome is kept and asserted further down, after the child has been killed and reaped, so
    // that a failure leaves no play running.
    const bool saved = Player::waitFor([&] { return storedProgress(media.id) * 30 >= 8; }, 90);
    // Read before the kill, as the nearest known place of the play at its death. The child may run
    // on for a moment, which the upper bound below allows for.
    const double reached = lastWrittenPosition(positions);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove(positions);
    ASSERT_TRUE(saved) << "nothing was saved while playing";
    // Shows that the child was ended by the signal and had not left earlier by itself, which would
    // have given it time for a regular save.
    EXPECT_TRUE(WIFSIGNALED(status));
    const double kept = storedProgress(media.id) * 30;
    // At worst the kill comes just before a save is due, so one whole interval may be missing; the
    // 1.5 s on top cover the delay of the save and of the position file.
    EXPECT_GE(kept, reached - MPVPlayerManager::positionSaveInterval - 1.5) << "more than the last seconds lost";
    EXPECT_LE(kept, reached + 1.0);
    auto item = LocalDBManager::shared().fetchMediaItem(media.id, false);
    ASSERT_TRUE(item.ok() && *item);
    EXPECT_FALSE((*item)->watched);

    Player player;
    auto resumed = playable(media);
    resumed.progress = (*item)->progress;
    player.manager->load(resumed);
    // Resumed, the play jumps from its start to the kept place; from the start, it passes
    // every second between.
    bool playedFromTheStart = false;
    // The wait also watches the way there. With 8 s kept, a reading between 2 and 6 s means that
    // the film is playing up from its start; a resumed play jumps over that stretch.
    ASSERT_TRUE(Player::waitFor([&] {
        const double position = player.mpv().getDouble("time-pos");
        if (position > 2 && position < kept - 2) playedFromTheStart = true;
        return std::fabs(position - kept) < 1.5;
    }));
    EXPECT_FALSE(playedFromTheStart) << "did not resume where it was kept";
}

} // namespace
