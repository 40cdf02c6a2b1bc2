/*
 * Checks the provider's searches and monitors against real files in the fixture's temporary tree.
 * The search tests lay out files, start a walk, wait in awaitValue for its completion and compare
 * what the handlers collected. The monitor tests make a change and pump the main loop until the
 * call count moves. To show that a stopped monitor stays silent, they wait for running calls to
 * end, note the count and let expectNoCallAfter make one more change. The last test needs folders
 * deeper than a path can name, so its helpers work through open descriptors.
 */
#include "ArdoFileProvider/Local/LocalFileMonitor.h"
#include "LocalTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <thread>

namespace {
// Makes a change while a watcher of its own looks at `path`, and returns once that watcher
// has been told: a monitor still alive would have seen the change by then too.
void expectNoCallAfter(const std::string& path, const std::function<void()>& change) {
    // Shared with the callback, so a call that comes late still has a live flag to set.
    auto seen = std::make_shared<std::atomic<bool>>(false);
    auto witness = LocalFileMonitor::make(path, [seen] { *seen = true; });
    // A failed assertion leaves only this helper, before the change is made; the calling test goes
    // on.
    ASSERT_TRUE(witness.ok());
    change();
    EXPECT_TRUE(MainLoop::runUntil([&] { return seen->load(); }, 10));
    witness->reset();
}
} // namespace

TEST_F(LocalFolderTest, SearchesByPredicate) {
    writeFile("/Show/S01/Show.S01E01.mkv", "aaaa");
    writeFile("/Show/S01/Show.S01E02.mkv", "aa");
    writeFile("/Show/show.nfo");
    writeFile("/Other.mkv");
    // The [c] ignores case, so '.MKV' matches both episodes, whose 4 and 2 bytes pass the size
    // test. Other.mkv would match by name but lies outside /Show.
    auto query = FilePredicate::format("name ENDSWITH[c] '.MKV' AND fileSize >= 2");
    ASSERT_TRUE(query.ok());
    std::vector<std::string> found;
    auto result = awaitValue<Listing>([&](auto done) {
        provider->searchFiles(
            "/Show", true, *query, [&](auto f) { found.push_back(f->path()); },
            [done](auto files, auto error) {
                done({files, error});
            });
    });
    ASSERT_FALSE(result.second);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"/Show/S01/Show.S01E01.mkv", "/Show/S01/Show.S01E02.mkv"}));

    // A plain string searches by part of the name, here "oth" in Other.mkv despite the capital. No
    // per-file handler is given, so the answer comes from the completion's list.
    auto shallow = awaitValue<Listing>([&](auto done) {
        provider->searchFiles("/", false, std::string("oth"), nullptr, [done](auto f, auto e) {
            done({f, e});
        });
    });
    EXPECT_EQ(names(shallow.first), (std::vector<std::string>{"Other.mkv"}));

    // A start folder that does not exist must end in an error, not in an empty success.
    auto missing = awaitValue<Listing>([&](auto done) {
        provider->searchFiles("/none", true, *query, nullptr, [done](auto f, auto e) { done({f, e}); });
    });
    EXPECT_TRUE(missing.second);
}

TEST_F(LocalFolderTest, VideoSearchReportsLibraryFilesAndSkipsHidden) {
    writeFile("/Movies/Film/Film.mkv");
    writeFile("/Movies/Film/Film.nfo");
    writeFile("/Movies/Film/Film-fanart.jpg");
    writeFile("/Movies/Film/Film.srt");
    writeFile("/Movies/Film/readme.txt");
    writeFile("/Movies/.trash/Old.mkv");
    writeFile("/Movies/.hidden.mp4");
    // Links are neither reported nor walked into.
    writeFile("/Elsewhere/Other.mkv");
    std::filesystem::create_symlink(root + "/Elsewhere/Other.mkv", root + "/Movies/Film/Linked.mkv");
    std::filesystem::create_symlink(root + "/Elsewhere", root + "/Movies/Linked folder");
    std::vector<std::string> found;
    // Guards the list because the handler may be called away from the test's thread.
    std::mutex mutex;
    auto error = awaitValue<std::optional<NSError>>([&](auto done) {
        provider->searchVideos(
            "/Movies", std::nullopt,
            [&](auto f) {
                std::lock_guard lock(mutex);
                found.push_back(f->path());
            },
            [done](auto e) { done(e); });
    });
    EXPECT_FALSE(error);
    // The search must already count as finished once its completion has been delivered.
    EXPECT_FALSE(provider->isSearchVideo());
    std::sort(found.begin(), found.end());
    // Besides the video, its .nfo and fanart are reported, while the .srt and .txt are not. In
    // byte order '-' comes before '.', which puts Film-fanart.jpg first.
    EXPECT_EQ(found, (std::vector<std::string>{"/Movies/Film/Film-fanart.jpg", "/Movies/Film/Film.mkv",
                                               "/Movies/Film/Film.nfo"}));
}

