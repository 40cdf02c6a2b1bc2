// Side files recorded and matched through the coordinator's queues against items in the real
// store: the linking rules (exact video names, season images by any case), the one-at-a-time
// queueing of a side file, the drain report, and hostile names and documents.
#include "ArdoFileProvider/Local/LocalFileObject.h"
#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/CXUtils.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/Foundation/SandboxPaths.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/LocalMovieInfoEntity.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVEpisodeInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSource.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/LocalScrapperOperations.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr auto kPatience = std::chrono::seconds(60);

// What the store holds for one item after matching.
struct Links {
    std::optional<std::string> show, season, movie, episode; // record names / numbers as text
    std::optional<UUID> showID, movieID;
    std::set<std::string> images; // side-file names
    int64_t seasonNumber = -1, episodeNumber = -1;
};

class SideFileMatching : public ::testing::Test {
protected:
    void SetUp() override {
        store = &LocalDBManager::shared();
        // Remote-style paths, so the tree reads as the examples do; the copies sit in Documents.
        source.name = "Share";
        source.path = "/";
        source.providerType = FileSourceProviderType::SMB;
        source.share = "media";
        store->managedContext()->performAndWait(
            [&] { store->managedContext()->insertNew<FileSourceEntity>()->fill(source); });
        ASSERT_TRUE(store->coreDataStack().saveContext());
        copies = CXUtils::documentsDirectory().path() + "/LocalScrapper/" + source.id.uuidString();
        observer = NotificationCenter::defaultCenter()->addObserver(
            kMediaItemUpdated, nullptr, nullptr, [this](const Notification& note) {
                if (note.object) return; // the debounce's posts carry an empty text
                std::lock_guard lock(mutex);
                ++drained;
                changed.notify_all();
            });
    }
    void TearDown() override { NotificationCenter::defaultCenter()->removeObserver(observer); }

    UUID item(const std::string& realPath, int64_t season = -1, int64_t episode = -1) {
        MediaItem m;
        m.id = UUID();
        m.path = realPath;
        m.realPath = realPath;
        m.fileName = fs::path(realPath).filename().string();
        m.fileSourceID = source.id;
        m.fileSourceProviderID = source.providerId;
        m.fileSourceProviderType = FileSourceProviderType::SMB;
        m.seasonNumber = season;
        m.episodeNumber = episode;
        auto saved = store->saveNewMediaItem(m, std::nullopt, std::nullopt, true);
        EXPECT_TRUE(saved && *saved) << realPath;
        paths[m.id] = realPath;
        return m.id;
    }

    // A side file as the recording leaves it: a local copy and an unmatched record.
    UUID sideFile(const std::string& realPath, const std::string& content = "") {
        auto local = copies + realPath;
        fs::create_directories(fs::path(local).parent_path());
        std::ofstream(local, std::ios::binary) << content;
        auto file =
            std::make_shared<FileObject>(std::nullopt, fs::path(realPath).filename().string(), realPath);
        file->setType(URLFileResourceType::regular);
        file->setRealPath(realPath);
        auto info = LocalScrapperFileInfo::make(*file, source);
        info.localPath = relativePathToDocuments(local);
        store->insertLocalScrapperFileInfo(info);
        return info.id;
    }

    // Runs the entry and waits for its drain report.
    void match() {
        int before;
        {
            std::lock_guard lock(mutex);
            before = drained;
        }
        MediaScrapper::shared().matchLocalScrapperInfoWithMediaItem(source.id);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return drained > before; }))
            << MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount() << " operations left";
        lock.unlock();
        // The report comes as the count reaches 0; the last operation is then gone.
        EXPECT_EQ(MediaScrapper::shared().matchLocalScrapperFilesQueue->operationCount(), 0u);
    }

    Links links(const UUID& id) {
        Links l;
        store->managedContext()->performAndWait([&] {
            auto row = store->fetchMediaItemEntity(id, false);
            ASSERT_TRUE(row && *row);
            auto& e = **row;
            if (auto v = e.localTVInfo()) l.show = v->name(), l.showID = v->id();
            if (auto v = e.localTVSeasonInfo()) l.season = std::to_string(v->seasonNumber());
            if (auto v = e.localMovieInfo()) l.movie = v->name(), l.movieID = v->id();
            if (auto v = e.localTVEpisodeInfo()) l.episode = v->name();
            for (const auto& image : e.localImagesList())
                l.images.insert(image->fileName().value_or(""));
            l.seasonNumber = e.seasonNumber();
            l.episodeNumber = e.episodeNumber();
        });
        return l;
    }
    bool matched(const UUID& sideFileID) {
        bool value = false;
        store->managedContext()->performAndWait([&] {
            auto row = store->fetchLocalScrapperFileInfoEntity(sideFileID);
            value = row && *row && (*row)->hasMatched();
        });
        return value;
    }

    LocalDBManager* store = nullptr;
    FileSource source;
    std::string copies;
    std::map<UUID, std::string> paths;
    NotificationToken observer;
    std::mutex mutex;
    std::condition_variable changed;
    int drained = 0;
};

