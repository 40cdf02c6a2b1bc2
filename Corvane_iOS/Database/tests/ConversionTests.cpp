// Records copied onto rows: sentinels, clamping, what update keeps, season images, credentials.

#include "Corvane_iOS/App/Foundation/StringCipher.h"
#include "Corvane_iOS/Database/CreditInfoEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MediaServerEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/CloudFileConfig.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaServer.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemCreditInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemTVSeasonInfo.h"
#include "Platform/CoreData/SQLiteDatabase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Each test gets its own store, at a path named after the test, and works on a background context
// of it. Members are destroyed in reverse order, so ctx lets go of its context before the stack
// goes.
class Conversions : public ::testing::Test {
protected:
    void SetUp() override {
        path = freshStorePath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        stack = std::make_unique<CoreDataStack>("Corvane", path);
        ctx = stack->backgroundContext();
    }
    std::string path;
    std::unique_ptr<CoreDataStack> stack;
    std::shared_ptr<NSManagedObjectContext> ctx;
};

// Runs default and out-of-range values through fill. A plain cast to 16 bits would wrap 40000 to
// -25536 and -40000 to 25536, so the expected 32767 and -32768 can only come from clamping.
TEST_F(Conversions, MediaItemSentinelsAndClampedNumbers) {
    ctx->performAndWait([&] {
        MediaItem item;
        item.path = "/TV/Show/S01E01.mkv";
        item.realPath = item.path;
        item.type = MediaType::TVEpisode;
        item.episodeNumber = 40000;  // wider than its 16-bit column
        item.seasonNumber = -40000;
        auto row = ctx->insertNew<MediaItemEntity>();
        // Set before fill, so that the later check can tell whether the copy overwrote it.
        row->setIsPrivacy(true);
        row->fill(item);
        EXPECT_EQ(row->id(), item.id);
        EXPECT_EQ(row->tmdbSearchYear(), -1);
        EXPECT_FALSE(row->isScrapedFailed());
        EXPECT_FALSE(row->fileSourceProviderType().has_value());
        EXPECT_FALSE(row->scrapperInfoType().has_value());
        EXPECT_EQ(row->type(), "TVEpisode");
        EXPECT_EQ(row->episodeNumber(), 32767);
        EXPECT_EQ(row->seasonNumber(), -32768);
        EXPECT_TRUE(row->isPrivacy());  // not the copy's business
        ASSERT_TRUE(stack->saveContext());
        // Clamped in the file too.
        NSFetchRequest r("MediaItemEntity");
        r.predicate = NSPredicate::equal("episodeNumber", int64_t(32767));
        EXPECT_EQ(*ctx->count(r), 1);

        // A default record of this kind gives 0 for its numbers, unlike the item above, whose
        // search year reads -1.
        MediaItemLocalInfo bare;
        auto info = ctx->insertNew<MediaInfoEntity>();
        info->fill(bare);
        EXPECT_EQ(info->duration(), 0);
        EXPECT_EQ(info->fileSize(), 0);
        EXPECT_EQ(info->width(), 0);
        EXPECT_FALSE(info->isDolbyVisionP5());
        EXPECT_FALSE(info->name().has_value());
    });
}

// Fills rows from one record and updates them from another with different keys, which shows for
// each entity which values update may replace. The rule differs by entity: a season keeps its
// tmdbID and a credit its tmdbCreditID, while a movie takes the new tmdbID.
TEST_F(Conversions, UpdateKeepsIdentityAndReuseKeys) {
    ctx->performAndWait([&] {
        MediaItemTVSeasonInfo season;
        season.tmdbID = 10;
        season.createDate = Date(100);
        season.name = "One";
        auto seasonRow = ctx->insertNew<TVSeasonInfoEntity>();
        seasonRow->fill(season);
        MediaItemTVSeasonInfo other;
        other.tmdbID = 99;
        other.createDate = Date(999);
        // Wrapping would turn 70000 into 4464 (70000 - 65536); the setter takes the wide value and
        // the row must hold 32767.
        other.seasonNumber = 70000;
        seasonRow->update(other);
        EXPECT_EQ(seasonRow->id(), season.id);
        EXPECT_EQ(seasonRow->createDate(), Date(100));
        EXPECT_EQ(seasonRow->tmdbID(), 10);
        EXPECT_EQ(seasonRow->seasonNumber(), 32767);
        EXPECT_FALSE(seasonRow->name().has_value());  // absent clears

        MediaItemMovieInfo movie;
        movie.tmdbID = 1;
        auto movieRow = ctx->insertNew<MovieInfoEntity>();
        movieRow->fill(movie);
        MediaItemMovieInfo rematched;
        rematched.tmdbID = 2;
        movieRow->update(rematched);
        EXPECT_EQ(movieRow->tmdbID(), 2);  // a movie row follows its item's new match
        EXPECT_EQ(movieRow->id(), movie.id);

        MediaItemCreditInfo credit;
        credit.job = CreditJob::GuestStar;
        credit.tmdbCreditID = "abc";
        auto creditRow = ctx->insertNew<CreditInfoEntity>();
        creditRow->fill(credit);
        EXPECT_EQ(creditRow->job(), "guest star");
        credit.tmdbCreditID = "changed";
        creditRow->update(credit);
        EXPECT_EQ(creditRow->tmdbCreditID(), "abc");

        MediaItemTVEpisodeInfo episode;
        episode.tmdbID = 5;
        auto episodeRow = ctx->insertNew<TVEpisodeInfoEntity>();
        episodeRow->fill(episode);
        // The link is made before another update, so a copy that reset relationships would leave
        // the count at 0.
        movieRow->addCreditsObject(creditRow);
        movieRow->update(rematched);
        EXPECT_EQ(movieRow->credits().size(), 1u);  // copies never touch relationships

        FileSourceProvider provider;
        provider.name = "nas";
        // fill has to copy this text as it is. Encrypting it again on the way to the row would
        // make the comparison at the end fail.
        provider.password = "already-encrypted-by-the-account-screen";
        auto providerRow = ctx->insertNew<FileSourceProviderEntity>();
        providerRow->fill(provider);
        EXPECT_EQ(providerRow->httpPort(), -1);
        EXPECT_FALSE(providerRow->httpScheme().has_value());
        EXPECT_EQ(providerRow->password(), provider.password);
    });
}

