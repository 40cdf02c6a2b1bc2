/*
 * Checks what the local provider reads from disk: records of single items, folder listings, byte
 * ranges, volume figures and the translation between provider paths, file paths and URLs. Most
 * tests use the LocalFolderTest fixture, whose `provider` works on the folder `root`. They prepare
 * items directly on disk and then ask the provider, so the expected state never comes from the
 * code under test. Two tests also try changes, to show that neither ".." nor a symbolic link lets
 * one reach outside the root.
 */
#include "LocalTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(LocalFileProvider, RefusesRemoteURLs) {
    auto made = LocalFileProvider::make(*URL::string("http://host/share/"));
    // A URL that is not a file URL gives an error value and no provider, so made may be asked for
    // its error only once ok() is known to be false.
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().localizedDescription(), "Cannot initialize a Local provider from remote URL.");
    auto documents = LocalFileProvider::makeForDocuments();
    EXPECT_EQ(documents->rootPath(), FileManager::defaultManager().documentsDirectory());
    EXPECT_EQ(documents->type(), "Local");
}

TEST(LocalFileObject, ReadsTheItemOrIsAbsent) {
    std::string dir = FileManager::defaultManager().temporaryDirectory() + "/object-test";
    std::filesystem::create_directories(dir + "/Sub");
    std::ofstream(dir + "/Clip One.mkv") << "12345";
    auto file = LocalFileObject::make(URL::fileURLWithPath(dir + "/Clip One.mkv"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), "Clip One.mkv");
    // Made without a second argument, the record has the absolute path as its path, equal to
    // realPath.
    EXPECT_EQ(file->path(), dir + "/Clip One.mkv");
    EXPECT_EQ(file->realPath(), dir + "/Clip One.mkv");
    EXPECT_EQ(file->size(), 5);
    EXPECT_TRUE(file->isLocalFile());
    EXPECT_FALSE(file->isFromCloudDrive());
    EXPECT_FALSE(file->resourceIdentifier());
    EXPECT_TRUE(file->isRegularFile());
    EXPECT_TRUE(file->isVideo());
    EXPECT_TRUE(file->modifiedDate());
    EXPECT_TRUE(file->url().isFileURL());

    // The second argument replaces the absolute path: "Sub" becomes "/Sub", with the leading slash
    // added.
    auto relative = LocalFileObject::make(URL::fileURLWithPath(dir + "/Sub"), "Sub");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->path(), "/Sub");
    EXPECT_TRUE(relative->isDirectory());
    EXPECT_EQ(relative->childrenCount(), 0);

    // A missing item and a remote URL both give an empty result, with no error value to look at.
    EXPECT_FALSE(LocalFileObject::make(URL::fileURLWithPath(dir + "/missing.mkv")));
    EXPECT_FALSE(LocalFileObject::make(*URL::string("http://h/a.mkv")));
    std::filesystem::remove_all(dir);
}

