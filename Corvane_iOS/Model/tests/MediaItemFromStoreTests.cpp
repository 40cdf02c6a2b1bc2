// A stored library row becomes a media item, with side-file texts and images by choice.
#include "Corvane_iOS/Model/MediaItem.h"

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Pads the number with zeros to the last twelve digits, so uuid(3) ends in 000000000003 and a
// failed comparison points straight to the row it came from. The text takes 36 characters plus the
// terminator. The number must not be negative, as a minus sign is no hex digit and the result is
// dereferenced unchecked.
UUID uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return *UUID::fromString(text);
}

// The two settings live in the process-wide defaults and change what fromEntity returns. They are
// cleared before and after each test, so that neither an earlier run nor a neighbouring test can
// decide the outcome.
class MediaItemFromStore : public testing::Test {
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override { clearSettings(); }
    static void clearSettings() {
        // The entries are removed, not set to false, because a setting that was never stored has a
        // meaning of its own: texts off, but images on.
        UserDefaults::standard()->removeObject("useLocalScrapperNfoFirst");
        UserDefaults::standard()->removeObject("useLocalScrapperImagesFirst");
    }

    // The smallest row that still gives an item: without the id fromEntity returns nothing.
    static MediaItemRow row() {
        MediaItemRow r;
        r.id = uuid(1);
        return r;
    }

    // A row matched to a TMDB movie with a poster, a backdrop and one credit, and a side NFO movie.
    static MediaItemRow movieRowWithSideFiles(std::optional<std::string> choice) {
        MediaItemRow r = row();
        r.type = "Movie";
        // The choice stored on the row comes before the settings: "online" or "local" decides
        // directly, and nullopt leaves it to the two defaults.
        r.scrapperInfoType = std::move(choice);
        r.movieInfo = MovieInfoRow{};
        r.movieInfo->id = uuid(2);
        r.movieInfo->name = "Heat (TMDB)";
        r.movieInfo->posterImage = URL::string("/tmdb-poster.jpg");
        r.movieInfo->backdropImage = URL::string("/tmdb-backdrop.jpg");
        r.movieInfo->credits = std::vector<CreditInfoRow>(1);
        r.movieInfo->credits->at(0).id = uuid(3);
        r.localMovieInfo = LocalMovieInfoRow{};
        r.localMovieInfo->id = uuid(4);
        // The two names, and the ids 2 and 4, differ on purpose, so a test can tell which of the
        // two records a result was taken from.
        r.localMovieInfo->name = "Heat (NFO)";
        return r;
    }

    // The default file name carries no meaning. Cases about season posters pass their own, since
    // those posters share the role "poster" with the poster of the show.
    static LocalScrapperFileInfoRow image(const char* role, std::string localPath,
                                          const char* fileName = "x.jpg") {
        LocalScrapperFileInfoRow f;
        f.fileType = "image";
        f.imageType = role;
        f.localPath = std::move(localPath);
        f.fileName = fileName;
        return f;
    }

    // Expected paths are built from the same folder lookup at run time, because the Documents
    // folder differs between devices and installs.
    static std::string documents() {
        return FileManager::defaultManager().urls(SearchPathDirectory::documentDirectory).front().path();
    }
};

} // namespace

