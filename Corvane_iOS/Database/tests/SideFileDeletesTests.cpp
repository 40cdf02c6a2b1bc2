// Side-file deletions and the launch clean-up over a real store and real files under a temporary
// Documents folder: copies go, a user's own files never do. Also the NFO show's season list.
#include "Corvane_iOS/App/Foundation/ContainerRoots.h"
#include "Corvane_iOS/Database/EntityRows.h"
#include "Corvane_iOS/Database/LocalScrapperFileInfoEntity.h"
#include "Corvane_iOS/Database/LocalTVSeasonInfoEntity.h"
#include "Corvane_iOS/Database/MediaItemEntity.h"
#include "Corvane_iOS/Database/tests/ShareStoreFixture.h"
#include "Corvane_iOS/Model/DisplayMediaItem.h"
#include "Corvane_iOS/Model/LocalScrapperFileInfo.h"
#include "Corvane_iOS/Model/MediaItemMovieInfo.h"
#include "Corvane_iOS/Model/MediaItemRows.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Deletes side-file records through LocalDBManager and checks which of their files go with them.
// The record and copied helpers set up rows and, for copies, files under Documents/LocalScrapper;
// a test then calls one deletion or the launch clean-up and looks at both the store and the disk.
// Some of that work is queued, so removals are awaited with eventually before anything is checked
// for having survived. The last two tests read instead: a show's season list and the path of a
// local image.
std::string documents() {
    return FileManager::defaultManager().documentsDirectory();
}

// Polls a condition; the deletions queue their bodies and file removals.
template <class F> bool eventually(F condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tried before the clock is read, so one that already holds returns at once.
    // After 30 seconds the result is false, and the caller decides whether that ends the test or
    // only fails it.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Makes the missing parent folders first, as an ofstream does not create them. The content is the
// same for an image as for an NFO, because the tests look only at whether a file exists and where.
void writeFile(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "<movie/>";
}

class SideFileDeletes : public ShareStore {
protected:
    // Adds a row only; no file is made. The localPath is stored as given and may be relative to
    // Documents, absolute or absent, which is the difference most tests turn on.
    LocalScrapperFileInfo record(const UUID& source, std::optional<std::string> localPath,
                                 FileSourceProviderType type = FileSourceProviderType::SMB,
                                 std::optional<UUID> provider = std::nullopt, std::string name = "a.nfo") {
        LocalScrapperFileInfo info;
        info.id = UUID();
        info.fileSourceID = source;
        // Without an explicit provider the record belongs to the share's, even when its source is
        // another one. Deleting by provider therefore reaches several sources.
        info.fileSourceProviderID = provider.value_or(share.providerId);
        info.fileSourceProviderType = type;
        info.fileName = name;
        info.fileType = LocalInfoFileType::nfo;
        info.path = "/M/" + name;
        info.realPath = info.path;
        info.localPath = std::move(localPath);
        manager->insertLocalScrapperFileInfo(info);
        return info;
    }
    // Remote record with its copy at Documents/LocalScrapper/<source>/M/<name>.
    LocalScrapperFileInfo copied(const UUID& source, std::string name = "a.nfo",
                                 std::optional<UUID> provider = std::nullopt) {
        // The path begins with a slash and is relative to Documents, so documents() + *localPath
        // names the file. The source id is the folder level, which lets one source's copies be
        // removed as a whole folder.
        std::string relative = "/LocalScrapper/" + source.uuidString() + "/M/" + name;
        writeFile(documents() + relative);
        return record(source, relative, FileSourceProviderType::SMB, provider, name);
    }
    // Fetches on the context's queue and hands back a plain bool, so no row leaves that queue.
    bool recorded(const UUID& id) {
        bool found = false;
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(id);
            found = row && *row;
        });
        return found;
    }
    std::string folderOf(const UUID& source) { return documents() + "/LocalScrapper/" + source.uuidString(); }
};