TEST_F(Conversions, SeasonImagesByName) {
    // season is the number expected from the name; nullopt means that the row is no season image
    // at all.
    struct Case {
        const char* fileName;
        const char* fileType;
        std::optional<int64_t> season;
    };
    // A name has to start with "season", in any letter case, and contain a number followed by a
    // dash. The number need not come straight after that first word: "seasonal-season3-poster.jpg"
    // gives 3. "season01.jpg" has no dash, "poster-season01-.jpg" starts with another word, and
    // the 20-digit number does not fit in 64 bits, so these give nothing. A matching name still
    // gives nothing when the file type is not "image".
    const Case cases[] = {
        {"season01-poster.jpg", "image", 1},
        {"season00-fanart.png", "image", 0},
        {"season12-.jpg", "image", 12},
        {"seasonal-season3-poster.jpg", "image", 3},
        {"Season01-poster.jpg", "image", 1},
        {"SEASON02-BANNER.JPG", "image", 2},
        {"season01.jpg", "image", std::nullopt},
        {"season-specials-poster.jpg", "image", std::nullopt},
        {"season01-poster.jpg", "nfo", std::nullopt},
        {"poster-season01-.jpg", "image", std::nullopt},
        {"season99999999999999999999-poster.jpg", "image", std::nullopt},
    };
    ctx->performAndWait([&] {
        for (const auto& c : cases) {
            auto row = ctx->insertNew<LocalScrapperFileInfoEntity>();
            row->setFileName(std::string(c.fileName));
            row->setFileType(std::string(c.fileType));
            EXPECT_EQ(row->imageSeasonNumber(), c.season) << c.fileName << " " << c.fileType;
            // Compared with has_value and not with the number, since season 0 is a real season
            // image.
            EXPECT_EQ(row->isSeasonImage(), c.season.has_value()) << c.fileName;
        }
    });
}

TEST_F(Conversions, MediaServerCredentialsAreNeverStoredInTheClear) {
    const std::string secret = "hunter2-plex-token";
    {
        // The store takes over the fixture's stack, and the inner scope destroys the store before
        // the database file is opened directly below. From here on the fixture's stack pointer is
        // empty.
        LocalDBManager store(std::move(stack));
        MediaServerConfig config;
        config.server = "emby.local";
        config.user = "kim";
        config.password = secret;
        config.token = secret;
        auto added = store.addMediaServer(MediaServerType::Emby, "emby", config);
        ASSERT_TRUE(added.ok());
        // The form every other stored account uses, so synced records read alike everywhere.
        ASSERT_TRUE(added->password);
        EXPECT_EQ(aesDecrypted(*added->password), secret);
        MediaServerConfig plex;
        plex.plexServerId = "plex-1";
        plex.plexAccessToken = secret;
        plex.token = secret;
        ASSERT_TRUE(store.addMediaServer(MediaServerType::Plex, "plex", plex).ok());
    }
    // The fixture's context was made from the stack that has moved away, so it is released
    // separately before the file is opened.
    ctx.reset();
    // Neither the table nor any byte of the files holds the secret.
    auto db = SQLiteDatabase::open(path);
    ASSERT_TRUE(db.ok());
    // Ordering by name fixes the rows: "emby" is row 0 and "plex" row 1. Columns follow the
    // SELECT: 0 password, 1 token, 2 plexAccessToken.
    auto rows = (*db)->query("SELECT password, token, plexAccessToken FROM MediaServerEntity ORDER BY name");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2u);
    // Only the cells that were given the secret are visited: password and token for emby, token
    // and plexAccessToken for plex.
    for (auto [row, column] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 2}}) {
        auto stored = sqlText((*rows)[static_cast<size_t>(row)][static_cast<size_t>(column)]);
        ASSERT_TRUE(stored) << row << " " << column;
        EXPECT_EQ(stored->find(secret), std::string::npos);
        // Decrypting back to the secret shows that the cell holds its encrypted form and not
        // merely some other text.
        EXPECT_EQ(aesDecrypted(*stored), secret);
    }
    db->reset();
    // SQLite can keep recent pages in the "-wal" file before moving them to the main one, so both
    // are searched. A log that does not exist reads as no bytes and passes.
    for (const char* suffix : {"", "-wal"}) {
        std::ifstream file(path + suffix, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(bytes.find(secret), std::string::npos) << suffix;
    }
}

}  // namespace
