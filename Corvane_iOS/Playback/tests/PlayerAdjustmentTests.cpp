// Audio delay, subtitle size and position, the code page from a file's character set, and
// subtitle files added to a real engine (a styled file without its header shown from a fixed
// copy; the user's files are never written).

#include "Corvane_iOS/Playback/SubtitleCopies.h"
#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "ArdoFileProvider/WebDAV/WebDAVFileProvider.h"
#include "KZPlayerCore/Subtitles/KZSubtitle.h"
#include "Platform/Foundation/CharsetDetector.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/MediaFixtures.h"
#include "tests/support/Peers.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Binary mode returns the bytes exactly as stored, line ends included. A path that cannot be
// opened gives an empty string and no error, so two unreadable files would compare as equal.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A folder of its own, removed also when the test fails.
struct Folder {
    // The UUID gives each instance its own path, so folders from tests run side by side do not
    // collide. The path is set before the constructor body creates the directory.
    fs::path path = fs::temp_directory_path() / ("classic-subs-" + UUID().uuidString());
    Folder() { fs::create_directories(path); }
    ~Folder() {
        // The overload with an error code reports a failed removal without throwing; an exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file. Callers can therefore load it or take its state as soon as they have the path.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

// Changes the device idiom for one block. The old value is read by the member initialiser, before
// the constructor body overwrites it, so nested scopes each put back what they found.
struct IdiomScope {
    UIUserInterfaceIdiom previous = UIDevice::current().idiomWithoutScene;
    explicit IdiomScope(UIUserInterfaceIdiom idiom) { UIDevice::current().idiomWithoutScene = idiom; }
    ~IdiomScope() { UIDevice::current().idiomWithoutScene = previous; }
};

// Begins at the styles section, without the "[Script Info]" line. Tests use it as it is for a
// headerless script, or put the header in front for a valid one. The cue "Hello" runs from 0 to
// 1.5 s, so a seek to 0.5 falls inside it.
const std::string assEvents =
    "[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
    "Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n"
    "Style: "
    "Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n"
    "\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:01.50,Default,,0,0,0,,Hello\n";

// A player whose video is loaded and has moved past time zero before it is paused. Both conditions
// matter, as the engine takes subtitles only while a video is loaded. The check is an EXPECT
// because the ASSERT macros return from the function and cannot be used in a constructor.
struct Loaded : Player {
    Loaded() {
        manager->load(PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::h264AacMkv())));
        EXPECT_TRUE(waitFor([&] { return manager->isVideoLoaded && mpv().getDouble("time-pos") > 0; }));
        mpv().setFlag("pause", true);
    }
};

TEST(PlayerAdjustments, DelayAndScaleWithWhatIsKept) {
    Player player;
    auto defaults = UserDefaults::standard();
    // The sign lives only in the setting: -1.5 is stored as given, while the engine receives its
    // magnitude, 1.5.
    player.manager->setSubtitleScale(-1.5);
    EXPECT_EQ(player.mpv().getDouble("sub-scale"), 1.5);
    EXPECT_EQ(defaults->doubleForKey("subtitleScaleFactorValueMPV"), -1.5);
    defaults->removeObject("subtitleScaleFactorValueMPV");

    // A delay left from elsewhere would make the check for an absent key below fail, so the key is
    // cleared first.
    defaults->removeObject("audioDelay");
    player.manager->setAudioDelay(0.3);
    EXPECT_NEAR(player.mpv().getDouble("audio-delay"), 0.3, 1e-6); // the engine keeps a float
    EXPECT_FALSE(defaults->object("audioDelay"));
    // With this lock set, the same call also stores the delay. Without it, 0.3 reached the engine
    // and left no setting. The stored -0.2 is compared exactly because the settings keep a double.
    defaults->set(true, "lockAudioDelay");
    player.manager->setAudioDelay(-0.2);
    EXPECT_EQ(defaults->doubleForKey("audioDelay"), -0.2);
    defaults->removeObject("lockAudioDelay");
    defaults->removeObject("audioDelay");
}