// The walk reads each entry relative to its open folder and tells access from the mode: every
// record it reports must hold what the record made from the item's own path holds, and answer
// the same before its dictionary is read as after. Links are reported, never walked into.
TEST_F(LocalFolderTest, WalkedRecordsMatchRecordsMadeByPath) {
    // The space, '%' and '#' have meanings of their own in URLs, so this name shows whether path
    // and URL forms agree.
    writeFile("/Tree/Clip 100% #1.mkv", "12345");
    writeFile("/Tree/.hidden.srt");
    writeFile("/Tree/locked.txt");
    writeFile("/Tree/none.mkv");
    writeFile("/Tree/Sub/Deeper/b.MP4", "abc");
    writeFile("/Tree/Sub/types.d.ts");
    writeFile("/Tree/Sub/poster.jpg");
    // The two modes give one file that can be read but not written and one with no access at all,
    // which the walk has to tell from the mode bits.
    std::filesystem::permissions(root + "/Tree/locked.txt", std::filesystem::perms::owner_read);
    std::filesystem::permissions(root + "/Tree/none.mkv", std::filesystem::perms::none);
    std::filesystem::create_symlink(root + "/Tree/Sub", root + "/Tree/to sub");
    // The target never exists, so this link must be reported without being resolved.
    std::filesystem::create_symlink(root + "/Tree/gone", root + "/Tree/dangling");
    provider->setShowHiddenFiles(true);

    std::vector<std::shared_ptr<FileObject>> walked;
    auto result = awaitValue<Listing>([&](auto done) {
        provider->searchFiles(
            "/Tree", true, std::string(""), [&](auto f) { walked.push_back(f); },
            [done](auto files, auto error) {
                done({files, error});
            });
    });
    ASSERT_FALSE(result.second);
    std::vector<std::string> paths;
    for (const auto& file : walked)
        paths.push_back(file->path());
    // Compared unsorted, so the walk's order is part of the test: a folder comes before its
    // contents, and siblings go in byte order, with '.' before capitals and capitals before small
    // letters. The indexes used at the end of the test rely on it.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/Tree/.hidden.srt", "/Tree/Clip 100% #1.mkv", "/Tree/Sub", "/Tree/Sub/Deeper",
                         "/Tree/Sub/Deeper/b.MP4", "/Tree/Sub/poster.jpg", "/Tree/Sub/types.d.ts",
                         "/Tree/dangling", "/Tree/locked.txt", "/Tree/none.mkv", "/Tree/to sub"}));
    for (const auto& file : walked) {
        SCOPED_TRACE(file->path());
        struct Answers {
            std::string name, path, realPath;
            int64_t size;
            std::optional<Date> created, modified;
            URLFileResourceType type;
            bool hidden, readOnly, video, nfo, image;
            bool operator==(const Answers&) const = default;
        };
        auto answers = [](const FileObject& f) {
            return Answers{f.name(),         f.path(),         f.realPath(), f.size(),
                           f.creationDate(), f.modifiedDate(), f.type(),     f.isHidden(),
                           f.isReadOnly(),   f.isVideo(),      f.isNFO(),    f.isVideoInfoImage()};
        };
        // Taken before allValues is called, since the comparison is between answers given without
        // the dictionary and answers given after it was read.
        Answers before = answers(*file);
        auto values = file->allValues();
        EXPECT_TRUE(before == answers(*file));

        // The reference record, built from the item's path alone with nothing handed over by the
        // walk.
        auto byPath = LocalFileObject::make(URL::fileURLWithPath(file->realPath()), file->path());
        ASSERT_TRUE(byPath);
        auto made = byPath->allValues();
        for (const auto& [key, value] : made) {
            // The walk reads a folder after its record, and making a record by path follows a
            // link once: either may set the item's access time.
            if (key == URLResourceKeys::contentAccessDateKey && (file->isSymLink() || file->isDirectory()))
                continue;
            EXPECT_TRUE(values.count(key) && values.at(key) == value) << key;
        }
        // The loop looks only for the keys of the record made by path; equal counts also rule out
        // extra keys in the walked one.
        EXPECT_EQ(values.size(), made.size());
    }
    EXPECT_TRUE(walked[1]->isVideo());
    EXPECT_TRUE(walked[4]->isVideo());
    // types.d.ts ends in .ts, an extension that video streams share with source files, and must
    // not count as a video.
    EXPECT_FALSE(walked[6]->isVideo());
    EXPECT_TRUE(walked[5]->isVideoInfoImage());
    EXPECT_TRUE(walked[10]->isSymLink());
}