TEST_F(MediaItemFromStore, BareRowGivesDefaults) {
    MediaItemRow r = row();
    // The row reader is more lenient than the JSON reader, which fails on values such as "smb" and
    // "Local". Here an unknown provider or choice becomes absent, and an unknown type falls back
    // to Video.
    r.fileSourceProviderType = "smb";
    r.type = "Documentary";
    r.scrapperInfoType = "Local";
    // A value below the usual -1 is passed on as it is, not corrected.
    r.seasonNumber = -2;
    auto item = MediaItem::fromEntity(r);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->path, "");
    EXPECT_EQ(item->realPath, "");
    EXPECT_EQ(item->type, MediaType::Video);
    // The row sets no search year, yet the item gets a present 0. The JSON reader, in contrast,
    // leaves a missing year absent.
    EXPECT_EQ(item->tmdbSearchYear, 0);
    EXPECT_EQ(item->isScrapedFailed, false);
    EXPECT_FALSE(item->fileSourceProviderType);
    EXPECT_FALSE(item->scrapperInfoType);
    EXPECT_EQ(item->seasonNumber, -2);
    EXPECT_TRUE(item->relatedMediaItemSources.empty());
    EXPECT_FALSE(item->hasLocalScrapperInfo || item->useLocalScrapperInfo);

    r.id.reset();
    EXPECT_FALSE(MediaItem::fromEntity(r));
}

TEST_F(MediaItemFromStore, TechnicalFactsAndShowSummary) {
    MediaItemRow r = row();
    r.localInfo = MediaInfoRow{};
    r.localInfo->id = uuid(5);
    // The odd numbers here must come through untouched: a width of -1, a size beyond 32 bits, and
    // further down a tmdbID of 0, which counts as a value and not as absent.
    r.localInfo->width = -1;
    r.localInfo->fileSize = 5000000000LL;
    r.tvInfo = TVInfoRow{};
    r.tvInfo->id = uuid(6);
    r.tvInfo->tmdbID = 0;
    r.tvInfo->name = "Show";
    auto item = MediaItem::fromEntity(r);
    ASSERT_TRUE(item->localInfo);
    // Missing facts are not all handled alike: the name becomes an empty string and isHDR becomes
    // false, but the resolution stays absent.
    EXPECT_EQ(item->localInfo->name, "");
    EXPECT_EQ(item->localInfo->width, -1);
    EXPECT_EQ(item->localInfo->fileSize, 5000000000LL);
    EXPECT_EQ(item->localInfo->isHDR, false);
    EXPECT_FALSE(item->localInfo->resolution);
    EXPECT_EQ(item->tvInfoTmdbId, 0);
    EXPECT_EQ(item->tvInfoName, "Show");

    // A nested record without an id is treated as not there. Only that part is dropped; the item
    // around it is still built.
    r.localInfo->id.reset();
    EXPECT_FALSE(MediaItem::fromEntity(r)->localInfo);
}

TEST_F(MediaItemFromStore, OnlineChoiceKeepsTmdbButCountsSideFiles) {
    auto r = movieRowWithSideFiles("online");
    r.localImagesList.push_back(image("poster", "/Movies/poster.jpg"));
    auto item = MediaItem::fromEntity(r);
    EXPECT_EQ(item->movieInfo->name, "Heat (TMDB)");
    EXPECT_EQ(item->movieInfo->posterImage->absoluteString(), "/tmdb-poster.jpg");
    // The two flags answer different questions. This one says that side files exist, the next that
    // some were used, so with the online choice they part ways.
    EXPECT_TRUE(item->hasLocalScrapperInfo);
    EXPECT_FALSE(item->useLocalScrapperInfo);
}

TEST_F(MediaItemFromStore, LocalChoiceTakesNfoMovieWithTmdbCreditsAndImages) {
    auto item = MediaItem::fromEntity(movieRowWithSideFiles("local"));
    EXPECT_EQ(item->type, MediaType::Movie);
    EXPECT_EQ(item->movieInfo->name, "Heat (NFO)");
    // The result is a mixture: the record itself, with id 4 and its name, is the NFO's, while the
    // credit with id 3 and the poster still come from the TMDB movie.
    EXPECT_EQ(item->movieInfo->id, uuid(4));
    ASSERT_TRUE(item->movieInfo->creditInfoList);
    EXPECT_EQ(item->movieInfo->creditInfoList->at(0).id, uuid(3));
    EXPECT_EQ(item->movieInfo->posterImage->absoluteString(), "/tmdb-poster.jpg");
    EXPECT_TRUE(item->useLocalScrapperInfo);
    EXPECT_EQ(item->scrapperInfoType, ScrapperInfoType::local);
}