TEST(PlayerAdjustments, CodepageRules) {
    // Names that mean UTF-8 give "auto" whatever the confidence (1 and 0.4 here); gb2312 widens to
    // GBK, and the other names are put in capitals. Confidence decides for windows-1252: at 0.95
    // it is kept, at 0.85 it becomes WINDOWS-1254, so the limit lies somewhere between the two.
    struct Case {
        std::string name;
        double confidence;
        std::string codepage;
    } cases[] = {
        {"UTF-8", 1, "auto"},
        {"utf-8-sig", 0.4, "auto"},
        {"gb2312", 0.8, "GBK"},
        {"GB18030", 0.8, "GB18030"},
        {"windows-1252", 0.95, "WINDOWS-1252"},
        {"windows-1252", 0.85, "WINDOWS-1254"},
        {"Shift_JIS", 0.7, "SHIFT_JIS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MPVPlayerManager::subtitleCodepage(c.name, c.confidence), c.codepage) << c.name;
}

TEST(PlayerAdjustments, TheDetectorGivesANameAndAConfidence) {
    // The accented letters carry the test: without them the bytes would be plain ASCII, which
    // reads the same in many encodings.
    auto utf8 = detectCharset("1\n00:00:01,000 --> 00:00:02,000\nÇa va très bien, merci beaucoup à vous\n");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->name, "UTF-8");
    EXPECT_GT(utf8->confidence, 0.5);
    EXPECT_LE(utf8->confidence, 1.0);
    // "こんにちは、世界。今日はいい天気ですね。" in Shift_JIS.
    const std::string sjis =
        "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45\x81\x42\x8d\xa1\x93\xfa"
        "\x82\xcd\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xc5\x82\xb7\x82\xcb\x81\x42";
    // Three copies of the sentence give the detector more double-byte text to judge by than one
    // short line would.
    auto japanese = detectCharset(sjis + sjis + sjis);
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->name, "Shift_JIS");
    // Empty input gives no result at all, not a name with a low confidence, so callers have to
    // test the optional before using it.
    EXPECT_FALSE(detectCharset(""));
}

TEST(PlayerAdjustments, DetectionSetsTheCodepageButLeavesBitmapSubtitlesAlone) {
    Folder folder;
    Player player;
    // CP1250 is a marker that has to survive the next three calls. A .sub file, an absent path and
    // a path with no file behind it must each leave the engine's value as it was.
    player.mpv().setString("sub-codepage", "CP1250");
    player.manager->detectSubtitleEncoding(folder.write("a.sub", "bytes"), false);
    player.manager->detectSubtitleEncoding(std::nullopt, false);
    player.manager->detectSubtitleEncoding((folder.path / "missing.srt").string(), false);
    EXPECT_EQ(player.mpv().getString("sub-codepage"), "CP1250");
    // This file exists, is text and holds a non-ASCII letter. It is detected as UTF-8, which the
    // code page rules turn into "auto", so the marker is replaced at last.
    player.manager->detectSubtitleEncoding(
        folder.write("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nÀ bientôt\n"), false);
    EXPECT_EQ(player.mpv().getString("sub-codepage"), "auto");
}

TEST(PlayerAdjustments, APositionOnATabletKeepsStyledSubtitlesAtTheBottom) {
    Folder folder;
    Loaded player;
    std::string ass = folder.write("styled.ass", "[Script Info]\nScriptType: v4.00+\n\n" + assEvents);
    // The script goes in through the engine's own command, which selects the new track by default.
    // The manager did not add it, yet it has to find it as the main subtitle.
    player.mpv().command("sub-add", {ass});
    ASSERT_TRUE(player.manager->mainSubtitleId());
    auto defaults = UserDefaults::standard();
    defaults->set(false, "enablePositionForStyledSubtitle");
    {
        // On a phone the position goes straight to the engine, even though the subtitle is styled
        // and the setting for styled positions is off.
        IdiomScope phone(UIUserInterfaceIdiom::phone);
        player.manager->setSubtitlePosition(80);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 80);
    }
    {
        // On a tablet the setting decides. While it is off, 70 is stored but the engine is given
        // 100, the bottom. Once it is on, 60 goes through unchanged. The stored value therefore
        // can differ from the engine's, and a test of one says nothing about the other.
        IdiomScope pad(UIUserInterfaceIdiom::pad);
        player.manager->setSubtitlePosition(70);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 100);
        EXPECT_EQ(defaults->integer("subtitlePositionMPV"), 70);
        defaults->set(true, "enablePositionForStyledSubtitle");
        player.manager->setSubtitlePosition(60);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 60);
    }
    // Settings outlive the player, so both keys are taken out again before other tests read them.
    defaults->removeObject("enablePositionForStyledSubtitle");
    defaults->removeObject("subtitlePositionMPV");
}

