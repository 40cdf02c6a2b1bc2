// Audio delay, subtitle size and position, the code page from a file's character set, and
// subtitle files added to a real engine (with the repair of a styled file without its header).

#include "Corvane_iOS/Playback/tests/PlayerTestSupport.h"
#include "KZPlayerCore/Subtitles/KZSubtitle.h"
#include "Platform/Foundation/CharsetDetector.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/TextEncoding.h"
#include "Platform/Foundation/UUID.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UIKit/UIApplication.h"
#include "tests/support/MediaFixtures.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// A folder of its own, removed also when the test fails.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("classic-subs-" + UUID().uuidString());
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
        return (path / name).string();
    }
};

struct IdiomScope {
    UIUserInterfaceIdiom previous = UIDevice::current().idiomWithoutScene;
    explicit IdiomScope(UIUserInterfaceIdiom idiom) { UIDevice::current().idiomWithoutScene = idiom; }
    ~IdiomScope() { UIDevice::current().idiomWithoutScene = previous; }
};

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
    player.manager->setSubtitleScale(-1.5);
    EXPECT_EQ(player.mpv().getDouble("sub-scale"), 1.5);
    EXPECT_EQ(defaults->doubleForKey("subtitleScaleFactorValueMPV"), -1.5);
    defaults->removeObject("subtitleScaleFactorValueMPV");

    defaults->removeObject("audioDelay");
    player.manager->setAudioDelay(0.3);
    EXPECT_NEAR(player.mpv().getDouble("audio-delay"), 0.3, 1e-6); // the engine keeps a float
    EXPECT_FALSE(defaults->object("audioDelay"));
    defaults->set(true, "lockAudioDelay");
    player.manager->setAudioDelay(-0.2);
    EXPECT_EQ(defaults->doubleForKey("audioDelay"), -0.2);
    defaults->removeObject("lockAudioDelay");
    defaults->removeObject("audioDelay");
}

TEST(PlayerAdjustments, CodepageRules) {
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
    auto utf8 = detectCharset("1\n00:00:01,000 --> 00:00:02,000\nÇa va très bien, merci beaucoup à vous\n");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->name, "UTF-8");
    EXPECT_GT(utf8->confidence, 0.5);
    EXPECT_LE(utf8->confidence, 1.0);
    // "こんにちは、世界。今日はいい天気ですね。" in Shift_JIS.
    const std::string sjis =
        "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45\x81\x42\x8d\xa1\x93\xfa"
        "\x82\xcd\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xc5\x82\xb7\x82\xcb\x81\x42";
    auto japanese = detectCharset(sjis + sjis + sjis);
    ASSERT_TRUE(japanese);
    EXPECT_EQ(japanese->name, "Shift_JIS");
    EXPECT_FALSE(detectCharset(""));
}

TEST(PlayerAdjustments, DetectionSetsTheCodepageButLeavesBitmapSubtitlesAlone) {
    Folder folder;
    Player player;
    player.mpv().setString("sub-codepage", "CP1250");
    player.manager->detectSubtitleEncoding(folder.write("a.sub", "bytes"), false);
    player.manager->detectSubtitleEncoding(std::nullopt, false);
    player.manager->detectSubtitleEncoding((folder.path / "missing.srt").string(), false);
    EXPECT_EQ(player.mpv().getString("sub-codepage"), "CP1250");
    player.manager->detectSubtitleEncoding(
        folder.write("a.srt", "1\n00:00:01,000 --> 00:00:02,000\nÀ bientôt\n"), false);
    EXPECT_EQ(player.mpv().getString("sub-codepage"), "auto");
}

