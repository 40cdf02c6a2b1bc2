// The per-file scrape against the real store and the proxy fake: show reuse, the name and hash
// roads by drive kind, the thumbnail source, the outcomes that store nothing or a failed item,
// the publish of the new item, and the count of every operation exactly once.
#include "ArdoFileProvider/Core/FileObject.h"
#include "ArdoFileProvider/Drives/AliyunDriveFileProvider.h"
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "ArdoFileProvider/Local/LocalFileProvider.h"
#include "ArdoFileProvider/SMB/SMBFileProvider.h"
#include "Corvane_iOS/Accounts/SharedUtils+Playback.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/Database/GetMediaThumbnailOperation.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/MediaMetadataOperation.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/tests/SharedScrapperProxy.h"
#include "Platform/Dispatch/MainLoop.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "tests/support/HttpFake.h"
#include "tests/support/SmbPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

using Kind = FileSourceProviderType;

// What the name analysis of a file found; absent numbers are absent fields.
struct Name {
    // Each field is handed on by analysis() as it stands, so none and an empty string stay apart:
    // the reuse cases tell "no title found" from "a title of no characters".
    std::optional<std::string> title;
    std::optional<int64_t> year, season, episode, tmdbid;
};

// Each test gets its own fixture, but the store, the scrapper, the logger and the proxy fake
// behind it outlive the test. That is why names are made unique, counters are read as differences
// from a baseline, and TearDown puts back the shared state SetUp changed.
class MediaMetadataOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(proxy.ready());
        folder = freshFolder(std::string("metaop-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The logger writes into systemLog, which logged() searches later, and its files go below
        // the test's own folder.
        CXLogger::configure({systemLog, folder + "/logs"});
        // Remembered before the level is widened, so that TearDown can put the old one back for
        // the tests that follow.
        logLevel = CXLogger::dynamicLogLevel();
        CXLogger::setDynamicLogLevel(CXLogger::errorFlag | CXLogger::warningFlag | CXLogger::infoFlag |
                                     CXLogger::debugFlag);
        // Thumbnail grabs wait, so a test reads which URL each new item was handed.
        thumbnails()->setSuspended(true);
        // Counts the notices of the whole process while the test runs; the tests compare the count
        // before and after a run. The counter is atomic, so it does not matter on which thread a
        // notice arrives.
        changedToken = NotificationCenter::defaultCenter()->addObserver(
            kScrapperChanged, nullptr, nullptr, [this](const Notification&) { ++changed; });
        // The shared scrapper's count carries on from test to test, so finishedSince() subtracts
        // this starting value.
        finishedBefore = MediaScrapper::shared().finishedFileCount.load();
    }
    void TearDown() override {
        // A test that stopped half-way may have left an answer held back; it is let go first so
        // that no request stays waiting for it.
        proxy.releaseStalled();
        // The observer's block captures this fixture, so it has to go before the fixture does.
        NotificationCenter::defaultCenter()->removeObserver(changedToken);
        // Cancel comes before the queue is resumed. The other way round, the waiting grabs would
        // start on files and servers that are about to disappear.
        thumbnails()->cancelAllOperations();
        thumbnails()->setSuspended(false);
        CXLogger::setDynamicLogLevel(logLevel);
        CXLogger::flush();
        CXLogger::reset();
    }

    // The store's own queue, not one of the test's. While it is suspended, queued grabs stay in
    // it, where thumbnailURL() can find them.
    static std::shared_ptr<OperationQueue> thumbnails() {
        return LocalDBManager::shared().getMediaThumbnailOperationQueue;
    }

    // A stored source of the kind; `stored` false leaves it out of the store (a deleted source).
    FileSource source(Kind kind, bool enabled = true, bool stored = true) {
        FileSource s;
        s.name = rawValue(kind) + " source";
        s.path = "/";
        s.providerType = kind;
        s.isEnable = enabled;
        // The same share name that the thumbnail test connects its SMB provider to.
        if (kind == Kind::SMB) s.share = "media";
        // The caller still gets a complete source value with its id, but the store has no row for
        // it, which is how a source deleted after the scan looks to the operation.
        if (!stored) return s;
        auto& store = LocalDBManager::shared();
        bool saved = false;
        // Insert and save run on the context's own queue, and the call blocks until they are done,
        // so `saved` can be captured by reference and read right after.
        store.managedContext()->performAndWait([&] {
            store.managedContext()->insertNew<FileSourceEntity>()->fill(s);
            saved = store.coreDataStack().saveContext();
        });
        // An EXPECT, since a gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(saved);
        return s;
    }

    // A listed video; a drive's file carries its hash and the drive's thumbnail link.
    std::shared_ptr<FileObject> video(const std::string& path, std::optional<std::string> hash = std::nullopt,
                                      bool fromCloud = false) {
        // The part after the last slash: "/Videos/Road file 3.mkv" gives "Road file 3.mkv".
        // Without a slash, rfind's npos plus 1 wraps to 0 and the whole path is the name.
        auto name = path.substr(path.rfind('/') + 1);
        auto file = std::make_shared<FileObject>(std::nullopt, name, path);
        file->setType(URLFileResourceType::regular);
        file->setIsVideo(true);
        // None and an empty hash are kept apart here, because the road cases try both.
        file->setContentHash(std::move(hash));
        if (fromCloud) {
            // The link leads to this test's own HTTP fake, so driveThumbnailFetches() can count
            // how often the file's thumbnail was downloaded.
            file->setIsFromCloudDrive(true);
            file->setThumbnailLink(driveThumbnails.url(thumbnailPath(path)));
        }
        return file;
    }

    // A file name of its own for this run, so that the proxy's per-file answers and the store's
    // title look-ups never meet another test's files.
    static std::string unique(const std::string& base) {
        // One counter for the whole process, raised before use, so the suffixes run 1, 2, 3
        // whatever the base: "Road file 1", then "hash 2". Atomic, so two threads cannot draw the
        // same number.
        static std::atomic<int> next{0};
        return base + " " + std::to_string(++next);
    }

    // Turns the short Name of a test case into the analysis result the operation takes. The file
    // name passed in has no extension and is the same text the proxy's answers are registered
    // under.
    static std::optional<FileNameExtractedMediaInfo> analysis(const std::string& fileName, const Name& name) {
        FileNameExtractedMediaInfo info;
        info.fileName = fileName;
        info.title = name.title;
        info.year = name.year;
        info.season = name.season;
        info.episode = name.episode;
        info.tmdbid = name.tmdbid;
        // Presence decides, not value: season 1 with episode -1 is TV, while episode 3 without a
        // season is Movie. The reuse cases rely on both of these.
        info.mediaType = name.season && name.episode ? MediaType::TV : MediaType::Movie;
        return info;
    }

    std::shared_ptr<MediaMetadataOperation> operation(std::shared_ptr<FileObject> file,
                                                      std::optional<FileNameExtractedMediaInfo> info,
                                                      const FileSource& fileSource,
                                                      std::shared_ptr<FileProviderBasic> provider = nullptr) {
        // The constructor takes the provider before the source, the reverse of this helper, where
        // the provider comes last so that most tests can leave it out as null.
        return std::make_shared<MediaMetadataOperation>(std::move(file), std::move(info), std::move(provider),
                                                        fileSource);
    }

    // Runs the operations on a real queue of the given width and waits until each has ended.
    static ::testing::AssertionResult
    run(const std::vector<std::shared_ptr<MediaMetadataOperation>>& operations, int width = 1,
        std::function<void(OperationQueue&)> beforeStart = {}) {
        auto queue = OperationQueue::make("metadata-test");
        queue->setMaxConcurrentOperationCount(width);
        // The lock and the count are shared with the completion blocks, not kept on the stack:
        // when the wait below gives up after 90 seconds, a block that runs later still finds them
        // alive.
        auto ended = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
        auto count = std::make_shared<size_t>(0);
        // With a beforeStart hook the queue is suspended before anything is added, so the hook
        // meets operations that are all still waiting.
        if (beforeStart) queue->setSuspended(true);
        for (const auto& op : operations) {
            // Set before the operation is added, since a running queue may start and end it at
            // once and the end would then go uncounted.
            op->setCompletionBlock([ended, count] {
                std::lock_guard lock(ended->first);
                ++*count;
                ended->second.notify_all();
            });
            queue->addOperation(op);
        }
        if (beforeStart) {
            beforeStart(*queue);
            queue->setSuspended(false);
        }
        std::unique_lock lock(ended->first);
        // The count is compared under the lock, so an operation that ended before the wait began
        // is not missed. An empty list is satisfied at once, as 0 equals 0.
        if (ended->second.wait_for(lock, std::chrono::seconds(90),
                                   [&] { return *count == operations.size(); }))
            return ::testing::AssertionSuccess();
        // Still under the lock, so the number in the message is consistent with the one that
        // failed the wait.
        return ::testing::AssertionFailure() << *count << " of " << operations.size() << " operations ended";
    }

    static std::optional<MediaItem> stored(const FileSource& fileSource, const std::string& path) {
        // A failed fetch and a missing row both come back as none, but the failed fetch also fails
        // the test, so a caller that expects no item cannot pass because of a store error.
        auto found = LocalDBManager::shared().fetchMediaItemAtPath(fileSource.id, path);
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : std::nullopt;
    }

    // The requests of an endpoint for one file (its "file_name", or a hash lookup's hash).
    std::vector<ScrapperProxyFake::Request> requestsFor(const std::string& endpoint,
                                                        const std::string& file) {
        // The caller picks the value to match: the file name for a name road, the hash for
        // scrape/hash. A field the request did not carry is none and equals no string.
        std::vector<ScrapperProxyFake::Request> found;
        for (auto& request : proxy.requests(endpoint))
            if (request.item("file_name") == file || request.item("content_hash") == file)
                found.push_back(request);
        return found;
    }
    // Every scrape request about the file, by its name or (when given) its hash.
    size_t anyRequestFor(const std::string& file, const std::string& hash = {}) {
        // Adds one per matching request, not per matching field: a movie request that carries both
        // the file's name and its hash counts as 1. The road test's "one road only" check depends
        // on this.
        size_t count = 0;
        for (const char* endpoint : {"scrape/movie", "scrape/tv", "scrape/hash"})
            for (auto& request : proxy.requests(endpoint))
                count += request.item("file_name") == file ||
                         (!hash.empty() && request.item("content_hash") == hash);
        return count;
    }

    // The URL the store handed to the item's thumbnail grab; none when no grab was queued.
    static std::optional<std::optional<URL>> thumbnailURL(const UUID& mediaItemID) {
        // The two layers of optional mean different things: an outer none says no grab was queued
        // for the item, an inner none says a grab was queued but was given no URL. This works
        // while the queue is suspended, since a grab that has run would have left it.
        for (const auto& op : thumbnails()->operations())
            if (auto grab = std::dynamic_pointer_cast<GetMediaThumbnailOperation>(op))
                if (grab->mediaItemId == mediaItemID) return grab->fileAccessURL;
        return std::nullopt;
    }

    // How often a drive's thumbnail link of the file was fetched, once the thumbnail saves
    // queued so far have run.
    size_t driveThumbnailFetches(const std::string& path) {
        CXUtils::saveCloudThumbnailQueue()->sync([] {});
        // No baseline is needed, because the fake belongs to this test and each file's path is
        // unique.
        return driveThumbnails.requestCount(thumbnailPath(path));
    }
    // Maps a file's path to its path on the thumbnail fake, with spaces turned to dashes so that
    // the link needs no escaping: "/Shows/Episode file 4.mkv" becomes
    // "/thumb/Shows/Episode-file-4.mkv". video() and driveThumbnailFetches() must both go through
    // it, or the count would be taken for another path.
    static std::string thumbnailPath(std::string path) {
        for (auto& c : path)
            if (c == ' ') c = '-';
        return "/thumb" + path;
    }

    bool logged(const std::string& text) {
        // Lines may still be waiting in the logger, so they are pushed out to systemLog before the
        // search.
        CXLogger::flush();
        for (const auto& line : systemLog->lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    // Finished files since SetUp, not since the last call. Tests that run several cases take it
    // before and after each one and compare the difference with 1.
    int64_t finishedSince() const {
        return MediaScrapper::shared().finishedFileCount.load() - finishedBefore;
    }

    // An episode file of the source, as an earlier scrape stored it, before its numbers and show.
    static MediaItem storedEpisode(const FileSource& fileSource) {
        MediaItem episode;
        episode.fileSourceID = fileSource.id;
        episode.fileSourceProviderID = fileSource.providerId;
        episode.fileSourceProviderType = fileSource.providerType;
        episode.path = "/stored/" + unique("episode") + ".mkv";
        episode.realPath = episode.path;
        // "/stored/" is 8 characters long, so "/stored/episode 5.mkv" leaves "episode 5.mkv".
        // Changing the folder above means changing this number.
        episode.fileName = episode.path.substr(8);
        episode.type = MediaType::TV;
        return episode;
    }

    // A stored episode of a show of its own TMDB id, without artwork, as an earlier scrape left it.
    MediaItemTVInfo storeShow(const FileSource& fileSource, const std::string& title, int64_t year,
                              int64_t season, bool relatedByID) {
        // Raised before use, so the first show gets 7100001. The range is apart from the ids 949
        // and 1396 that the proxy's records carry and from the 7300000 range of the whole-show
        // test, so a show found by id is the one stored here.
        static std::atomic<int64_t> nextID{7'100'000};
        MediaItemTVInfo show;
        show.tmdbID = ++nextID;
        // The show always has a name, while the episode below keeps the empty search title. That
        // way the empty-title case tests the look-up key and not a nameless show.
        show.name = title.empty() ? std::string("Untitled show") : title;
        show.overview = "Stored before";
        MediaItem episode = storedEpisode(fileSource);
        episode.tmdbSearchTitle = title;
        episode.tmdbSearchYear = year;
        episode.seasonNumber = season;
        episode.episodeNumber = 1;
        // Set just for the cases that look up by TMDB id; without it the episode can be matched by
        // its search title, year and season alone.
        if (relatedByID) episode.relatedTmdbTVID = show.tmdbID;
        auto tile = LocalDBManager::shared().saveNewMediaItem(episode, show, std::nullopt, true);
        EXPECT_TRUE(tile.ok() && *tile);
        // The row's id is known after the save and not before, so the episode is read back and its
        // show id copied into the returned value. The reuse test compares against that id to tell
        // the stored row from a copy.
        auto again = stored(fileSource, episode.path);
        EXPECT_TRUE(again && again->tvInfoId);
        if (again && again->tvInfoId) show.id = *again->tvInfoId;
        return show;
    }

    ScrapperProxyFake& proxy = sharedScrapperProxy();
    // A fresh server for each test, unlike the proxy above, so its request counts start at zero.
    HttpFake driveThumbnails;
    std::string folder;
    // Shared with the logger, which is given it in SetUp.
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    unsigned logLevel = 0;
    NotificationToken changedToken;
    std::atomic<int> changed{0};
    int64_t finishedBefore = 0;
};

// ---- Show reuse --------------------------------------------------------------------------

struct ReuseCase {
    const char* what;
    // The stored show's episode: its search title, year and season, and whether it names the
    // show's TMDB id as its related show.
    std::string storedTitle;
    // -1 stands for "no year" on the stored side, where the field is a plain number; the new file
    // says the same with none.
    int64_t storedYear;
    int64_t storedSeason;
    bool storedRelated;
    // The new file: its title (the stored one when "="), numbers, and whether it names the
    // stored show's TMDB id.
    std::optional<std::string> title;
    // Episode -1 is a present number here and not an absent one, and one case depends on that
    // difference.
    std::optional<int64_t> year, season, episode;
    bool byTmdbID;
    // Reused with this season; else the request it makes (none: nothing is asked).
    bool reused;
    // Read when `reused` is true; the other rows leave it 0.
    int64_t reusedSeason;
    const char* endpoint;
};

// Each case stores one show with one episode, then scrapes a new file that does or does not fit
// it. The proxy is set to answer "no match", so the two outcomes cannot be mixed up: a reuse ends
// as TV with the stored show, a request ends as a plain Video.
TEST_F(MediaMetadataOperationTest, AStoredShowOfTheSeasonTakesTheEpisodeWithoutARequest) {
    const std::optional<int64_t> none;
    // Read a row as stored title, year, season and relation, then the new file's title, year,
    // season, episode and id, then the outcome. In the first row the show is stored as 2008,
    // season 1; the file has episode 3 and no season, so it must be found under season 1 and
    // stored as season 1, episode 3.
    const ReuseCase cases[] = {
        {"an episode without season looks up season 1", "T", 2008, 1, false, "=", 2008, none, 3, false, true,
         1, nullptr},
        {"a TMDB id looks up by related show even with an empty title", "Other", -1, 1, true, "", none, 1, 2,
         true, true, 1, nullptr},
        {"a TMDB id and the stored season 2", "T", -1, 2, true, "=", none, 2, 4, true, true, 2, nullptr},
        {"season 3 of a title stored for season 2 asks the proxy", "T", 2008, 2, false, "=", 2008, 3, 1,
         false, false, 0, "scrape/tv"},
        {"season 3 of a TMDB id stored for season 2 asks the proxy", "T", -1, 2, true, "=", none, 3, 1, true,
         false, 0, "scrape/tv"},
        {"episode -1 skips the reuse and still asks for a show", "T", 2008, 1, false, "=", 2008, 1, -1, false,
         false, 0, "scrape/tv"},
        {"an absent year looks up year -1, not any year", "T", 2008, 1, false, "=", none, 1, 2, false, false,
         0, "scrape/tv"},
        {"an empty title without TMDB id is no look-up and no name", "", -1, 1, false, "", none, 1, 2, false,
         false, 0, nullptr},
    };
    // A drive source: a reused show must not fetch the drive's thumbnail, the other outcomes
    // (no artwork) do.
    auto box = source(Kind::Dropbox);
    // The cases share one source but each has its own show title and file name, so a show stored
    // by an earlier row cannot serve a later one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty title stays empty; a unique suffix would turn it into a real title and defeat
        // the case.
        std::string title = c.storedTitle.empty() ? "" : unique(c.storedTitle);
        auto show = storeShow(box, title, c.storedYear, c.storedSeason, c.storedRelated);
        std::string fileName = unique("Episode file");
        std::string path = "/Shows/" + fileName + ".mkv";
        proxy.serveFile("scrape/tv", fileName, ScrapperProxyFake::noMatch());
        // "=" is replaced by the title just made unique, while an empty or absent title passes
        // through unchanged. The id is the one storeShow() drew for this row.
        Name name{c.title && *c.title == "=" ? std::optional<std::string>(title) : c.title, c.year, c.season,
                  c.episode, c.byTmdbID ? std::optional<int64_t>(show.tmdbID) : std::nullopt};
        // Both baselines are taken after storeShow(), so that what follows measures the one
        // operation and not the preparation.
        int before = changed.load();
        int64_t finished = finishedSince();
        ASSERT_TRUE(run({operation(video(path, std::nullopt, true), analysis(fileName, name), box)}));
        EXPECT_EQ(finishedSince() - finished, 1);
        EXPECT_EQ(changed.load() - before, 1);

        auto item = stored(box, path);
        ASSERT_TRUE(item);
        if (c.reused) {
            EXPECT_EQ(anyRequestFor(fileName), 0u);
            EXPECT_EQ(item->type, MediaType::TV);
            EXPECT_EQ(item->seasonNumber, c.reusedSeason);
            EXPECT_EQ(item->episodeNumber, *c.episode);
            EXPECT_EQ(item->tvInfoTmdbId, show.tmdbID);
            EXPECT_EQ(item->relatedTmdbTVID, show.tmdbID);
            // The TMDB id alone would also match a second row for the same show; the row's own id
            // would not.
            EXPECT_EQ(item->tvInfoId, show.id) << "the stored show, not a copy";
            EXPECT_EQ(item->tvInfoName, show.name);
            EXPECT_FALSE(thumbnailURL(item->id)) << "no thumbnail URL";
            EXPECT_EQ(driveThumbnailFetches(path), 0u) << "no drive thumbnail for a reused show";
        } else {
            EXPECT_EQ(item->type, MediaType::Video);
            // Holds for an item without a show as well, since none differs from a number.
            EXPECT_NE(item->tvInfoTmdbId, std::optional<int64_t>(show.tmdbID));
            if (c.endpoint)
                EXPECT_EQ(requestsFor(c.endpoint, fileName).size(), 1u);
            else
                EXPECT_EQ(anyRequestFor(fileName), 0u);
            EXPECT_EQ(driveThumbnailFetches(path), 1u)
                << "an item without artwork takes the drive's thumbnail";
        }
    }
}

// What a show's whole record holds besides its own fields, as text: a reuse that wrote its
// lighter read back would lose or duplicate some of it.
std::string relationsOf(const MediaItemTVInfo& show) {
    // Written as text so that a loss, a doubling or a changed order shows up readably in one
    // comparison. Season 1 with two episodes and a guest gives "S1[E1x1;E1x2;c:Guest 1;]". An
    // absent list reads like an empty one, and an absent name as "?".
    std::string text;
    for (const auto& season : show.seasonInfoList.value_or(std::vector<MediaItemTVSeasonInfo>{})) {
        text += "S" + std::to_string(season.seasonNumber) + "[";
        for (const auto& episode : season.episodeInfoList.value_or(std::vector<MediaItemTVEpisodeInfo>{}))
            text += episode.name.value_or("?") + ";";
        for (const auto& credit : season.creditInfoList.value_or(std::vector<MediaItemCreditInfo>{}))
            text += "c:" + credit.name.value_or("?") + ";";
        text += "]";
    }
    // Genres and the show's own credits follow the closing bracket of the last season, so a credit
    // that moved from the show to a season changes the text.
    for (const auto& genre : show.genresInfoList.value_or(std::vector<MediaItemGenresInfo>{}))
        text += " g:" + genre.name.value_or("?");
    for (const auto& credit : show.creditInfoList.value_or(std::vector<MediaItemCreditInfo>{}))
        text += " c:" + credit.name.value_or("?");
    return text;
}

// Stores a show with its full set of relations, lets two new files reuse it, and after each one
// reads the record back and compares it with the first reading.
TEST_F(MediaMetadataOperationTest, AReusedShowKeepsItsSeasonsGenresAndCreditsAndHandsItsOwnFieldsOn) {
    auto box = source(Kind::Local);
    static std::atomic<int64_t> nextID{7'300'000};
    // The credit id is built from the name, so "Lead", "Guest 1" and "Guest 2" are three different
    // credits to the store.
    auto credit = [](const std::string& name) {
        MediaItemCreditInfo c;
        c.name = name;
        c.tmdbCreditID = "credit-" + name;
        return c;
    };
    MediaItemTVInfo show;
    show.tmdbID = ++nextID;
    show.name = unique("Whole show");
    show.overview = "Its overview";
    show.posterImage = URL::string("https://images.example/poster.jpg");
    show.backdropImage = URL::string("https://images.example/backdrop.jpg");
    MediaItemGenresInfo drama;
    drama.name = "Drama";
    drama.tmdbID = 18;
    show.genresInfoList = std::vector<MediaItemGenresInfo>{drama};
    show.creditInfoList = std::vector<MediaItemCreditInfo>{credit("Lead")};
    std::vector<MediaItemTVSeasonInfo> seasons;
    // Two seasons of two episodes each. The ids come from one counter: the show takes 7300001,
    // season 1 takes 7300002 and its episodes the next two, then season 2 takes 7300005, so no two
    // records share an id.
    for (int64_t number : {1, 2}) {
        MediaItemTVSeasonInfo season;
        season.seasonNumber = number;
        season.tmdbID = ++nextID;
        season.creditInfoList = std::vector<MediaItemCreditInfo>{credit("Guest " + std::to_string(number))};
        std::vector<MediaItemTVEpisodeInfo> episodes;
        for (int64_t e : {1, 2}) {
            MediaItemTVEpisodeInfo episode;
            episode.episodeNumber = e;
            episode.tmdbID = ++nextID;
            episode.name = "E" + std::to_string(number) + "x" + std::to_string(e);
            episodes.push_back(episode);
        }
        season.episodeInfoList = episodes;
        seasons.push_back(season);
    }
    show.seasonInfoList = seasons;
    // The episode that ties the show to the source. It names the show's TMDB id and has no search
    // title, so the later files must find the show by id.
    MediaItem first = storedEpisode(box);
    first.seasonNumber = 1;
    first.episodeNumber = 1;
    first.relatedTmdbTVID = show.tmdbID;
    auto saved = LocalDBManager::shared().saveNewMediaItem(first, show, std::nullopt, true);
    ASSERT_TRUE(saved.ok() && *saved);
    // The reading that the later ones are compared with, through the look-up by TMDB id and
    // season.
    auto before = LocalDBManager::shared().fetchTVInfoRelatedTmdbTVID(show.tmdbID, 1);
    ASSERT_TRUE(before.ok() && *before);
    const std::string relations = relationsOf(**before);
    // The exact text is checked first. Otherwise a store that had kept none of the relations would
    // give two empty texts below, and they would agree.
    ASSERT_EQ(relations, "S1[E1x1;E1x2;c:Guest 1;]S2[E2x1;E2x2;c:Guest 2;] g:Drama c:Lead");

    // Two later episodes of the first season, each by the show's TMDB id: the second reuses a
    // show whose record the first reuse already wrote to.
    for (int64_t episode : {2, 3}) {
        SCOPED_TRACE("episode " + std::to_string(episode));
        std::string fileName = unique("Reusing episode");
        std::string path = "/Shows/" + fileName + ".mkv";
        proxy.serveFile("scrape/tv", fileName, ScrapperProxyFake::noMatch());
        // Title and year are absent, which leaves the id, season 1 and the episode number as the
        // whole key. Episode 3 is not in the stored season's list of two, and the comparison below
        // also demands that the reuse does not add it.
        Name name{std::nullopt, std::nullopt, 1, episode, show.tmdbID};
        ASSERT_TRUE(run({operation(video(path, std::nullopt, true), analysis(fileName, name), box)}));
        EXPECT_EQ(anyRequestFor(fileName), 0u) << "the stored show served";
        auto item = stored(box, path);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->tvInfoId, (*before)->id) << "the stored show's row, not a copy";
        EXPECT_EQ(item->tvInfoName, show.name);
        // These fields have to be copied from the stored show, as the proxy was not asked and
        // could not have supplied them.
        EXPECT_EQ(item->tvInfoOverview, show.overview);
        EXPECT_EQ(item->tvInfoPosterImage, show.posterImage);
        EXPECT_EQ(item->tvInfoBackdropImage, show.backdropImage);

        // Read again after each episode, so a failure tells whether the first or the second reuse
        // damaged the record.
        auto after = LocalDBManager::shared().fetchTVInfoRelatedTmdbTVID(show.tmdbID, 1);
        ASSERT_TRUE(after.ok() && *after);
        EXPECT_EQ((*after)->id, (*before)->id);
        EXPECT_EQ(relationsOf(**after), relations) << "no season, episode, genre or credit lost or doubled";
    }
}