// A listing reads its entries relative to the open folder: each record must hold exactly what
// the record made from the item's own path holds.
TEST_F(LocalFolderTest, ListedRecordsMatchRecordsMadeByPath) {
    // The blank, '%' and '#' in this name would come out differently if one of the two ways of
    // making a record treated it as URL text.
    writeFile("/Mixed/Clip 100% #1.mkv", "12345");
    writeFile("/Mixed/.hidden.srt");
    writeFile("/Mixed/locked.txt");
    std::filesystem::permissions(root + "/Mixed/locked.txt", std::filesystem::perms::owner_read);
    std::filesystem::create_directories(root + "/Mixed/Folder");
    std::filesystem::create_symlink(root + "/Mixed/Folder", root + "/Mixed/to folder");
    // Nothing named "gone" exists, so this link has no target. It must still be listed, as a link.
    std::filesystem::create_symlink(root + "/Mixed/gone", root + "/Mixed/dangling");
    provider->setShowHiddenFiles(true);

    auto [files, error] = list(*provider, "/Mixed");
    ASSERT_FALSE(error);
    // The order is by byte value, which puts capitals before small letters: "Folder" comes ahead
    // of "dangling". The fixed indexes at the end of this test rely on this order.
    ASSERT_EQ(names(files), (std::vector<std::string>{".hidden.srt", "Clip 100% #1.mkv", "Folder", "dangling",
                                                      "locked.txt", "to folder"}));
    for (const auto& file : files) {
        // The listed record's path is handed over as well. Without it this record would carry the
        // absolute path and the two could not be equal.
        auto byPath = LocalFileObject::make(URL::fileURLWithPath(root + "/Mixed/" + file->name()), file->path());
        ASSERT_TRUE(byPath) << file->name();
        auto listed = file->allValues(), made = byPath->allValues();
        for (const auto& [key, value] : made) {
            // Making a record by path follows a link once, which may set the link's access time.
            if (key == URLResourceKeys::contentAccessDateKey && file->isSymLink()) continue;
            EXPECT_TRUE(listed.count(key) && listed.at(key) == value) << file->name() << ": " << key;
        }
        // The loop shows that the listed record holds everything the other one holds. Equal sizes
        // then show that it holds nothing more. The access date skipped for links still counts
        // here, so its key must be present in both or in neither.
        EXPECT_EQ(listed.size(), made.size()) << file->name();
        EXPECT_TRUE(file->isLocalFile());
    }
    EXPECT_TRUE(files[3]->isSymLink());
    EXPECT_TRUE(files[5]->isSymLink());
    EXPECT_TRUE(files[2]->isDirectory());
    EXPECT_EQ(files[1]->size(), 5);
}

