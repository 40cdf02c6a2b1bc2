// What the core screen's play list shows of files and media-server items, and the subtitle
// fonts installed for the player core.

#include "Corvane_iOS/App/Foundation/Localized.h"
#include "Corvane_iOS/PlayLauncher/PlayerListItems.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Platform/Foundation/FileManager.h"

#include <filesystem>
#include <fstream>

namespace {

// Checks the titles, ids, progress, pictures and version labels that the player's lists derive
// from media-server items, files, library items and cloud-drive sources, and then the installing
// of subtitle fonts. The list tests are plain value checks: they build a record, wrap it in an
// entry and compare what the entry returns, with serverItem() supplying the common media-server
// record. The font tests work on real files in the documents folder and change the shared system
// version and fonts setting, so their fixture clears the folder before each test and sets both
// values again afterwards.
MediaServerItem serverItem(std::optional<MediaServerItemType> type, std::optional<int64_t> season,
                           std::optional<int64_t> episode) {
    MediaServerItem item;
    item.id = "id-1";
    item.name = "The Pilot";
    item.seriesName = "Show";
    item.type = type;
    item.parentIndexNumber = season;
    item.indexNumber = episode;
    return item;
}

TEST(PlayerListItems, MediaServerTitles) {
    using T = MediaServerItemType;
    struct Case {
        std::optional<T> type;
        std::optional<int64_t> season, episode;
        std::string title;
    };
    // The long title needs the episode type and both numbers: season 2, episode 5 gives "Show S2
    // E5 - The Pilot". Season 0 counts as present, but a missing season or episode leaves the name
    // alone. A movie keeps its plain name even with both numbers set.
    const Case cases[] = {
        {T::Episode, 2, 5, "Show " + PlayableMediaItem::seasonEpisodeText(2, 5) + " - The Pilot"},
        {T::Episode, 0, 3, "Show " + PlayableMediaItem::seasonEpisodeText(0, 3) + " - The Pilot"},
        {T::Episode, 1, std::nullopt, "The Pilot"},
        {T::Episode, std::nullopt, 4, "The Pilot"},
        {T::Movie, 1, 1, "The Pilot"},
        {T::Folder, std::nullopt, std::nullopt, "The Pilot"},
        {std::nullopt, 1, 1, "The Pilot"},
    };
    for (auto& c : cases) {
        MediaServerListItem entry(serverItem(c.type, c.season, c.episode));
        EXPECT_EQ(entry.listItemTitle(), c.title);
    }
    // The texts the formats give.
    EXPECT_EQ(PlayableMediaItem::seasonEpisodeText(2, 5), "S2 E5");
    EXPECT_EQ(PlayableMediaItem::seasonEpisodeText(0, 3), "Special E3");
}

TEST(PlayerListItems, MediaServerValues) {
    auto item = serverItem(MediaServerItemType::Episode, 2, 5);
    // This entry is checked before the item gets progress or pictures, so it shows the fallbacks:
    // progress 0.0 and no thumbnail.
    MediaServerListItem none(item);
    EXPECT_EQ(none.listItemIdentifier(), "id-1");
    EXPECT_EQ(none.listItemType(), KZPlayerListItemType::mediaServerItem);
    EXPECT_EQ(none.listItemProgress(), 0.0);
    EXPECT_FALSE(none.listItemThumbnail());
    EXPECT_EQ(none.listItemSeasonEpisode(), (SeasonEpisodeInfo{2, 5}));
    item.progress = 0.4;
    item.primaryImage = "https://srv.invalid/Items/1/Images/Primary?tag=a";
    // Set together with the item's own picture to show that the item's own one wins over the
    // series'.
    item.seriesPrimaryImage = "https://srv.invalid/Items/9/Images/Primary";
    MediaServerListItem primary(item);
    EXPECT_EQ(primary.listItemProgress(), 0.4);
    ASSERT_TRUE(primary.listItemThumbnail());
    EXPECT_EQ(primary.listItemThumbnail()->absoluteString(), *item.primaryImage);
    // With all three pictures set, the thumb image comes first, ahead of the primary one that was
    // chosen above.
    item.thumbImage = "https://srv.invalid/Items/1/Images/Thumb";
    EXPECT_EQ(MediaServerListItem(item).listItemThumbnail()->absoluteString(), *item.thumbImage);
    auto movie = serverItem(MediaServerItemType::Movie, std::nullopt, std::nullopt);
    EXPECT_EQ(MediaServerListItem(movie).listItemSeasonEpisode(),
              (SeasonEpisodeInfo{std::nullopt, std::nullopt}))
        << "the record is always there";
}

TEST(PlayerListItems, FilesAndLibraryEntries) {
    auto file = std::make_shared<FileObject>(std::nullopt, "Movie.2020.mkv", "/videos/Movie.2020.mkv");
    FileObjectListItem entry(file);
    EXPECT_EQ(entry.listItemIdentifier(), "Movie.2020.mkv");
    EXPECT_EQ(entry.listItemTitle(), "Movie.2020.mkv");
    EXPECT_EQ(entry.listItemType(), KZPlayerListItemType::fileObject);
    EXPECT_EQ(entry.listItemProgress(), 0.0);
    EXPECT_FALSE(entry.listItemThumbnail());
    // A file has no season record at all, unlike a media-server movie, whose record exists with
    // both fields empty.
    EXPECT_FALSE(entry.listItemSeasonEpisode());

    // Two up-next entries of the same file share their identity (the upper-case UUID text).
    MediaItem mediaItem;
    auto a = PlaylistPlayableMediaItem::fromMediaItem(mediaItem);
    auto b = PlaylistPlayableMediaItem::fromMediaItem(mediaItem);
    EXPECT_EQ(a.listItemIdentifier(), b.listItemIdentifier());
    EXPECT_EQ(a.listItemIdentifier(), mediaItem.id.uuidString());
    // Raising the case must change nothing: digits and hyphens stay as they are, so a difference
    // could only come from a lower-case letter.
    std::string upper = a.listItemIdentifier();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_EQ(a.listItemIdentifier(), upper);
    a.episodeName = "Episode name";
    EXPECT_EQ(a.listItemTitle(), "Episode name");
}

// The version button shows shortName, the menu displayName; ids find the chosen entry.
TEST(PlayerListItems, CloudDriveVersionLabels) {
    // The number in displayName is the smaller side, whatever the orientation: 3840 by 2160 gives
    // 2160P, 1080 by 1920 gives 1080P, and 0 by 720 gives 0P. If either size is missing, the
    // number is dropped. A missing name reads "NA" on the button but is left out of the menu text,
    // while an empty name stays empty and adds no leading blank.
    struct Case {
        std::optional<std::string> name;
        std::optional<int> width, height;
        std::string shortName, displayName;
    } cases[] = {
        {"Source", 3840, 2160, "Source", "Source 2160P"},
        {std::nullopt, 1280, 720, "NA", "720P"},
        {std::nullopt, std::nullopt, std::nullopt, "NA", ""},
        {"", 1920, 1080, "", "1080P"},
        {"Portrait", 1080, 1920, "Portrait", "Portrait 1080P"},
        {"Zero", 0, 720, "Zero", "Zero 0P"},
        {std::nullopt, 1280, std::nullopt, "NA", ""},
        // Named but without both sizes: the name alone, no trailing blank.
        {"Original", std::nullopt, 1080, "Original", "Original"},
    };
    for (const auto& c : cases) {
        // Each row uses the same id, so the labels cannot come from it: the first row shows 2160P
        // although its id ends in 1080.
        CloudDriveVersion version(CloudDriveMediaSource(
            "M3U8_AUTO_1080", std::nullopt, c.name, c.width, c.height, CloudDriveStatus::finished,
            CloudDriveMediaSourceDrive::aliyun, std::nullopt, false));
        SCOPED_TRACE(c.name.value_or("(no name)"));
        EXPECT_EQ(version.id(), "M3U8_AUTO_1080");
        EXPECT_EQ(version.shortName(), c.shortName);
        EXPECT_EQ(version.displayName(), c.displayName);
        EXPECT_EQ(version.versionType(), KZPlayerItemVersionType::cloudDrive);
    }
}

TEST(PlayerListItems, MediaServerVersionLabels) {
    MediaServerMediaSource named;
    named.id = "ms-1";
    named.name = "1080p HEVC";
    // Only the id and the name count.
    named.path = "/films/a.mkv";
    named.container = "mkv";
    MediaServerVersion version(named);
    EXPECT_EQ(version.id(), "ms-1");
    EXPECT_EQ(version.shortName(), "1080p HEVC");
    EXPECT_EQ(version.displayName(), "1080p HEVC");
    EXPECT_EQ(version.versionType(), KZPlayerItemVersionType::mediaServer);

    // Without id and name; two such versions are the same version.
    MediaServerVersion bare(MediaServerMediaSource{}), other(MediaServerMediaSource{});
    EXPECT_EQ(bare.id(), "NA");
    // A missing name gives "udn" in both labels here, whereas a nameless cloud-drive version shows
    // "NA" on the button and no name in the menu.
    EXPECT_EQ(bare.shortName(), "udn");
    EXPECT_EQ(bare.displayName(), "udn");
    EXPECT_EQ(bare.id(), other.id());
}

class SubtitleFonts : public ::testing::Test {
protected:
    std::string folder = PlayLauncher::subtitleFontsFolder();
    std::string documents = FileManager::defaultManager().documentsDirectory();
    // Each test starts without the folder of the old font; remove_all accepts a path that does not
    // exist.
    void SetUp() override { std::filesystem::remove_all(documents + "/mpv"); }
    void TearDown() override {
        // The older-system test changes both values. Left alone, they would reach later tests in
        // the same process as version 17 and "/unchanged".
        UIDevice::current().systemMajorVersion = UIDevice::currentSystemMajor;
        KZOptions::classSettings().fontsDir.set(folder);
    }
};

TEST_F(SubtitleFonts, InstalledOnceAndTheOldFontRemoved) {
    // The folder has to be made first, since an ofstream creates a file but not its directory.
    std::filesystem::create_directories(documents + "/mpv");
    std::ofstream(documents + "/mpv/subfont.ttf") << "old";
    PlayLauncher::setupSubtitleFonts();
    EXPECT_EQ(KZOptions::classSettings().fontsDir.get(), folder);
    EXPECT_FALSE(std::filesystem::exists(documents + "/mpv/subfont.ttf"));
    // The fixed count also keeps the loop below from passing on an empty list.
    ASSERT_EQ(PlayLauncher::subtitleFontNames().size(), 7u);
    for (auto& name : PlayLauncher::subtitleFontNames()) {
        std::string path = folder + "/" + name + ".ttf";
        ASSERT_TRUE(std::filesystem::exists(path)) << name;
        // A real face: TrueType, OpenType or a collection of them.
        std::ifstream file(path, std::ios::binary);
        // The buffer starts as zeros, so a file shorter than four bytes leaves a tag that matches
        // none of the accepted ones.
        char magic[4] = {};
        file.read(magic, 4);
        std::string tag(magic, 4);
        // The TrueType tag begins with a zero byte, so its string is built with an explicit
        // length; without it the string would end at once and be empty.
        EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO" || tag == "ttcf") << name;
    }
    // A damaged copy stays: nothing is copied over a file that is there.
    std::string first = folder + "/" + PlayLauncher::subtitleFontNames()[0] + ".ttf";
    std::filesystem::remove(first);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the second set-up looks at the file.
    std::ofstream(first) << "damaged";
    std::ofstream(documents + "/mpv/subfont.ttf") << "old again";
    PlayLauncher::setupSubtitleFonts();
    std::ifstream kept(first);
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "damaged");
    EXPECT_FALSE(std::filesystem::exists(documents + "/mpv/subfont.ttf")) << "removed at every set-up";
}

TEST_F(SubtitleFonts, OlderSystemsGetNothing) {
    UIDevice::current().systemMajorVersion = 17;
    // A marker value shows whether the set-up touches the setting. On system 17 it must stay, no
    // font folder may appear, and the old font is kept too, although newer systems remove it at
    // every set-up.
    KZOptions::classSettings().fontsDir.set("/unchanged");
    std::filesystem::create_directories(documents + "/mpv");
    std::ofstream(documents + "/mpv/subfont.ttf") << "old";
    PlayLauncher::setupSubtitleFonts();
    EXPECT_EQ(KZOptions::classSettings().fontsDir.get(), "/unchanged");
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(documents + "/mpv/subfont.ttf"));
}

} // namespace