// ---- Name and hash roads by drive kind ----------------------------------------------------

struct RoadCase {
    const char* what;
    Kind kind;
    // Three forms: "#" is replaced by a unique hash, an empty string is passed on as an empty
    // hash, and none leaves the file without one.
    std::optional<std::string> hash;         // "#": a hash of its own
    std::optional<Name> name;                // none: the analysis found nothing
    const char* endpoint;                    // none: nothing is asked
    std::optional<std::string> providerType; // the "provider_type" sent; none: no hash sent
    MediaType stored;
};

// Every row runs one file of one drive and checks three things together: which endpoint was asked,
// which hash fields went with the request, and what was stored in the end.
TEST_F(MediaMetadataOperationTest, TheDrivesHashGoesWithTheNameOrAloneWhenTheNameIsRefused) {
    const Name movie{"Heat", 1995, std::nullopt, std::nullopt, std::nullopt};
    const Name episode{"Breaking Bad", std::nullopt, 1, 2, std::nullopt};
    // A title that is not good enough to search by. The loop below keeps it exactly as written,
    // because a suffix would make it a different title.
    const Name refused{"sample", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // The AliyunDrive row guards the value 0: its code must arrive as the text "0", and a check
    // that took 0 for "no type" would drop it. The two drives whose hash is never sent appear once
    // with an accepted name and once with a refused one, where no road is left.
    const RoadCase cases[] = {
        {"Dropbox, refused name: the hash alone", Kind::Dropbox, "#", refused, "scrape/hash", "2",
         MediaType::Movie},
        {"Dropbox, no analysis: the hash alone", Kind::Dropbox, "#", std::nullopt, "scrape/hash", "2",
         MediaType::Movie},
        {"AliyunDrive's code 0 is sent too", Kind::AliyunDrive, "#", refused, "scrape/hash", "0",
         MediaType::Movie},
        {"Dropbox, accepted movie name carries the hash", Kind::Dropbox, "#", movie, "scrape/movie", "2",
         MediaType::Movie},
        {"Dropbox, accepted episode name carries the hash", Kind::Dropbox, "#", episode, "scrape/tv", "2",
         MediaType::TV},
        {"Drive189 never sends its hash", Kind::Drive189, "#", movie, "scrape/movie", std::nullopt,
         MediaType::Movie},
        {"Drive189 with a refused name asks nothing", Kind::Drive189, "#", refused, nullptr, std::nullopt,
         MediaType::Video},
        {"Premiumize never sends its hash", Kind::Premiumize, "#", episode, "scrape/tv", std::nullopt,
         MediaType::TV},
        {"Premiumize with a refused name asks nothing", Kind::Premiumize, "#", refused, nullptr, std::nullopt,
         MediaType::Video},
        {"an empty Dropbox hash is no hash", Kind::Dropbox, "", movie, "scrape/movie", std::nullopt,
         MediaType::Movie},
        {"an empty Dropbox hash and a refused name ask nothing", Kind::Dropbox, "", refused, nullptr,
         std::nullopt, MediaType::Video},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto drive = source(c.kind);
        std::string fileName = unique("Road file");
        // An empty or absent hash becomes an empty string, which anyRequestFor() takes as "match
        // by name alone".
        std::string hash = c.hash && *c.hash == "#" ? unique("hash") : c.hash.value_or("");
        std::string path = "/Videos/" + fileName + ".mkv";
        // Every answer carries a record, so the drive's provider is never asked for a link.
        proxy.serveFile("scrape/movie", fileName, ScrapperProxyFake::movieMatch());
        // All three endpoints have an answer ready, so a request on the wrong road would succeed
        // quietly; the request counts below are what reveal it.
        proxy.serveFile("scrape/tv", fileName, ScrapperProxyFake::showMatch());
        proxy.serveFile("scrape/hash", hash, ScrapperProxyFake::hashHintMovie());
        std::optional<FileNameExtractedMediaInfo> info;
        if (c.name) {
            // A title of its own, so that no episode stored before takes the file.
            Name name = *c.name;
            // The refused title is left alone, the accepted ones get a suffix: "Breaking Bad"
            // becomes something like "Breaking Bad 12".
            if (name.title != refused.title) name.title = unique(*name.title);
            info = analysis(fileName, name);
        }
        int64_t finished = finishedSince();
        ASSERT_TRUE(run(
            {operation(video(path, c.hash ? std::optional<std::string>(hash) : std::nullopt), info, drive)}));
        EXPECT_EQ(finishedSince() - finished, 1);

        // A lookup by hash is found by its hash, a request by name by the file name.
        std::string key = c.endpoint && std::string(c.endpoint) == "scrape/hash" ? hash : fileName;
        if (!c.endpoint) {
            EXPECT_EQ(anyRequestFor(fileName, hash), 0u);
        } else {
            auto sent = requestsFor(c.endpoint, key);
            ASSERT_EQ(sent.size(), 1u);
            // Both sides are optional, so a row with none demands that the field is missing from
            // the request, not merely empty.
            EXPECT_EQ(sent[0].item("provider_type"), c.providerType);
            EXPECT_EQ(sent[0].item("content_hash"),
                      c.providerType ? std::optional<std::string>(hash) : std::nullopt);
            EXPECT_EQ(anyRequestFor(fileName, hash), 1u) << "one road only";
        }
        auto item = stored(drive, path);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, c.stored);
        // The movie record and the record behind the hash carry the same id, 949, so one check
        // covers both roads.
        if (c.stored == MediaType::Movie) {
            ASSERT_TRUE(item->movieInfo);
            EXPECT_EQ(item->movieInfo->tmdbID, 949);
        }
        if (c.stored == MediaType::TV) EXPECT_EQ(item->tvInfoTmdbId, 1396);
        EXPECT_FALSE(item->isScrapedFailed.value_or(false));
    }
}