// Access told from an item's mode and owner must be what the file system answers an ordinary
// user: the owner's class decides for the owner even where others may do more, the group's for a
// member. Checked in a child acting as "nobody" over items of every class.
TEST(LocalAccess, MatchesTheFileSystemForAnOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    constexpr uid_t user = 65534;
    // otherGroup has to be a group the child does not belong to, so that its items fall into the
    // class of the others unless the child owns them.
    constexpr gid_t group = 65534, otherGroup = 54321;
    // One item to create, with its owner, group and mode, and the access the child is expected to
    // have to it.
    struct Case {
        const char* name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool folder, readable, writable;
    };
    // Only the first class that fits the user counts. With 0077 the child owns the item, so the
    // owner digit 0 denies everything although group and others have 7. With 0606 it is a member
    // of the group, so the middle digit 0 denies everything although others have 6.
    const std::vector<Case> cases = {
        {"own-rw", user, otherGroup, 0600, false, true, true},
        {"own-r", user, otherGroup, 0400, false, true, false},
        {"own-w", user, otherGroup, 0200, false, false, true},
        {"own-none-others-all", user, otherGroup, 0077, false, false, false},
        {"group-rw", 0, group, 0660, false, true, true},
        {"group-none-others-all", 0, group, 0606, false, false, false},
        {"others-r", 0, otherGroup, 0604, false, true, false},
        {"others-none", 0, otherGroup, 0660, false, false, false},
        {"folder-others-all", 0, otherGroup, 0707, true, true, true},
    };
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/lumora-access-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    // mkdtemp makes the folder with mode 0700. The child acts as another user and could neither
    // open it nor reach the items in it without this wider mode.
    ASSERT_EQ(::chmod(dir, 0755), 0);
    for (const auto& c : cases) {
        std::string path = std::string(dir) + "/" + c.name;
        if (c.folder)
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        else
            std::ofstream(path) << "x";
        // Owner and mode are set after creation, because items are created as root and the umask
        // may take bits away from a mode given at that time. With chmod the item has exactly the
        // mode of the case.
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    }
    // The child sends its findings through this pipe. A failed EXPECT there would be recorded in
    // the child's own copy of the test program and never be seen by the parent.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves by _exit on each path. Returning from here would let a second copy of the
    // test runner go on with the remaining tests.
    if (child == 0) {
        ::close(report[0]);
        // The order matters: once the user ID is given up, the process no longer has the right to
        // change its groups. The extra groups are emptied first, since one inherited from root
        // could grant access that the table does not expect.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
            ::setresuid(user, user, user) != 0)
            ::_exit(2);
        int folder = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Made only after the identity has changed, because access is to be told for the ordinary
        // user and not for root.
        const LocalAccess access;
        std::string mismatches;
        for (const auto& c : cases) {
            auto attributes = FileManager::defaultManager().attributesOfItem(folder, c.name, c.name);
            if (!attributes) {
                mismatches += std::string(c.name) + ": unreadable attributes\n";
                continue;
            }
            auto [readable, writable] = access.of(*attributes, folder, c.name, false);
            // With flags 0 faccessat goes by the real user and group IDs. The calls above changed
            // these together with the effective ones, so the answer is the one for the ordinary
            // user.
            bool systemReadable = ::faccessat(folder, c.name, R_OK, 0) == 0;
            bool systemWritable = ::faccessat(folder, c.name, W_OK, 0) == 0;
            // Both answers are compared with the table, so a wrong expectation in the table shows
            // up as well as a wrong answer of LocalAccess.
            if (readable != c.readable || writable != c.writable || systemReadable != c.readable ||
                systemWritable != c.writable)
                mismatches += std::string(c.name) + ": told " + std::to_string(readable) +
                              std::to_string(writable) + ", file system " + std::to_string(systemReadable) +
                              std::to_string(systemWritable) + "\n";
        }
        ssize_t ignored = ::write(report[1], mismatches.data(), mismatches.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(report[1]);
    // The parent has just closed its own write end. Otherwise the loop would never finish, as read
    // returns 0 only when no write end is left open. Reading also comes before waitpid, so a child
    // with more text than the pipe can hold does not get stuck in write while the parent waits for
    // it.
    std::string mismatches;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        mismatches.append(buffer, size_t(n));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // An empty report alone proves nothing, because a child that could not change its identity
    // exits with 2 and sends no text.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(mismatches, "");
    std::filesystem::remove_all(dir);
}

TEST_F(LocalFolderTest, ListsWithRelativePathsAndClassifies) {
    writeFile("/Movies/Film (2020).mkv", "video");
    writeFile("/Movies/Film (2020).srt");
    writeFile("/Movies/Film (2020).nfo");
    writeFile("/Movies/poster.jpg");
    writeFile("/Movies/.DS_Store");
    writeFile("/Movies/notes.txt");
    std::filesystem::create_directories(root + "/Movies/Extras");

    auto [files, error] = list(*provider, "/Movies");
    ASSERT_FALSE(error);
    // Six of the seven items on disk: ".DS_Store" stays out as long as hidden files are not asked
    // for.
    EXPECT_EQ(names(files), (std::vector<std::string>{"Extras", "Film (2020).mkv", "Film (2020).nfo",
                                                      "Film (2020).srt", "notes.txt", "poster.jpg"}));
    for (const auto& file : files) {
        EXPECT_EQ(file->path(), "/Movies/" + file->name());
        EXPECT_EQ(file->realPath(), root + "/Movies/" + file->name());
        const std::string& n = file->name();
        EXPECT_EQ(file->isVideo(), n == "Film (2020).mkv") << n;
        EXPECT_EQ(file->isSubtitle(), n == "Film (2020).srt") << n;
        EXPECT_EQ(file->isNFO(), n == "Film (2020).nfo") << n;
        EXPECT_EQ(file->isVideoInfoImage(), n == "poster.jpg") << n;
        EXPECT_EQ(file->isDirectory(), n == "Extras") << n;
    }

    provider->setShowHiddenFiles(true);
    // The path is now written without a leading and with a trailing slash, and names the same
    // folder. The seventh entry is ".DS_Store".
    auto [withHidden, error2] = list(*provider, "Movies/");
    ASSERT_FALSE(error2);
    EXPECT_EQ(withHidden.size(), 7u);

    auto [rootFiles, error3] = list(*provider, "/");
    ASSERT_FALSE(error3);
    ASSERT_EQ(rootFiles.size(), 1u);
    EXPECT_EQ(rootFiles[0]->path(), "/Movies");
    // The count is six although the folder holds seven items and hidden files are being shown:
    // ".DS_Store" is left out of it.
    EXPECT_EQ(rootFiles[0]->childrenCount(), 6);
}

TEST_F(LocalFolderTest, ListingAndAttributeErrors) {
    auto [files, error] = list(*provider, "/missing");
    EXPECT_TRUE(files.empty());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, NSFileReadNoSuchFileError);

    // The callback delivers two values but `done` takes one, so a small lambda packs them into a
    // pair.
    auto item = awaitValue<std::pair<std::shared_ptr<FileObject>, std::optional<NSError>>>([&](auto done) {
        provider->attributesOfItem("/missing.mkv", [done](auto f, auto e) { done({f, e}); });
    });
    EXPECT_FALSE(item.first);
    EXPECT_TRUE(item.second);
}