TEST_F(SideFileDeletes, AnIdListRemovesRemoteCopiesAndNeverAUsersFile) {
    auto copy = copied(share.id, "copy.nfo");
    // The user's own file, recorded by a Local source.
    std::string userFile = documents() + "/Movies/own.nfo";
    writeFile(userFile);
    // The file lies inside Documents just as copies do. What marks it as the user's own is the
    // Local type of its record.
    auto local = record(UUID(), userFile, FileSourceProviderType::Local);
    // A remote record whose stored path names a file outside the copy folder.
    std::string stray = documents() + "/Movies/stray.nfo";
    writeFile(stray);
    // A remote record, but its path is not under LocalScrapper, so the record goes and the file
    // stays.
    auto outside = record(share.id, "/Movies/stray.nfo");
    // An absolute path of an earlier phone container, re-rooted under this one.
    std::string older = "/LocalScrapper/" + share.id.uuidString() + "/M/older.nfo";
    writeFile(documents() + older);
    // Everything up to Documents belongs to a container that no longer exists. The rest,
    // "/LocalScrapper/<source>/M/older.nfo", is where the file now lies under the current
    // Documents, and that is the file to be removed.
    auto container = record(share.id, "/var/mobile/Containers/Data/Application/OLD/Documents" + older);
    // Left out of the id list although it shares the source and folder of the deleted copy, so
    // both its row and its file must survive.
    auto untouched = copied(share.id, "kept.nfo");

    manager->deleteLocalScrapperFileInfos({copy.id, local.id, outside.id, container.id});
    ASSERT_TRUE(eventually([&] {
        return !recorded(copy.id) && !recorded(local.id) && !recorded(outside.id) && !recorded(container.id);
    }));
    EXPECT_FALSE(fs::exists(documents() + *copy.localPath));
    EXPECT_FALSE(fs::exists(documents() + older));
    EXPECT_TRUE(fs::exists(userFile));
    EXPECT_TRUE(fs::exists(stray));
    EXPECT_TRUE(recorded(untouched.id));
    EXPECT_TRUE(fs::exists(documents() + *untouched.localPath));

    manager->deleteLocalScrapperFileInfos(std::vector<UUID>{});
    // An empty block that takes its turn on the context, so that a body queued by the call above
    // has run before the check.
    ctx->performAndWait([] {});
    EXPECT_TRUE(recorded(untouched.id));
}

TEST_F(SideFileDeletes, ASourceOrProviderTakesItsRecordsAndCopyFoldersOnly) {
    // Each default-made UUID is a new one. Records a and b have different sources under the
    // share's provider, while c has both its own source and its own provider.
    UUID otherProvider, second, foreign;
    copied(share.id, "a.nfo");
    copied(second, "b.nfo");
    auto kept = copied(foreign, "c.nfo", otherProvider);

    manager->deleteLocalScrapperFileInfosFileSourceID(share.id);
    EXPECT_EQ(count("LocalScrapperFileInfoEntity"), 2) << "records go before the call returns";
    // The rows are gone when the call returns, but the folder is removed later and has to be
    // awaited.
    EXPECT_TRUE(eventually([&] { return !fs::exists(folderOf(share.id)); }));

    // Only b is left under this provider. Its source gives the folder to remove, even though no
    // such source was ever stored.
    manager->deleteLocalScrapperFileInfosFileSourceProviderID(share.providerId);
    EXPECT_EQ(count("LocalScrapperFileInfoEntity"), 1);
    EXPECT_TRUE(eventually([&] { return !fs::exists(folderOf(second)); }));
    EXPECT_TRUE(recorded(kept.id));
    EXPECT_TRUE(fs::exists(documents() + *kept.localPath));

    // Nothing recorded: only the count is logged.
    manager->deleteLocalScrapperFileInfosFileSourceID(UUID());
    EXPECT_EQ(count("LocalScrapperFileInfoEntity"), 1);
}