TEST_F(MediaItemFromStore, SettingsDecideWhenTheItemHasNoChoice) {
    // Never stored: texts off, images on.
    auto r = movieRowWithSideFiles(std::nullopt);
    r.localImagesList.push_back(image("poster", "/Movies/poster.jpg"));
    auto item = MediaItem::fromEntity(r);
    EXPECT_EQ(item->movieInfo->name, "Heat (TMDB)");
    // Texts and images are decided separately. With nothing stored, the name stays online while
    // the poster moves to the side file, and that one image is enough to set useLocalScrapperInfo.
    EXPECT_EQ(item->movieInfo->posterImage->path(), documents() + "/Movies/poster.jpg");
    EXPECT_TRUE(item->useLocalScrapperInfo);

    // Turning both settings round gives the opposite mixture from the same row: NFO name, TMDB
    // poster.
    UserDefaults::standard()->set(true, "useLocalScrapperNfoFirst");
    UserDefaults::standard()->set(false, "useLocalScrapperImagesFirst");
    item = MediaItem::fromEntity(r);
    EXPECT_EQ(item->movieInfo->name, "Heat (NFO)");
    EXPECT_EQ(item->movieInfo->posterImage->absoluteString(), "/tmdb-poster.jpg");

    // A value that is not a flag counts as never stored.
    UserDefaults::standard()->set("YES", "useLocalScrapperNfoFirst");
    EXPECT_EQ(MediaItem::fromEntity(r)->movieInfo->name, "Heat (TMDB)");
}

TEST_F(MediaItemFromStore, LocalShowTextsReplaceEvenWithAbsent) {
    MediaItemRow r = row();
    r.scrapperInfoType = "local";
    r.tvInfo = TVInfoRow{};
    r.tvInfo->id = uuid(6);
    r.tvInfo->tmdbID = 1396;
    r.tvInfo->name = "Breaking Bad";
    r.tvInfo->overview = "TMDB overview";
    r.localTVInfo = LocalTVInfoRow{};
    r.localTVInfo->id = uuid(7);
    // The NFO show has an overview but no name. Its texts replace the online ones as a set, so the
    // name ends up absent and does not fall back to "Breaking Bad", while the id and tmdbID still
    // come from the online show.
    r.localTVInfo->overview = "NFO overview";
    r.localMovieInfo = LocalMovieInfoRow{};
    r.localMovieInfo->id = uuid(8);
    auto item = MediaItem::fromEntity(r);
    // The row has no type of its own and carries both an NFO movie and an NFO show. Each sets the
    // type when applied, so their order decides: the show comes second and TV stays.
    EXPECT_EQ(item->type, MediaType::TV) << "both run, show last";
    EXPECT_FALSE(item->tvInfoName);
    EXPECT_EQ(item->tvInfoOverview, "NFO overview");
    EXPECT_EQ(item->tvInfoTmdbId, 1396);
    EXPECT_EQ(item->tvInfoId, uuid(6));
}

TEST_F(MediaItemFromStore, EpisodeAndSeasonNfoDoNotCountAsUsed) {
    MediaItemRow r = row();
    r.scrapperInfoType = "local";
    r.localTVEpisodeInfo = LocalTVEpisodeInfoRow{};
    r.localTVEpisodeInfo->id = uuid(9);
    r.localTVEpisodeInfo->episodeNumber = 3;
    // Giving the row a record is not enough: without an id it is handled as if none were there.
    // That is why neither this season nor the movie below sets a flag or changes the type.
    r.localTVSeasonInfo = LocalTVSeasonInfoRow{}; // no id: no row
    r.localMovieInfo = LocalMovieInfoRow{};       // no id: no row
    auto item = MediaItem::fromEntity(r);
    ASSERT_TRUE(item->localTVEpisodeInfo);
    EXPECT_EQ(item->localTVEpisodeInfo->episodeNumber, 3);
    EXPECT_FALSE(item->localTVSeasonInfo);
    // The episode record is handed on with the item, but it does not replace the item's own texts
    // and sets neither of the two flags.
    EXPECT_FALSE(item->useLocalScrapperInfo);
    EXPECT_FALSE(item->hasLocalScrapperInfo);
    EXPECT_EQ(item->type, MediaType::Video);
}