TEST_F(LocalFolderTest, PathsNeverLeaveTheRoot) {
    // The outside folder's path begins with the whole text of the root's path. A check that only
    // compared the beginnings of the two strings would take it for a folder inside the root.
    std::string outside = root + "-outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/secret.txt") << "s";
    // In "/a/../../x" the first ".." returns from "a" to the root and the second would leave it.
    // Such a path is refused with an error and not cut back to the root.
    for (const char* path : {"/../", "../", "/a/../../x", "/../"}) {
        EXPECT_FALSE(provider->absolutePath(path).ok()) << path;
    }
    std::string name = std::filesystem::path(outside).filename();
    // This path leads to a folder that exists, so the error cannot come from a missing item but
    // only from the rule that paths stay below the root.
    auto [files, error] = list(*provider, "/../" + name);
    EXPECT_TRUE(error);
    EXPECT_TRUE(files.empty());
    auto removed = run([&](auto done) { provider->removeItem("/../" + name + "/secret.txt", done); });
    EXPECT_TRUE(removed);
    EXPECT_TRUE(std::filesystem::exists(outside + "/secret.txt"));
    // Inside the root ".." is fine.
    EXPECT_EQ(*provider->absolutePath("/a/../b"), root + "/b");
    std::filesystem::remove_all(outside);
}