const char* kShowNFO = "<tvshow><title>Show</title><uniqueid type=\"tmdb\">1399</uniqueid></tvshow>";
const char* kSeasonNFO = "<season><seasonnumber>1</seasonnumber><title>One</title></season>";
const char* kAlienNFO = "<movie><title>Alien</title><uniqueid type=\"tmdb\">348</uniqueid></movie>";
const char* kEpisodeNFO =
    "<episodedetails><season>1</season><episode>3</episode><title>Ep</title></episodedetails>";

TEST_F(SideFileMatching, EachSideFileIsLinkedToTheItemsItDescribes) {
    const std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> videos = {
        {"/TV/Show/Season 1/E01.mkv", {1, 1}},
        {"/TV/Show/Season 2/E01.mkv", {2, 1}},
        {"/TV/Show/E01.mkv", {1, 2}},
        {"/TV/Show/Extras/Deep/E01.mkv", {1, 4}},
        {"/TV/Show/Spinoff/E01.mkv", {1, 1}},
        {"/TV/Show 2/Season 1/E01.mkv", {1, 1}},
        {"/Movies/Alien.mkv", {-1, -1}},
        {"/Movies/alien 2.mkv", {-1, -1}},
        {"/Movies/Aliens.mkv", {-1, -1}},
        {"/Movies/ALIEN.mp4", {-1, -1}},
        {"/Movies/Alien/Director.mkv", {-1, -1}},
        {"/Movies/Alien/Extras/Making.mkv", {-1, -1}},
        {"/Movies/Alien/Extras/Deep/Clip.mkv", {-1, -1}},
        {"/Movies/Unknown.mkv", {-1, -1}},
        {"/Alien.mkv", {-1, -1}},
        {"/Alien 3.mkv", {-1, -1}},
        {"/Movies/Huge.mkv", {-1, -1}},
    };
    std::map<std::string, UUID> ids;
    for (const auto& [path, numbers] : videos)
        ids[path] = item(path, numbers.first, numbers.second);

    std::string huge = "<movie><title>Huge</title><plot>";
    huge.append(5 * 1024 * 1024, 'x');
    huge += "</plot></movie>";
    const std::map<std::string, std::string> sideFiles = {
        {"/TV/Show/tvshow.nfo", kShowNFO},
        {"/TV/Show/Spinoff/tvshow.nfo", "<tvshow><title>Spinoff</title></tvshow>"},
        {"/TV/Show/Season 1/season.nfo", kSeasonNFO},
        {"/TV/Show/Season 1/E01.nfo", kEpisodeNFO},
        {"/Movies/Alien.nfo", kAlienNFO},
        {"/Movies/Unknown.nfo", "<musicvideo><title>U</title></musicvideo>"},
        {"/Movies/Huge.nfo", huge},
        {"/Alien.nfo", kAlienNFO},
        {"/Movies/Alien/poster.jpg", ""},
        {"/TV/Show/season02-poster.jpg", ""},
        {"/TV/Show/Season02-fanart.jpg", ""},
        {"/TV/Show/season-specials-poster.jpg", ""},
        {"/Movies/Alien-fanart.jpg", ""},
    };
    std::map<std::string, UUID> side;
    for (const auto& [path, content] : sideFiles)
        side[path] = sideFile(path, content);
    match();

    struct Expect {
        std::string video;
        std::optional<std::string> show, season, movie, episode;
        std::set<std::string> images;
    };
    const std::vector<Expect> expected = {
        {"/TV/Show/Season 1/E01.mkv", "Show", "1", {}, "Ep", {"season-specials-poster.jpg"}},
        {"/TV/Show/Season 2/E01.mkv",
         "Show",
         {},
         {},
         {},
         {"season02-poster.jpg", "Season02-fanart.jpg", "season-specials-poster.jpg"}},
        // Beside the show's own side file, with no season folder between.
        {"/TV/Show/E01.mkv", "Show", {}, {}, {}, {"season-specials-poster.jpg"}},
        {"/TV/Show/Extras/Deep/E01.mkv", {}, {}, {}, {}, {}},
        // A subfolder with a tvshow.nfo of its own is that show, not the outer one.
        {"/TV/Show/Spinoff/E01.mkv", "Spinoff", {}, {}, {}, {"season-specials-poster.jpg"}},
        {"/TV/Show 2/Season 1/E01.mkv", {}, {}, {}, {}, {}},
        {"/Movies/Alien.mkv", {}, {}, "Alien", {}, {"Alien-fanart.jpg"}},
        {"/Movies/ALIEN.mp4", {}, {}, "Alien", {}, {"Alien-fanart.jpg"}},
        {"/Movies/alien 2.mkv", {}, {}, {}, {}, {}},
        {"/Movies/Aliens.mkv", {}, {}, {}, {}, {}},
        {"/Movies/Alien/Director.mkv", {}, {}, {}, {}, {"poster.jpg"}},
        {"/Movies/Alien/Extras/Making.mkv", {}, {}, {}, {}, {"poster.jpg"}},
        {"/Movies/Alien/Extras/Deep/Clip.mkv", {}, {}, {}, {}, {}},
        {"/Movies/Unknown.mkv", {}, {}, {}, {}, {}},
        {"/Movies/Huge.mkv", {}, {}, {}, {}, {}},
        {"/Alien.mkv", {}, {}, "Alien", {}, {}},
        {"/Alien 3.mkv", {}, {}, {}, {}, {}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.video);
        auto l = links(ids.at(e.video));
        EXPECT_EQ(l.show, e.show);
        EXPECT_EQ(l.season, e.season);
        EXPECT_EQ(l.movie, e.movie);
        EXPECT_EQ(l.episode, e.episode);
        EXPECT_EQ(l.images, e.images);
    }
    // One show record shared by its items; each movie item its own record.
    EXPECT_EQ(links(ids.at("/TV/Show/Season 1/E01.mkv")).showID,
              links(ids.at("/TV/Show/Season 2/E01.mkv")).showID);
    EXPECT_EQ(links(ids.at("/TV/Show/Season 1/E01.mkv")).showID, links(ids.at("/TV/Show/E01.mkv")).showID);
    EXPECT_NE(links(ids.at("/Movies/Alien.mkv")).movieID, links(ids.at("/Movies/ALIEN.mp4")).movieID);
    // The episode NFO's numbers went onto its item: episode 1 became 3, the season stayed.
    auto episode = links(ids.at("/TV/Show/Season 1/E01.mkv"));
    EXPECT_EQ(episode.seasonNumber, 1);
    EXPECT_EQ(episode.episodeNumber, 3);

    for (const auto& [path, id] : side) {
        const bool unmatched = path == "/Movies/Unknown.nfo" || path == "/Movies/Huge.nfo";
        EXPECT_EQ(matched(id), !unmatched) << path;
    }

    // A later run offers only what is still unmatched: an item added to a matched side file's
    // folder gets nothing, and the unknown NFO is tried again (and links nothing again).
    auto added = item("/Movies/Alien/New.mkv");
    match();
    EXPECT_TRUE(links(added).images.empty());
    EXPECT_FALSE(matched(side.at("/Movies/Unknown.nfo")));
}