// ---- Thumbnail source ---------------------------------------------------------------------

TEST_F(MediaMetadataOperationTest, AnItemWithoutRecordTakesItsAccessURLAsThumbnailExceptOnAliyun) {
    SmbPeer::require();
    SmbPeer::isolateHome();
    auto smb = SMBFileProvider::make(*URL::string(SmbPeer::url()),
                                     URLCredential(SmbPeer::user(), SmbPeer::password()));
    ASSERT_TRUE(smb);
    {
        std::mutex mutex;
        std::condition_variable done;
        // Three states: no answer yet, refused, connected. The wait ends on either answer, and the
        // check after it tells the two apart.
        std::optional<bool> connected;
        smb->connectShare("media", [&](bool ok, std::optional<NSError>) {
            std::lock_guard lock(mutex);
            connected = ok;
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return connected.has_value(); }));
        ASSERT_TRUE(*connected);
    }
    auto localRoot = folder + "/Local";
    // The folder has to exist before the cases write their files, since opening an output stream
    // does not create directories.
    FileManager::defaultManager().createDirectory(localRoot + "/Movies", true);
    auto local = LocalFileProvider::make(URL::fileURLWithPath(localRoot, true));
    ASSERT_TRUE(local);
    // The drive lists a download link, so asking it for the access URL would give one.
    auto aliyun = AliyunDriveFileProvider::make(URLCredential(std::string("user"), std::string("token")));

    struct Case {
        const char* what;
        Kind kind;
        bool matched;
        bool thumbnail; // a grab with the file's access URL
        // Not the same as `thumbnail`: a matched file on a Local source gets a grab with its URL
        // but no such log line.
        bool logsThumbnail;
    };
    // Matched and unmatched files are set against three kinds of source. SMB shows the ordinary
    // rule, the URL standing in when there is no record; AliyunDrive shows the exception without a
    // URL, and Local the one that keeps it even with a record.
    const Case cases[] = {
        {"unmatched on SMB", Kind::SMB, false, true, true},
        {"matched on SMB: the record's artwork, no URL asked", Kind::SMB, true, false, false},
        {"unmatched on AliyunDrive: never asked", Kind::AliyunDrive, false, false, false},
        {"matched on a Local source: still the file's URL", Kind::Local, true, true, false},
        {"unmatched on a Local source", Kind::Local, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto fileSource = source(c.kind);
        std::string fileName = unique("Thumb file");
        std::string path = "/Movies/" + fileName + ".mkv";
        std::shared_ptr<FileObject> file;
        std::shared_ptr<FileProviderBasic> provider;
        if (c.kind == Kind::Local) {
            // The stream is a temporary, so the file is written and closed by the end of this
            // statement. Its content does not matter, as the grabs stay suspended.
            std::ofstream(localRoot + path) << "not a video";
            file = LocalFileObject::make(URL::fileURLWithPath(localRoot + path), path);
            ASSERT_TRUE(file);
            file->setIsLocalFile(true);
            file->setIsVideo(true);
            provider = *local;
        } else {
            // Made without fromCloud, so there is no drive thumbnail link that could serve instead
            // of the access URL.
            file = video(path);
            if (c.kind == Kind::AliyunDrive) {
                // The link is never fetched. It has to be there so that a missing grab cannot be
                // put down to a file without any URL to offer.
                file->setDownloadURL(std::string("https://127.0.0.1:9/aliyun/file.mkv"));
                provider = aliyun;
            } else {
                provider = smb;
            }
        }
        // What the provider would give as the file's access URL.
        std::optional<URL> expectedURL = c.kind == Kind::Local ? (*local)->url(path)
                                         : c.kind == Kind::SMB ? smb->streamURL(path)
                                                               : URL::string(*file->downloadURL());
        // Makes sure there was a URL to hand over, so the rows that expect no grab do not pass for
        // lack of one.
        ASSERT_TRUE(expectedURL);
        proxy.serveFile("scrape/movie", fileName,
                        c.matched ? ScrapperProxyFake::movieMatch() : ScrapperProxyFake::noMatch());
        // Title and year without season or episode, so the analysis says Movie and the request
        // goes to scrape/movie.
        ASSERT_TRUE(run({operation(file, analysis(fileName, {"Heat", 1995}), fileSource, provider)}));

        // A Local item is stored under its absolute path on disk, the others under the path within
        // the source.
        std::string storedPath = c.kind == Kind::Local ? expectedURL->path() : path;
        auto item = stored(fileSource, storedPath);
        ASSERT_TRUE(item) << storedPath;
        EXPECT_EQ(item->type, c.matched ? MediaType::Movie : MediaType::Video);
        auto grab = thumbnailURL(item->id);
        if (c.thumbnail) {
            ASSERT_TRUE(grab);
            // The inner optional is compared too, so a grab that was queued without a URL fails
            // here.
            EXPECT_EQ(*grab, expectedURL);
        } else {
            EXPECT_FALSE(grab);
        }
        // The space after the kind makes it match as a whole word and not as the beginning of a
        // longer one.
        EXPECT_EQ(logged("get Thumbnail with " + fileName + " and file provider " + rawValue(c.kind) + " "),
                  c.logsThumbnail);
    }
}

