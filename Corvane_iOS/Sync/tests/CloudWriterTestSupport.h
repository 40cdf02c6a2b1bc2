/*
 * Gives tests a fixture that builds cloud records, runs them through the writers and reads back
 * the rows and notifications that result. A test usually makes records with cloudItem, movie or
 * episode, may put a local counterpart in place with store, then calls save or update, which block
 * until the batch completes, and inspects the row through stored. SetUp and TearDown also change
 * process-wide state: the sync engine, the scraper, the DNS cache, the language default and the
 * logger. Their steps therefore follow a fixed order, and notifications are collected under a
 * mutex because they can arrive on other threads.
 */
#pragma once
// The cloud media-item writers against a real library store in the test's container and the
// real proxy client talking to the loopback metadata-proxy fake: two file sources (one enabled,
// one disabled) known to the sync engine, answers made per movie and show season, the writers'
// notifications with the thread they came on, and the log.

#include "Corvane_iOS/App/Foundation/CXLogger.h"
#include "Corvane_iOS/App/Foundation/LocalLanguage.h"
#include "Corvane_iOS/App/Foundation/NotificationNames.h"
#include "Corvane_iOS/App/tests/TestSupport.h"
#include "Corvane_iOS/Database/FileSourceEntity.h"
#include "Corvane_iOS/Database/FileSourceProviderEntity.h"
#include "Corvane_iOS/Database/GenresInfoEntity.h"
#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Database/MediaInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/MovieCollectionInfoEntity.h"
#include "Corvane_iOS/Database/MovieInfoEntity.h"
#include "Corvane_iOS/Database/TVInfoEntity.h"
#include "Corvane_iOS/Database/TVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/tests/StoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/FileSourceProvider.h"
#include "Corvane_iOS/Model/MediaItem.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/Scraper/DNSResolver.h"
#include "Corvane_iOS/Scraper/MediaScrapper.h"
#include "Corvane_iOS/Scraper/ScrapperServerApiV2.h"
#include "Corvane_iOS/Sync/CloudMediaItemWriters.h"
#include "Corvane_iOS/Sync/SyncCloudPushes.h"
#include "Corvane_iOS/Sync/SyncEngine.h"
#include "Platform/Dispatch/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URLSessionTrust.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/support/ScrapperProxyFake.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cloudwriters {

using json = nlohmann::json;

// A movie answer of the proxy: genres, one credit, and a collection when given.
inline json movieData(int64_t id, const std::string& title,
                      std::optional<int64_t> collection = std::nullopt) {
    // The texts and ids derive from the movie id, so answers for different movies can be told
    // apart: id 7 gives poster "/p7.jpg", cast member 1007 and credit "credit-7". The two genres
    // are the same for every movie.
    json movie = {{"id", id},
                  {"title", title},
                  {"overview", title + " overview"},
                  {"poster_path", "/p" + std::to_string(id) + ".jpg"},
                  {"genres", json::array({{{"id", 80}, {"name", "Crime"}}, {{"id", 18}, {"name", "Drama"}}})},
                  {"credits",
                   {{"cast", json::array({{{"id", 1000 + id},
                                           {"credit_id", "credit-" + std::to_string(id)},
                                           {"name", "Actor " + std::to_string(id)},
                                           {"character", "Lead"}}})},
                    {"crew", json::array()}}}};
    // Without a collection the key is still present and holds null, so a parser meets an explicit
    // null and not a missing key.
    movie["belongs_to_collection"] =
        collection ? json{{"id", *collection}, {"name", "Collection " + std::to_string(*collection)}}
                   : json(nullptr);
    return movie;
}
// A show answer with one season (its TMDB id is show * 100 + season).
inline json showData(int64_t id, const std::string& name, int64_t season) {
    // Show 5 with season 2 gives season id 502. Ids stay distinct between shows while season
    // numbers are below 100; show 1 with season 100 would get 200, the same as show 2 with season
    // 0.
    json current = {{"id", id * 100 + season},
                    {"season_number", season},
                    {"name", "Season " + std::to_string(season)},
                    {"episodes", json::array()}};
    // The show's own fields sit under "tv", with the season list and the current season beside it
    // and not inside it. The list names just the season passed in.
    return {{"tv",
             {{"id", id},
              {"name", name},
              {"overview", name + " overview"},
              {"poster_path", "/s" + std::to_string(id) + ".jpg"},
              {"backdrop_path", "/b" + std::to_string(id) + ".jpg"},
              {"genres", json::array({{{"id", 18}, {"name", "Drama"}}})},
              {"credits", {{"cast", json::array()}, {"crew", json::array()}}}}},
            {"season_numbers", json::array({season})},
            {"current_season", current}};
}
// Wraps the data in the envelope of a successful answer, with code 0 and message "ok".
inline ScrapperProxyFake::Response answer(const json& data) {
    return ScrapperProxyFake::Response::json(json{{"code", 0}, {"msg", "ok"}, {"data", data}}.dump());
}
inline std::string movieEndpoint(int64_t id) {
    return "movie/" + std::to_string(id);
}
// Show 5 with season 2 gives "tv/5/season/2", so two seasons of one show can be answered
// differently.
inline std::string showEndpoint(int64_t id, int64_t season) {
    return "tv/" + std::to_string(id) + "/season/" + std::to_string(season);
}

