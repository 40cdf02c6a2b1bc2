// A library item started on the core engine brings the other files of its movie as versions,
// read from the real library store; and the resume decision's rules without a prompt.

#include "Corvane_iOS/Database/LocalDBManager.h"
#include "Corvane_iOS/Model/MediaItemTVInfo.h"
#include "Corvane_iOS/PlayLauncher/tests/LauncherTestSupport.h"
#include "Platform/Foundation/FileManager.h"

#include <fstream>

namespace {

// Puts real files and movie records into the shared library store, starts them through the
// launcher and reads back what reached the player options. SetUp registers the documents folder as
// a local source, whose ids stored() needs. versionsPlayedFor() then plays one such item, takes
// its related sources and closes the screen again, so that one test can call it repeatedly. The
// resume test takes a shorter path: it calls the decision directly on a hand-built item and stores
// nothing.
class LibraryItem : public LauncherTest {
protected:
    std::optional<FileSource> source;

    void SetUp() override {
        LauncherTest::SetUp();
        auto& store = LocalDBManager::shared();
        std::string documents = FileManager::defaultManager().documentsDirectory();
        auto account = store.addFileSourceProvider(FileSourceProviderType::Local,
                                                   "local-" + UUID().uuidString(), documents, std::nullopt);
        ASSERT_TRUE(account.ok());
        auto added = store.addFileSource("Documents", documents, *account, std::nullopt);
        ASSERT_TRUE(added.ok());
        source = *added;
    }
    // Writes a tiny file, saves a movie record for it and returns the record as the store reads it
    // back. The path must start with a slash: it is appended straight to the documents directory,
    // and its first character is cut for the file name ("/Ronin.mkv" gives "Ronin.mkv"). If
    // reading back fails, the failure is recorded and the unsaved item returned, so the test goes
    // on.
    MediaItem stored(const std::string& path, int64_t tmdbID) {
        std::ofstream(FileManager::defaultManager().documentsDirectory() + path) << "video";
        MediaItem item;
        item.path = path;
        item.realPath = path;
        item.fileName = path.substr(1);
        item.fileSourceID = source->id;
        item.fileSourceProviderID = source->providerId;
        item.fileSourceProviderType = FileSourceProviderType::Local;
        item.type = MediaType::Movie;
        MediaItemMovieInfo movie;
        movie.tmdbID = tmdbID;
        movie.name = "Movie " + std::to_string(tmdbID);
        item.movieInfo = movie;
        auto& store = LocalDBManager::shared();
        EXPECT_TRUE(store.saveNewMediaItem(item, std::nullopt, std::nullopt, true).ok());
        auto back = store.fetchMediaItemAtPath(source->id, path);
        EXPECT_TRUE(back.ok() && *back);
        return back.ok() && *back ? **back : item;
    }
    // The versions the launcher handed over with the item.
    std::vector<MediaItemSource> versionsPlayedFor(const MediaItem& item) {
        launcher().startPlayMediaItem(from, false, item, {}, std::nullopt);
        std::shared_ptr<CXOptions> options;
        waitFor([&] {
            // The launcher gives the options through a weak pointer; the shared copy taken here
            // keeps them alive for the reads after the wait.
            options = launcher().currentCXOptions.lock();
            return options && options->playableMediaItem;
        });
        EXPECT_TRUE(options && options->playableMediaItem);
        auto versions = options && options->playableMediaItem
                            ? options->playableMediaItem->relatedMediaItemSources
                            : std::vector<MediaItemSource>{};
        // The versions are already copied out, so the screen can go. Waiting for it to close lets
        // the next call start with nothing presented.
        if (auto model = launcher().playViewModel.lock()) model->dismissPlayer();
        waitFor([&] { return !rootNav->presentedViewController(); });
        MainLoop::runFor(0.3);
        return versions;
    }
};

TEST_F(LibraryItem, AMovieWithSeveralFilesBringsThemAllAsVersions) {
    // Both Heat records carry id 949 and so also the same movie name, while Ronin has 8195 to
    // itself. The played file counts among its own versions, hence two entries for Heat and not
    // one.
    auto first = stored("/Heat.1080p.mkv", 949);
    auto second = stored("/Heat.720p.mkv", 949);
    auto single = stored("/Ronin.mkv", 8195);
    ASSERT_TRUE(first.movieInfo && single.movieInfo);
    auto versions = versionsPlayedFor(first);
    ASSERT_EQ(versions.size(), 2u);
    std::vector<UUID> ids{versions[0].mediaItemId, versions[1].mediaItemId};
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), first.id) != ids.end());
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), second.id) != ids.end());
    EXPECT_TRUE(versionsPlayedFor(single).empty()) << "one file is no choice of versions";
}

TEST_F(LibraryItem, ResumeDecisionWithoutAPrompt) {
    struct Case {
        double progress;
        std::optional<int64_t> setting;
        std::optional<double> result; // none: cancelled
    };
    // Setting 0 asks only between the ends: 0.0001 and 1.0 come back as they are, but 0.5 needs an
    // answer and ends without an item. Setting 1 keeps 0.5, setting 2 turns it into 0.0, and a
    // missing or unknown value (7) keeps it.
    const Case cases[] = {
        {0.0001, 0, 0.0001}, {1.0, 0, 1.0}, {0.5, std::nullopt, 0.5}, {0.5, 1, 0.5},
        {0.5, 2, 0.0},       {0.5, 7, 0.5}, {0.5, 0, std::nullopt}, // asks, but no screen to ask over
    };
    for (auto& c : cases) {
        if (c.setting)
            CXDefaults::set(*c.setting, "resumePlaySetType");
        else
            CXDefaults::set(std::nullopt, "resumePlaySetType");
        PlayableMediaItem item(*URL::string("https://host.invalid/a.mkv"));
        item.progress = c.progress;
        item.duration = 100;
        // An empty result is a valid answer (cancelled), so the arrival of the answer is tracked
        // apart from its value.
        bool answered = false;
        std::optional<PlayableMediaItem> result;
        launcher().refinePlayableItemWithResumePlayType(from, item,
                                                        [&](std::optional<PlayableMediaItem> decided) {
                                                            answered = true;
                                                            result = decided;
                                                        });
        ASSERT_TRUE(waitFor([&] { return answered; })) << c.progress;
        if (c.result) {
            ASSERT_TRUE(result) << c.progress;
            EXPECT_DOUBLE_EQ(result->progress, *c.result) << c.progress << " " << c.setting.value_or(-1);
        } else {
            EXPECT_FALSE(result);
        }
    }
}

} // namespace