// The engine's own name of the track: the file it read.
std::string engineFileOf(Player& player, int64_t id) {
    auto& mpv = player.mpv();
    // The engine numbers tracks separately for each type, so a video track and a subtitle track
    // can both have id 1; the type has to be compared too. The result is empty both for an unknown
    // id and for a track that came from no external file.
    for (int64_t i = 0, count = mpv.getInt("track-list/count"); i < count; ++i)
        if (mpv.getInt("track-list/" + std::to_string(i) + "/id") == id &&
            mpv.getString("track-list/" + std::to_string(i) + "/type") == "sub")
            return mpv.getString("track-list/" + std::to_string(i) + "/external-filename").value_or("");
    return "";
}

// What a user's file is: its bytes, its mode and its modification time to the nanosecond.
struct FileState {
    std::string bytes;
    struct timespec modified {};
    mode_t mode = 0;
    // If stat fails, mode and time stay zero. The mode of an existing file is not zero, since it
    // includes the file type, so a file that vanished never equals its earlier state, even if it
    // was empty.
    static FileState of(const std::string& path) {
        FileState state;
        state.bytes = readAll(path);
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            state.modified = info.st_mtim;
            state.mode = info.st_mode;
        }
        return state;
    }
    // The access time is left out on purpose: the engine, and this test itself, read the file, and
    // reading may move it.
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec && mode == other.mode;
    }
};