TEST_F(SideFileMatching, ASideFileIsQueuedOnceWhileItsMatchingIsPendingAndACancelledOneDoesNothing) {
    auto movie = item("/Films/Heat.mkv");
    auto nfo = sideFile("/Films/Heat.nfo", "<movie><title>Heat</title></movie>");
    auto poster = sideFile("/Films/Heat-poster.jpg");
    auto& scrapper = MediaScrapper::shared();
    auto queue = scrapper.matchLocalScrapperFilesQueue;
    queue->setSuspended(true);
    scrapper.matchLocalScrapperInfoWithMediaItem(source.id);
    scrapper.matchLocalScrapperInfoWithMediaItem(source.id);
    EXPECT_EQ(queue->operationCount(), 2u) << "the second call queues neither side file again";
    EXPECT_TRUE(scrapper.hasQueueObserver(MediaScrapper::ObservedQueue::matchLocalScrapperFiles));
    for (const auto& operation : queue->operations()) {
        auto match = std::dynamic_pointer_cast<MatchLocalScrapperInfoOperation>(operation);
        ASSERT_TRUE(match);
        if (match->localScrapperFileInfo.id == poster) match->cancel();
    }
    {
        int before;
        {
            std::lock_guard lock(mutex);
            before = drained;
        }
        queue->setSuspended(false);
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return drained > before; }));
    }
    EXPECT_TRUE(matched(nfo));
    EXPECT_EQ(links(movie).movie, std::optional<std::string>("Heat"));
    EXPECT_FALSE(matched(poster)) << "cancelled while waiting: no work";
    EXPECT_TRUE(links(movie).images.empty());
    // Its claim ended with it: the next run queues the poster again and links it.
    EXPECT_FALSE(MatchLocalScrapperInfoOperation::isClaimed(poster));
    const auto firstMovie = links(movie).movieID;
    match();
    EXPECT_TRUE(matched(poster));
    EXPECT_EQ(links(movie).images, std::set<std::string>{"Heat-poster.jpg"});
    EXPECT_EQ(links(movie).movieID, firstMovie) << "the matched NFO was not linked again";
}

TEST_F(SideFileMatching, NothingPendingStillEndsTheRunInsteadOfWaitingForever) {
    // The queue is empty when the observation is installed: only a second look at the count
    // ends this run (and lets a later one install its own observation).
    match();
    EXPECT_FALSE(
        MediaScrapper::shared().hasQueueObserver(MediaScrapper::ObservedQueue::matchLocalScrapperFiles));
    auto movie = item("/Films/Ronin.mkv");
    auto nfo = sideFile("/Films/Ronin-poster.jpg");
    match();
    EXPECT_TRUE(matched(nfo));
    EXPECT_EQ(links(movie).images, std::set<std::string>{"Ronin-poster.jpg"});
}

} // namespace