// A Local provider that notes on which threads the file's URL was asked for.
class ThreadNotingLocalProvider : public LocalFileProvider {
public:
    // Public and built straight on the base's constructor, so that make_shared can create this
    // class; LocalFileProvider::make would give a plain Local provider without the counters.
    explicit ThreadNotingLocalProvider(URL root) : LocalFileProvider(PrivateKey(), std::move(root)) {}
    // Counts the call and then answers as the base does, so the operation sees an ordinary
    // provider.
    URL url(const std::string& path) const override {
        (DispatchQueue::isMainThread() ? onMain : offMain)++;
        return LocalFileProvider::url(path);
    }
    // Mutable because url() is const, atomic because it may be called from different threads.
    mutable std::atomic<int> onMain{0}, offMain{0};
};

// The file is matched and on a Local source, a combination for which the access URL is still
// asked, so exactly one call must be seen and the question is just where it ran.
TEST_F(MediaMetadataOperationTest, AnOperationStartedOnTheMainQueueAsksForTheAccessURLOffIt) {
    auto root = folder + "/Local";
    FileManager::defaultManager().createDirectory(root + "/Movies", true);
    auto provider = std::make_shared<ThreadNotingLocalProvider>(URL::fileURLWithPath(root, true));
    auto fileSource = source(Kind::Local);
    std::string fileName = unique("Main queue file");
    std::string path = "/Movies/" + fileName + ".mkv";
    std::ofstream(root + path) << "not a video";
    auto file = LocalFileObject::make(URL::fileURLWithPath(root + path), path);
    ASSERT_TRUE(file);
    file->setIsLocalFile(true);
    proxy.serveFile("scrape/movie", fileName, ScrapperProxyFake::movieMatch());
    auto op = operation(file, analysis(fileName, {"Heat", 1995}), fileSource, provider);
    OperationQueue::main()->addOperation(op);
    // run() would block this thread on a condition variable; here the main loop has to keep
    // turning, or the operation on the main queue would never start.
    ASSERT_TRUE(MainLoop::runUntil([&] { return op->isFinished(); }, 90));
    // Both counts are needed: zero on the main thread would also hold if the URL had not been
    // asked for at all.
    EXPECT_EQ(provider->onMain.load(), 0);
    EXPECT_EQ(provider->offMain.load(), 1);
    auto item = stored(fileSource, root + path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, MediaType::Movie);
}