// A script the engine refuses for its missing header is shown from a copy with the header (in
// the file's own encoding); the user's file keeps its bytes and its date.
TEST(PlayerAdjustments, AStyledFileWithoutItsHeaderIsShownFromAFixedCopy) {
    Folder folder;
    Loaded player;
    // UTF-16 with a byte-order mark: the header goes after the mark, in the same encoding.
    std::u16string text = u"\uFEFF";
    // Widening each char to one UTF-16 unit is correct only because the script is pure ASCII.
    for (char c : assEvents)
        text += static_cast<char16_t>(c);
    // Two bytes per unit, in the machine's own byte order. On a little-endian machine the mark
    // comes out as FF FE, which the check of the copy expects.
    std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    // Shift_JIS, found in the encoding table by the detected name: read and written in it.
    std::string japaneseEvents = assEvents;
    // Six Japanese lines give the detector something to recognise, since the rest is ASCII. They
    // start at 1.5 s, when "Hello" ends, so at 0.5 s "Hello" is still the only text on screen.
    for (int line = 0; line < 6; ++line)
        japaneseEvents +=
            "Dialogue: "
            "0,0:00:01.50,0:00:03.00,Default,,0,0,0,,いろはにほへと、ちりぬるを。今日はいい天気ですね。\n";
    auto sjis = encode(japaneseEvents, StringEncoding::shiftJIS);
    ASSERT_TRUE(sjis);
    const std::string sjisBytes = sjis->toString();
    for (const auto& [name, bytes] :
         {std::pair{std::string("plain.ass"), assEvents}, std::pair{std::string("wide.ass"), utf16},
          std::pair{std::string("japanese.ass"), sjisBytes}}) {
        SCOPED_TRACE(name);
        std::string path = folder.write(name, bytes);
        ::chmod(path.c_str(), 0444); // a read-only file is not written either
        // Taken after the mode is changed, so that the read-only mode is part of what has to stay.
        const FileState before = FileState::of(path);
        // Tracks from earlier rounds stay in the same player, so the expected number is counted
        // afresh for each file.
        const size_t tracksBefore = player.manager->subtitleTracks().size();
        // Forgets earlier calls, so the count below covers this add alone: the screen hears of one
        // change, however many attempts the add needed.
        player.screen->clear();
        player.manager->addExternalSubtitle(path, true);
        auto tracks = player.manager->subtitleTracks();
        ASSERT_EQ(tracks.size(), tracksBefore + 1);
        // The app knows the track by the user's file; the engine read the copy.
        EXPECT_EQ(tracks.back().externalFilePath, path);
        ASSERT_TRUE(player.manager->mainSubtitleId());
        EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, path);
        EXPECT_EQ(player.screen->count("subtitleTracksDidChange"), 1u);
        const std::string copy = engineFileOf(player, tracks.back().id);
        EXPECT_NE(copy, path);
        // Searching backwards from position 0 can only match at the very start, so this asks
        // whether the path begins with the folder. The added slash keeps out a neighbouring folder
        // whose name merely starts the same way.
        EXPECT_EQ(copy.rfind(SubtitleCopies::rootFolder() + "/", 0), 0u) << copy;
        const std::string repaired = readAll(copy);
        if (name == "plain.ass") {
            // The header line is put in front and everything after it is kept byte for byte.
            EXPECT_EQ(repaired, "[Script Info]\n" + assEvents);
        } else if (name == "japanese.ass") {
            // The header is ASCII, which has the same bytes in Shift_JIS, so plain concatenation
            // gives the expected copy. Text converted to UTF-8 on the way would fail here.
            EXPECT_EQ(repaired, "[Script Info]\n" + sjisBytes);
        } else {
            ASSERT_GE(repaired.size(), 4u);
            // The length is given because the literal holds a zero byte that would otherwise end
            // the string. The four bytes are the mark FF FE and then "[" as one UTF-16 unit, 5B
            // 00.
            EXPECT_EQ(repaired.substr(0, 4), std::string("\xFF\xFE[\0", 4));
        }
        // Shown at the cue's time: a seek there reads the track's cues again.
        player.mpv().command("seek", {"0.5", "absolute+exact"});
        // The player is paused, so the time stays at 0.5 s while this waits and the cue cannot
        // pass by unseen.
        EXPECT_TRUE(Player::waitFor([&] { return player.mpv().getString("sub-text") == "Hello"; }, 20))
            << player.mpv().getString("sub-text").value_or("(none)") << " at " << player.mpv().getDouble("time-pos")
            << " sid " << player.mpv().getInt("sid") << " delay " << player.mpv().getDouble("sub-delay");
        // Compared only after the cue has been shown, so that a write during the add, the load of
        // the copy or the seek would be noticed.
        EXPECT_TRUE(FileState::of(path) == before) << "the user's file was written";
        ASSERT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle);
        EXPECT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle->isExternal);
        // Reloading (a code page change) reads the copy again and keeps the choice.
        player.manager->reloadExternalSubtitles();
        ASSERT_TRUE(player.manager->mainSubtitleId());
        EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, path);
    }

    // Another extension rejected the same way is only logged; the file stays as it was.
    std::string broken = folder.write("broken.srt", std::string("\0\0\0garbage", 10));
    const size_t before = player.manager->subtitleTracks().size();
    player.manager->addExternalSubtitle(broken, false);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before);
    EXPECT_EQ(readAll(broken), std::string("\0\0\0garbage", 10));

    // The copies go with the play.
    auto copies = FileManager::defaultManager().contentsOfDirectory(SubtitleCopies::rootFolder());
    ASSERT_TRUE(copies.ok());
    // Only the difference is checked, so folders belonging to other plays do no harm. Three
    // scripts were repaired, yet one folder goes: the copies of a play share it.
    const size_t folders = copies->size();
    player.manager->stop(false);
    copies = FileManager::defaultManager().contentsOfDirectory(SubtitleCopies::rootFolder());
    ASSERT_TRUE(copies.ok());
    EXPECT_EQ(copies->size(), folders - 1);
}