TEST(PlayerAdjustments, APositionOnATabletKeepsStyledSubtitlesAtTheBottom) {
    Folder folder;
    Loaded player;
    std::string ass = folder.write("styled.ass", "[Script Info]\nScriptType: v4.00+\n\n" + assEvents);
    player.mpv().command("sub-add", {ass});
    ASSERT_TRUE(player.manager->mainSubtitleId());
    auto defaults = UserDefaults::standard();
    defaults->set(false, "enablePositionForStyledSubtitle");
    {
        IdiomScope phone(UIUserInterfaceIdiom::phone);
        player.manager->setSubtitlePosition(80);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 80);
    }
    {
        IdiomScope pad(UIUserInterfaceIdiom::pad);
        player.manager->setSubtitlePosition(70);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 100);
        EXPECT_EQ(defaults->integer("subtitlePositionMPV"), 70);
        defaults->set(true, "enablePositionForStyledSubtitle");
        player.manager->setSubtitlePosition(60);
        EXPECT_EQ(player.mpv().getInt("sub-pos"), 60);
    }
    defaults->removeObject("enablePositionForStyledSubtitle");
    defaults->removeObject("subtitlePositionMPV");
}

TEST(PlayerAdjustments, AStyledFileWithoutItsHeaderIsRepairedOnceAndAdded) {
    Folder folder;
    Loaded player;
    // UTF-16 with a byte-order mark: the header goes after the mark, in the same encoding.
    std::u16string text = u"\uFEFF";
    for (char c : assEvents)
        text += static_cast<char16_t>(c);
    std::string utf16(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    // Shift_JIS, found in the encoding table by the detected name: read and written in it.
    std::string japaneseEvents = assEvents;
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
        std::string path = folder.write(name, bytes);
        const size_t before = player.manager->subtitleTracks().size();
        player.screen->clear();
        player.manager->addExternalSubtitle(path, true);
        auto tracks = player.manager->subtitleTracks();
        ASSERT_EQ(tracks.size(), before + 1) << name;
        EXPECT_EQ(tracks.back().externalFilePath, path);
        EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, path);
        EXPECT_EQ(player.screen->count("subtitleTracksDidChange"), 1u);
        const std::string repaired = readAll(path);
        if (name == "plain.ass") {
            EXPECT_EQ(repaired, "[Script Info]\n" + assEvents);
        } else if (name == "japanese.ass") {
            EXPECT_EQ(repaired, "[Script Info]\n" + sjisBytes);
        } else {
            ASSERT_GE(repaired.size(), 4u);
            EXPECT_EQ(repaired.substr(0, 4), std::string("\xFF\xFE[\0", 4));
        }
        ASSERT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle);
        EXPECT_TRUE(player.manager->currentPlayableMediaItem->lastLoadMainSubtitle->isExternal);
    }

    // Another extension rejected the same way is only logged; the file stays as it was.
    std::string broken = folder.write("broken.srt", std::string("\0\0\0garbage", 10));
    const size_t before = player.manager->subtitleTracks().size();
    player.manager->addExternalSubtitle(broken, false);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before);
    EXPECT_EQ(readAll(broken), std::string("\0\0\0garbage", 10));
}

// A file past the subtitle bound (sparse here) never reaches the engine, which would read it whole.
TEST(PlayerAdjustments, AFilePastTheSubtitleBoundIsNotAdded) {
    Folder folder;
    Loaded player;
    std::string huge = folder.write("huge.srt", "1\n00:00:00,000 --> 00:00:02,000\nHello\n");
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
    player.mpv().setInt("sid", 0);
    player.manager->addExternalSubtitle(srt, false);
    ASSERT_EQ(player.manager->subtitleTracks().size(), before + 1);
    EXPECT_FALSE(player.manager->mainSubtitleId());
    player.manager->addExternalSubtitle(srt, false);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before + 1);
    EXPECT_FALSE(player.manager->mainSubtitleId());

    player.manager->addExternalSubtitle(srt, true);
    ASSERT_TRUE(player.manager->mainSubtitleId());
    EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, srt);
    EXPECT_EQ(player.manager->subtitleTracks().size(), before + 1);
    player.manager->reloadExternalSubtitles();
    ASSERT_TRUE(player.manager->mainSubtitleId());
    EXPECT_EQ(player.manager->mainSubtitleId()->externalFilePath, srt);
}

} // namespace