TEST_F(SideFileDeletes, DeletingASourceRemovesItsSideFilesButALocalSourceKeepsItsFiles) {
    auto copy = copied(share.id, "a.nfo");
    // Deleting the source takes its side-file records along before the call returns; the copy
    // folder follows later.
    manager->deleteFileSource(share.id);
    EXPECT_FALSE(recorded(copy.id));
    EXPECT_TRUE(eventually([&] { return !fs::exists(folderOf(share.id)); }));

    // A Local source's folder under LocalScrapper (never made by a copy) is left alone.
    UUID localSource;
    // Placed where a remote source's copies would be, so the folder's position cannot tell the two
    // apart and only the record's type protects the file.
    std::string own = folderOf(localSource) + "/own.nfo";
    writeFile(own);
    auto local = record(localSource, own, FileSourceProviderType::Local);
    manager->deleteLocalScrapperFileInfosFileSourceID(localSource);
    EXPECT_FALSE(recorded(local.id));
    // Lets work waiting on the context run first; otherwise the file might be found only because a
    // removal had not started.
    ctx->performAndWait([] {});
    EXPECT_TRUE(fs::exists(own));
}

TEST_F(SideFileDeletes, AnNfoRecordsDeletionTakesItsSideFilesAndLeavesTheRecordAndArtwork) {
    auto nfo = copied(share.id, "movie.nfo");
    auto poster = copied(share.id, "movie-poster.jpg");
    MediaItem m = scanned("/M/movie.mkv");
    m.id = UUID();
    ASSERT_TRUE(manager->saveNewMediaItem(m, std::nullopt, std::nullopt, true));
    LocalMovieInfo movie;
    movie.id = UUID();
    movie.name = "Movie";
    // The NFO is tied to the movie record, while the poster is tied to the item. Deleting by the
    // movie record's id therefore reaches the first and not the second.
    manager->linkLocalMovieInfo(movie, m.id, nfo.id);
    manager->linkLocalImage(m.id, poster.id);

    manager->deleteLocalScrapperFileInfosLocalMovieInfoID(movie.id);
    ASSERT_TRUE(eventually([&] { return !recorded(nfo.id); }));
    EXPECT_TRUE(eventually([&] { return !fs::exists(documents() + *nfo.localPath); }));
    // The deletion starts from the movie record but removes only the files behind it, so the
    // record itself is still there.
    EXPECT_EQ(count("LocalMovieInfoEntity"), 1);
    EXPECT_TRUE(recorded(poster.id));
    EXPECT_TRUE(fs::exists(documents() + *poster.localPath));
}

// The container was at /home/old/.local/share/lumora before LUMORA_HOME moved.
constexpr const char* oldDocuments = "/home/old/.local/share/lumora/Documents";