// The engine refuses every subtitle while no video is loaded: whatever the file, the folder and
// the way the load failed, the user's files keep their bytes, their mode and their date.
TEST(PlayerAdjustments, NoFailedAddWritesTheUsersSubtitleFile) {
    // Includes the header, so a refusal of this script has nothing to do with its content and
    // gives no reason for a repair.
    const std::string valid = "[Script Info]\nScriptType: v4.00+\n\n" + assEvents;
    // Here the header is present but not at the first byte: an empty line comes before it, and in
    // the next string the three-byte UTF-8 mark does. A test of the first bytes alone would take
    // both for headerless.
    const std::string crlf = "\r\n[Script Info]\r\nScriptType: v4.00+\r\n\r\n" + assEvents;
    const std::string marked = "\xEF\xBB\xBF" + valid;
    struct File {
        const char* name;
        std::string bytes;
        mode_t mode;
    };
    const File files[] = {
        {"valid.ass", valid, 0644},      {"valid.ssa", valid, 0644},   {"crlf.ass", crlf, 0644},
        {"marked.ass", marked, 0644},    {"readonly.ass", valid, 0444}, {"headerless.ass", assEvents, 0644},
        {"headerless-ro.ass", assEvents, 0444},
    };
    // Idle loads nothing at all, brokenVideo loads a file that is no video, and audioWithoutOutput
    // loads good audio that cannot be played.
    enum class Situation { idle, brokenVideo, audioWithoutOutput };
    for (Situation situation : {Situation::idle, Situation::brokenVideo, Situation::audioWithoutOutput}) {
        SCOPED_TRACE(static_cast<int>(situation));
        Folder folder;
        std::vector<std::string> paths;
        for (const auto& file : files) {
            paths.push_back(folder.write(file.name, file.bytes));
            ::chmod(paths.back().c_str(), file.mode);
        }
        std::vector<FileState> before;
        // The states are recorded after the modes are set and before any player exists, so
        // whatever the player does counts as a change.
        for (const auto& path : paths) before.push_back(FileState::of(path));
        Player player;
        if (situation == Situation::brokenVideo) {
            const std::string video = folder.write("video.mkv", std::string(4096, '\x1a'));
            auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(video));
            // The list is set before the load, so the player already has the scripts while the
            // load fails; the direct adds further down come on top of that.
            player.manager->sameFolderSubtitleList = paths;
            player.manager->load(item);
            EXPECT_TRUE(player.waitFor([&] { return player.manager->isVideoLoadFailed.load(); }));
        } else if (situation == Situation::audioWithoutOutput) {
            // The sound device cannot be opened: the audio file ends as soon as it loads, while
            // its subtitles are being added.
            player.mpv().setString("ao", "pcm");
            // The folder "missing" is never created, so the engine cannot open its output file
            // there.
            player.mpv().setString("ao-pcm-file", (folder.path / "missing" / "out.wav").string());
            auto item = PlayableMediaItem::fromURL(URL::fileURLWithPath(MediaFixtures::audioOnlyFlacMka()));
            player.manager->sameFolderSubtitleList = paths;
            player.manager->load(item);
            // The start of the file is required first, because the engine also reports itself idle
            // before a load has begun, and the wait would then end too early.
            EXPECT_TRUE(player.waitFor([&] {
                return player.screen->count("fileDidStart") > 0 &&
                       (player.manager->isVideoLoadFailed || player.mpv().getFlag("idle-active"));
            }));
        }
        // Twice: a second failure must not add anything either.
        for (int round = 0; round < 2; ++round)
            for (const auto& path : paths) player.manager->addExternalSubtitle(path, true);
        // The three lists were filled in the same order, so one index names the same file in each.
        for (size_t i = 0; i < paths.size(); ++i)
            EXPECT_TRUE(FileState::of(paths[i]) == before[i]) << files[i].name << " was written";
    }
}