TEST_F(MediaItemFromStore, SideImagesByRoleAndType) {
    const std::string docs = documents();
    struct Case {
        const char* name;
        const char* type;
        // Says whether an online movie record exists to receive an image. A side image never
        // creates one, which the last check of the loop confirms.
        bool withMovie;
        LocalScrapperFileInfoRow file;
        const char* expectField; // which image moved: "logo", "poster", "backdrop", "tvPoster", "tvBackdrop",
                                 // "thumb", ""
        bool used;
    } cases[] = {
        {"logo on a movie", "Movie", true, image("logo", "/m/logo.png"), "logo", false},
        {"logo on a show", "TV", false, image("logo", "/m/logo.png"), "", false},
        {"season poster on a show", "TV", false,
         image("poster", "/s/season02-poster.jpg", "season02-poster.jpg"), "", false},
        {"specials poster on a show", "TV", false,
         image("poster", "/s/season-specials-poster.jpg", "season-specials-poster.jpg"), "", false},
        {"all-seasons poster on a show", "TV", false,
         image("poster", "/s/season-all-poster.jpg", "season-all-poster.jpg"), "", false},
        {"show poster", "TV", false, image("poster", "/s/poster.jpg", "poster.jpg"), "tvPoster", true},
        {"show backdrop", "TV", false, image("backdrop", "/s/fanart.jpg"), "tvBackdrop", true},
        {"movie backdrop", "Movie", true, image("backdrop", "/m/fanart.jpg"), "backdrop", true},
        {"poster without a movie record", "Movie", false, image("poster", "/m/poster.jpg"), "", true},
        {"thumbnail on a movie", "Movie", true, image("thumbnail", "/m/thumb.jpg"), "thumb", true},
        {"unknown role", "Movie", true, image("banner", "/m/banner.jpg"), "", false},
        {"empty path", "Movie", true, image("poster", ""), "", false},
    };
    for (const auto& c : cases) {
        MediaItemRow r = row();
        r.type = c.type;
        r.scrapperInfoType = "local";
        if (c.withMovie) {
            r.movieInfo = MovieInfoRow{};
            r.movieInfo->id = uuid(2);
        }
        r.localImagesList.push_back(c.file);
        auto item = *MediaItem::fromEntity(r);
        // The paths in the table start with a slash, so they can be appended directly:
        // "/m/logo.png" becomes the Documents folder followed by /m/logo.png. An empty path
        // expects no image.
        std::string expected = c.file.localPath->empty() ? "" : docs + *c.file.localPath;
        // Turns an absent URL into an empty string, so that one comparison serves both outcomes,
        // an image that moved and one that did not.
        auto pathOf = [](const std::optional<URL>& u) { return u ? u->path() : std::string(); };
        std::string field = c.expectField;
        // All six image fields are checked in each case, not just the expected one, so an image
        // that lands in the wrong field as well is noticed.
        EXPECT_EQ(pathOf(item.movieInfo ? item.movieInfo->logoImage : std::nullopt),
                  field == "logo" ? expected : "")
            << c.name;
        EXPECT_EQ(pathOf(item.movieInfo ? item.movieInfo->posterImage : std::nullopt),
                  field == "poster" ? expected : "")
            << c.name;
        EXPECT_EQ(pathOf(item.movieInfo ? item.movieInfo->backdropImage : std::nullopt),
                  field == "backdrop" ? expected : "")
            << c.name;
        EXPECT_EQ(pathOf(item.tvInfoPosterImage), field == "tvPoster" ? expected : "") << c.name;
        EXPECT_EQ(pathOf(item.tvInfoBackdropImage), field == "tvBackdrop" ? expected : "") << c.name;
        EXPECT_EQ(pathOf(item.localTVEpisodeThumb), field == "thumb" ? expected : "") << c.name;
        // Being used is not the same as being visible. A logo moves onto the movie without setting
        // the flag, while a poster for a movie item without a movie record sets it although it has
        // nowhere to go.
        EXPECT_EQ(item.useLocalScrapperInfo, c.used) << c.name;
        // Holds even for an unknown role or an empty path: a file in the list is enough, whether
        // or not it can be shown.
        EXPECT_TRUE(item.hasLocalScrapperInfo) << c.name;
        EXPECT_EQ(item.movieInfo.has_value(), c.withMovie) << c.name;
    }
}