// A link the user made to another disk is read and listed through, but no change goes
// through it: the outside folder stays as it was, whatever the operation.
TEST_F(LocalFolderTest, ChangesNeverFollowALinkOutOfTheRoot) {
    std::string outside = root + "-outside";
    std::filesystem::create_directories(outside + "/sub");
    std::ofstream(outside + "/film.mkv") << "film";
    // The target is relative and is resolved from the folder that holds the link. From root, "../"
    // followed by the outside folder's name leads to the sibling made above.
    std::filesystem::create_directory_symlink("../" + std::filesystem::path(outside).filename().string(),
                                              root + "/link");
    writeFile("/inside.txt", "in");
    // Paths are taken relative to the outside folder and sorted, because a directory iterator
    // promises no order. The list shows added, removed and renamed items, but not changed content.
    auto outsideNames = [&] {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::recursive_directory_iterator(outside))
            names.push_back(entry.path().string().substr(outside.size()));
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = outsideNames();

    auto [files, error] = list(*provider, "/link");
    EXPECT_FALSE(error);
    EXPECT_EQ(files.size(), 2u);
    // Offset 0 with length -1 reads the file to its end.
    auto read = awaitValue<std::optional<Result<Data>>>(
        [&](auto done) { provider->contents("/link/film.mkv", 0, -1, [done](auto r) { done(r); }); });
    ASSERT_TRUE(read && read->ok());

    const Data planted(std::string("planted"));
    struct Case {
        const char* name;
        std::function<void(OperationCompletion)> start;
    };
    // The two flags of a write are first atomically, then overwrite. Both ends of an operation
    // count: "move in" would add an item outside, and "move out" would take one away there. For
    // "link" it is the place of the new link that lies outside, while its target is inside.
    const Case cases[] = {
        {"write", [&](auto done) { provider->writeContents("/link/planted.txt", planted, false, true, done); }},
        {"write atomically",
         [&](auto done) { provider->writeContents("/link/planted.txt", planted, true, true, done); }},
        {"overwrite", [&](auto done) { provider->writeContents("/link/film.mkv", planted, false, true, done); }},
        {"create folder", [&](auto done) { provider->create("new", "/link/sub", done); }},
        {"move in", [&](auto done) { provider->moveItem("/inside.txt", "/link/moved.txt", false, done); }},
        {"move out", [&](auto done) { provider->moveItem("/link/film.mkv", "/taken.mkv", false, done); }},
        {"copy in", [&](auto done) { provider->copyItem("/inside.txt", "/link/copied.txt", false, done); }},
        {"remove", [&](auto done) { provider->removeItem("/link/film.mkv", done); }},
        {"delete", [&](auto done) { provider->deleteItem("/link/sub", done); }},
        {"link", [&](auto done) { provider->createSymbolicLink("/link/l", "/inside.txt", done); }},
    };
    // The names are compared after each operation, so a change is blamed on the operation that
    // made it.
    for (const auto& c : cases) {
        auto failed = run(c.start);
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(failed->localizedDescription(), "A link leads this change outside the folder.") << c.name;
        EXPECT_EQ(outsideNames(), before) << c.name;
    }
    // The overwrite case could alter the film without changing any name, so its content is read as
    // well. The source of the refused move and copy must be intact too.
    EXPECT_EQ(readFile("/link/film.mkv"), "film");
    EXPECT_EQ(readFile("/inside.txt"), "in");

    // The link itself is the user's item inside the root: it can be renamed and removed,
    // which leaves its target alone.
    EXPECT_FALSE(run([&](auto done) { provider->moveItem("/link", "/renamed", false, done); }));
    EXPECT_FALSE(run([&](auto done) { provider->removeItem("/renamed", done); }));
    EXPECT_EQ(outsideNames(), before);
    std::filesystem::remove_all(outside);
}

TEST_F(LocalFolderTest, URLOfPathAndBack) {
    URL url = provider->url("/Movies/a b:c.mkv");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), root + "/Movies/a b:c.mkv");
    EXPECT_EQ(provider->relativePathOf(url), "/Movies/a b:c.mkv");
    // The root itself comes back as "/" and not as an empty path.
    EXPECT_EQ(provider->relativePathOf(URL::fileURLWithPath(root, true)), "/");
}

// The walk takes a found file's path from defaultFilePath instead of making its URL: the two
// must name the same file for every name a folder can hold.
TEST(LocalFileProvider, FilePathOfAProviderPathIsItsURLsPath) {
    const std::string bases[] = {"/", "/tmp/a b", "/tmp/100%/x", "/tmp/\xc3\xbc/", "/tmp/#?;"};
    // The list mixes the spellings on which a plain join and a URL could disagree: characters with
    // a meaning in URLs, percent signs with and without digits after them, a byte that is not
    // valid UTF-8, repeated slashes, and dot names that climb above the root.
    const std::string paths[] = {"",
                                 "/",
                                 "a.mkv",
                                 "/Movies/a b:c.mkv",
                                 "/x/?q#f.mkv",
                                 "/%41%.mkv",
                                 "/a/./b//c/../d.mkv",
                                 "/../../etc/passwd",
                                 "/dir/",
                                 "/\xc3\xa9/\xe2\x82\xac \xf0\x9f\x8e\xac.mkv",
                                 "/\xff.mkv",
                                 "/\xff/../a.mkv",
                                 "/a;b=c,d&e+f$'!()*.mkv",
                                 "/~user/[1]{2}|3^`\\.mkv",
                                 "/tab\there\n.mkv"};
    for (const auto& base : bases) {
        auto provider = LocalFileProvider::make(URL::fileURLWithPath(base, true));
        ASSERT_TRUE(provider.ok()) << base;
        for (const auto& path : paths)
            EXPECT_EQ(defaultFilePath(path, (*provider)->rootPath()), (*provider)->url(path).path())
                << base << " " << path;
    }
}