TEST_F(SideFileDeletes, TheLaunchCleanUpDropsRecordsWhoseFileIsGone) {
    auto folder = documents() + "/LocalScrapper";
    writeFile(folder + "/kept.nfo");
    // Makes sure the path is empty; removing a file that is not there is not an error.
    fs::remove(folder + "/gone.nfo");
    // A Local source reached outside Documents: its records hold the user's absolute paths.
    auto outsideRoot = fs::path(storePath).parent_path() / ("outside-" + UUID().uuidString());
    writeFile((outsideRoot / "Movies/here.nfo").string());
    FileSource outsideSource;
    outsideSource.name = "Outside";
    outsideSource.path = outsideRoot.string();
    outsideSource.providerType = FileSourceProviderType::Local;
    // The source is stored with its root folder, so the records below belong to a source the store
    // knows.
    ctx->performAndWait([&] { ctx->insertNew<FileSourceEntity>()->fill(outsideSource); });
    ASSERT_TRUE(manager->coreDataStack().saveContext());

    // The kept field says whether the record should outlive the clean-up. A record without a local
    // path has no file to miss and stays. The names also serve as file names and as keys of the id
    // map, so each must be different.
    struct Case {
        const char* name;
        UUID source;
        FileSourceProviderType type;
        std::optional<std::string> localPath;
        bool kept;
    } cases[] = {
        {"copy present", share.id, FileSourceProviderType::SMB, "/LocalScrapper/kept.nfo", true},
        {"copy gone", share.id, FileSourceProviderType::SMB, "/LocalScrapper/gone.nfo", false},
        {"present under an older container", share.id, FileSourceProviderType::SMB,
         "/var/mobile/Containers/Data/Application/OLD/Documents/LocalScrapper/kept.nfo", true},
        {"present under a moved data folder", share.id, FileSourceProviderType::SMB,
         std::string(oldDocuments) + "/LocalScrapper/kept.nfo", true},
        {"gone under a moved data folder", share.id, FileSourceProviderType::SMB,
         std::string(oldDocuments) + "/LocalScrapper/gone.nfo", false},
        {"no local path", share.id, FileSourceProviderType::SMB, std::nullopt, true},
        {"outside Documents, present", outsideSource.id, FileSourceProviderType::Local,
         (outsideRoot / "Movies/here.nfo").string(), true},
        {"outside Documents, gone", outsideSource.id, FileSourceProviderType::Local,
         (outsideRoot / "Movies/gone.nfo").string(), false},
        {"outside Documents, beyond its folder", outsideSource.id, FileSourceProviderType::Local,
         (outsideRoot / "../elsewhere.nfo").string(), false},
    };
    std::map<std::string, UUID> ids;
    for (auto& c : cases)
        ids[c.name] = record(c.source, c.localPath, c.type, std::nullopt, c.name).id;
    // Both steps come before the clean-up. With the old folder known, its Documents part can be
    // replaced by the current one: the old path ending in /LocalScrapper/kept.nfo leads to the
    // present file, while the one ending in gone.nfo leads nowhere.
    UserDefaults::standard()->set(std::string(oldDocuments), "DocumentsFolderInUse");
    ContainerRoots::remember();

    manager->removeMissingLocalScrapperFileInfos();
    // Waits only for the records that should go. Once they have gone the clean-up has done its
    // work, and the records that should stay can be checked below.
    ASSERT_TRUE(eventually([&] {
        for (auto& c : cases)
            if (!c.kept && recorded(ids[c.name])) return false;
        return true;
    }));
    for (auto& c : cases)
        EXPECT_EQ(recorded(ids[c.name]), c.kept) << c.name;
    // The clean-up drops records and leaves the files alone.
    EXPECT_TRUE(fs::exists(folder + "/kept.nfo"));

    // Once the user's file outside Documents is gone, so is its record.
    fs::remove(outsideRoot / "Movies/here.nfo");
    // A second run sees the same record with its file now missing, so what counts is the disk at
    // the time of each run.
    manager->removeMissingLocalScrapperFileInfos();
    EXPECT_TRUE(eventually([&] { return !recorded(ids["outside Documents, present"]); }));
    EXPECT_TRUE(recorded(ids["copy present"]));
}