// What a stored row holds, read in one block.
struct StoredItem {
    std::string type;
    // These stay empty when the row has no linked movie, show or collection, which tells a missing
    // link from one whose counts below are 0.
    std::optional<int64_t> movieTmdbID, showTmdbID, collectionTmdbID;
    std::optional<std::string> movieName;
    size_t movieGenres = 0, movieCredits = 0;
    std::vector<int64_t> showSeasons; // the season numbers of the linked show
    std::optional<Date> updateDate, metadataUpdateDate;
    double progress = 0;
    bool watched = false, isEnable = false, isScrapedFailed = false, displayableInRecently = false,
         isPrivacy = false;
    int64_t seasonNumber = 0, episodeNumber = 0, tmdbSearchYear = 0, relatedTmdbTVID = 0;
    std::optional<std::string> tmdbSearchTitle, localName;
    int64_t localWidth = 0, localFileSize = 0;
};

// The thread is recorded inside the observer block. With no queue given at registration, that
// block runs on the thread that posted the notification.
struct Posted {
    std::string name;
    std::thread::id thread;
    std::map<std::string, std::any> userInfo;
};

class CloudWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the folder and the store path, so tests do not share a
        // database or logs.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = freshFolder("cloud-writers-" + name);
        // The logger is configured before the store and the writers exist, so what they log from
        // the start reaches systemLog.
        CXLogger::configure({systemLog, folder + "/logs"});
        storePath = freshStorePath(name);
        manager = std::make_unique<LocalDBManager>(std::make_unique<CoreDataStack>("Corvane", storePath));
        SyncCloudPushes::installOn(*manager);
        ctx = manager->managedContext();

        ASSERT_TRUE(proxy.ready());
        URLSessionTrust::trustCertificateAuthorities(DriveFake::caCertificateFile());
        UserDefaults::standard()->set(rawValue(LocalLanguageType::lt_English), kLocalLanguageTypeKey);
        cacheAddress(proxy.hostName(), "127.0.0.1");
        client = ScrapperServerApiV2::make(
            {proxy.apiHost(), ScrapperProxyFake::apiKey(), ScrapperProxyFake::apiKeySecret()});
        writers.emplace(*manager, client);

        // The provider gets its id before source() is called, because source() copies that id into
        // the file sources.
        provider.id = UUID();
        provider.name = "NAS";
        provider.type = FileSourceProviderType::WebDAV;
        provider.isEnable = true;
        enabledSource = source("Movies", true);
        disabledSource = source("Archive", false);
        insert<FileSourceProviderEntity>(provider);
        insert<FileSourceEntity>(enabledSource);
        insert<FileSourceEntity>(disabledSource);
        // The engine reads the sources from the store, so this has to follow the inserts above or
        // its cache would lack them.
        ASSERT_TRUE(SyncEngine::shared().refreshCachedFileSources(manager.get()));

        // The scraper is shared by the whole process. Its counters are zeroed and an update left
        // pending by an earlier test is fired now, before the observers exist, so it is not
        // recorded as this test's.
        auto& scrapper = MediaScrapper::shared();
        scrapper.foundFileCount = 0;
        scrapper.finishedFileCount = 0;
        scrapper.tryFireMediaItemUpdated();
        SyncEngine::shared().syncingItemCount_ = 0;
        for (const char* n : {kCloudSyncStart, kCloudSyncFinished, kScrapperChanged, kRecentlyPlayedUpdated,
                              kMediaItemUpdated})
            observers.emplace_back(
                NotificationCenter::defaultCenter(),
                NotificationCenter::defaultCenter()->addObserver(
                    n, nullptr, nullptr, [this](const Notification& note) {
                        // Batches can post from their own threads while the test thread reads the
                        // list.
                        std::lock_guard lock(postedMutex);
                        posted.push_back({note.name, std::this_thread::get_id(), note.userInfo});
                    }));
    }
    void TearDown() override {
        // The observer blocks capture this fixture, so they go first. The writers were built on
        // the manager and go before it, and the engine is reset once both are gone.
        observers.clear();
        writers.reset();
        manager.reset();
        SyncEngine::shared().resetForTesting();
        cacheAddress(proxy.hostName(), std::nullopt);
        UserDefaults::standard()->removeObject(kLocalLanguageTypeKey);
        CXLogger::flush();
        CXLogger::reset();
    }

    static void cacheAddress(const std::string& host, std::optional<std::string> address) {
        auto& cache = DNSResolver::shared().resolvedCached;
        cache->set(host, address);
        cache->get(host);
    }
    // The path follows from the name, so "Movies" gives "/Movies", the folder that cloudItem puts
    // its files in.
    FileSource source(const std::string& name, bool enabled) {
        FileSource s;
        s.id = UUID();
        s.name = name;
        s.path = "/" + name;
        s.isEnable = enabled;
        s.providerId = provider.id;
        s.providerType = FileSourceProviderType::WebDAV;
        return s;
    }
    // The entity is filled on the context's queue, then saved so that code reading the store finds
    // it. A failed save marks the test failed but returns just from this helper.
    template <class Entity, class V> void insert(const V& v) {
        ctx->performAndWait([&] { ctx->insertNew<Entity>()->fill(v); });
        ASSERT_TRUE(manager->coreDataStack().saveContext());
    }

    // A cloud item of the enabled source, as the engine delivers it.
    CloudSyncMediaItem cloudItem(const std::string& file) {
        CloudSyncMediaItem v;
        v.id = UUID();
        v.fileSourceID = enabledSource.id;
        v.fileSourceProviderID = provider.id;
        v.fileSourceProviderType = FileSourceProviderType::WebDAV;
        // The three dates differ, with metadata 50 and update 100 seconds after creation, so a
        // test can tell which one a stored row took over.
        v.createDate = Date(1700000000);
        v.updateDate = Date(1700000100);
        v.metadataUpdateDate = Date(1700000050);
        v.isEnable = true;
        v.watched = false;
        v.displayableInRecently = true;
        v.fileName = file;
        // The two paths differ on purpose of comparison: "a.mkv" gives "/Movies/a.mkv" here and
        // "/dav/Movies/a.mkv" as the real path.
        v.path = "/Movies/" + file;
        v.realPath = "/dav/Movies/" + file;
        v.type = MediaType::Video;
        v.progress = 0;
        return v;
    }
    CloudSyncMediaItem episode(const std::string& file, int64_t show, int64_t season, int64_t number) {
        auto v = cloudItem(file);
        v.type = MediaType::TV;
        // The show id is set both here and in relatedTmdbTVID, so the two agree unless a test
        // changes one.
        v.tmdbTVId = show;
        v.seasonNumber = season;
        v.episodeNumber = number;
        v.relatedTmdbTVID = show;
        return v;
    }
    CloudSyncMediaItem movie(const std::string& file, int64_t id) {
        auto v = cloudItem(file);
        v.type = MediaType::Movie;
        v.tmdbMovieId = id;
        return v;
    }

    // Stores the cloud item as this device would have it, linked to the show or movie answer.
    void store(const CloudSyncMediaItem& v, const std::optional<json>& show = std::nullopt,
               const std::optional<json>& film = std::nullopt) {
        // The two kinds of metadata travel differently: a show is passed to the save beside the
        // item and tied to it by tvInfoId, while a movie is embedded in the item itself.
        MediaItem item = v.toMediaItem();
        std::optional<MediaItemTVInfo> tv;
        if (show) {
            tv = MediaItemTVInfo::fromTmdbTV(*TMDBTVInfo::fromJSON(*show));
            item.tvInfoId = tv->id;
        }
        if (film) item.movieInfo = MediaItemMovieInfo::fromTmdbMovie(*TMDBMovieInfo::fromJSON(*film));
        auto saved = manager->saveNewMediaItem(item, tv, std::nullopt, true);
        ASSERT_TRUE(saved.ok() && *saved) << v.path.value_or("");
    }

    // Runs a batch and waits for its completion; its outcome.
    std::optional<bool> save(std::vector<CloudSyncMediaItem> items, double timeout = 30) {
        return run([&](auto done) { writers->saveCloudMediaItemsToLocal(std::move(items), done, timeout); });
    }
    std::optional<bool> update(std::vector<CloudSyncMediaItem> items, double timeout = 30) {
        return run(
            [&](auto done) { writers->updateCloudMediaItemsToLocal(std::move(items), done, timeout); });
    }
    // Returns the value the completion was called with, or nullopt when no completion came within
    // the wait limit, so a batch that hangs is distinct from one that reported false.
    template <class Start> std::optional<bool> run(Start start) {
        auto outcome = std::make_shared<Outcome>();
        start(outcome->completion());
        return outcome->wait();
    }
    // Collects what the completion delivers. The calls are counted and not just flagged, so a test
    // can also notice a second one; applied and thread keep the values of the latest call.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable came;
        std::optional<bool> applied;
        int calls = 0;
        std::thread::id thread;
        CloudMediaItemWriters::Completion completion() {
            return [this](bool ok) {
                std::lock_guard lock(mutex);
                applied = ok;
                ++calls;
                thread = std::this_thread::get_id();
                came.notify_all();
            };
        }
        // The default limit of 120 seconds lies well above the default batch timeout of 30, so a
        // batch can end by its own timeout first. The predicate covers a completion that came
        // before the wait began.
        std::optional<bool> wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
            std::unique_lock lock(mutex);
            came.wait_for(lock, limit, [&] { return calls > 0; });
            return applied;
        }
        bool called() {
            std::lock_guard lock(mutex);
            return calls > 0;
        }
    };

    // Moves the manual clock on, a wait's length at a time, until the batch has completed: each
    // pending wait ends at the next step, whenever its thread started it.
    static void advanceUntilCalled(ScopedManualClock& clock, Outcome& outcome) {
        // The 31 per step exceeds the default batch timeout of 30. With up to 20 ms of real
        // waiting per round, 6000 rounds end after about 120 seconds; the loop then returns
        // without a report, so the caller still has to check the outcome.
        for (int i = 0; i < 6000 && !outcome.called(); ++i) {
            clock.advance(31);
            // Taken after called() has released the mutex, since it is not recursive. Waiting
            // frees it again so that the completion can get in.
            std::unique_lock lock(outcome.mutex);
            outcome.came.wait_for(lock, std::chrono::milliseconds(20), [&] { return outcome.calls > 0; });
        }
    }

    std::optional<StoredItem> stored(const UUID& id) {
        std::optional<StoredItem> out;
        // Managed objects may be touched only on their context's queue, so the values are copied
        // to a plain struct here. A failed lookup or a missing row leaves the result empty.
        ctx->performAndWait([&] {
            auto found = manager->fetchMediaItemEntity(id, false);
            if (!found || !*found) return;
            auto& row = **found;
            StoredItem s;
            s.type = row.type().value_or("");
            if (auto m = row.movieInfo()) {
                s.movieTmdbID = m->tmdbID();
                s.movieName = m->name();
                s.movieGenres = m->genres().size();
                s.movieCredits = m->credits().size();
                if (auto c = m->collection()) s.collectionTmdbID = c->tmdbID();
            }
            if (auto t = row.tvInfo()) {
                s.showTmdbID = t->tmdbID();
                for (const auto& season : t->seasons())
                    s.showSeasons.push_back(season->seasonNumber());
            }
            s.updateDate = row.updateDate();
            s.metadataUpdateDate = row.metadataUpdateDate();
            s.progress = row.progress();
            s.watched = row.watched();
            s.isEnable = row.isEnable();
            s.isPrivacy = row.isPrivacy();
            s.isScrapedFailed = row.isScrapedFailed();
            s.displayableInRecently = row.displayableInRecently();
            s.seasonNumber = row.seasonNumber();
            s.episodeNumber = row.episodeNumber();
            s.tmdbSearchYear = row.tmdbSearchYear();
            s.relatedTmdbTVID = row.relatedTmdbTVID();
            s.tmdbSearchTitle = row.tmdbSearchTitle();
            if (auto info = row.localInfo()) {
                s.localName = info->name();
                s.localWidth = info->width();
                s.localFileSize = info->fileSize();
            }
            out = s;
        });
        return out;
    }
    int64_t rows(const char* entity) {
        auto n = manager->countRecords(NSFetchRequest(entity), "count failed ");
        // A failed count gives -1, so it cannot pass for an empty table.
        return n.ok() ? *n : -1;
    }

    std::vector<Posted> notes(const std::string& name) {
        std::lock_guard lock(postedMutex);
        std::vector<Posted> out;
        for (const auto& p : posted)
            if (p.name == name) out.push_back(p);
        return out;
    }
    void clearNotes() {
        std::lock_guard lock(postedMutex);
        posted.clear();
    }
    bool logged(const std::string& line) {
        // Flushing first brings lines still queued in the logger into the captured text; the match
        // is on any part of that text.
        CXLogger::flush();
        return systemLog->text().find(line) != std::string::npos;
    }
    // The pending "kMediaItemUpdated", as the scraper's next tick posts it: its display item.
    std::optional<DisplayMediaItem> pendingUpdate() {
        if (!MediaScrapper::shared().existUpdatedAction()) return std::nullopt;
        // Earlier updates may already be in the list, so the count before firing shows whether a
        // new one arrived. If none did, or it carries no display item, the result is empty.
        // Calling this also posts the pending update, so it changes what notes returns afterwards.
        auto before = notes(kMediaItemUpdated).size();
        MediaScrapper::shared().tryFireMediaItemUpdated();
        auto all = notes(kMediaItemUpdated);
        if (all.size() <= before) return std::nullopt;
        auto found = all.back().userInfo.find("newDisplayMediaItem");
        if (found == all.back().userInfo.end()) return std::nullopt;
        return std::any_cast<DisplayMediaItem>(found->second);
    }

    std::string folder, storePath;
    std::shared_ptr<CapturedSystemLog> systemLog = std::make_shared<CapturedSystemLog>();
    std::unique_ptr<LocalDBManager> manager;
    std::shared_ptr<NSManagedObjectContext> ctx;
    ScrapperProxyFake proxy;
    std::shared_ptr<ScrapperServerApiV2> client;
    // Optional because the writers need the manager and client that SetUp makes, and because
    // TearDown must destroy them before the manager.
    std::optional<CloudMediaItemWriters> writers;
    FileSourceProvider provider;
    FileSource enabledSource, disabledSource;
    // Guards posted, which observer blocks append to and notes and clearNotes access from the
    // test's side.
    std::mutex postedMutex;
    std::vector<Posted> posted;
    std::vector<ObserverGuard> observers;
};

} // namespace cloudwriters