// A share's script comes to the player as a copy in the app's subtitle folder: a failed add
// changes neither the share's file nor that copy.
TEST(PlayerAdjustments, AFailedAddChangesNeitherTheSharesScriptNorItsCopy) {
    Peers::requireNginx();
    const std::string dir = Peers::publishDirectory() + "/subs-" + UUID().uuidString();
    fs::create_directories(dir);
    const std::string names[] = {"movie.ass", "movie.en.ass"};
    // One script has its header and one lacks it, so both the plain refusal and the repairable one
    // are tried against the share.
    const std::string contents[] = {"[Script Info]\nScriptType: v4.00+\n\n" + assEvents, assEvents};
    std::vector<std::shared_ptr<FileObject>> subtitles;
    for (int i = 0; i < 2; ++i) {
        std::ofstream(dir + "/" + names[i], std::ios::binary) << contents[i];
        subtitles.push_back(std::make_shared<FileObject>(std::nullopt, names[i], "/" + names[i]));
    }
    std::ofstream(dir + "/movie.mkv", std::ios::binary) << std::string(4096, '\x1a');
    FileState shared[] = {FileState::of(dir + "/" + names[0]), FileState::of(dir + "/" + names[1])};
    // Cutting the server's root off the folder leaves the path as the server sees it: with a root
    // of /srv/www, the folder /srv/www/pub/subs-1 becomes /pub/subs-1. This needs the publish
    // folder to lie below that root.
    const std::string base = Peers::nginxAuthURL() + dir.substr(Peers::nginxRoot().size()) + "/";
    auto provider =
        WebDAVFileProvider::make(*URL::string(base), URLCredential(Peers::davUser(), Peers::davPassword()));
    ASSERT_TRUE(provider);
    auto video = std::make_shared<FileObject>(std::nullopt, "movie.mkv", "/movie.mkv");
    // The real path counts from the server's root, while the path given to the constructor counts
    // from the provider's base address.
    video->setRealPath(dir.substr(Peers::nginxRoot().size()) + "/movie.mkv");
    // The optional tells "no answer yet" from "answered with an empty list", so the wait can end
    // in both cases and the size check then decides.
    std::optional<std::vector<std::string>> copies;
    SharedUtils::downloadSubtitles(subtitles, video, FileSourceProvider(UUID(), "dav", FileSourceProviderType::WebDAV),
                                   provider, std::nullopt, std::nullopt,
                                   [&copies](std::vector<std::string> paths) {
                                       // The result is handed to the main queue whatever thread
                                       // the callback runs on. The list is captured by value
                                       // because the callback's own argument is gone by then.
                                       DispatchQueue::main()->async([&copies, paths] { copies = paths; });
                                   });
    ASSERT_TRUE(Player::waitFor([&] { return copies.has_value(); }));
    ASSERT_EQ(copies->size(), 2u);
    std::vector<FileState> local;
    // The downloaded copies are recorded before the player is created; from here on they must stay
    // as the download left them.
    for (const auto& path : *copies) local.push_back(FileState::of(path));

    Player player;
    player.manager->load(PlayableMediaItem::fromURL(*URL::string(base + "movie.mkv")));
    EXPECT_TRUE(player.waitFor([&] { return player.manager->isVideoLoadFailed.load(); }));
    for (int round = 0; round < 2; ++round)
        for (const auto& path : *copies) player.manager->addExternalSubtitle(path, true);
    for (size_t i = 0; i < copies->size(); ++i) EXPECT_TRUE(FileState::of((*copies)[i]) == local[i]) << (*copies)[i];
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(FileState::of(dir + "/" + names[i]) == shared[i]) << names[i];
}

// A file past the subtitle bound (sparse here) never reaches the engine, which would read it whole.
TEST(PlayerAdjustments, AFilePastTheSubtitleBoundIsNotAdded) {
    Folder folder;
    Loaded player;
    std::string huge = folder.write("huge.srt", "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    // Growing the file to one byte over the limit leaves its first cue readable, so only the size
    // can be the reason for turning it down.
    std::filesystem::resize_file(huge, uintmax_t(KZSubtitle::maximumFileBytes) + 1);
    const size_t before = player.manager->subtitleTracks().size();
    player.manager->addExternalSubtitle(huge, true);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before);
    EXPECT_FALSE(player.manager->mainSubtitleId());
}

TEST(PlayerAdjustments, AddingALoadedFileAgainRunsNoCommandAndReloadKeepsTheSelection) {
    Folder folder;
    Loaded player;
    std::string srt = folder.write("a.srt", "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
    // The engine may have loaded files beside the fixture already: count from there.
    const size_t before = player.manager->subtitleTracks().size();
    // Zero selects no subtitle. Any main subtitle found after the next add would therefore have
    // been selected by that add.
    player.mpv().setInt("sid", 0);
    player.manager->addExternalSubtitle(srt, false);
    ASSERT_EQ(player.manager->subtitleTracks().size(), before + 1);
    EXPECT_FALSE(player.manager->mainSubtitleId());
    // The same path a second time adds no second track and, with false, still selects nothing.
    player.manager->addExternalSubtitle(srt, false);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before + 1);
    EXPECT_FALSE(player.manager->mainSubtitleId());

    // With true, a file that is already loaded is only selected; the number of tracks stays at one
    // more than at the start.
    player.manager->addExternalSubtitle(srt, true);
    ASSERT_TRUE(player.manager->mainSubtitleId());
    EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, srt);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before + 1);
    player.manager->reloadExternalSubtitles();
    ASSERT_TRUE(player.manager->mainSubtitleId());
    EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, srt);
}

} // namespace