TEST_F(LocalFolderTest, VideoSearchStops) {
    for (int i = 0; i < 200; ++i)
        writeFile("/many/v" + std::to_string(i) + ".mkv");
    std::atomic<int> seen{0};
    auto error = awaitValue<std::optional<NSError>>([&](auto done) {
        provider->searchVideos(
            "/many", std::nullopt,
            [&](auto) {
                // Stops the search from inside its own handler, at the fifth of 200 files. The
                // equality holds for one call only, so the stop is asked for once.
                if (++seen == 5) provider->stopSearchingVideos();
            },
            [done](auto e) { done(e); });
    });
    ASSERT_TRUE(error);
    // A stopped search still calls its completion, with the cancel error.
    EXPECT_EQ(error->code, NSUserCancelledError);
    // Exactly five: no further file may be reported once the stop has been asked for.
    EXPECT_EQ(seen.load(), 5);
    EXPECT_FALSE(provider->isSearchVideo());
}

TEST_F(LocalFolderTest, MonitorsAFolder) {
    std::filesystem::create_directories(root + "/watched");
    // A call raises running first and lowers it last, with calls counted in between, so when
    // running is back at 0 the calls begun so far are in the count.
    std::atomic<int> calls{0}, running{0};
    provider->registerPath("/watched", [&] {
        ++running;
        ++calls;
        --running;
    });
    EXPECT_TRUE(provider->isRegistered("/watched"));
    EXPECT_FALSE(provider->isRegistered("/other"));

    writeFile("/watched/new.mkv");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > 0; }, 10));
    int before = calls.load();
    // A rename inside the folder leaves its number of entries unchanged but must be noticed too.
    std::filesystem::rename(root + "/watched/new.mkv", root + "/watched/renamed.mkv");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > before; }, 10));

    provider->unregister("/watched");
    EXPECT_FALSE(provider->isRegistered("/watched"));
    // A call under way at the stop ends; none starts after it. A second watcher on the same
    // folder shows when the next change has been seen.
    EXPECT_TRUE(MainLoop::runUntil([&] { return running.load() == 0; }, 10));
    // Read only after running has dropped to 0; earlier, a call still under way could raise the
    // count and look like one made after the stop.
    int stopped = calls.load();
    expectNoCallAfter(root + "/watched", [&] { writeFile("/watched/after.mkv"); });
    EXPECT_EQ(calls.load(), stopped);
}

TEST_F(LocalFolderTest, MonitorOfMissingItemIsNotRegistered) {
    // The failure shows here as a path that is not registered; making the monitor directly, as
    // below, gives the reason.
    provider->registerPath("/nowhere", [] {});
    EXPECT_FALSE(provider->isRegistered("/nowhere"));
    auto made = LocalFileMonitor::make(root + "/nowhere", [] {});
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().code, NSFileNoSuchFileError);
}

TEST_F(LocalFolderTest, MonitorsAFile) {
    writeFile("/file.txt", "a");
    std::atomic<int> calls{0}, running{0};
    // Registered without the leading slash and asked for with it: both forms must name the same
    // item.
    provider->registerPath("file.txt", [&] {
        ++running;
        ++calls;
        --running;
    });
    EXPECT_TRUE(provider->isRegistered("/file.txt"));
    writeFile("/file.txt", "changed");
    EXPECT_TRUE(MainLoop::runUntil([&] { return calls.load() > 0; }, 10));
    // Releasing the provider stops its monitors.
    provider.reset();
    EXPECT_TRUE(MainLoop::runUntil([&] { return running.load() == 0; }, 10));
    int stopped = calls.load();
    // Needs only root, which outlives the released provider.
    expectNoCallAfter(root + "/file.txt", [&] { writeFile("/file.txt", "again"); });
    EXPECT_EQ(calls.load(), stopped);
}