// ---- Outcomes -------------------------------------------------------------------------------

TEST_F(MediaMetadataOperationTest, EveryOutcomeIsCountedOnceAndStoresWhatTheProxyAnswered) {
    struct Case {
        const char* what;
        // The first two describe the source as the store knows it when the operation runs; the
        // third cancels the operation while its queue is still suspended.
        bool enabled, storedSource, cancelInQueue;
        std::optional<ScrapperProxyFake::Response> answer;
        // `failed` has a meaning for stored items; a row that stores nothing stops before it is
        // checked.
        bool stores, failed;
    };
    // The first three rows have a matching movie ready at the proxy, so an operation that went on
    // regardless would store a Movie and be noticed. The last three are all stored as Video and
    // differ in the failed mark: a real "no match" is not a failure, a 500 or an unreadable answer
    // is.
    const Case cases[] = {
        {"a source disabled since the scan", false, true, false, ScrapperProxyFake::movieMatch(), false,
         false},
        {"a source deleted since the scan", true, false, false, ScrapperProxyFake::movieMatch(), false,
         false},
        {"cancelled while waiting in its queue", true, true, true, ScrapperProxyFake::movieMatch(), false,
         false},
        {"the proxy's failure (500)", true, true, false, ScrapperProxyFake::failed(), true, true},
        {"no match", true, true, false, ScrapperProxyFake::noMatch(), true, false},
        {"an answer that is no JSON", true, true, false,
         ScrapperProxyFake::Response::text("<html>502 Bad Gateway</html>", 502), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto smb = source(Kind::SMB, c.enabled, c.storedSource);
        std::string fileName = unique("Outcome file");
        std::string path = "/Movies/" + fileName + ".mkv";
        if (c.answer) proxy.serveFile("scrape/movie", fileName, *c.answer);
        auto op = operation(video(path), analysis(fileName, {"Heat", 1995}), smb);
        int before = changed.load();
        int64_t finished = finishedSince();
        // Left empty for the other rows, in which case run() does not suspend the queue at all.
        std::function<void(OperationQueue&)> cancel;
        if (c.cancelInQueue) cancel = [op](OperationQueue&) { op->cancel(); };
        ASSERT_TRUE(run({op}, 1, cancel));
        // Holds for the skipped and the cancelled rows too: a file that ended without an item
        // still has to be counted, and no more than once.
        EXPECT_EQ(finishedSince() - finished, 1);
        EXPECT_EQ(changed.load() - before, 1);
        EXPECT_TRUE(op->isFinished());
        EXPECT_FALSE(op->isExecuting());

        auto item = stored(smb, path);
        EXPECT_EQ(item.has_value(), c.stores);
        if (!c.stores) {
            EXPECT_EQ(anyRequestFor(fileName), 0u) << "nothing is asked for a file that is not stored";
            continue;
        }
        ASSERT_TRUE(item);
        EXPECT_EQ(item->type, MediaType::Video);
        // An absent mark counts as not failed, so the "no match" row accepts either.
        EXPECT_EQ(item->isScrapedFailed.value_or(false), c.failed);
    }
}

// The proxy holds the answer back, which gives the test a moment in which the request is out and
// the operation cannot have ended. It looks at the state there, then lets the answer go.
TEST_F(MediaMetadataOperationTest, ASlowAnswerKeepsTheOperationRunningUntilItComes) {
    auto smb = source(Kind::SMB);
    std::string fileName = unique("Slow file");
    std::string path = "/Movies/" + fileName + ".mkv";
    proxy.serveFile("scrape/movie", fileName, ScrapperProxyFake::slow(ScrapperProxyFake::movieMatch()));
    auto op = operation(video(path), analysis(fileName, {"Heat", 1995}), smb);
    // A queue of its own in place of run(), which would not return before the operation had ended.
    auto queue = OperationQueue::make("metadata-slow");
    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    op->setCompletionBlock([&] {
        std::lock_guard lock(mutex);
        ended = true;
        done.notify_all();
    });
    int64_t finished = finishedSince();
    // The proxy is shared and may already hold movie requests from other tests, so the wait is for
    // one more than there are now.
    size_t sentBefore = proxy.requests("scrape/movie").size();
    queue->addOperation(op);
    ASSERT_TRUE(proxy.waitForRequests("scrape/movie", sentBefore + 1));
    // The extra request could in principle be another file's; this ties it to the slow one.
    ASSERT_EQ(requestsFor("scrape/movie", fileName).size(), 1u);
    EXPECT_TRUE(op->isExecuting()) << "the answer is still held";
    EXPECT_FALSE(stored(smb, path));
    // Together with the missing item above this shows that neither the store nor the count runs
    // ahead of the answer.
    EXPECT_EQ(finishedSince() - finished, 0);

    proxy.releaseStalled();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
    EXPECT_EQ(finishedSince() - finished, 1);
    auto item = stored(smb, path);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->type, MediaType::Movie);
}