// Plain names are joined as they are; ".", ".." and empty names are resolved below the root.
TEST(LocalFileProvider, FilePathResolvesDotNamesBelowTheRoot) {
    // A ".." takes away the name before it, so "/a/../b" gives "/r/b". At the root there is
    // nothing to take away and "/.." stays "/r", whereas absolutePath answers such a path with an
    // error. Only the exact names "." and ".." are special: "...", "..a" and "b.." are ordinary
    // names.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b.mkv", "/r/a/b.mkv"},
        {"a/b/", "/r/a/b"},
        {"//a//b", "/r/a/b"},
        {"/a/./b", "/r/a/b"},
        {"/a/../b", "/r/b"},
        {"/..", "/r"},
        {"/a/..", "/r"},
        {"/.hidden/x", "/r/.hidden/x"},
        {"/a/.../b", "/r/a/.../b"},
        {"/..a/b..", "/r/..a/b.."},
        {"", "/r"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(defaultFilePath(path, "/r"), expected) << path;
}

TEST_F(LocalFolderTest, ReadsRanges) {
    writeFile("/data.bin", "0123456789");
    std::filesystem::create_directories(root + "/folder");
    // The file has ten bytes. Length -1 means up to the end, while any other negative length, like
    // a negative offset, is an error. A range is cut at the end of the file: offset 8 with length
    // 10 gives "89". An offset past the end, such as 20, gives empty data and no error. A folder
    // cannot be read as a file.
    struct Case {
        std::string path;
        int64_t offset, length;
        std::optional<std::string> expected; // none: an error
    } cases[] = {
        {"/data.bin", 0, -1, "0123456789"}, {"/data.bin", 2, 3, "234"},
        {"/data.bin", 8, 10, "89"},         {"/data.bin", 20, 5, ""},
        {"/data.bin", -1, 2, std::nullopt}, {"/missing", 0, -1, std::nullopt},
        {"/folder", 0, -1, std::nullopt},   {"/data.bin", 0, -2, std::nullopt},
    };
    for (const auto& c : cases) {
        auto result = awaitValue<std::optional<Result<Data>>>([&](auto done) {
            provider->contents(c.path, c.offset, c.length, [done](Result<Data> r) { done(std::move(r)); });
        });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok(), c.expected.has_value()) << c.path << " " << c.offset;
        if (result->ok() && c.expected) {
            EXPECT_EQ((*result)->toString(), *c.expected) << c.path << " " << c.offset;
        }
    }
    // The overload without a range reads the whole file.
    auto whole = awaitValue<std::optional<Result<Data>>>(
        [&](auto done) { provider->contents("/data.bin", [done](Result<Data> r) { done(std::move(r)); }); });
    EXPECT_EQ((*whole)->size(), 10u);
}

TEST_F(LocalFolderTest, StorageAndReachability) {
    auto volume =
        awaitValue<std::shared_ptr<VolumeObject>>([&](auto done) { provider->storageProperties(done); });
    ASSERT_TRUE(volume);
    EXPECT_GT(volume->totalCapacity(), 0);
    EXPECT_GE(volume->availableCapacity(), 0);
    EXPECT_LE(volume->usage(), volume->totalCapacity());

    auto reachable = awaitValue<std::pair<bool, std::optional<NSError>>>([&](auto done) {
        provider->isReachable([done](bool r, auto e) { done({r, e}); });
    });
    EXPECT_TRUE(reachable.first);
    // The folder disappears while the provider is in use. The second answer must come from the
    // disk at the time of the call and not from the earlier success.
    std::filesystem::remove_all(root);
    auto gone = awaitValue<std::pair<bool, std::optional<NSError>>>([&](auto done) {
        provider->isReachable([done](bool r, auto e) { done({r, e}); });
    });
    EXPECT_FALSE(gone.first);
    EXPECT_TRUE(gone.second);
}