namespace {
// A chain of folders whose full path outgrows PATH_MAX: the entries past that length cannot be
// read by path, whoever runs the walk (root included). Made and removed relative to open
// folders, as a path-based call could not reach the bottom.
constexpr int kDeepLevels = 17;
// Each level adds 251 bytes with its slash, so 17 levels make 4267, past Linux's PATH_MAX of 4096,
// while a single name stays under the 255 byte limit.
const std::string kLongName(250, 'd');

void makeDeepChain(const std::string& top, const std::string& bottomFile) {
    std::filesystem::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < kDeepLevels; ++level) {
        ASSERT_EQ(::mkdirat(fd, kLongName.c_str(), 0755), 0);
        // The child is opened before its parent is closed, because the parent's descriptor is the
        // only way to reach it.
        int next = ::openat(fd, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    int file = ::openat(fd, bottomFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
}

// Empties the folder open at fd, children first, as a folder must be empty before it can be
// removed. The folder itself and fd are left to the caller.
void removeBelow(int fd) {
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // fd stays usable for the calls below.
    DIR* dir = ::fdopendir(::dup(fd));
    if (!dir) return;
    // Names are collected before anything is removed, so the listing is not read while it changes.
    std::vector<std::pair<std::string, bool>> entries;
    while (auto* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type == DT_DIR);
    }
    ::closedir(dir);
    for (const auto& [name, isFolder] : entries) {
        if (isFolder) {
            int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (child >= 0) {
                removeBelow(child);
                ::close(child);
            }
        }
        ::unlinkat(fd, name.c_str(), isFolder ? AT_REMOVEDIR : 0);
    }
}

// Leaves the top folder itself in place, and does nothing if it cannot be opened.
void removeDeepChain(const std::string& top) {
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeBelow(fd);
    ::close(fd);
}
} // namespace

// The walk that feeds library refreshes must say which folders it could not read, or their
// videos would look deleted. The start folder's own failure is the walk's error.
TEST_F(LocalFolderTest, VideoSearchReportsWhatItCouldNotRead) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string start;
        // Written in sorted order, because the reported paths are sorted before comparing:
        // "Sub/b.mkv" comes before "a.mkv".
        std::vector<std::string> found;
        int failures;             // entries reported as unreadable
        bool completionError;
    };
    std::vector<Case> cases = {
        {"a readable tree", [&] { writeFile("/Plain/a.mkv"); writeFile("/Plain/Sub/b.mkv"); }, "/Plain",
         {"/Plain/Sub/b.mkv", "/Plain/a.mkv"}, 0, false},
        {"a folder past the path limit",
         [&] {
             writeFile("/Deep/a.mkv");
             // Sorts after "chain", so finding it shows that the walk goes on past the folder it
             // could not read.
             writeFile("/Deep/z/c.mkv");
             makeDeepChain(root + "/Deep/chain", "lost.mkv");
         },
         "/Deep", {"/Deep/a.mkv", "/Deep/z/c.mkv"}, 1, false},
        {"a start folder that is a file", [&] { writeFile("/file.mkv"); }, "/file.mkv", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        std::mutex mutex;
        std::vector<std::string> found;
        std::vector<std::pair<std::string, std::string>> failed;
        auto error = awaitValue<std::optional<NSError>>([&](auto done) {
            provider->searchVideos(
                c.start,
                [&](auto f) {
                    std::lock_guard lock(mutex);
                    found.push_back(f->path());
                },
                [&](const std::string& path, const std::string& text) {
                    std::lock_guard lock(mutex);
                    failed.emplace_back(path, text);
                },
                [done](auto e) { done(e); });
        });
        std::lock_guard lock(mutex);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
        ASSERT_EQ(int(failed.size()), c.failures);
        for (const auto& [path, text] : failed) {
            // The failure must name a place inside the chain, not the start folder; lost.mkv at
            // the bottom is missing from the expected videos.
            EXPECT_TRUE(path.starts_with(c.start + "/chain/" + kLongName)) << path;
            EXPECT_FALSE(text.empty());
        }
        EXPECT_EQ(error.has_value(), c.completionError);
    }
    // TearDown ignores removal errors, so a chain it failed to delete would stay behind unnoticed;
    // it is taken down here first.
    removeDeepChain(root + "/Deep/chain");
}