// Three items are stored between two ticks, and the test then fires the tick by hand and looks at
// the notice it posts.
TEST_F(MediaMetadataOperationTest, TheTickAfterSeveralNewItemsCarriesTheLastOne) {
    auto smb = source(Kind::SMB);
    auto& scrapper = MediaScrapper::shared();
    // The scrapper is shared, so an item left waiting by an earlier test is published now, before
    // the observer is there to record it.
    scrapper.tryFireMediaItemUpdated(); // whatever waited before
    std::mutex mutex;
    std::vector<Notification> notices;
    auto token = NotificationCenter::defaultCenter()->addObserver(kMediaItemUpdated, nullptr, nullptr,
                                                                  [&](const Notification& notification) {
                                                                      // The list is filled by the observer's block and
                                                                      // read by the test, so both sides take the lock.
                                                                      std::lock_guard lock(mutex);
                                                                      notices.push_back(notification);
                                                                  });
    std::vector<std::string> paths;
    std::vector<std::shared_ptr<MediaMetadataOperation>> ops;
    for (int i = 0; i < 3; ++i) {
        std::string fileName = unique("Published file");
        paths.push_back("/Movies/" + fileName + ".mkv");
        proxy.serveFile("scrape/movie", fileName, ScrapperProxyFake::movieMatch());
        ops.push_back(operation(video(paths.back()), analysis(fileName, {"Heat", 1995}), smb));
    }
    // One at a time, so the items are stored in the order they were added and the last path
    // belongs to the newest item.
    ASSERT_TRUE(run(ops, 1));
    EXPECT_TRUE(scrapper.existUpdatedAction());
    scrapper.tryFireMediaItemUpdated();
    // The second call finds nothing waiting any more and must stay silent; a notice from it would
    // make the count below 2.
    scrapper.tryFireMediaItemUpdated();
    // The block refers to locals of this test, so it is removed before they go out of scope.
    NotificationCenter::defaultCenter()->removeObserver(token);

    std::lock_guard lock(mutex);
    ASSERT_EQ(notices.size(), 1u) << "one notice for the three items";
    auto value = notices[0].userInfo.find(kNewDisplayMediaItemKey);
    ASSERT_NE(value, notices[0].userInfo.end());
    // The pointer form of any_cast gives null for another type instead of throwing, so a wrong
    // payload fails the next check and does not end the test with an exception.
    auto* tile = std::any_cast<DisplayMediaItem>(&value->second);
    ASSERT_TRUE(tile);
    auto last = stored(smb, paths.back());
    ASSERT_TRUE(last);
    // Compared by the stored row's id, since all three items carry the same movie and could not be
    // told apart by title.
    EXPECT_EQ(tile->mediaItemID, last->id);
}

} // namespace