TEST_F(MediaItemFromStore, SideFilePathsStayInsideDocuments) {
    MediaItemRow r = row();
    r.type = "Movie";
    r.scrapperInfoType = "local";
    r.movieInfo = MovieInfoRow{};
    r.movieInfo->id = uuid(2);
    // On iOS the path of an app's container can change, so a stored absolute path may name an
    // older one. The part after Documents, /p.jpg, is kept and joined to the current folder.
    const std::string foreign = "/var/mobile/Containers/Data/Application/OTHER/Documents/p.jpg";
    r.localImagesList.push_back(image("poster", foreign));
    // A relative name without a leading slash gets one when joined, so the folder and the file
    // name do not run together.
    r.localImagesList.push_back(image("backdrop", "no-slash.jpg"));
    // Joined to Documents, this path would end two levels above it. It is dropped on its own, and
    // the poster and backdrop in the same row still come through.
    r.localImagesList.push_back(image("logo", "/../../outside.png"));
    auto item = *MediaItem::fromEntity(r);
    EXPECT_EQ(item.movieInfo->posterImage->path(), documents() + "/p.jpg") << "re-rooted from the older container";
    EXPECT_EQ(item.movieInfo->backdropImage->path(), documents() + "/no-slash.jpg");
    EXPECT_FALSE(item.movieInfo->logoImage) << "a path climbing out of Documents is not used";
}

TEST_F(MediaItemFromStore, ALocalSourceOutsideDocumentsShowsItsOwnFilesOnly) {
    struct Case {
        const char* role;
        std::string localPath;
        bool shown;
    } cases[] = {
        {"poster", "/mnt/films/Movie/poster.jpg", true},
        {"backdrop", "/mnt/films/../etc/backdrop.jpg", false},
        {"logo", "/mnt/filmsX/logo.png", false},
    };
    MediaItemRow r = row();
    r.type = "Movie";
    r.scrapperInfoType = "local";
    r.movieInfo = MovieInfoRow{};
    r.movieInfo->id = uuid(2);
    for (const auto& c : cases) {
        auto file = image(c.role, c.localPath);
        // With a source folder set, the stored path is used as it stands and not placed under
        // Documents, but it must lie inside that folder once its dots are resolved:
        // /mnt/films/../etc/backdrop.jpg is really /mnt/etc/backdrop.jpg and is refused.
        file.outsideSourceFolder = "/mnt/films";
        r.localImagesList.push_back(file);
    }
    auto item = *MediaItem::fromEntity(r);
    ASSERT_TRUE(item.movieInfo->posterImage);
    EXPECT_EQ(item.movieInfo->posterImage->path(), "/mnt/films/Movie/poster.jpg");
    EXPECT_FALSE(item.movieInfo->backdropImage) << "a path climbing out of the folder";
    // "/mnt/filmsX" begins with the same characters as "/mnt/films", so the folder has to match as
    // a whole path component; a plain prefix test would let the logo in.
    EXPECT_FALSE(item.movieInfo->logoImage) << "a folder that only shares a prefix";
}