TEST_F(SideFileDeletes, TheSeasonListFollowsTheShowsItemsEachSeasonOnce) {
    auto nfo = copied(share.id, "tvshow.nfo");
    LocalTVInfo show;
    show.id = UUID();
    show.name = "Show";
    auto seasonRecord = [](int64_t number) {
        LocalTVSeasonInfo season;
        season.id = UUID();
        season.seasonNumber = number;
        return season;
    };
    auto three = seasonRecord(3), one = seasonRecord(1), two = seasonRecord(2);
    // Newest file first: seasons 3, 1, 3 (the same record) and 2.
    std::vector<std::pair<const char*, LocalTVSeasonInfo*>> files{
        {"/TV/d.mkv", &two}, {"/TV/c.mkv", &three}, {"/TV/b.mkv", &one}, {"/TV/a.mkv", &three}};
    // Grows by 100 seconds per file: d.mkv is 100 seconds old with season 2, c.mkv 200 with season
    // 3, b.mkv 300 with season 1 and a.mkv 400 with season 3.
    double age = 0;
    for (auto& [path, season] : files) {
        MediaItem m = scanned(path);
        m.id = UUID();
        m.fileCreateDate = Date::now().addingTimeInterval(-(age += 100));
        ASSERT_TRUE(manager->saveNewMediaItem(m, std::nullopt, std::nullopt, true));
        // Show and season are each linked to the item, not to one another here, so the season list
        // has to be gathered through the show's items. Season 3 is linked twice under one id.
        manager->linkLocalTVInfo(show, m.id, nfo.id);
        manager->linkLocalTVSeasonInfo(*season, m.id, nfo.id);
    }
    // An item of another show adds nothing.
    MediaItem other = scanned("/TV/other.mkv");
    other.id = UUID();
    ASSERT_TRUE(manager->saveNewMediaItem(other, std::nullopt, std::nullopt, true));
    LocalTVInfo otherShow;
    otherShow.id = UUID();
    manager->linkLocalTVInfo(otherShow, other.id, nfo.id);
    // Linked through the same NFO file but to the other show's item, so a list gathered by NFO
    // would wrongly take in season 4.
    auto four = seasonRecord(4);
    manager->linkLocalTVSeasonInfo(four, other.id, nfo.id);

    // Filled with plain ids and numbers inside the block, so that no entity is used off the
    // context's queue.
    std::vector<std::pair<UUID, int64_t>> listed;
    ctx->performAndWait([&] {
        auto seasons = manager->fetchLocalTVSeasonInfoEntities(show.id);
        ASSERT_TRUE(seasons.ok());
        for (const auto& s : *seasons)
            listed.emplace_back(*s->id(), s->seasonNumber());
    });
    // Sorted by season number with season 3 once; by file age the list would have been 2, 3, 1, 3.
    std::vector<std::pair<UUID, int64_t>> expected{{one.id, 1}, {two.id, 2}, {three.id, 3}};
    EXPECT_EQ(listed, expected);
}

TEST_F(SideFileDeletes, AnImageOfALocalSourceOutsideDocumentsIsReadFromItsOwnPath) {
    auto outsideRoot = fs::path(storePath).parent_path() / ("films-" + UUID().uuidString());
    std::string poster = (outsideRoot / "Movie/poster.jpg").string();
    writeFile(poster);
    FileSource films;
    films.name = "Films";
    films.path = outsideRoot.string();
    films.providerType = FileSourceProviderType::Local;
    // A Local source inside Documents reads the same text as relative to Documents.
    FileSource inside = films;
    // The copy took over the first source's id and needs its own, or the two records below would
    // point at one source.
    inside.id = UUID();
    inside.relativePathForDocumentsSandBox = "/Films";
    ctx->performAndWait([&] {
        ctx->insertNew<FileSourceEntity>()->fill(films);
        ctx->insertNew<FileSourceEntity>()->fill(inside);
    });
    ASSERT_TRUE(manager->coreDataStack().saveContext());
    // Both records store the same text. For the outside source it is the full path already; for
    // the inside one it is appended to Documents, giving documents() + poster. No file is made at
    // that second place, as only the resulting path is compared.
    struct Case {
        const FileSource* source;
        std::string expected;
    } cases[] = {{&films, poster}, {&inside, documents() + poster}};
    for (const auto& c : cases) {
        auto image = record(c.source->id, poster, FileSourceProviderType::Local, std::nullopt, "poster.jpg");
        ctx->performAndWait([&] {
            auto row = manager->fetchLocalScrapperFileInfoEntity(image.id);
            ASSERT_TRUE(row && *row);
            // The path is worked out from the row and the source its id names, so both sources had
            // to be saved before this point.
            EXPECT_EQ(EntityRows::localScrapperFileInfo(**row).absoluteLocalPath(), c.expected) << c.source->name;
        });
    }
}

} // namespace
